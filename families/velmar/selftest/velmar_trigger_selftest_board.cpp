// The trigger tests' board on the instrument: the inputs' offset drivers and trigger-level
// drivers, the primary trigger chip's latch, the trigger settings and the software timers.
#include <algorithm>
#include <cstdint>

#include "acquisition/scope_timer.h"
#include "core/instrument_info.h"
#include "families/velmar/selftest/velmar_trigger_selftest.h"
#include "families/velmar/velmar_cal_steps.h"
#include "families/velmar/velmar_front_end.h"
#include "families/velmar/velmar_offset.h"
#include "families/velmar/velmar_trig_level.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "trigger/trigger_latch.h"

namespace Velmar {

namespace velmar_trigger_selftest_board {

constexpr int32_t kTriggerGroup = 3, kAllGroups = 44;
constexpr int32_t kInputs = 4, kLevelInput = 3;
constexpr int32_t kRangeControl = 4, kScaleControl = 3, kRangePerScale = 8;
constexpr int32_t kTriggerTimer = 9;
constexpr int32_t kSettleTimers[] = {0, 1, 2, 5};
// Comparator 0's level codes that hold input 3's comparator on (the level at the bottom of the
// range) and off (at its top).
constexpr int32_t kLevelLowCode = cVelmarTrigLvlDriver::kOffLevelCode, kLevelHighCode = 0;
// Polls of a timer before giving up on it (timers that never tick count as expired).
constexpr int32_t kMostPolls = 100000;
// Together with kMostPolls this bounds a settle wait to 100000 delays of 0.1 ms, about 10 s, so a
// timer that never expires cannot hang the test.
constexpr double kPollSeconds = 1e-4;

class cHardwareTriggerBoard final : public cVelmarTriggerTestBoard {
 public:
  void DriveInput(int32_t level, int32_t input) override {
    // An input outside 0 to 3, or one without a front end, is ignored before its bit is set in
    // driven_, so RestoreInputs later skips it.
    cVelmarFrontEnd* fe = input >= 0 && input < kInputs ? CalFrontEnd(input) : nullptr;
    if (!fe) return;
    driven_ |= 1u << input;
    if (input == kLevelInput) {
      if (cVelmarTrigLvlDriver* t = fe->GetTrigLvlDriver()) {
        // Comparator 0 is read, changed and written back, so its fields other than the on flag and
        // the level code keep what they held.
        sVelmarComparator c = t->GetComparator(0);
        c.on = 1;
        c.levelCode = level ? kLevelHighCode : kLevelLowCode;
        t->ProgramComparator(c, 0);
      }
    } else if (cVelmarOffsetDriver* o = fe->GetOffsetDriver()) {
      // The offset has the opposite sign to the voltage wanted on the comparator: level 1 programs
      // +2.4 V here to put -2.4 V there.
      o->SetOffset(level ? cVelmarTriggerSelfTest::kLevelVolts
                         : -cVelmarTriggerSelfTest::kLevelVolts);
    }
    WaitTimer(input);
  }
  void WaitForInputs() override {
    for (int32_t id : kSettleTimers) WaitTimer(id);
  }
  void ResetTrigger() override { PrimaryTriggerChip().GetChipIF()->ClearTriggerLatch(); }
  int32_t ReadTriggerState() override {
    return PrimaryTriggerChip().GetChipIF()->IsTriggerLatched() ? 1 : 0;
  }
  void Delay(double seconds) override { g_ScopeTimerTable.Delay(seconds); }
  int32_t WaitForTrigger() override {
    g_ScopeTimerTable.Start(kTriggerTimer, cVelmarTriggerSelfTest::kWaitForTrigger, nullptr);
    int32_t seen = 0;
    // The latch is read before the timer is checked, so even a timer that has already expired
    // allows one reading. There is no delay between polls, so kMostPolls caps the number of
    // readings here, not a time.
    for (int32_t polls = 0; polls < kMostPolls; ++polls) {
      seen = ReadTriggerState();
      if (seen || g_ScopeTimerTable.IsExpired(kTriggerTimer)) break;
    }
    return seen;
  }
  void SetTrigInt(int32_t id, int32_t value) override {
    SetControlValueById(kTriggerGroup, id, value);
  }
  void SetTrigTime(int32_t id, double seconds) override {
    SetControlDoubleById(kTriggerGroup, id, seconds);
  }
  void UpdateTrigControls(int32_t force) override { UpdateControls(force, kAllGroups); }
  double TimeLimit(int32_t id, bool upper) override {
    const sControl* c = FindControl(kTriggerGroup, id);
    // The subtype must be checked before the cast below, which takes the limits to be doubles
    // without any check of its own. A missing setting, one of another kind or one without limits
    // gives 0 for both ends.
    if (!c || !IsContinuous(c) || !c->value || c->value->continuous.subtype != kSubtypeDouble)
      return 0;
    const auto* l = static_cast<const sLimitsDouble*>(c->value->continuous.limits);
    return l ? (upper ? l->max : l->min) : 0;
  }
  void WidenChannelRanges() override {
    // Input 3 is left out because its level is moved, not its offset: a four-channel model has
    // three channels widened, a two-channel model two. A scale of 0.5 gives a range of 4.
    const int32_t channels = std::min<int32_t>(kLevelInput, g_InstrumentInfo.Model().analogChannels);
    for (int32_t n = 0; n < channels; ++n) {
      const double scale = GetControlDouble(ChannelGroup(n), kScaleControl);
      SetControlDoubleById(ChannelGroup(n), kRangeControl, scale * kRangePerScale);
    }
    UpdateControls(0, kAllGroups);
  }
  void RestoreInputs() override {
    for (int32_t n = 0; n < kInputs; ++n) {
      if (!(driven_ >> n & 1u)) continue;
      if (cVelmarFrontEnd* fe = CalFrontEnd(n)) {
        if (cVelmarOffsetDriver* o = fe->GetOffsetDriver()) o->ReapplyOffset();
        fe->ReapplyAll();
      }
    }
    // With the bits cleared, a second call does nothing until an input is driven again.
    driven_ = 0;
  }

 private:
  static void WaitTimer(int32_t id) {
    for (int32_t polls = 0; polls < kMostPolls && !g_ScopeTimerTable.IsExpired(id); ++polls)
      g_ScopeTimerTable.Delay(kPollSeconds);
  }
  uint32_t driven_ = 0;
};

// Not owned: whoever sets a board must keep it alive until null or another board is set.
cVelmarTriggerTestBoard* g_board = nullptr;

}  // namespace velmar_trigger_selftest_board

cVelmarTriggerTestBoard& VelmarTriggerTestBoard() {
  // Built on the first call and kept until the program ends, so the inputs noted in driven_ by one
  // call are still known when a later call restores them.
  static velmar_trigger_selftest_board::cHardwareTriggerBoard hardware;
  return velmar_trigger_selftest_board::g_board ? *velmar_trigger_selftest_board::g_board
                                                : hardware;
}

void SetVelmarTriggerTestBoard(cVelmarTriggerTestBoard* board) {
  velmar_trigger_selftest_board::g_board = board;
}

}  // namespace Velmar
