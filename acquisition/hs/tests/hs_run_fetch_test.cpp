// A run over the chip double: every pass marks a fresh record, and the display fetch of the
// channel reads the double's samples at the record's first x and interval.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "acquisition/acq_status.h"
#include "acquisition/hs/hs_rt_loops.h"
#include "acquisition/hs/tests/hs_chip_double.h"
#include "acquisition/window_template.h"
#include "core/options.h"
#include "signals/acq_record_words.h"
#include "signals/hw_data_chips.h"
#include "signals/hw_data_strategy.h"
#include "signals/record_geometry.h"
#include "signals/tests/data_strategy_test_util.h"

namespace hs_run_fetch_test {

// Reports an acquisition that has already triggered and finished: the status word is fixed at 0x80
// and that bit alone decides done, so a run has no hardware to wait for.
class DoneStatus : public cAcqStatus {
 public:
  uint32_t ReadStatus() override { return 0x80; }
  bool IsTrigArmed(uint32_t) override { return false; }
  bool IsAcqDone(uint32_t s) override { return (s & 0x80) != 0; }
  bool IsTriggeredNormally(uint32_t) override { return true; }
  bool IsAutoTriggered(uint32_t) override { return false; }
  bool IsAcqDoneImplicit(uint32_t s) override { return IsAcqDone(s); }
  bool IsAcqEventPending(uint32_t) override { return true; }
  bool IsTriggerSeen() override { return true; }
  bool IsBusy() override { return false; }
  void SetStopRequest(int32_t on) override { stopRequest_.store(on); }
  void ResetControl() override {}
  bool TestRegisters(uint32_t*, uint32_t*) override { return true; }
};

// The double as both the loops and the data strategy see the chip.
class BothChip : public hsdouble::Chip, public cHwDataChip {
 public:
  explicit BothChip(int32_t slot) : hsdouble::Chip(slot) {}
  // Both bases have a function of this name; one override answers for either, and the qualified
  // call reaches the double instead of calling itself.
  int32_t Kind() const override { return hsdouble::Chip::Kind(); }
  bool IsReadable() const override { return hsdouble::Chip::IsReadable(); }
  // A negative address is rejected before the cast, which would turn -1 into 4294967295.
  bool Readout(int32_t address, int32_t n, int16_t* dst) override {
    return address >= 0 && ReadSamples(static_cast<uint32_t>(address), static_cast<uint32_t>(n), dst);
  }
};

class Board : public cHSChipSet {
 public:
  BothChip chip{0};
  cHSChip* Chip(int32_t slot) override { return slot == 0 ? &chip : nullptr; }
  cHSChip* ChipForSource(int32_t source) override { return source == 0 ? &chip : nullptr; }
};

// Hands the data strategy the same chip object that Board gives the loop, so both sides see one
// trigger position and one set of samples. It borrows the board and must not outlive it.
class DataBoard : public cHwDataNeighbours {
 public:
  explicit DataBoard(Board* b) : b_(b) {}
  cHwDataChip* ChipForSource(int32_t source) override {
    return source == 0 ? static_cast<cHwDataChip*>(&b_->chip) : nullptr;
  }

 private:
  Board* b_;
};

TEST(HSRun, EveryPassGivesANewRecordThatTheDisplayFetchReads) {
  Board board;
  DoneStatus status;
  g_pAcqStatus = &status;
  g_HSLoopBoard = sHSLoopBoard{};
  g_HSLoopBoard.chips = &board;
  InstallHwDataNeighbours(std::make_unique<DataBoard>(&board));
  g_CmdSwitches.noHorzDither = 0;

  sWindowRecord window;
  window.outputInterval[0] = window.hwInterval[0] = 1e-9;
  window.recordLength[0] = 10000;
  // At 1 ns a sample, 10000 samples span 10 us, and the delay starts them 5 us, or 5000 samples,
  // before the trigger.
  window.delay[0] = -5e-6;
  sAcqRecord record;
  record.windowRecord = &window;
  record.sources.Add(0);

  cHSImplNormAcqLoop loop;
  loop.Prepare(&record);
  datatest::Signal channel(0, 0, 9999);
  std::vector<int16_t> storage(8192);
  sBufferDesc buffer;
  buffer.data = reinterpret_cast<uint8_t*>(storage.data());
  buffer.size = static_cast<int32_t>(storage.size() * 2);
  cHwDataStrategy strategy;

  std::set<uint32_t> ids;
  for (int32_t pass = 0; pass < 3; ++pass) {
    // Moving the trigger makes a record left over from the pass before show up as a wrong start
    // address.
    board.chip.trigger = 20000 + 1000 * pass;  // the hardware moves on
    ASSERT_EQ(loop.Run(&record), kAcqGoOn);
    const sAcqRecordWords& words = AcqRecordWords(0);
    ids.insert(words.acquisitionId);
    const sRecordGeometry& g = g_RecordGeometry[0][0];
    // This is the geometry the run has just left for the record, so it must be copied after Run
    // and before the fetch.
    channel.SetGeometry(g.sampleInterval, g.firstSampleTime);
    // 4000 ns at 1 ns a sample is 4000 intervals, hence 4001 points with both ends counted.
    channel.SetHorizontalSpan(4000e-9, kContextCurrent);
    sSignalDataDesc d;
    strategy.FetchSamples(&channel, 0, 4000, 4001, 0, buffer, 1, d);
    ASSERT_EQ(d.count, 4001) << pass;
    const auto* v = static_cast<const int16_t*>(d.data);
    // Steps of 400 check 11 samples, the last at 4000; in pass 0 they lie at addresses 14992 to
    // 18992.
    for (int32_t i = 0; i < 4001; i += 400)
      EXPECT_EQ(v[i], hsdouble::Sample(0, static_cast<uint32_t>(words.startAddress + i))) << i;
    EXPECT_DOUBLE_EQ(d.xFirst, g.firstSampleTime);
    EXPECT_DOUBLE_EQ(d.xIncrement, 1e-9);
    // The trigger lies one coarse count (8 ns) after the trigger address; the delay puts the
    // start 5 us before it.
    EXPECT_EQ(words.startAddress, 20000 + 1000 * pass - 5008);
  }
  EXPECT_EQ(ids.size(), 3u) << "a fresh acquisition id every pass";

  // The data board holds a raw pointer to the local board, so it is dropped, and the other globals
  // cleared, before the locals go away.
  InstallHwDataNeighbours(nullptr);
  g_HSLoopBoard = sHSLoopBoard{};
  g_pAcqStatus = nullptr;
}

}  // namespace
