// The pattern and state trigger tests on a board of the test's own, whose trigger follows the
// pattern of the levels the test drives with each qualifier, or the clock input's edges, on a
// virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <vector>

#include "calibration/selftest/selftest_log.h"
#include "calibration/selftest/selftest_neighbours.h"
#include "core/instrument_info.h"
#include "families/velmar/selftest/velmar_selftest_tree.h"
#include "families/velmar/selftest/velmar_trigger_selftest.h"
#include "testing/temp_root.h"

namespace velmar_trigger_selftest_test {

using namespace Velmar;

struct sTrigRecord {
  std::vector<std::string> lines;
  bool twoChannel = false;
};

class cTrigTestNeighbours : public cSelfTestNeighbours {
 public:
  explicit cTrigTestNeighbours(sTrigRecord* r) : r_(r) {}
  void AppendToWindow(int32_t, const std::string& line) override { r_->lines.push_back(line); }
  bool IsTwoChannelModel() override { return r_->twoChannel; }

 private:
  sTrigRecord* r_;
};

// The pattern holds while every member sits at the drive level of its value (0 or 1), and an
// input with a fault stays at level 1 whatever it is driven to. Each drive takes a millisecond,
// the inputs settle in ten. In the state sub-mode the clock input's edge (rising: level 1 to 0,
// slope code 3; falling: 0 to 1, code 4) sets the latch when the other inputs hold their values.
class cFakeTriggerBoard : public cVelmarTriggerTestBoard {
 public:
  static constexpr double kDriveSeconds = 1e-3, kSettleSeconds = 1e-2;
  static constexpr int32_t kStuckLevel = 1;
  static constexpr int32_t kPatternFirst = 14, kQualifier = 59, kGreater = 60, kLess = 61;
  static constexpr int32_t kSubMode = 115, kStateSubMode = 1, kClock = 50;
  static constexpr int32_t kRising = 3, kFalling = 4;

  void DriveInput(int32_t level, int32_t input) override {
    const int32_t before = levels[input];
    levels[input] = input == stuckInput ? kStuckLevel : level;
    driven.push_back(input);
    if (StateMode() && input == ints[kClock]) {
      const int32_t slope = ints[kPatternFirst + input];
      const bool edge = (slope == kRising && before == 1 && levels[input] == 0) ||
                        (slope == kFalling && before == 0 && levels[input] == 1);
      if (edge && (StateHolds(input) || input == patternIgnoredByClock)) latched = true;
    }
    Advance(kDriveSeconds);
  }
  int32_t ReadTriggerState() override { return latched || alwaysTriggers ? 1 : 0; }
  void Delay(double seconds) override { Advance(seconds); }
  void WaitForInputs() override { Advance(kSettleSeconds); }
  void ResetTrigger() override {
    latched = false;
    Look();
  }
  int32_t WaitForTrigger() override {
    Look();
    return latched || alwaysTriggers ? 1 : 0;
  }
  void SetTrigInt(int32_t id, int32_t value) override { ints[id] = value; }
  void SetTrigTime(int32_t id, double seconds) override { times[id] = seconds; }
  void UpdateTrigControls(int32_t) override { Look(); }
  double TimeLimit(int32_t, bool upper) override { return upper ? 10.0 : 1.5e-9; }
  void WidenChannelRanges() override { widened = true; }
  void RestoreInputs() override { restored = true; }

  bool StateMode() { return ints.count(kSubMode) && ints[kSubMode] == kStateSubMode; }
  bool StateHolds(int32_t clock) const {
    for (int32_t n = 0; n < 4; ++n) {
      const auto it = ints.find(kPatternFirst + n);
      if (n == clock || it == ints.end() || it->second == 2) continue;
      if (levels[n] != it->second) return false;
    }
    return true;
  }
  bool Holds() const {
    bool any = false;
    for (int32_t n = 0; n < 4; ++n) {
      const auto it = ints.find(kPatternFirst + n);
      if (it == ints.end() || it->second == 2) continue;
      any = true;
      if (levels[n] != it->second) return false;
    }
    return any;
  }
  // The trigger looks at the pattern at every change of the inputs.
  void Look() {
    if (StateMode()) return;
    const bool holds = Holds();
    if (holds != held) {
      const double duration = now - since;
      const int32_t q = ints.count(kQualifier) ? ints[kQualifier] : 0;
      if (holds && q == 0) latched = true;
      if (!holds && q == 1) latched = true;
      if (!holds && q == 2 && duration > times[kGreater]) latched = true;
      if (!holds && q == 3 && duration < times[kLess]) latched = true;
      held = holds;
      since = now;
    }
  }
  void Advance(double seconds) {
    now += seconds;
    Look();
  }

  std::array<int32_t, 4> levels{};
  std::map<int32_t, int32_t> ints;
  std::map<int32_t, double> times;
  std::vector<int32_t> driven;
  int32_t stuckInput = -1;
  // This clock input's edge sets the latch whatever the pattern.
  int32_t patternIgnoredByClock = -1;
  bool alwaysTriggers = false;
  bool latched = false, held = false, widened = false, restored = false;
  double now = 0, since = 0;
};

class VelmarTriggerSelfTest : public vantor::testing::TempRootTest {
 protected:
  VelmarTriggerSelfTest() {
    g_InstrumentInfo.SetForcedModelId(kFourChannelModel);
    g_InstrumentInfo.SelectModel();
    InstallSelfTestNeighbours(std::make_unique<cTrigTestNeighbours>(&rec));
    SetVelmarTriggerTestBoard(&board);
    ResetSelfTestIds();
    CreateVelmarSelfTestObjects();
    mgr = static_cast<cVelmarSelfTestMgr*>(CurrentSelfTestMgr());
    mgr->SetOwnerMode(kOwnerServicePage);
  }
  ~VelmarTriggerSelfTest() override {
    DeleteVelmarSelfTestObjects();
    SetVelmarTriggerTestBoard(nullptr);
    InstallSelfTestNeighbours(nullptr);
    g_InstrumentInfo.SetForcedModelId(0);
    g_InstrumentInfo.SelectModel();
  }
  int32_t RunPatternTest() { return mgr->RunPath({1, kTriggerGroup, kPatternLeaf}); }
  std::vector<std::string> FailedModes() const {
    const std::string head = "Failed Pattern trigger mode ";
    std::vector<std::string> modes;
    for (const std::string& l : rec.lines)
      if (const size_t at = l.find(head); at != std::string::npos)
        modes.push_back(l.substr(at + head.size()));
    return modes;
  }
  // A line that ends with `tail` (the log indents every line).
  bool HasLine(const std::string& tail) const {
    return std::any_of(rec.lines.begin(), rec.lines.end(), [&](const std::string& l) {
      return l.size() >= tail.size() && l.compare(l.size() - tail.size(), tail.size(), tail) == 0;
    });
  }
  static constexpr int32_t kFourChannelModel = 21;
  static constexpr int32_t kTriggerGroup = 1, kPatternLeaf = 2;
  sTrigRecord rec;
  cFakeTriggerBoard board;
  cVelmarSelfTestMgr* mgr = nullptr;
};

TEST_F(VelmarTriggerSelfTest, AHealthyTriggerPassesEveryQualifier) {
  EXPECT_STREQ(mgr->NameAt({1, kTriggerGroup, kPatternLeaf}), "Pattern Trigger Test");
  EXPECT_EQ(RunPatternTest(), kSelfTestPassed);
  EXPECT_TRUE(FailedModes().empty());
  EXPECT_EQ(board.ints[14], 0);
  EXPECT_EQ(board.ints[15], 0);
  EXPECT_EQ(board.ints[16], 1);
  EXPECT_EQ(board.ints[17], 2);
  EXPECT_FALSE(board.widened);
  EXPECT_TRUE(board.restored);
}

// A fault fails exactly the checks that need what it breaks, in check order.
TEST_F(VelmarTriggerSelfTest, FaultsFailExactlyTheirChecks) {
  struct sCase {
    const char* what;
    int32_t stuckInput;
    bool alwaysTriggers;
    std::vector<std::string> modes;
  };
  const sCase cases[] = {
      {"input 1 stuck", 0, false,
       {"Entered", "Exited", "Present > 20 ns", "Present > shortest time", "Present > 19 ns",
        "Present < longest time"}},
      {"a trigger that always fires", -1, true,
       {"Entered, pattern left", "Exited, pattern entered", "Present > longest time",
        "Present < 20 ns", "Present < shortest time", "Present < 19 ns"}},
  };
  for (const sCase& c : cases) {
    rec.lines.clear();
    board = cFakeTriggerBoard{};
    board.stuckInput = c.stuckInput;
    board.alwaysTriggers = c.alwaysTriggers;
    EXPECT_EQ(cVelmarTriggerSelfTest::PatternTriggerTest(), kSelfTestFailed) << c.what;
    EXPECT_EQ(FailedModes(), c.modes) << c.what;
    EXPECT_TRUE(HasLine(" chan 1 High chan 2 High chan 3 Low chan 4 Don't Care.")) << c.what;
    EXPECT_TRUE(board.restored) << c.what;
  }
}

TEST_F(VelmarTriggerSelfTest, OnATwoChannelModelInput3IsDontCareAndInput4IsExtTrig) {
  rec.twoChannel = true;
  board.stuckInput = 0;
  EXPECT_EQ(cVelmarTriggerSelfTest::PatternTriggerTest(), kSelfTestFailed);
  EXPECT_EQ(board.ints[16], 2);
  EXPECT_TRUE(board.widened);
  EXPECT_TRUE(HasLine(" chan 1 High chan 2 High chan 3 Don't Care Ext Trig Don't Care."));
}

// The state trigger test's findings: each fault gives its summary lines, or the lines of the
// steps it failed when no summary line names it; a latch that is set before the clock's edge is
// named at each step.
TEST_F(VelmarTriggerSelfTest, StateTriggerFaultsGiveTheirSummaryOrTheirStepLines) {
  const std::string kStepLine = "State Trigger Test Failed for: ";
  struct sCase {
    const char* what;
    bool twoChannel;
    int32_t stuckInput, patternIgnoredByClock;
    bool alwaysTriggers;
    int32_t result;
    std::vector<std::string> lines;  // every summary line, in order
    int32_t resetFailures;
    int32_t stepLines;
    const char* firstStepLine;
  };
  const sCase cases[] = {
      {"healthy", false, -1, -1, false, kSelfTestPassed, {}, 0, 0, nullptr},
      // Input 3 is never active on a two-channel model: said, without failing the test.
      {"healthy, two channels", true, -1, -1, false, kSelfTestPassed,
       {"chan 3 fails when active but passes when pattern is DONT CARE."}, 0, 0, nullptr},
      {"input 2 stuck", false, 1, -1, false, kSelfTestFailed,
       {"Trigger never set true.", "State Trigger fails on all channels."}, 0, 0, nullptr},
      {"a trigger that always fires", false, -1, -1, true, kSelfTestFailed,
       {"Trigger always set true.", "State Trigger fails for all clock edges and state setups.",
        "State Trigger fails on all channels."},
       24, 0, nullptr},
      {"input 4's edge ignores the pattern", false, -1, 3, false, kSelfTestFailed, {}, 0, 6,
       "Rising Edge Clk chan 4 chan 1 High chan 2 Low chan 3 Don't Care"},
      {"the external trigger's edge ignores the pattern", true, -1, 3, false, kSelfTestFailed, {},
       0, 6, "Rising Edge Clk Ext Trig chan 1 High chan 2 Low chan 3 Don't Care"},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.what);
    rec.lines.clear();
    rec.twoChannel = c.twoChannel;
    board = cFakeTriggerBoard{};
    board.stuckInput = c.stuckInput;
    board.patternIgnoredByClock = c.patternIgnoredByClock;
    board.alwaysTriggers = c.alwaysTriggers;
    EXPECT_EQ(cVelmarTriggerSelfTest::StateTriggerTest(), c.result);
    std::vector<std::string> others, steps;
    int32_t resetFailures = 0;
    for (const std::string& l : rec.lines) {
      const std::string text = l.substr(std::min(l.size(), l.find_first_not_of(' ')));
      if (text == "-- Trigger Reset Failed")
        ++resetFailures;
      else if (text.rfind(kStepLine, 0) == 0)
        steps.push_back(text.substr(kStepLine.size()));
      else
        others.push_back(text);
    }
    EXPECT_EQ(others, c.lines);
    EXPECT_EQ(resetFailures, c.resetFailures);
    ASSERT_EQ(static_cast<int32_t>(steps.size()), c.stepLines);
    if (c.firstStepLine) EXPECT_EQ(steps.front(), c.firstStepLine);
    EXPECT_EQ(board.ints[115], 1);
    EXPECT_EQ(board.widened, c.twoChannel);
    EXPECT_TRUE(board.restored);
  }
}

}  // namespace velmar_trigger_selftest_test
