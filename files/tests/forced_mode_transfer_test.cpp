// A download of a record made in another processing mode than the one shown: the record is read in
// its own mode, which filters the whole record again (and back at the end). A long text download
// goes out in many chunks; the setup reads the record so, the chunks do not do it again, and the
// record's own values go out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "files/tests/wfm_signal_fixture.h"
#include "files/save_preparation.h"
#include "files/waveform_transfer.h"
#include "settings/control_db.h"
#include "signals/base_filter.h"
#include "signals/signal_mgr.h"

namespace forced_mode_transfer_test {

constexpr int32_t kChannel1 = 0;
// More points than one text chunk holds, several times over.
constexpr int32_t kPoints = 100000;
// A record acquired in one of the processing modes (the mode bits of its filter flags).
constexpr uint32_t kRecordModeBits = 8;

// Counts the times the channel's record is filtered into its own mode: the filterings that find
// the mode forced after one that did not (the fetches filter too, in whichever mode holds).
class cCountingFilter final : public cBaseFilter {
 public:
  void Init() override {}
  void SetMode(int32_t, int32_t) override {}
  int32_t IsModeChange(int32_t, int32_t) override { return 0; }
  int32_t Apply(int32_t) override {
    const bool forced = IsSaveModeForced(kChannel1);
    if (forced && !forced_) ++intoOwnMode;
    forced_ = forced;
    return 1;
  }
  void ResetResult() override {}
  int32_t GetMode() override { return 0; }
  int32_t GetInterpSetting() override { return 0; }
  int intoOwnMode = 0;

 private:
  bool forced_ = false;
};

class ForcedModeTransfer : public WfmSignalTest {
 protected:
  void SetUp() override {
    WfmSignalTest::SetUp();
    InitControlDescriptors();
    BuildAllControlGroups();
    // The channel takes its filter from the table when the signals are made.
    DeleteSignalMgr();
    FilterTableEntry(kChannel1) = &filter_;
    EnsureSignalMgr(sSignalMgrConfig());
  }
  void TearDown() override {
    DeleteSignalMgr();
    FilterTableEntry(kChannel1) = &g_NullFilter;
    WfmSignalTest::TearDown();
  }
  cCountingFilter filter_;
};

TEST_F(ForcedModeTransfer, ALongTextDownloadFiltersTheRecordOnce) {
  cScopeSignal* ch = Script(kChannel1, kPoints, sRecordShape{-30000, 1, 1e-6});
  // The screen shows a part of the record only, so the whole record is read in its own mode.
  Show(ch, 100, 199);
  ch->SetFilterFlags(kRecordModeBits, kContextCurrent);
  sTransferRequest q;
  q.source = kChannel1;
  q.format = kTransferAscii;
  const sTransferSetup setup = PrepareWaveformTransfer(q);
  ASSERT_EQ(setup.outcome, kTransferReady);
  ASSERT_EQ(setup.count, static_cast<uint32_t>(kPoints));
  const int prepared = filter_.intoOwnMode;
  EXPECT_GE(prepared, 1) << "the setup reads the record in its own mode";
  std::string text;
  std::vector<uint8_t> room(setup.textRoom);
  int chunks = 0;
  for (bool done = false; !done && chunks < kPoints; ++chunks) {
    uint8_t* cursor = room.data();
    done = setup.producer(&cursor, setup.textRoom, 0, 1) != 0;
    text.append(reinterpret_cast<const char*>(room.data()), static_cast<size_t>(cursor - room.data()));
  }
  EXPECT_GT(chunks, 2) << "the download goes out in several chunks";
  EXPECT_EQ(filter_.intoOwnMode, prepared) << "the chunks filtered the record again";
  EXPECT_FALSE(IsSaveModeForced(kChannel1));
  std::vector<double> values;
  std::istringstream in(text);
  for (std::string value; std::getline(in, value, ',');) values.push_back(std::strtod(value.c_str(), nullptr));
  ASSERT_EQ(values.size(), static_cast<size_t>(kPoints));
  // Code i is -30000 + i (as 16 bits) at 1 mV a code.
  for (size_t i : {size_t{0}, size_t{12345}, size_t{kPoints - 1}}) {
    const auto code = static_cast<int16_t>(-30000 + static_cast<int32_t>(i));
    EXPECT_NEAR(values[i], code * 0.001, 1e-9) << i;
  }
}

}  // namespace forced_mode_transfer_test
