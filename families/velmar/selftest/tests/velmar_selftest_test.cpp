// The Velmar self test: the tree, the board checks (fans, temperatures), the front-panel key
// handlers and the vertical routines, on a board of the test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

#include "calibration/selftest/panel_test_dialogs.h"
#include "calibration/selftest/selftest_log.h"
#include "calibration/selftest/selftest_neighbours.h"
#include "acquisition/shift_reg.h"
#include "core/instrument_info.h"
#include "families/velmar/selftest/velmar_adc_selftest.h"
#include "families/velmar/selftest/velmar_misc_selftest.h"
#include "families/velmar/selftest/velmar_panel_test.h"
#include "families/velmar/selftest/velmar_selftest_board.h"
#include "families/velmar/selftest/velmar_selftest_tree.h"
#include "families/velmar/selftest/velmar_vertical_selftest.h"
#include "families/velmar/velmar_cal_block.h"
#include "hardware/chips/ostrel/ostrel_chip.h"
#include "testing/temp_root.h"

namespace {

using namespace Velmar;

// Lines that reach the service page, and the settings of a run.
struct sVelmarRecord {
  std::vector<std::string> lines;
  bool twoChannel = false;
};

class cVelmarTestNeighbours : public cSelfTestNeighbours {
 public:
  explicit cVelmarTestNeighbours(sVelmarRecord* r) : r_(r) {}
  void AppendToWindow(int32_t, const std::string& line) override { r_->lines.push_back(line); }
  bool IsTwoChannelModel() override { return r_->twoChannel; }

 private:
  sVelmarRecord* r_;
};

// A board whose test DAC spans -10 V .. +10 V over its codes and whose mean code follows the user
// offset, the gain stages that are on and the vernier.
class cFakeVelmarBoard : public cVelmarSelfTestBoard {
 public:
  uint32_t ReadFanRegister() override { return fanReads < fans.size() ? fans[fanReads++] : 0; }
  double ReadTemperature(int32_t sensor) override { return temps[sensor]; }
  std::vector<uint8_t> SaveFeDacConstants() override { return constants; }
  void RestoreFeDacConstants(const std::vector<uint8_t>& saved) override { constants = saved; }
  void RunFeDacCal() override {
    ++cals;
    constants.assign(3, 0xEE);
  }
  void WriteTestDac(int32_t channel, int32_t code) override {
    dac[channel] = code;
    driven[channel] = true;
  }
  double MeasureTestDac(int32_t channel) override {
    double v = -10.0 + 20.0 * dac[channel] / 16383.0;
    if (channel == bentChannel && dac[channel] > 8192) v -= 0.5;  // a bent line
    v = std::clamp(v, floorVolts[channel], topVolts[channel]);
    return v;
  }
  double CodeToVolts(int32_t, int32_t code) override { return -10.0 + 20.0 * code / 16383.0; }
  int32_t VoltsToCode(int32_t, double volts) override {
    return static_cast<int32_t>(std::lround((volts + 10.0) * 16383.0 / 20.0));
  }
  void SetUserOffset(int32_t channel, int32_t code) override {
    offset[channel] = code;
    driven[channel] = true;
  }
  void Set1dBGain(int32_t channel, int32_t on) override {
    stage1[channel] = on;
    driven[channel] = true;
  }
  void Set4dBGain(int32_t channel, int32_t on) override {
    if (channel != stuck4dB) stage4[channel] = on;
    asked4[channel] = on;
    driven[channel] = true;
  }
  void Set6dBGain(int32_t channel, int32_t code) override {
    stage6[channel] = code != 0;
    driven[channel] = true;
  }
  void Set3dBVernier(int32_t channel, int32_t code) override {
    vernier[channel] = code;
    driven[channel] = true;
  }
  int32_t MeasureMeanCode(int32_t c, double* mean) override {
    *mean = offset[c] / 64.0 + 20 * stage1[c] + 30 * stage4[c] + 40 * stage6[c] +
            vernier[c] / 200.0 - 20.0 - (c == stuck4dB && !asked4[c] ? stuckNoise : 0.0);
    if (*mean < 2) return kMeanClippedLow;
    if (*mean > 253) return kMeanClippedHigh;
    return kMeanMeasured;
  }
  void Delay(double) override {}
  // The input written again from its settings: what the routines drove is gone (the fake keeps
  // the values the routines left, for the tests to read).
  void RestoreChannel(int32_t channel) override { driven[channel] = false; }

  std::vector<uint32_t> fans;
  size_t fanReads = 0;
  double temps[5] = {40, 41, 42, 43, 44};
  std::vector<uint8_t> constants{1, 2, 3};
  int32_t cals = 0;
  int32_t dac[4] = {}, offset[4] = {}, stage1[4] = {}, stage4[4] = {}, stage6[4] = {};
  int32_t vernier[4] = {};
  double floorVolts[4] = {-20, -20, -20, -20}, topVolts[4] = {20, 20, 20, 20};
  int32_t bentChannel = -1, stuck4dB = -1;
  // What the stuck stage was last told, and how far the noise of the mean lowers it meanwhile.
  int32_t asked4[4] = {};
  double stuckNoise = 0.0;
  // An input the routines changed since it was last written again from its settings.
  bool driven[4] = {};
};

struct sPanelRecord {
  std::vector<int32_t> marked, lit;
  std::vector<std::pair<int32_t, int32_t>> handled;
  int32_t boxes = 0;
};
class cRecordingPanelDialogs : public cPanelTestDialogs {
 public:
  explicit cRecordingPanelDialogs(sPanelRecord* r) : r_(r) {}
  void MarkKey(int32_t item) override { r_->marked.push_back(item); }
  void HandleKey(int32_t item, int32_t state) override { r_->handled.push_back({item, state}); }
  void LightLed(int32_t led) override { r_->lit.push_back(led); }
  int32_t ShowMessageBox(int32_t, const std::string&, const std::string&) override {
    ++r_->boxes;
    return 1;
  }

 private:
  sPanelRecord* r_;
};

class VelmarSelfTestTest : public vantor::testing::TempRootTest {
 protected:
  VelmarSelfTestTest() {
    g_InstrumentInfo.SetForcedModelId(kFourChannelModel);
    g_InstrumentInfo.SelectModel();
    InstallSelfTestNeighbours(std::make_unique<cVelmarTestNeighbours>(&rec));
    InstallPanelTestDialogs(std::make_unique<cRecordingPanelDialogs>(&panel));
    SetVelmarSelfTestBoard(&board);
    ResetSelfTestIds();
    CreateVelmarSelfTestObjects();
    mgr = static_cast<cVelmarSelfTestMgr*>(CurrentSelfTestMgr());
    mgr->SetOwnerMode(kOwnerServicePage);
  }
  ~VelmarSelfTestTest() override {
    DeleteVelmarSelfTestObjects();
    SetVelmarSelfTestBoard(nullptr);
    InstallPanelTestDialogs(nullptr);
    InstallSelfTestNeighbours(nullptr);
    g_InstrumentInfo.SetForcedModelId(0);
    g_InstrumentInfo.SelectModel();
  }
  bool HasLine(const std::string& part) const {
    return std::any_of(rec.lines.begin(), rec.lines.end(),
                       [&](const std::string& l) { return l.find(part) != std::string::npos; });
  }
  // Runs a leaf of the scope test's group g (1-based in the Velmar table: 0 VertGrp ...).
  int32_t RunLeaf(int32_t group, int32_t leaf) { return mgr->RunPath({1, group, leaf}); }
  static constexpr int32_t kFourChannelModel = 21;
  sVelmarRecord rec;
  sPanelRecord panel;
  cFakeVelmarBoard board;
  cVelmarSelfTestMgr* mgr = nullptr;
};

// ---- tree

void CollectIds(const cSelfTestGroup& g, std::vector<int32_t>* ids) {
  for (uint32_t i = 0; i < g.ChildCount(); ++i) {
    CollectIds(*g.Child(i), ids);
    EXPECT_LT(g.Child(i)->Desc().id, g.Desc().id) << g.Desc().name;
  }
  ids->push_back(g.Desc().id);
}

TEST_F(VelmarSelfTestTest, TreeIdsAreDistinctChildrenFirstInteractiveFirst) {
  std::vector<int32_t> ids;
  CollectIds(*mgr->GetRootGroup(0), &ids);
  const int32_t lastInteractive = *std::max_element(ids.begin(), ids.end());
  const size_t interactiveCount = ids.size();
  CollectIds(*mgr->GetRootGroup(1), &ids);
  EXPECT_EQ(std::set<int32_t>(ids.begin(), ids.end()).size(), ids.size());
  for (size_t i = interactiveCount; i < ids.size(); ++i) EXPECT_GT(ids[i], lastInteractive);
  EXPECT_STREQ(mgr->NameAt({1, 5}), "Acq Interface Test Group");
  EXPECT_STREQ(mgr->NameAt({1, 3, 7}), "ADC Voltage Test Points ");
  EXPECT_EQ(mgr->GetRootGroup(1)->ChildCount(), 7u);
  EXPECT_EQ(*mgr->GetSelection(), (sSelfTestPath{1}));
  EXPECT_EQ(mgr->GetKeyTestSelection(), (sSelfTestPath{0, 0}));
  EXPECT_EQ(mgr->GetLedTestSelection(), (sSelfTestPath{0, 1}));
}

TEST_F(VelmarSelfTestTest, LeavesThatPassWithoutHardware) {
  const sSelfTestPath paths[] = {{0, 2},    {1, 1, 0}, {1, 1, 1}, {1, 3, 4},
                                 {1, 3, 5}, {1, 3, 7}, {1, 6, 2}};
  for (const sSelfTestPath& p : paths) EXPECT_EQ(mgr->RunPath(p), kSelfTestPassed) << mgr->NameAt(p);
  // A leaf whose routine is still missing fails.
  EXPECT_EQ(RunLeaf(3, 0), kSelfTestFailed);
}

TEST_F(VelmarSelfTestTest, ForwardPanelKeyOnlyDuringARun) {
  EXPECT_EQ(mgr->ForwardPanelKey(42), 0);
  EXPECT_TRUE(panel.marked.empty());
}

TEST_F(VelmarSelfTestTest, AStepOfAThousandFillsTheShareOnce) {
  struct cCount : cVelmarTestNeighbours {
    using cVelmarTestNeighbours::cVelmarTestNeighbours;
    void AdvanceProgress(int32_t units) override { advances.push_back(units); }
    std::vector<int32_t>* out = nullptr;
    std::vector<int32_t> advances;
  };
  auto n = std::make_unique<cCount>(&rec);
  cCount* counter = n.get();
  InstallSelfTestNeighbours(std::move(n));
  mgr->BeginFunctionProgress(1000);
  mgr->StepProgress();
  mgr->StepProgress();
  mgr->EndFunctionProgress();
  EXPECT_EQ(counter->advances, std::vector<int32_t>{1000});
  InstallSelfTestNeighbours(std::make_unique<cVelmarTestNeighbours>(&rec));
}

// ---- board checks

TEST_F(VelmarSelfTestTest, Fans) {
  struct sCase {
    std::vector<uint32_t> reads;
    int32_t result;
    const char* line;
  };
  const sCase cases[] = {
      {{0, 0, 0, 0, 0}, kSelfTestPassed, nullptr},
      {{0, 0, 4, 0, 0}, kSelfTestWarning,
       "Service Alert: One cooling fan not turning. If a second fan fails"},
      {{1, 0, 0, 0, 0}, kSelfTestWarning, "the scope will shutdown."},
      {{0, 2, 0, 8, 0}, kSelfTestFailed, "Warning: Two or more cooling fans are not turning."},
      {{0x1E, 0, 0, 0, 0}, kSelfTestPassed, nullptr},  // read k counts bit k only
  };
  for (const sCase& c : cases) {
    rec.lines.clear();
    board.fans = c.reads;
    board.fanReads = 0;
    EXPECT_EQ(cVelmarMiscSelfTest::FanTest(), c.result);
    if (c.line) EXPECT_TRUE(HasLine(c.line)) << c.line;
    else EXPECT_TRUE(rec.lines.empty());
  }
  // In a run the warning counts as passed and the log names it.
  board.fans = {0, 2, 0, 0, 0};
  board.fanReads = 0;
  EXPECT_EQ(RunLeaf(6, 1), kSelfTestPassed);
  EXPECT_TRUE(HasLine("&C16&&B -- WARNING&E"));
}

TEST_F(VelmarSelfTestTest, TemperatureLimits) {
  struct sCase {
    int32_t sensor;
    double celsius;
    int32_t result;
  };
  const sCase cases[] = {{3, 65.0, kSelfTestFailed}, {3, 64.9, kSelfTestPassed},
                         {0, 0.0, kSelfTestFailed},  {4, 0.1, kSelfTestPassed}};
  for (const sCase& c : cases) {
    rec.lines.clear();
    double saved = board.temps[c.sensor];
    board.temps[c.sensor] = c.celsius;
    EXPECT_EQ(cVelmarMiscSelfTest::TempSensorTest(), c.result) << c.celsius;
    board.temps[c.sensor] = saved;
  }
  board.temps[3] = 65.0;
  rec.lines.clear();
  cVelmarMiscSelfTest::TempSensorTest();
  EXPECT_TRUE(HasLine("Timebase Temp Sensor reading: 65.0 Degrees C"));
  EXPECT_TRUE(HasLine("Main Temp Sensor reading: 44.0 Degrees C"));  // read after a failure
}

// ---- front panel

TEST_F(VelmarSelfTestTest, KnobsMarkOnlyAfterTwoTurnsEachWay) {
  cVelmarPanelTest& t = *VelmarPanelTest();
  // Knob item 26 (codes 64..79): +1 is 65, -1 is 79.
  for (int32_t code : {65, 66, 67}) t.HandleKnobKeyCode(code);
  EXPECT_TRUE(panel.marked.empty());
  t.HandleKnobKeyCode(79);
  EXPECT_TRUE(panel.marked.empty());
  t.HandleKnobKeyCode(78);
  EXPECT_EQ(panel.marked, std::vector<int32_t>{26});
  EXPECT_EQ(panel.boxes, 0);
}

TEST_F(VelmarSelfTestTest, FirstKnobsRepeatsAndIgnoredCodes) {
  cVelmarPanelTest& t = *VelmarPanelTest();
  t.HandleKnobKeyCode(1);   // first knob, positive: item 20
  t.HandleKnobKeyCode(1);   // the same code again: ignored, no box
  t.HandleKnobKeyCode(31);  // second knob, negative: item 23
  EXPECT_EQ(panel.marked, (std::vector<int32_t>{20, 23}));
  for (int32_t code : {53, 18}) t.HandleKnobKeyCode(code);
  EXPECT_EQ(panel.marked.size(), 2u);
  EXPECT_EQ(panel.boxes, 0);
  EXPECT_FALSE(t.InvalidCodeSeen());
  // Key 63: marked, but its picture is not updated.
  const size_t handled = panel.handled.size();
  t.HandleKnobKeyCode(63);
  EXPECT_EQ(panel.marked.back(), 18);
  EXPECT_EQ(panel.handled.size(), handled);
  // An unknown key opens the error box once.
  t.HandleKnobKeyCode(60);
  EXPECT_EQ(panel.boxes, 1);
  EXPECT_TRUE(t.InvalidCodeSeen());
}

TEST_F(VelmarSelfTestTest, TwoChannelModelsLackSomeKnobs) {
  rec.twoChannel = true;
  cVelmarPanelTest& t = *VelmarPanelTest();
  t.HandleKnobKeyCode(58);  // a key of channel 3
  EXPECT_EQ(panel.boxes, 1);
}

TEST_F(VelmarSelfTestTest, LedKeyCyclesItsList) {
  cVelmarPanelTest& t = *VelmarPanelTest();
  EXPECT_EQ(t.InitLedTestDlg().size(), 24u);
  for (int i = 0; i < 7; ++i) t.HandleLedTestCode(42);
  EXPECT_EQ(panel.lit, (std::vector<int32_t>{5, 6, 9, 10, 15, 16, 5}));
  panel.lit.clear();
  t.HandleLedTestCode(40);  // a list of one: lit, then off
  t.HandleLedTestCode(40);
  EXPECT_EQ(panel.lit, std::vector<int32_t>{3});
}

TEST_F(VelmarSelfTestTest, DialogItemCounts) {
  cVelmarPanelTest& t = *VelmarPanelTest();
  EXPECT_EQ(t.InitKnobKeyTestDlg().size(), 33u);
  EXPECT_EQ(t.InitLedTestDlg().size(), 24u);
  g_InstrumentInfo.SetForceTwoChannel(1);
  EXPECT_EQ(t.InitKnobKeyTestDlg().size(), 28u);
  EXPECT_EQ(t.InitLedTestDlg().size(), 20u);
  g_InstrumentInfo.SetForceTwoChannel(0);
  EXPECT_EQ(cVelmarPanelTest::LedButton(13), 19);
  EXPECT_EQ(cVelmarPanelTest::LedControlCode(23), 23);
}

// ---- vertical

TEST_F(VelmarSelfTestTest, LinearityCodes) {
  const int32_t* c = cVelmarVerticalSelfTestUtils::LinearityCodes();
  EXPECT_EQ(std::vector<int32_t>(c, c + cVelmarVerticalSelfTestUtils::kLinearityPoints),
            (std::vector<int32_t>{819, 2457, 4095, 5733, 7371, 8192, 9009, 10647, 12285, 13923,
                                  15561}));
}

TEST_F(VelmarSelfTestTest, DacLinearity) {
  EXPECT_EQ(cVelmarVerticalSelfTestUtils::TestDacLinearity(0), kSelfTestPassed);
  EXPECT_TRUE(HasLine("Channel 1 Front End Dac Linearity&C26&&C29&&C29& -- PASSED&E"));
  EXPECT_EQ(board.constants, (std::vector<uint8_t>{1, 2, 3}));  // restored after the cal
  EXPECT_EQ(board.cals, 1);
  board.bentChannel = 2;
  EXPECT_EQ(cVelmarVerticalSelfTestUtils::TestDacLinearity(2), kSelfTestFailed);
  EXPECT_TRUE(HasLine("Channel 3 Front End Dac Linearity Maximum Error Test"));
  EXPECT_EQ(board.dac[2], 15561);
}

TEST_F(VelmarSelfTestTest, DacRange) {
  struct sCase {
    double floor, top;
    int32_t result;
  };
  const sCase cases[] = {{-20, 20, kSelfTestPassed}, {-9.9, 20, kSelfTestFailed},
                         {-10.0, 9.5, kSelfTestPassed}, {-20, 9.49, kSelfTestFailed}};
  for (const sCase& c : cases) {
    rec.lines.clear();
    board.floorVolts[1] = c.floor;
    board.topVolts[1] = c.top;
    EXPECT_EQ(cVelmarVerticalSelfTestUtils::DacMaxMinTest(), c.result) << c.floor << " " << c.top;
    EXPECT_TRUE(HasLine(c.result ? "Channel 2 Test Dac MaxMin Test Passed"
                                 : "Channel 2 Test Dac MaxMin Test Failed"));
  }
  EXPECT_EQ(board.constants, (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(VelmarSelfTestTest, StuckGainStageFailsAndTheFlagCarriesOver) {
  EXPECT_EQ(cVelmarVerticalSelfTestUtils::PreampGainTest(), kSelfTestPassed);
  EXPECT_TRUE(HasLine("Channel 4 Gain Vernier Test&C26&&C29&&C29& -- PASSED&E"));
  rec.lines.clear();
  board.stuck4dB = 2;
  EXPECT_EQ(cVelmarVerticalSelfTestUtils::PreampGainTest(), kSelfTestFailed);
  EXPECT_TRUE(HasLine("Channel 3 4 dB Step&C13&&C26&&C29&&C29& -- FAILED&E"));
  EXPECT_FALSE(HasLine("Channel 3 1 dB Step"));
  EXPECT_TRUE(HasLine("Channel 2 Gain Step Test&C26&&C29&&C29& -- PASSED&E"));
  EXPECT_TRUE(HasLine("Channel 3 Gain Step Test&C13&&C26&&C29&&C29& -- FAILED&E"));
  EXPECT_TRUE(HasLine("Channel 4 Gain Step Test&C13&&C26&&C29&&C29& -- FAILED&E"));
  EXPECT_EQ(board.stage1[0] + board.stage6[3], 0);  // the steps stay off
}

// A stage that does not switch leaves the mean where it was: the noise of the mean lowering it by
// a fraction of a code does not pass it.
TEST_F(VelmarSelfTestTest, AStuckStageFailsWhenTheNoiseLowersTheMeanAHair) {
  for (const double noise : {0.01, 0.25, 0.9}) {
    rec.lines.clear();
    board.stuck4dB = 3;
    board.stuckNoise = noise;
    EXPECT_EQ(cVelmarVerticalSelfTestUtils::PreampGainTest(), kSelfTestFailed) << noise;
    EXPECT_TRUE(HasLine("Channel 4 4 dB Step&C13&&C26&&C29&&C29& -- FAILED&E")) << noise;
  }
}

// Every vertical routine leaves each input it drove (test DAC, offset, gain stages, vernier) written
// again from its settings, on a healthy board, on a failing one and with one input selected:
// otherwise the input measures nothing useful until the program restarts.
TEST_F(VelmarSelfTestTest, TheVerticalRoutinesLeaveEveryInputTheyDroveWrittenAgain) {
  struct sCase {
    const char* name;
    int32_t (*routine)();
    bool faulty;
  };
  const sCase cases[] = {
      {"linearity", cVelmarVerticalSelfTestUtils::DacLinearityTest, false},
      {"linearity, a bent DAC", cVelmarVerticalSelfTestUtils::DacLinearityTest, true},
      {"max/min", cVelmarVerticalSelfTestUtils::DacMaxMinTest, false},
      {"max/min, a low top", cVelmarVerticalSelfTestUtils::DacMaxMinTest, true},
      {"preamp gain", cVelmarVerticalSelfTestUtils::PreampGainTest, false},
      {"preamp gain, a stuck stage", cVelmarVerticalSelfTestUtils::PreampGainTest, true},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.name);
    board.bentChannel = c.faulty ? 1 : -1;
    board.topVolts[1] = c.faulty ? 9.0 : 20.0;
    board.stuck4dB = c.faulty ? 1 : -1;
    c.routine();
    for (int32_t n = 0; n < 4; ++n) EXPECT_FALSE(board.driven[n]) << "input " << n + 1;
  }
}

TEST_F(VelmarSelfTestTest, OffsetSeekSkipsTheChecksWhenTheAcquisitionFails) {
  struct cFailing : cFakeVelmarBoard {
    int32_t MeasureMeanCode(int32_t, double*) override { return kMeanAcqFailed; }
  } failing;
  SetVelmarSelfTestBoard(&failing);
  EXPECT_EQ(cVelmarVerticalSelfTestUtils::SeekUserOffset(0), 0.0);
  EXPECT_EQ(cVelmarVerticalSelfTestUtils::PreampGainTest(), kSelfTestPassed);
  SetVelmarSelfTestBoard(&board);
  const double r = cVelmarVerticalSelfTestUtils::SeekUserOffset(1);
  EXPECT_NEAR(r, 230.0, 1.0);
}

// ---- converters

// Four converters with their chain images, whose memory tests put the done bits of the test and
// the planted bad bits into MEM_BIST as the chips do.
class cFakeAdcBoard : public cVelmarAdcSelfTestBoard {
 public:
  static constexpr int32_t kGroupBits = 36, kBankBits = 17;
  cFakeAdcBoard() {
    for (int32_t n = 0; n < 4; ++n)
      chips[n] = std::make_unique<cOstrelChip>(n, nullptr, nullptr, nullptr);
  }
  cOstrelChip* Chip(int32_t n) override { return n >= 0 && n < 4 ? chips[n].get() : nullptr; }
  void RunMemoryTests(int32_t selector, int32_t kind) override {
    runs.push_back({selector, kind});
    for (int32_t n = 0; n < 4; ++n) {
      if (selector != 4 && selector != n) continue;
      cShiftReg& bist = *chips[n]->GetChain(kOstrelMemBist);
      for (int32_t g = 0; g < 8; ++g) {
        // Chain group g is memory group 7 - g; group `notDone` of the bad chip never finishes.
        const bool done = n != badChip || (7 - g) != notDone;
        bist.SetBit(g * kGroupBits, done && kind != 0);      // pattern test
        bist.SetBit(g * kGroupBits + 1, done && kind != 1);  // self test
        for (int32_t b = 0; b < 2 * kBankBits; ++b)
          bist.SetBit(g * kGroupBits + 2 + b,
                      n == badChip && (7 - g) == 0 && b < kBankBits ? (badBlocks >> b) & 1 : 0);
      }
    }
  }
  void ProgramChip(int32_t n) override { programmed.push_back(n); }
  void ApplyCal(int32_t n) override {
    calibrated.push_back(n);
    appliedIdeal.push_back(cal[n].is12Bit == 1 && cal[n].sliceWeights[0].weight[11] == 1024.0f);
  }
  void PauseAdcClocks() override { ++paused; }
  void ResumeAdcClocks() override { ++resumed; }
  // The converter's output as its image says: the input's code (the offset DAC's ends clip),
  // a slice whose coefficient runs are constant (and loaded) gives their code, and the ports' test pattern
  // forces bits of the even (port 0) and odd (port 1) samples; then the planted faults.
  bool AcquireRaw(int32_t channel, int32_t points, std::vector<uint8_t>* codes) override {
    ++records;
    codes->assign(static_cast<size_t>(points), 0);
    const cOstrelChip& chip = *chips[channel];
    for (int32_t i = 0; i < points; ++i) {
      const int32_t slice = i % cOstrelChip::kSlices, port = i % 2;
      int32_t code = offset[channel] == 0x3FFF ? 255 : offset[channel] == 0 ? 0 : 128;
      bool constant = true;
      uint32_t sum = 0;
      for (int32_t c = 0; c < 4; ++c) {
        for (int32_t w = 1; w < 8; ++w)
          constant = constant && chip.GetRadixCoef(slice, c, w) == chip.GetRadixCoef(slice, c, 0);
        sum += chip.GetRadixCoef(slice, c, 0);
      }
      if (constant && sum != 0) code = static_cast<int32_t>(sum / 8) - 128;
      for (int32_t b = 0; b < 8; ++b) {
        const uint32_t mode = chip.GetTestPattern(port, b);
        if (mode == 1) code |= 1 << b;
        if (mode == 2) code &= ~(1 << b);
      }
      if (channel == badChip && port == stuckPort) code |= 1 << stuckBit;
      if (channel == badChip && slice == deadSlice) code = 0;
      (*codes)[static_cast<size_t>(i)] = static_cast<uint8_t>(code);
    }
    return true;
  }
  void SetUserOffset(int32_t channel, int32_t code) override { offset[channel] = code; }
  sVelmarVertChanCal* ChannelCal(int32_t channel) override { return &cal[channel]; }

  std::unique_ptr<cOstrelChip> chips[4];
  std::vector<std::pair<int32_t, int32_t>> runs;
  std::vector<int32_t> programmed, calibrated;
  int32_t paused = 0, resumed = 0;
  int32_t badChip = -1, notDone = -1;
  uint32_t badBlocks = 0;
  int32_t stuckPort = -1, stuckBit = 0, deadSlice = -1;
  int32_t offset[4] = {8000, 8000, 8000, 8000};
  int32_t records = 0;
  std::vector<bool> appliedIdeal;
  sVelmarVertChanCal cal[4] = {};
};

class VelmarAdcSelfTest : public VelmarSelfTestTest {
 protected:
  VelmarAdcSelfTest() { SetVelmarAdcSelfTestBoard(&adc); }
  ~VelmarAdcSelfTest() override { SetVelmarAdcSelfTestBoard(nullptr); }
  int32_t CountLines(const std::string& part) const {
    return static_cast<int32_t>(std::count_if(rec.lines.begin(), rec.lines.end(), [&](const std::string& l) {
      return l.find(part) != std::string::npos;
    }));
  }
  static constexpr int32_t kAdcGroup = 3, kRegisterLeaf = 0, kInterfaceLeaf = 1, kAnalogLeaf = 2,
                           kMuxLeaf = 3, kBistLeaf = 6;
  cFakeAdcBoard adc;
};

TEST_F(VelmarAdcSelfTest, TheMemoryTestsTolerateOneBadBlockPerBank) {
  struct sCase {
    const char* name;
    uint32_t blocks;   // bad blocks of chip 2's memory group 0, bank 0
    int32_t notDone;   // a memory group whose test never finishes
    int32_t result;
    int32_t warnings;  // block lines (both tests read them)
    const char* bankLine;
  };
  const sCase cases[] = {
      {"healthy", 0, -1, 1, 0, nullptr},
      {"one bad block: a warning, the bank passes", 0x8, -1, 1, 2, "Memory Bank 0.0 BIST test:"},
      {"two bad blocks fail the bank", 0x18, -1, 0, 4, "Memory Bank 0.0 Ptest:"},
      {"a group that never finishes fails without a block", 0, 2, 0, 0, "Memory Group 2. BIST test:"},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.name);
    rec.lines.clear();
    adc.runs.clear();
    adc.badChip = 2;
    adc.badBlocks = c.blocks;
    adc.notDone = c.notDone;
    EXPECT_EQ(RunLeaf(kAdcGroup, kBistLeaf), c.result);
    EXPECT_EQ(CountLines("Memory Block 0.0.") , c.warnings);
    EXPECT_EQ(CountLines("-- WARNING"), c.warnings);
    if (c.bankLine) {
      EXPECT_EQ(CountLines(c.bankLine), 1) << c.bankLine;
      EXPECT_EQ(CountLines(std::string(c.bankLine) + "&C13&"), c.result ? 0 : 1);
    }
    EXPECT_EQ(CountLines("Start Channel 3 BIST Test"), 1);
    // Every chip tested alone in both tests, then all four powered up normally.
    ASSERT_FALSE(adc.runs.empty());
    EXPECT_EQ(adc.runs.back(), (std::pair<int32_t, int32_t>{4, 2}));
    EXPECT_EQ(adc.runs.size(), 4u * 2 + 1);
  }
}

TEST_F(VelmarAdcSelfTest, TheRegisterTestCoversEveryRegisterAndReprogramsEachChip) {
  EXPECT_EQ(RunLeaf(kAdcGroup, kRegisterLeaf), 1);
  // The chip's chains with a register: one line each, all passed; the empty entries write none.
  int32_t chains = 0;
  for (int32_t e = 0; e < cVelmarADCSelfTestUtils::kRegisterEntries; ++e)
    chains += adc.chips[0]->GetChainEntry(e).chain != nullptr;
  EXPECT_GT(chains, 0);
  EXPECT_EQ(CountLines("Register: Random Pattern Test"), 4 * chains);
  EXPECT_EQ(CountLines("Random Pattern Test&C13&"), 0);
  EXPECT_EQ(CountLines("MEM_BIST Register: Random Pattern Test"), 4);
  EXPECT_EQ(adc.programmed, (std::vector<int32_t>{0, 1, 2, 3}));
  EXPECT_EQ(adc.calibrated, (std::vector<int32_t>{0, 1, 2, 3}));
  EXPECT_EQ(adc.paused, 1);
  EXPECT_EQ(adc.resumed, 1);
}

// The register test's pattern leaves the image as it found it.
TEST_F(VelmarAdcSelfTest, ARegisterKeepsItsImage) {
  cOstrelChip& chip = *adc.chips[1];
  cShiftReg& reg = *chip.GetChain(kOstrelClkTest);
  for (int32_t k = 0; k < reg.Length(); ++k) reg.SetBit(k, k % 3 == 0);
  EXPECT_TRUE(cVelmarADCSelfTestUtils::TestRegister(chip, kOstrelClkTest));
  for (int32_t k = 0; k < reg.Length(); ++k) ASSERT_EQ(reg.GetBit(k), k % 3 == 0 ? 1 : 0) << k;
  const uint8_t a[] = {0xFF, 0x01}, b[] = {0xFF, 0x03};
  EXPECT_TRUE(cVelmarTestPattern::BitsEqual(a, b, 9));
  EXPECT_FALSE(cVelmarTestPattern::BitsEqual(a, b, 10));
}

// The output tests: each planted fault fails its own converter's check, with the line naming it.
TEST_F(VelmarAdcSelfTest, TheOutputTestsFailTheConverterWithTheFault) {
  struct sCase {
    const char* name;
    int32_t leaf;
    const char* test;
    int32_t stuckPort, stuckBit, deadSlice;
    int32_t result;
    const char* failedLine;  // the line that names the fault
  };
  const sCase cases[] = {
      {"interface, healthy", kInterfaceLeaf, "Interface Test", -1, 0, -1, 1, nullptr},
      {"interface, port 1 bit 5 stuck high", kInterfaceLeaf, "Interface Test", 1, 5, -1, 0,
       "Output set to all 0's: Port 0:&C26&&C29&&C29& -- PASSED&E  Port 1:&C13&"},
      {"analog, healthy", kAnalogLeaf, "Analog Test", -1, 0, -1, 1, nullptr},
      {"analog, a bit stuck high", kAnalogLeaf, "Analog Test", 0, 0, -1, 0,
       "Analog input set to Minimum:&C13&"},
      {"multiplexer, healthy", kMuxLeaf, "Output MUX Test", -1, 0, -1, 1, nullptr},
      {"multiplexer, slice 7 answers 0", kMuxLeaf, "Output MUX Test", -1, 0, 7, 0,
       "ADC Mux error at slice 7"},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.name);
    rec.lines.clear();
    adc.calibrated.clear();
    adc.appliedIdeal.clear();
    adc.badChip = 2;
    adc.stuckPort = c.stuckPort;
    adc.stuckBit = c.stuckBit;
    adc.deadSlice = c.deadSlice;
    EXPECT_EQ(RunLeaf(kAdcGroup, c.leaf), c.result);
    // Only channel 3's converter fails, with the line that names the fault.
    const std::string test = c.test;
    EXPECT_EQ(CountLines("Channel 3 " + test + "&C13&"), c.result ? 0 : 1);
    EXPECT_EQ(CountLines(" " + test + "&C26&&C29&&C29& -- PASSED"), c.result ? 4 : 3);
    if (c.failedLine) EXPECT_EQ(CountLines(c.failedLine), 1) << c.failedLine;
    EXPECT_EQ(CountLines("Start Channel 3 "), 1);
    // The ports are back to normal output afterwards.
    for (int32_t n = 0; n < 4; ++n)
      for (int32_t b = 0; b < 8; ++b) ASSERT_EQ(adc.chips[n]->GetTestPattern(1, b), 0u);
  }
}

// The analog test runs on ideal slice weights and puts the channel's calibration back as it was;
// the multiplexer test applies the calibration again after its coefficients.
TEST_F(VelmarAdcSelfTest, TheAnalogTestPutsTheCalibrationBack) {
  for (int32_t n = 0; n < 4; ++n) {
    adc.cal[n].sliceWeights[5].weight[3] = 3.25f;
    adc.cal[n].peakingDac[1] = 77;
    adc.cal[n].offsetNull = 123;
  }
  const sVelmarVertChanCal before = adc.cal[1];
  EXPECT_EQ(RunLeaf(kAdcGroup, kAnalogLeaf), 1);
  EXPECT_EQ(std::memcmp(&before, &adc.cal[1], sizeof before), 0);
  // Each channel: applied with the ideal weights, then with its own calibration.
  EXPECT_EQ(adc.calibrated, (std::vector<int32_t>{0, 0, 1, 1, 2, 2, 3, 3}));
  EXPECT_EQ(adc.appliedIdeal, (std::vector<bool>{true, false, true, false, true, false, true, false}));
  EXPECT_EQ(CountLines("Analog input set to Maximum:&C26&&C29&&C29& -- PASSED"), 4);
  // The multiplexer test puts each chip's coefficients back before the calibration is applied
  // (which sends only what changed since it last sent).
  adc.calibrated.clear();
  adc.chips[2]->SetRadixCoef(17, 1, 3, 77);
  EXPECT_EQ(RunLeaf(kAdcGroup, kMuxLeaf), 1);
  EXPECT_EQ(adc.calibrated, (std::vector<int32_t>{0, 1, 2, 3}));
  EXPECT_EQ(adc.chips[2]->GetRadixCoef(17, 1, 3), 77u);
  EXPECT_EQ(adc.chips[2]->GetRadixCoef(17, 3, 3), 0u);
}

}  // namespace
