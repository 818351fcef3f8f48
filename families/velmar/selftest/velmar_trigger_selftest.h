// The trigger group's pattern and state trigger tests: the inputs are driven to logic levels and
// the primary trigger chip's latch must set exactly when the trigger set up through the trigger
// settings says so.
//
// The "Pattern Trigger Test" sets a pattern trigger up with each of its qualifiers.
// The pattern is that of clock input 0, column 0 of the state tables: inputs 1 and 2 high (value
// 0), input 3 low (1), input 4 don't care (input 3 don't care as well on a two-channel model,
// where input 4 is "Ext Trig"). The inputs move between the levels at which the pattern holds and
// the opposite ones; the qualifiers are checked on the moves between them.
//
// The state trigger test takes each input in turn as the clock, on its rising and its falling
// edge, with three patterns of the other inputs (a table of rows of high, low and don't care):
// the clock's edge must not set the latch while the other inputs lie opposite to their pattern,
// and must set it once they hold it. The trigger group's tree does not bind it.
#pragma once
#include <cstdint>
#include <string>

namespace Velmar {

// What the trigger tests drive and read on the board.
class cVelmarTriggerTestBoard {
 public:
  virtual ~cVelmarTriggerTestBoard() = default;
  // Drives an input (0-3) to logic level 0 or 1: inputs other than 3 through their offset
  // (level 0 puts +2.4 V on the comparator, level 1 -2.4 V), input 3 through the level of its
  // comparator 0 (at the bottom for level 0, at the top for level 1).
  virtual void DriveInput(int32_t level, int32_t input) = 0;
  // Waits until the inputs have settled (their software timers 0, 1, 2 and 5).
  virtual void WaitForInputs() = 0;
  virtual void ResetTrigger() = 0;
  // The trigger latch as it reads now: 1 set, 0 clear.
  virtual int32_t ReadTriggerState() = 0;
  virtual void Delay(double seconds) = 0;
  // Polls the trigger latch for up to 0.04 s: 1 as soon as it reads set, else 0.
  virtual int32_t WaitForTrigger() = 0;
  // A trigger setting (group 3) and the controls brought up to date.
  virtual void SetTrigInt(int32_t id, int32_t value) = 0;
  virtual void SetTrigTime(int32_t id, double seconds) = 0;
  virtual void UpdateTrigControls(int32_t force) = 0;
  // The lower or upper limit of a time setting.
  virtual double TimeLimit(int32_t id, bool upper) = 0;
  // Two-channel models: each channel's range made eight times its scale, so that the offsets
  // reach the logic levels.
  virtual void WidenChannelRanges() = 0;
  // Every input the test drove written again from its settings.
  virtual void RestoreInputs() = 0;
};

// The board the routines use (the hardware's unless a test sets its own).
cVelmarTriggerTestBoard& VelmarTriggerTestBoard();
void SetVelmarTriggerTestBoard(cVelmarTriggerTestBoard* board);  // null: the hardware's

class cVelmarTriggerSelfTest {
 public:
  static constexpr int32_t kChecks = 12;
  static constexpr double kLevelVolts = 2.4;
  static constexpr double kWaitForTrigger = 0.04;

  static constexpr double kStateCheckDelay = 0.18;

  // "Pattern Trigger Subtest": 1 passed (or cancelled), 0 failed.
  static int32_t PatternTriggerTest();
  // "State Trigger Subtest": 1 passed (or cancelled), 0 failed.
  static int32_t StateTriggerTest();
  // The trigger-mode text of a failed check's code (205, 228, ...).
  static const char* ModeText(int32_t code);
  // The text of a pattern value (0 low, 1 high, 2 don't care).
  static const char* PatternValueText(int32_t value);
};

}  // namespace Velmar
