// The memory-controller debug controls of group 41 as the settings model reads them: a reading
// of the selected chip's activity monitor through control 97, its values through 86 and 88-93,
// and a failed reading reported as not available. And the utility's acquisition run.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "hardware/memctl/quillon_debug_panel.h"
#include "hardware/memctl/quillon_util.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/single_shot.h"
#include "settings/tests/control_test_kit.h"

namespace {

using namespace settings_test;

struct Chips {
  uint16_t capture[kQuillonSlotCount][2] = {};
  uint32_t activity[kQuillonSlotCount] = {};
  uint32_t readout[kQuillonSlotCount] = {};
  bool fail = false;
  int reads = 0;
  bool usable = true, clocks = true;
  int doneAfter = 3;  // status reads until done (-1: never)
  int statusReads = 0, starts = 0, aborts = 0;
  bool cancel = false;
} g_chips;

// The chips and the board as g_chips scripts them; slot 1 is a two-channel chip.
class ScriptedChips : public cQuillonChipServices {
 public:
  bool ChipsUsable() override { return g_chips.usable; }
  bool ClocksRunning() override { return g_chips.clocks; }
  void StartAcquisition(int32_t, int32_t) override {
    ++g_chips.starts;
    g_chips.statusReads = 0;
  }
  uint32_t ReadStatus() override { return static_cast<uint32_t>(++g_chips.statusReads); }
  bool IsDone(uint32_t st) override {
    return g_chips.doneAfter >= 0 && static_cast<int>(st) >= g_chips.doneAfter;
  }
  void AbortAcquisition() override { ++g_chips.aborts; }
  bool CancelRequested() override { return g_chips.cancel; }
  bool ReadCaptureRegister(int32_t slot, int32_t input, uint16_t* w) override {
    ++g_chips.reads;
    if (g_chips.fail) return false;
    *w = g_chips.capture[slot][input];
    return true;
  }
  bool ReadCaptureActivity(int32_t slot, uint32_t* w) override {
    ++g_chips.reads;
    if (g_chips.fail) return false;
    *w = g_chips.activity[slot];
    return true;
  }
  bool ReadReadoutActivity(int32_t slot, uint32_t* w) override {
    if (g_chips.fail) return false;
    *w = g_chips.readout[slot];
    return true;
  }
  bool IsTwoChannelChip(int32_t slot) override { return slot == 1; }
};

void InstallChips() {
  g_chips = Chips{};
  InstallQuillonChipServices(std::make_unique<ScriptedChips>());
}

class QuillonDebugPanel : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallChips();
    InstallQuillonDebugGroup();
    StartDatabase();
    UpdateControls(0, 44);
  }
  void TearDown() override { InstallQuillonChipServices(nullptr); }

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
  g_chips.fail = true;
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
  // Without any chip service nothing is read at all.
  InstallQuillonChipServices(nullptr);
  g_chips.fail = false;
  TakeReading(0);
  EXPECT_FALSE(Read(kQdCaptureCh0Max, &v));
}

TEST(QuillonUtil, RunAcquisitionWaitsForDoneAndReportsWhyItFailed) {
  InstallChips();
  char text[kQuillonTextSize];
  EXPECT_TRUE(g_pQuillonUtil->RunAcquisition(1, 0, text, 1));
  EXPECT_STREQ(text, "");
  EXPECT_EQ(g_chips.starts, 1);
  EXPECT_EQ(g_chips.statusReads, 3);
  EXPECT_EQ(g_chips.aborts, 0);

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
    g_chips.usable = c.usable;
    g_chips.clocks = c.clocks;
    g_chips.cancel = c.cancel;
    g_chips.doneAfter = c.doneAfter;
    EXPECT_FALSE(g_pQuillonUtil->RunAcquisition(0, 1, text, 1));
    EXPECT_STREQ(text, c.text);
    EXPECT_EQ(g_chips.aborts, c.aborts);
  }
  // A null text is allowed.
  InstallChips();
  EXPECT_TRUE(g_pQuillonUtil->RunAcquisition(1, 0, nullptr, 1));
  InstallQuillonChipServices(nullptr);
  EXPECT_FALSE(g_pQuillonUtil->RunAcquisition(1, 0, text, 1));
}

TEST(QuillonUtil, AcquisitionThatNeverEndsIsAbortedAfterItsBound) {
  InstallChips();
  g_chips.doneAfter = -1;
  char text[kQuillonTextSize];
  EXPECT_FALSE(g_pQuillonUtil->RunAcquisition(1, 0, text, 1));
  EXPECT_STREQ(text, "Timeout, acq too long");
  EXPECT_EQ(static_cast<uint32_t>(g_chips.statusReads), kQuillonAcqPollLimit);
  EXPECT_EQ(g_chips.aborts, 1);
  InstallQuillonChipServices(nullptr);
}

TEST(QuillonUtil, SingleShotServicesRunTheMemoryControllersAcquisition) {
  InstallChips();
  InstallSingleShotNeighbours(nullptr);
  InstallQuillonServices();
  g_chips.starts = 0;
  EXPECT_EQ(SingleShotNeighbours().RunMemCtlAcquisition(1, 0, nullptr, 1), 1);
  EXPECT_EQ(g_chips.starts, 1);
  InstallSingleShotNeighbours(nullptr);
  InstallQuillonChipServices(nullptr);
}

TEST(QuillonUtil, ChipNames) {
  EXPECT_STREQ(QuillonChipName(0), "QUILLON_A1");
  EXPECT_STREQ(QuillonChipName(5), "QUILLON_D2");
  EXPECT_STREQ(QuillonChipName(6), "");
  EXPECT_STREQ(QuillonChipName(-1), "");
}

}  // namespace
