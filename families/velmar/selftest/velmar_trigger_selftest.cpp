#include "families/velmar/selftest/velmar_trigger_selftest.h"

#include <vector>

#include "calibration/selftest/selftest_mgr.h"
#include "calibration/selftest/selftest_tree.h"
#include "families/velmar/selftest/velmar_selftest_lines.h"

namespace Velmar {

namespace velmar_trigger_selftest {

// Trigger settings (group 3).
constexpr int32_t kTrigMode = 2, kTrigSensitivity = 6, kTrigFirstPattern = 14,
                  kTrigPatternQual = 59, kTrigGreaterTime = 60, kTrigLessTime = 61,
                  kTrigAdvMode = 115;
// The raised sensitivity: "high" (3) is this family's second sensitivity choice; the other
// families' "noise reject" (1) is not among its choices, and writing it would put the control
// back to its default with a settings error left for whoever started the test.
constexpr int32_t kAdvancedMode = 2, kPatternSubMode = 0, kSensitivityOn = 3;
constexpr int32_t kEntered = 0, kExited = 1, kLongerThan = 2, kShorterThan = 3;
constexpr double kJustCounted = 2e-8, kJustAnalog = 1.9e-8;

constexpr int32_t kInputs = 4, kDontCare = 2, kExtTrigInput = 3, kTwoChannelDontCare = 2;
// The pattern: clock input 0's row, column 0 (high, high, low, don't care).
constexpr int32_t kPattern[kInputs] = {0, 0, 1, 2};
// The drive levels of test polarity 1 by pattern value: the set that leaves the pattern ("first":
// a high member driven low, a low one high) and the set that enters it ("second").
constexpr int32_t kFirstSet[3] = {1, 0, 1};   // context words 14-16
constexpr int32_t kSecondSet[3] = {0, 1, 1};  // context words 8-10

// The trigger-mode code of each check's failure message.
constexpr int32_t kModeCodes[cVelmarTriggerSelfTest::kChecks] = {205, 228, 206, 229, 208, 248,
                                                                 249, 207, 210, 209, 250, 251};
struct sModeText {
  int32_t code;
  const char* text;
};
constexpr sModeText kModeTexts[] = {
    {205, "Entered"},
    {228, "Entered, pattern left"},
    {206, "Exited"},
    {229, "Exited, pattern entered"},
    {208, "Present > 20 ns"},
    {248, "Present > shortest time"},
    {249, "Present > 19 ns"},
    {207, "Present > longest time"},
    {210, "Present < longest time"},
    {209, "Present < 20 ns"},
    {250, "Present < shortest time"},
    {251, "Present < 19 ns"},
};
const char* const kValueTexts[3] = {"High", "Low", "Don't Care"};

struct sRun {
  cVelmarTriggerTestBoard& board;
  std::vector<int32_t> inputs;
  int32_t pattern[kInputs];

  void Drive(const int32_t (&set)[3]) {
    for (int32_t n : inputs) board.DriveInput(set[pattern[n]], n);
  }
  void First() { Drive(kFirstSet); }
  void Second() { Drive(kSecondSet); }
  void Wait() { board.WaitForInputs(); }
  void Reset() { board.ResetTrigger(); }
  void Cycle() {
    First();
    Wait();
    Reset();
    Second();
  }
  void Qualifier(int32_t q) {
    board.SetTrigInt(kTrigPatternQual, q);
    board.UpdateTrigControls(0);
  }
  void Time(int32_t id, double seconds) {
    board.SetTrigTime(id, seconds);
    board.UpdateTrigControls(0);
  }
  // A timed check: the pattern held from the second set for the inputs' settling time, then left.
  bool Timed() {
    Cycle();
    Wait();
    First();
    return board.WaitForTrigger() == 1;
  }
};

// An input's name in the findings: input 4 is "Ext Trig" on a two-channel model.
std::string InputName(int32_t n, bool twoChannel) {
  return twoChannel && n == kExtTrigInput ? std::string("Ext Trig")
                                          : SelfTestPrintf("chan %d", n + 1);
}

std::string PatternLine(const sRun& run) {
  const bool two = cSelfTestMgr::IsTwoChannelConfig();
  std::string line;
  for (int32_t n : run.inputs)
    line += " " + InputName(n, two) + " " +
            cVelmarTriggerSelfTest::PatternValueText(run.pattern[n]);
  return line + ".";
}

bool Stopped() { return cSelfTestMgr::StopRequested(); }

// ---- the state trigger test

constexpr int32_t kStateSubMode = 1, kTrigStateClock = 50;
constexpr int32_t kClockRows = 2, kColumns = 3, kStepsPerClock = kClockRows * kColumns;
// The state control of the clock input by clock row: rising, falling.
constexpr int32_t kClockSlope[kClockRows] = {3, 4};
const char* const kClockRowTexts[kClockRows] = {"Rising Edge", "Falling Edge"};
// The pattern row of each other input by clock input, and the pattern values of each row.
constexpr int32_t kPatternRow[kInputs][kInputs] = {
    {0, 0, 1, 2}, {2, 0, 0, 1}, {1, 2, 0, 0}, {0, 1, 2, 0}};
constexpr int32_t kPatternValues[kInputs][kColumns] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}, {2, 2, 2}};
// The drive levels of test polarity 1: a member opposite to its value, a member at its value (by
// pattern value), the clock's resting level and the level of its edge (by clock row).
constexpr int32_t kLeaveLevel[3] = {1, 0, 1};
constexpr int32_t kEnterLevel[3] = {0, 1, 1};
constexpr int32_t kClockRest[kClockRows] = {1, 0};
constexpr int32_t kClockEdge[kClockRows] = {0, 1};

// What the steps of one run found.
struct sStateFindings {
  bool failedFirst[kInputs][kClockRows][kColumns] = {};
  bool failedSecond[kInputs][kClockRows][kColumns] = {};
  int32_t values[kInputs][kClockRows][kColumns][kInputs] = {};
  bool everFailedFirst[kInputs] = {}, everFailedSecond[kInputs] = {};
  bool activeInPass[kInputs] = {}, dontCareInFailure[kInputs] = {};
  int32_t failuresLeft = 0;
};

struct sStateRun {
  cVelmarTriggerTestBoard& board;
  std::vector<int32_t> inputs;
  bool twoChannel = false;
  sStateFindings f;

  // Sets the state trigger up for clock `h`: the values of the other inputs go to `values`;
  // true when every one of them is a don't care.
  bool SetUp(int32_t h, int32_t row, int32_t col, int32_t (&values)[kInputs]) {
    board.SetTrigInt(kTrigStateClock, h);
    board.SetTrigInt(kTrigFirstPattern + h, kClockSlope[row]);
    board.UpdateTrigControls(0);
    bool allDontCare = true;
    for (int32_t n : inputs) {
      if (n == h) continue;
      int32_t v = kPatternValues[kPatternRow[h][n]][col];
      if (twoChannel && n == kTwoChannelDontCare) v = kDontCare;
      values[n] = v;
      allDontCare = allDontCare && v == kDontCare;
      board.SetTrigInt(kTrigFirstPattern + n, v);
      board.UpdateTrigControls(0);
    }
    return allDontCare;
  }
  // The other inputs driven with `levels` (by pattern value), the clock to its resting level; the
  // latch cleared once they settled, then the clock's edge.
  void Arm(int32_t h, int32_t row, const int32_t (&values)[kInputs], const int32_t (&levels)[3]) {
    for (int32_t n : inputs)
      if (n != h) board.DriveInput(levels[values[n]], n);
    board.DriveInput(kClockRest[row], h);
    board.WaitForInputs();
    board.ResetTrigger();
  }
  void RunStep(int32_t h, int32_t row, int32_t col) {
    int32_t(&values)[kInputs] = f.values[h][row][col];
    for (int32_t& v : values) v = kDontCare;
    const bool allDontCare = SetUp(h, row, col, values);
    Arm(h, row, values, kLeaveLevel);
    if (board.ReadTriggerState() == 1) SelfTestLine(" -- Trigger Reset Failed");
    board.DriveInput(kClockEdge[row], h);
    board.Delay(cVelmarTriggerSelfTest::kStateCheckDelay);
    const bool first = board.ReadTriggerState() != 1 || allDontCare;
    Arm(h, row, values, kEnterLevel);
    board.DriveInput(kClockEdge[row], h);
    const bool second = board.WaitForTrigger() == 1;
    f.failedFirst[h][row][col] = !first;
    f.failedSecond[h][row][col] = !second;
    f.everFailedFirst[h] = f.everFailedFirst[h] || !first;
    f.everFailedSecond[h] = f.everFailedSecond[h] || !second;
    if (!first || !second) --f.failuresLeft;
    for (int32_t n : inputs) {
      if (n == h) continue;
      if (first && second && values[n] != kDontCare) f.activeInPass[n] = true;
      if ((!first || !second) && values[n] == kDontCare) f.dontCareInFailure[n] = true;
    }
  }
  std::string StepLine(int32_t h, int32_t row, int32_t col) const {
    std::string line = std::string("State Trigger Test Failed for: ") + kClockRowTexts[row] +
                       " Clk " + InputName(h, twoChannel);
    for (int32_t n : inputs)
      if (n != h)
        line += " " + InputName(n, twoChannel) + " " +
                cVelmarTriggerSelfTest::PatternValueText(f.values[h][row][col][n]);
    return line;
  }
  // The summary lines; the result.
  int32_t Summary() const {
    bool failed = false;
    for (int32_t n : inputs)
      if (!f.activeInPass[n] && !f.dontCareInFailure[n])
        SelfTestLine(InputName(n, twoChannel) +
                     " fails when active but passes when pattern is DONT CARE.");
    bool allFailedFirst = true, allFailedSecond = true, allFailed = true;
    for (int32_t h : inputs) {
      allFailedFirst = allFailedFirst && f.everFailedFirst[h];
      allFailedSecond = allFailedSecond && f.everFailedSecond[h];
      allFailed = allFailed && (f.everFailedFirst[h] || f.everFailedSecond[h]);
    }
    if (allFailedSecond && !allFailedFirst) {
      SelfTestLine("Trigger never set true.");
      failed = true;
    } else if (!allFailedSecond && allFailedFirst) {
      SelfTestLine("Trigger always set true.");
      failed = true;
    }
    if (f.failuresLeft <= 0) {
      SelfTestLine("State Trigger fails for all clock edges and state setups.");
      failed = true;
    }
    if (allFailed) {
      SelfTestLine("State Trigger fails on all channels.");
      return kSelfTestFailed;
    }
    if (failed) return kSelfTestFailed;
    for (const auto* table : {&f.failedFirst, &f.failedSecond})
      for (int32_t h : inputs)
        for (int32_t row = 0; row < kClockRows; ++row)
          for (int32_t col = 0; col < kColumns; ++col)
            if ((*table)[h][row][col]) {
              SelfTestLine(StepLine(h, row, col));
              failed = true;
            }
    return failed ? kSelfTestFailed : kSelfTestPassed;
  }
};

void Step() {
  if (cSelfTestMgr* m = CurrentSelfTestMgr()) m->StepProgress();
}

}  // namespace velmar_trigger_selftest

const char* cVelmarTriggerSelfTest::ModeText(int32_t code) {
  for (const auto& t : velmar_trigger_selftest::kModeTexts)
    if (t.code == code) return t.text;
  return "";
}

const char* cVelmarTriggerSelfTest::PatternValueText(int32_t value) {
  return value >= 0 && value <= velmar_trigger_selftest::kDontCare
             ? velmar_trigger_selftest::kValueTexts[value]
             : "";
}

int32_t cVelmarTriggerSelfTest::PatternTriggerTest() {
  using namespace velmar_trigger_selftest;
  cVelmarTriggerTestBoard& board = VelmarTriggerTestBoard();
  sRun run{board, SelfTestChannels(), {}};
  const bool two = cSelfTestMgr::IsTwoChannelConfig();
  for (int32_t n = 0; n < kInputs; ++n) run.pattern[n] = kPattern[n];
  if (two) run.pattern[kTwoChannelDontCare] = kDontCare;

  board.SetTrigInt(kTrigSensitivity, kSensitivityOn);
  if (two) board.WidenChannelRanges();
  const double times[4] = {kJustCounted, board.TimeLimit(kTrigGreaterTime, false), kJustAnalog,
                           board.TimeLimit(kTrigGreaterTime, true)};
  board.SetTrigInt(kTrigMode, kAdvancedMode);
  board.SetTrigInt(kTrigAdvMode, kPatternSubMode);
  board.UpdateTrigControls(1);
  for (int32_t n : run.inputs) {
    board.SetTrigInt(kTrigFirstPattern + n, run.pattern[n]);
    board.UpdateTrigControls(0);
  }

  // Each check: whether the trigger set, and whether it should have.
  struct sCheck {
    int32_t index;
    bool (*run)(sRun&, const double*);
    bool expected;
  };
  static const sCheck kCheckTable[] = {
      {0,
       [](sRun& r, const double*) {
         r.Qualifier(kEntered);
         r.Reset();
         r.First();
         r.Wait();
         r.Reset();
         r.Second();
         r.First();
         r.Wait();
         r.Reset();
         r.Second();
         return r.board.WaitForTrigger() == 1;
       },
       true},
      {1,
       [](sRun& r, const double*) {
         r.Qualifier(kEntered);
         r.Second();
         r.Wait();
         r.Reset();
         r.First();
         return r.board.WaitForTrigger() == 1;
       },
       false},
      {2,
       [](sRun& r, const double*) {
         r.Qualifier(kExited);
         r.Cycle();
         r.Wait();
         r.Reset();
         r.First();
         return r.board.WaitForTrigger() == 1;
       },
       true},
      {3,
       [](sRun& r, const double*) {
         r.Qualifier(kExited);
         r.First();
         r.Wait();
         r.Reset();
         r.Second();
         return r.board.WaitForTrigger() == 1;
       },
       false},
      {4, [](sRun& r, const double* t) {
         r.Qualifier(kLongerThan);
         r.Time(kTrigGreaterTime, t[0]);
         return r.Timed();
       }, true},
      {5, [](sRun& r, const double* t) {
         r.Qualifier(kLongerThan);
         r.Time(kTrigGreaterTime, t[1]);
         return r.Timed();
       }, true},
      {6, [](sRun& r, const double* t) {
         r.Qualifier(kLongerThan);
         r.Time(kTrigGreaterTime, t[2]);
         return r.Timed();
       }, true},
      {7, [](sRun& r, const double* t) {
         r.Qualifier(kLongerThan);
         r.Time(kTrigGreaterTime, t[3]);
         return r.Timed();
       }, false},
      {9, [](sRun& r, const double* t) {
         r.Qualifier(kShorterThan);
         r.Time(kTrigLessTime, t[0]);
         return r.Timed();
       }, false},
      {10, [](sRun& r, const double* t) {
         r.Qualifier(kShorterThan);
         r.Time(kTrigLessTime, t[1]);
         return r.Timed();
       }, false},
      {11, [](sRun& r, const double* t) {
         r.Qualifier(kShorterThan);
         r.Time(kTrigLessTime, t[2]);
         return r.Timed();
       }, false},
      {8, [](sRun& r, const double* t) {
         r.Qualifier(kShorterThan);
         r.Time(kTrigLessTime, t[3]);
         return r.Timed();
       }, true},
  };

  bool failed[kChecks] = {};
  for (const sCheck& c : kCheckTable) {
    failed[c.index] = c.run(run, times) != c.expected;
    Step();
    if (Stopped()) {
      board.RestoreInputs();
      return kSelfTestPassed;
    }
  }
  board.RestoreInputs();

  int32_t result = kSelfTestPassed;
  for (int32_t j = 0; j < kChecks; ++j) {
    if (!failed[j]) continue;
    SelfTestLine(std::string("Failed Pattern trigger mode ") + ModeText(kModeCodes[j]));
    SelfTestLine(PatternLine(run));
    result = kSelfTestFailed;
  }
  return result;
}

int32_t cVelmarTriggerSelfTest::StateTriggerTest() {
  using namespace velmar_trigger_selftest;
  sStateRun run{VelmarTriggerTestBoard(), SelfTestChannels(), cSelfTestMgr::IsTwoChannelConfig(),
                {}};
  cVelmarTriggerTestBoard& board = run.board;
  board.SetTrigInt(kTrigSensitivity, kSensitivityOn);
  if (run.twoChannel) board.WidenChannelRanges();
  run.f.failuresLeft = kStepsPerClock * static_cast<int32_t>(run.inputs.size());
  board.SetTrigInt(kTrigMode, kAdvancedMode);
  board.SetTrigInt(kTrigAdvMode, kStateSubMode);
  board.UpdateTrigControls(1);
  for (int32_t h : run.inputs) {
    for (int32_t row = 0; row < kClockRows; ++row) {
      for (int32_t col = 0; col < kColumns; ++col) run.RunStep(h, row, col);
      Step();
      if (Stopped()) {
        board.RestoreInputs();
        return kSelfTestPassed;
      }
    }
  }
  board.RestoreInputs();
  return run.Summary();
}

}  // namespace Velmar
