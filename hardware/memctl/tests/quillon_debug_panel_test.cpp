// The memory-controller debug controls of group 41 as the settings model reads them: a reading
// of the selected chip's activity monitor through control 97, its values through 86 and 88-93,
// and a failed reading reported as not available. And the utility's acquisition run.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "hardware/memctl/quillon_debug_panel.h"
#include "hardware/memctl/quillon_util.h"
#include "hardware/memctl/tests/quillon_test_rig.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/single_shot.h"
#include "settings/tests/control_test_kit.h"

namespace quillon_debug_panel_test {

using namespace settings_test;

using namespace quillon_test;

struct Chips {
  uint16_t capture[kQuillonSlotCount][2] = {};
  uint32_t activity[kQuillonSlotCount] = {};
  uint32_t readout[kQuillonSlotCount] = {};
  int reads = 0;
} g_chips;

// Chips in slots 0-2 and 4 whose activity monitors answer what g_chips holds; slot 1 is a
// two-channel chip.
struct ScriptedRig {
  std::unique_ptr<cRig> rig;
  void Build() {
    g_chips = Chips{};
    rig.reset();
    rig = std::make_unique<cRig>(std::vector<int32_t>{0, 1, 2, 4}, nullptr, &Script,
                                 std::vector<std::pair<int32_t, int32_t>>{{1, kQuillonTwoChannel}});
    g_pQuillonUtil->StartAdcClocks(0);
  }
  cRigBoard& Board() { return *rig->board; }
  static bool Script(int32_t slot, uint32_t chip, uint32_t, uint32_t* v) {
    switch (chip) {
      case 508: ++g_chips.reads; *v = g_chips.capture[slot][0]; return true;
      case 510: *v = g_chips.capture[slot][1]; return true;
      case 504: ++g_chips.reads; *v = InterleaveBits(g_chips.activity[slot]) & 0xFFFF; return true;
      case 506: *v = InterleaveBits(g_chips.activity[slot]) >> 16; return true;
      case 32: *v = g_chips.readout[slot]; return true;
      default: return false;
    }
  }
} g_rig;

void InstallChips() { g_rig.Build(); }

class QuillonDebugPanel : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallChips();
    InstallQuillonDebugGroup();
    StartDatabase();
    UpdateControls(0, 44);
  }
  void TearDown() override { g_rig.rig.reset(); }

  // Reads a value control as the settings model does; false when it is not available.
  static bool Read(int32_t id, double* value) {
    sControlRequest r{};
    r.queryFlags = kQueryBinary;
    const uint16_t a = QueryControl(FindControl(41, id), &r);
    *value = r.value.d;
    return a == 0;
  }
  static void TakeReading(int32_t chip) {
    SetControlValueById(41, kQdChip, chip);
    PressControlById(41, kQdReadActivity);
    UpdateControls(0, 44);
  }
};

TEST_F(QuillonDebugPanel, GroupHoldsTheReadingControlsWithTheirDefaults) {
  EXPECT_EQ(GetDefaultValue(FindControl(41, kQdChip)), 0);
  EXPECT_EQ(ControlName(FindControl(41, kQdBlock)), "Quillon Block");
  EXPECT_EQ(ControlName(FindControl(41, kQdCaptureActivity)), "Capture Activity");
  EXPECT_EQ(ControlName(FindControl(41, kQdCaptureCh0Max)), "Capture Ch0 Max");
  EXPECT_TRUE(IsMomentary(FindControl(41, kQdReadActivity)));
  char text[32];
  SetControlValueById(41, kQdChip, 4);
  EXPECT_STREQ(GetOneOfNText(FindControl(41, kQdChip), text, sizeof text, 0), "QUILLON_D1");
  SetControlValueById(41, kQdBlock, 10);
  EXPECT_STREQ(GetOneOfNText(FindControl(41, kQdBlock), text, sizeof text, 0), "Activity");
  SetControlValueById(41, kQdOperation, 5);
  EXPECT_STREQ(GetOneOfNText(FindControl(41, kQdOperation), text, sizeof text, 0), "Hw Access");
  // The reset handler puts the defaults back.
  ResetGroup(41, 1);
  EXPECT_EQ(g_QuillonDebugPanel.chip, 0);
  EXPECT_EQ(g_QuillonDebugPanel.operation, 0);
}

TEST_F(QuillonDebugPanel, AnalogReadingGivesTheHighestAndLowestCodeOfTheSelectedChip) {
  g_chips.capture[2][0] = 0xD120;  // max 209, min 32
  g_chips.capture[1][0] = 0xF00A;
  g_chips.capture[1][1] = 0x8040;  // the second input of a two-channel chip
  g_chips.readout[2] = 0x7FFF8000u;
  TakeReading(2);
  double v;
  ASSERT_TRUE(Read(kQdCaptureCh0Max, &v));
  EXPECT_EQ(v, 209);
  ASSERT_TRUE(Read(kQdCaptureCh0Min, &v));
  EXPECT_EQ(v, 32);
  ASSERT_TRUE(Read(kQdReadoutMax, &v));
  EXPECT_EQ(v, 32767);
  ASSERT_TRUE(Read(kQdReadoutMin, &v));
  EXPECT_EQ(v, -32768);
  TakeReading(1);
  ASSERT_TRUE(Read(kQdCaptureCh0Max, &v));
  EXPECT_EQ(v, 240);
  ASSERT_TRUE(Read(kQdCaptureCh1Max, &v));
  EXPECT_EQ(v, 128);
  ASSERT_TRUE(Read(kQdCaptureCh1Min, &v));
  EXPECT_EQ(v, 64);
}

// The analog capture monitor follows the running peaks: a reading switches the compressor of a
// chip in another type to Running PD at interval 1 first; a digital chip's stays as it is.
TEST_F(QuillonDebugPanel, AReadingSwitchesAnAnalogCompressorToRunningPeaks) {
  constexpr int32_t kSubsample = 1, kRunningPeaks = 11, kDigitalType = 8;
  struct Case {
    int32_t slot, before, after;
    uint32_t interval;
  } cases[] = {{2, kSubsample, kRunningPeaks, 1}, {4, kDigitalType, kDigitalType, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    cQuillonChanCfg& compressor = g_rig.rig->Chip(c.slot).compressor;
    ASSERT_TRUE(compressor.SetType(c.before));
    ASSERT_TRUE(compressor.SetInterval(8));
    TakeReading(c.slot);
    EXPECT_EQ(compressor.Type(), c.after);
    EXPECT_EQ(compressor.Interval(), c.interval);
  }
}

TEST_F(QuillonDebugPanel, DigitalReadingGivesTheStateWord) {
  g_chips.activity[4] = 0x00FF0F0Fu;
  TakeReading(4);
  double v;
  ASSERT_TRUE(Read(kQdCaptureActivity, &v));
  EXPECT_EQ(static_cast<uint32_t>(v), 0x00FF0F0Fu);
}

TEST_F(QuillonDebugPanel, FailedReadingIsNotAvailableRatherThanTheLastValue) {
  g_chips.capture[0][0] = 0xC040;
  g_chips.activity[4] = 0x10001u;
  TakeReading(0);
  TakeReading(4);
  g_InstrumentInfo.ClearHwPresent();  // no chip can be read
  TakeReading(0);
  TakeReading(4);
  Messages().clear();
  double v;
  EXPECT_FALSE(Read(kQdCaptureCh0Max, &v));
  EXPECT_FALSE(Read(kQdCaptureCh0Min, &v));
  EXPECT_FALSE(Read(kQdCaptureActivity, &v));
  // Nothing is shown for it: the reader decides.
  EXPECT_TRUE(Messages().empty());
  // The values cannot be written from outside.
  EXPECT_NE(SetControlDoubleById(41, kQdCaptureCh0Max, 200), kResultChanged);
  // Without a manager nothing is read at all.
  g_InstrumentInfo.SetHwPresent(cInstrumentInfo::kAllHwPresent);
  g_pQuillonMgr = nullptr;
  TakeReading(0);
  EXPECT_FALSE(Read(kQdCaptureCh0Max, &v));
}

TEST(QuillonUtil, RunAcquisitionWaitsForDoneAndReportsWhyItFailed) {
  InstallChips();
  char text[kQuillonTextSize];
  EXPECT_TRUE(g_pQuillonUtil->RunAcquisition(1, 0, text, 1));
  EXPECT_STREQ(text, "");
  EXPECT_EQ(g_rig.Board().starts, 1);
  EXPECT_EQ(g_rig.Board().statusReads, 3);
  EXPECT_EQ(g_rig.Board().aborts, 0);

  struct {
    bool usable, clocks, cancel;
    int doneAfter;
    const char* text;
    int aborts;
  } cases[] = {
      {false, true, false, 3, "Can't Run Acq on Fake Quillons", 0},
      {true, false, false, 3, "ADC Clocks are not running", 0},
      {true, true, true, -1, "Acq canceled", 1},
  };
  for (const auto& c : cases) {
    InstallChips();
    if (!c.usable) g_InstrumentInfo.ClearHwPresent();
    if (!c.clocks) g_pQuillonUtil->StopAdcClocks();
    g_rig.Board().cancel = c.cancel;
    g_rig.Board().doneAfter = c.doneAfter;
    EXPECT_FALSE(g_pQuillonUtil->RunAcquisition(0, 1, text, 1));
    EXPECT_STREQ(text, c.text);
    EXPECT_EQ(g_rig.Board().aborts, c.aborts);
  }
  // A null text is allowed.
  InstallChips();
  EXPECT_TRUE(g_pQuillonUtil->RunAcquisition(1, 0, nullptr, 1));
  g_rig.rig.reset();  // no hardware, no simulator
  EXPECT_FALSE(g_pQuillonUtil->RunAcquisition(1, 0, text, 1));
  EXPECT_STREQ(text, "Can't Run Acq on Fake Quillons");
}

TEST(QuillonUtil, AcquisitionThatNeverEndsIsAbortedAfterItsBound) {
  InstallChips();
  g_rig.Board().doneAfter = -1;
  char text[kQuillonTextSize];
  EXPECT_FALSE(g_pQuillonUtil->RunAcquisition(1, 0, text, 1));
  EXPECT_STREQ(text, "Timeout, acq too long");
  EXPECT_EQ(static_cast<uint32_t>(g_rig.Board().statusReads), kQuillonAcqPollLimit);
  EXPECT_EQ(g_rig.Board().aborts, 1);
  g_rig.rig.reset();
}

TEST(QuillonUtil, SingleShotServicesRunTheMemoryControllersAcquisition) {
  InstallChips();
  InstallSingleShotNeighbours(nullptr);
  InstallQuillonServices();
  EXPECT_EQ(SingleShotNeighbours().RunMemCtlAcquisition(1, 0, nullptr, 1), 1);
  EXPECT_EQ(g_rig.Board().starts, 1);
  InstallSingleShotNeighbours(nullptr);
  g_rig.rig.reset();
}

TEST(QuillonUtil, ChipNames) {
  EXPECT_STREQ(QuillonChipName(0), "QUILLON_A1");
  EXPECT_STREQ(QuillonChipName(5), "QUILLON_D2");
  EXPECT_STREQ(QuillonChipName(6), "");
  EXPECT_STREQ(QuillonChipName(-1), "");
}

}  // namespace quillon_debug_panel_test
