// The advanced sub-modes: what the pattern qualifier, state, delay, violation, TV and serial
// settings program into the trigger driver, and the serial trigger's fields of the acquisition
// control record.
#include <cstring>

#include "acquisition/acq_control_record.h"
#include "acquisition/acq_if.h"
#include "core/instrument_info.h"
#include "core/user_messages.h"
#include "settings/channel_sets.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/settings_bracket.h"
#include "trigger/model/trig_callbacks.h"
#include "trigger/model/trig_common.h"
#include "trigger/model/trig_group.h"
#include "trigger/model/trig_locked_acquisition.h"
#include "trigger/model/trig_markers.h"
#include "trigger/model/trig_services.h"
#include "trigger/model/trig_tv_table.h"
#include "trigger/trig_driver.h"

using namespace trig_detail;

namespace {

constexpr int32_t kTrigSubmodesGroupFrontPanel = 43, kMarkRing = 11, kTrigSubmodesAnalyzeSet = 9;
constexpr int32_t kTbRefresh = 15, kTbOther = 13;
constexpr int32_t kAcqRefreshA = 0, kAcqRefreshB = 2;
// Setup and hold together may not exceed this; the other time is cut to the ceiling.
constexpr double kSetupHoldLimit = 2.05e-8, kSetupHoldCeiling = 2e-8;
// The user-defined TV standard counts edges up to this line number.
constexpr int32_t kTvUserStandard = 3, kTvUserMaxLine = 1000;
// The secondary chip's qualifier input of the TV trigger.
constexpr int32_t kKrnTvQualInput = 20;
constexpr int32_t kLogicDontCare = 2;
// The controls hold one, zero and minus one as 0, 1 and 2; UpdateSerialTrigRecord turns them into
// 1, 0 and -1 by computing 1 - symbol.
constexpr int32_t kSymbolOne = 0, kSymbolZero = 1, kSymbolMinusOne = 2;
constexpr int32_t kPatternChangedMessage = 137;
constexpr double kHalfBit = 0.5;

bool Krn() { return g_InstrumentInfo.HasKrnTrigger(); }

void MarkSourceRefreshes(int32_t source) {
  Refresh(kTrigSubmodesGroupFrontPanel, kMarkRing);
  RefreshSourceApply(source);
  Refresh(kGroupTrigger, kTrigSensitivity);
  Refresh(kTrigSubmodesGroupFrontPanel, kTrigSubmodesAnalyzeSet);
  Refresh(kGroupTimebase, kTbRefresh);
}

// Replaces the whole set, so a second source must be added after this call. A source outside 0-37,
// such as -1, leaves the set empty.
void SetActiveSource(int32_t source) {
  ActiveTrigSources().Clear();
  if (source >= 0 && source < 38) ActiveTrigSources().Add(source);
}

// ---- serial trigger

int32_t Symbol(int32_t i) { return TrigInt(kTrigSerialSymbol1 + i); }

// Indexes outside the pattern are ignored. CheckSerialPattern reads symbols back straight after
// writing them, so the new value has to be in the control when this returns.
void SetSymbol(int32_t i, int32_t value) {
  if (i < 0 || i >= kSerialSymbolCount) return;
  SetTrigOneOfN(kTrigSerialSymbol1 + i, value, kReqQuiet);
}

// The cap keeps loops over the symbols inside the symbol controls even when the count control
// holds more. A count of zero or less passes through, and the callers have to cope with it.
int32_t SerialCount() {
  const int32_t n = TrigInt(kTrigSerialCount);
  return n > kSerialSymbolCount ? kSerialSymbolCount : n;
}

// The symbol after which the trigger lies (1-based).
int32_t SerialPosition() {
  // For kind 1, p is the symbol before the wanted transition. The value 1 stands for zero, so
  // polarity 1 looks for zero then one, and otherwise the search is for one then zero.
  const int32_t p = TrigInt(kTrigSerialPolarity) == 1 ? 1 : 0;
  const int32_t n = SerialCount();
  if (TrigInt(kTrigSerialKind) == 1) {
    if (n < 2) return n;
    // The search runs from the end, so the last matching pair wins. With polarity 1 and control
    // values 1 0 1 0 0, the pair at indexes 2 and 3 matches and the result is 4; without a match
    // it is the count.
    for (int32_t i = n - 1; i >= 1; --i)
      if (Symbol(i - 1) == p && Symbol(i) == 1 - p) return i + 1;
    return n;
  }
  if (n <= 0) return n;
  // The other kind is found by a single symbol instead of a pair: the last kSymbolOne for polarity
  // 1, otherwise the last kSymbolMinusOne.
  const int32_t wanted = p == 1 ? kSymbolOne : kSymbolMinusOne;
  for (int32_t j = n - 1; j >= 0; --j)
    if (Symbol(j) == wanted) return j + 1;
  return n;
}

}  // namespace

void UpdateSerialTrigRecord() {
  PauseAcquisition();
  sAcqControlRecord& r = AcqControlRecord();
  for (int32_t i = 0; i < kSerialSymbolCount; ++i) r.serialSymbols[i] = 1 - Symbol(i);
  r.serialCount = TrigInt(kTrigSerialCount);
  r.serialBitTime = TrigDouble(kTrigSerialBitTime);
  r.serialInvertedKind = TrigInt(kTrigSerialKind) == 0 ? 1 : 0;
  r.serialPosition = SerialPosition();
  // Position 3 at 1 ns per bit gives -(2 + 0.5) ns, or -2.5 ns.
  r.serialTimeOffset = -((r.serialPosition - 1 + kHalfBit) * r.serialBitTime);
}

bool SerialTriggerSteps(double* step, int32_t* index, int32_t* count) {
  if (!InSubMode(kSerial)) return false;
  if (step) *step = TrigDouble(kTrigSerialBitTime);
  if (index) *index = SerialPosition();
  if (count) *count = SerialCount();
  return true;
}

// Uses the same search as SerialPosition, so after a change that function finds a match instead of
// falling back to the count. The two must be kept alike.
int32_t NormaliseSerialPattern() {
  const int32_t p = TrigInt(kTrigSerialPolarity) == 1 ? 1 : 0;
  const int32_t n = SerialCount();
  if (n <= 0) return 0;
  if (TrigInt(kTrigSerialKind) == 1) {
    if (n < 2) {
      SetSymbol(n - 1, 1 - p);
      return 1;
    }
    for (int32_t i = n - 1; i >= 1; --i)
      if (Symbol(i - 1) == p && Symbol(i) == 1 - p) return 0;
    SetSymbol(n - 2, p);
    SetSymbol(n - 1, 1 - p);
    return 1;
  }
  const int32_t wanted = p == 1 ? kSymbolOne : kSymbolMinusOne;
  const int32_t other = p == 1 ? kSymbolMinusOne : kSymbolOne;
  for (int32_t j = n - 1; j >= 0; --j)
    if (Symbol(j) == wanted) return 0;
  // The last pulse of the opposite sign is turned over, which leaves the zeros where they are;
  // with no such pulse the last symbol is taken. For polarity 1, the pattern minus one, zero, zero
  // becomes one, zero, zero.
  int32_t last = n - 1;
  for (int32_t j = n - 1; j >= 0; --j)
    if (Symbol(j) == other) {
      last = j;
      break;
    }
  SetSymbol(last, wanted);
  return 1;
}

int32_t CheckSerialPattern() {
  const int32_t n = SerialCount();
  bool changed = false;
  // Kind 1 works with ones and zeros: a minus one becomes zero, and a pattern of nothing but ones
  // gets a zero in its next-to-last place, so that a transition can exist.
  if (TrigInt(kTrigSerialKind) == 1) {
    bool anyZero = false;
    for (int32_t i = 0; i < n; ++i) {
      if (Symbol(i) == kSymbolMinusOne) {
        SetSymbol(i, kSymbolZero);
        changed = true;
      }
      if (Symbol(i) == kSymbolZero) anyZero = true;
    }
    if (!anyZero && n >= 2) {
      SetSymbol(n - 2, kSymbolZero);
      changed = true;
    }
  }
  if (n > 0) {
    bool allZero = true;
    for (int32_t i = 0; i < n; ++i)
      if (Symbol(i) != kSymbolZero) allZero = false;
    if (allZero) {
      SetSymbol(n - 1, kSymbolOne);
      changed = true;
    }
  }
  // The repairs above ignore the polarity, which is settled here. For kind 1, three zeros have
  // become zero, zero, one by now; that fits polarity 1, while the other polarity rewrites the
  // last two to one, zero. The record comes after this because its position is searched in the
  // final pattern.
  if (NormaliseSerialPattern()) changed = true;
  UpdateSerialTrigRecord();
  if (!changed) return 0;
  ShowUserMessage(kPatternChangedMessage);
  return kPatternChangedMessage;
}

namespace trig_cb {

// ---- pattern and state

void PatternQual(sControl*, uint32_t) {
  if (!InSubMode(kPattern)) return;
  Prologue();
  if (cTrigDriver* d = Driver()) d->SetPatternLogic(TrigInt(kTrigPatternQual));
  // PatternTime sends a bound only while its own qualifier is selected, so a new qualifier needs
  // its bounds sent afresh.
  for (int32_t id : {kTrigPatternLtTime, kTrigPatternTimeout, kTrigPatternGtTime,
                     kTrigPatternRangeMax, kTrigPatternRangeMin, kTrigPatternWrite})
    Refresh(kGroupTrigger, id);
  UpdatePass();
}

// The qualifier times: the bound (upper 1 the less-than bound) and whether it stands alone.
void PatternTime(sControl* c, uint32_t) {
  if (!InSubMode(kPattern)) return;
  struct Bound {
    int32_t id, qualifier, upper, single;
  };
  // For qualifier 4 the minimum goes out as bound 0 and the maximum as bound 1, neither standing
  // alone; qualifier 2 sends the greater-than time as a lone bound 0. A time edited under another
  // qualifier stays in its control and does not reach the driver from here.
  static constexpr Bound kBounds[] = {{kTrigPatternGtTime, 2, 0, 1},
                                      {kTrigPatternLtTime, 3, 1, 1},
                                      {kTrigPatternRangeMin, 4, 0, 0},
                                      {kTrigPatternRangeMax, 4, 1, 0}};
  for (const Bound& b : kBounds) {
    if (b.id != c->id || TrigInt(kTrigPatternQual) != b.qualifier) continue;
    Prologue();
    if (cTrigDriver* d = Driver()) d->SetQualifierTime(b.upper, b.single, TrigDouble(b.id));
  }
}

void PatternTimeout(sControl*, uint32_t) {
  if (!InSubMode(kPattern)) return;
  PauseAcquisition();
  if (cTrigDriver* d = Driver()) d->SetPatternTimeQual(TrigInt(kTrigPatternTimeout) == 1 ? 1 : 0);
}

void StateLogic(sControl*, uint32_t) {
  if (!InSubMode(kState)) return;
  Prologue();
  if (cTrigDriver* d = Driver()) d->SetStateLogicType(TrigInt(kTrigStateLogic));
}

// ---- delay

void DelayBy(sControl*, uint32_t) {
  if (!InSubMode(kDelay)) return;
  Prologue();
  // The delay kind is the sub-type argument of SetMode, as GetTrigSubType returns it. Value 0 lets
  // DelayTime program the driver and value 1 DelayEvents, so both controls are refreshed after the
  // switch.
  if (cTrigDriver* d = Driver()) d->SetMode(kAdvanced, kDelay, TrigInt(kTrigDelayBy));
  RemoveAllTrigLevelMarkers();
  for (int32_t id : {kTrigApply, kTrigDelayTime, kTrigDelayEvents, kTrigDelaySource,
                     kTrigArmSource, kTrigEventSource, kTrigApplyTimeout, kTrigDelayApply})
    Refresh(kGroupTrigger, id);
  UpdatePass();
}

void DelayTime(sControl*, uint32_t) {
  if (!InSubMode(kDelay) || TrigInt(kTrigDelayBy) != 0) return;
  Prologue();
  if (cTrigDriver* d = Driver()) d->SetDelayTime(TrigDouble(kTrigDelayTime));
}

void DelayEvents(sControl*, uint32_t) {
  if (!InSubMode(kDelay) || TrigInt(kTrigDelayBy) != 1) return;
  Prologue();
  if (cTrigDriver* d = Driver()) d->SetDelayEvents(TrigInt(kTrigDelayEvents));
}

void DelaySource(sControl* c, uint32_t) {
  if (!InSubMode(kDelay)) return;
  if (c->id != kTrigEventSource) SetChangeBits(kTriggerChanged);
  ShowDelayMarkers();
}

void DelayApply(sControl*, uint32_t) {
  // A source that is no longer allowed takes the first allowed one (-1 when none).
  for (int32_t id : {kTrigEventSource, kTrigArmSource, kTrigDelaySource}) {
    sControl* c = TrigControl(id);
    if (!IsOneOfN(c) || !c->value->oneofn.allowed) continue;
    sOneOfNValue& v = c->value->oneofn;
    if (v.allowed->Contains(*v.current)) continue;
    int32_t first = -1;
    for (int32_t i = 0; i < v.count && first == -1; ++i)
      if (v.allowed->Contains(v.entries[i].value)) first = v.entries[i].value;
    *v.current = first;
    // Current value and shadow are written directly, without the control's apply, so notify is
    // called by hand. This repair runs in every sub-mode; the programming below is for delay
    // alone.
    if (v.shadow) *v.shadow = first;
    if (c->notify) c->notify(c, 0);
  }
  if (!InSubMode(kDelay)) return;
  cTrigDriver* d = Driver();
  if (d) d->ClearSources();
  PauseAcquisition();
  ActiveTrigSources().Clear();
  auto add = [](int32_t s) {
    if (s < 0 || s >= 38) return;
    ActiveTrigSources().Add(s);
    RefreshSourceApply(s);
  };
  const int32_t arm = TrigInt(kTrigArmSource);
  add(arm);
  // The arm and event slopes are reduced to a flag, 1 for a stored value other than 1, whereas the
  // trigger slope goes to SetEdgeSource as it is stored.
  if (d) d->SetQualSource(arm, TrigInt(kTrigArmSlope) != 1 ? 1 : 0);
  // The event source takes part only when delaying by events; otherwise it is neither added to the
  // active set nor programmed.
  if (TrigInt(kTrigDelayBy) == 1) {
    const int32_t event = TrigInt(kTrigEventSource);
    add(event);
    if (d) d->SetPatternSource(event, TrigInt(kTrigEventSlope) != 1 ? 1 : 0);
  }
  const int32_t trigger = TrigInt(kTrigDelaySource);
  add(trigger);
  if (d) d->SetEdgeSource(trigger, TrigInt(kTrigDelaySlope));
  SetChangeBits(kTriggerChanged);
  Refresh(kTrigSubmodesGroupFrontPanel, kMarkRing);
  Refresh(kGroupTrigger, kTrigSensitivity);
  Refresh(kTrigSubmodesGroupFrontPanel, kTrigSubmodesAnalyzeSet);
  Refresh(kGroupTimebase, kTbRefresh);
  Refresh(ChannelGroup(0), 32);
  // The allowed set is opened to the full trigger-capable set only after the fallback at the top
  // has used it.
  if (sControl* arm = TrigControl(kTrigArmSource))
    if (arm->value->oneofn.allowed) *arm->value->oneofn.allowed = g_TriggerCapableSources;
}

// ---- violation

void ViolType(sControl*, uint32_t) {
  if (!InSubMode(kViolation)) return;
  Prologue();
  const int32_t type = TrigInt(kTrigViolType);
  if (cTrigDriver* d = Driver()) {
    d->SetViolationType(type);
    d->SetMode(kAdvanced, kViolation, type);
  }
  static constexpr int32_t kMarks[][2] = {
      {3, 86}, {3, 96}, {3, 113}, {3, 98}, {3, 99}, {3, 97}, {3, 111}, {3, 89}, {3, 10},
      {35, 145}, {3, 117}, {3, 8}, {3, 94}, {3, 95}, {3, 100}, {3, 101}, {4, 15}, {43, 11},
      {2, 0}, {2, 2}, {4, 13}};
  for (const auto& m : kMarks) Refresh(m[0], m[1]);
  UpdatePass();
  AssignTrigLevelNames();
}

void ViolSource(sControl*, uint32_t) {
  if (!InSubMode(kViolation)) return;
  PauseAcquisition();
  SetChangeBits(kTriggerChanged);
  const int32_t source = TrigInt(kTrigViolSource);
  SetActiveSource(source);
  // Setup/hold watches two sources, so the clock joins the active set after SetActiveSource has
  // cleared it.
  if (TrigInt(kTrigViolType) == kSetupHold) {
    const int32_t clock = TrigInt(kTrigClockSourceSH);
    if (clock >= 0 && clock < 38) ActiveTrigSources().Add(clock);
  }
  RefreshSourceApply(source);
  cTrigDriver* d = Driver();
  if (d) d->SetViolationSource(source);
  // Level index 14 serves the digital sources together, and GetLevelIndexSource reads its source
  // from this control, so it has to follow a digital violation source.
  if (source >= 4 && source <= 35) SetTrigOneOfN(kTrigDigitalLevelSource, source, kReqQuiet);
  if (d) d->SelectSingleSource(source);
  ShowViolationMarkers();
  MarkSourceRefreshes(source);
  for (int32_t id : {kTrigClockSourceSH, kTrigWidthPolarity, kTrigWidth})
    Refresh(kGroupTrigger, id);
  Refresh(35, 145);
  Refresh(ChannelGroup(0), 32);
  UpdatePass();
  AssignTrigLevelNames();
}

void ClockSourceSH(sControl*, uint32_t) {
  if (!InSubMode(kViolation) || TrigInt(kTrigViolType) != kSetupHold) return;
  PauseAcquisition();
  SetChangeBits(kTriggerChanged);
  const int32_t clock = TrigInt(kTrigClockSourceSH);
  cTrigDriver* d = Driver();
  // A clock of -1 leaves the active set, the markers and the driver's setup/hold clock as they
  // are.
  if (clock != -1) {
    SetActiveSource(TrigInt(kTrigViolSource));
    if (clock >= 0 && clock < 38) ActiveTrigSources().Add(clock);
    RefreshSourceApply(clock);
    ShowViolationMarkers();
    if (d) d->SetSetupHoldClock(clock);
  }
  if (d) d->SelectSingleSource(clock);
  MarkSourceRefreshes(clock);
  Refresh(kGroupTrigger, kTrigTransitionEdge);
  Refresh(ChannelGroup(0), 32);
  UpdatePass();
}

void ClockSlopeSH(sControl*, uint32_t) {
  if (!InSubMode(kViolation) || TrigInt(kTrigViolType) != kSetupHold) return;
  const int32_t clock = TrigInt(kTrigClockSourceSH);
  if (clock >= 0 && clock <= 3) RefreshSourceApply(clock);
  Prologue();
  if (cTrigDriver* d = Driver()) d->SetSourceSlope(clock, TrigInt(kTrigClockSlopeSH));
}

void SetupHoldMode(sControl*, uint32_t) {
  if (!InSubMode(kViolation) || TrigInt(kTrigViolType) != kSetupHold) return;
  PauseAcquisition();
  if (cTrigDriver* d = Driver()) d->SetSetupHoldMode(TrigInt(kTrigSetupHoldMode));
  Refresh(kGroupTimebase, kTbRefresh);
  // The mode decides which delays are needed, so both times are refreshed; their handlers,
  // SetupTime and HoldTime, lead to ProgramSetupHold.
  for (int32_t id : {kTrigSetupTime, kTrigHoldTime, kTrigApply}) Refresh(kGroupTrigger, id);
  UpdatePass();
}

// The analog delays of setup/hold for the stored setup and hold times.
void ProgramSetupHold(double s, double h) {
  cTrigDriver* d = Driver();
  if (!d) return;
  // The cases follow one rule, data delayed by setup plus hold and clock by hold, with the time
  // that a mode leaves out taken as 0. For 3 ns setup and 2 ns hold, mode 0 gives 3 and 0, mode 1
  // gives 2 and 2, and the last case 5 and 2.
  switch (TrigInt(kTrigSetupHoldMode)) {
    case 0:
      d->SetDataDelay(s, 3);
      d->SetClockDelay(0, 0);
      break;
    case 1:
      d->SetDataDelay(h, 3);
      d->SetClockDelay(h, 3);
      break;
    default:
      d->SetDataDelay(s + h, 3);
      d->SetClockDelay(h, 3);
      break;
  }
}

// One control serves three violation types: it is the setup time, the data delay of a transition,
// and the clock delay of a runt whose time qualifier is 1.
void SetupTime(sControl*, uint32_t) {
  if (!InSubMode(kViolation)) return;
  const double s = TrigDouble(kTrigSetupTime);
  cTrigDriver* d = Driver();
  switch (TrigInt(kTrigViolType)) {
    case kSetupHold:
      Prologue();
      // With 15 ns setup and 8 ns hold the sum of 23 ns passes the 20.5 ns limit, and hold drops
      // to 5 ns; a sum of 20.2 ns is left alone. The delays are not programmed in this branch:
      // that is left to HoldTime through the refresh.
      if (TrigInt(kTrigSetupHoldMode) == 2) {
        // Setup and hold together stay under the ceiling: the hold gives way.
        if (s + TrigDouble(kTrigHoldTime) > kSetupHoldLimit)
          SetTrigDouble(kTrigHoldTime, kSetupHoldCeiling - s);
        Refresh(kGroupTrigger, kTrigHoldTime);
        Refresh(kGroupTrigger, kTrigApply);
        UpdatePass();
      } else {
        ProgramSetupHold(s, TrigDouble(kTrigHoldTime));
      }
      break;
    case kTransition:
      Prologue();
      if (d) d->SetDataDelay(s, 0);
      break;
    case kRunt:
      if (TrigInt(kTrigRuntTimeQual) != 1) break;
      Prologue();
      if (d) {
        d->SetDataDelay(0, 0);
        d->SetClockDelay(s, 1);
      }
      break;
    default: break;
  }
}

void HoldTime(sControl*, uint32_t) {
  if (!InSubMode(kViolation) || TrigInt(kTrigViolType) != kSetupHold) return;
  Prologue();
  double s = TrigDouble(kTrigSetupTime);
  const double h = TrigDouble(kTrigHoldTime);
  // With 12 ns hold and 10 ns setup the sum is 22 ns, so setup becomes 8 ns. Skipping its notify
  // keeps SetupTime from running in the middle of this handler, and the new pair is programmed
  // below.
  if (TrigInt(kTrigSetupHoldMode) == 2 && s + h > kSetupHoldLimit) {
    // The setup gives way.
    s = kSetupHoldCeiling - h;
    SetTrigDouble(kTrigSetupTime, s, kReqSkipNotify);
  }
  ProgramSetupHold(s, h);
}

void TransitionQual(sControl*, uint32_t) {
  if (!InSubMode(kViolation) || TrigInt(kTrigViolType) != kTransition) return;
  Prologue();
  if (cTrigDriver* d = Driver()) d->SetTransitionCompare(TrigInt(kTrigTransitionQual));
  Refresh(kGroupTrigger, kTrigApply);
  Refresh(kGroupTrigger, kTrigSetupTime);
  UpdatePass();
}

void TransitionEdge(sControl*, uint32_t) {
  if (!InSubMode(kViolation) || TrigInt(kTrigViolType) != kTransition) return;
  Prologue();
  const int32_t edge = TrigInt(kTrigTransitionEdge);
  const int32_t source = TrigInt(kTrigViolSource);
  if (cTrigDriver* d = Driver()) {
    d->SetTransitionDirection(edge);
    // The source slope reverses the direction code: edge 0 gives slope 1, other values give 0.
    d->SetSourceSlope(source, edge == 0 ? 1 : 0);
  }
  RefreshSourceApply(source);
}

void WidthQual(sControl* c, uint32_t flags) {
  if (!InSubMode(kViolation) || TrigInt(kTrigViolType) != kPulseWidth) return;
  if (cTrigDriver* d = Driver()) d->SetWidthCompare(TrigInt(kTrigWidthQual));
  Width(c, flags);
}

void WidthPolarity(sControl*, uint32_t) {
  if (!InSubMode(kViolation) || TrigInt(kTrigViolType) != kPulseWidth) return;
  Prologue();
  if (cTrigDriver* d = Driver())
    d->SetSingleEdgeSource(TrigInt(kTrigViolSource), TrigInt(kTrigWidthPolarity));
}

void RuntPolarity(sControl*, uint32_t) {
  if (!InSubMode(kViolation) || TrigInt(kTrigViolType) != kRunt) return;
  Prologue();
  const int32_t polarity = TrigInt(kTrigRuntPolarity);
  const int32_t source = TrigInt(kTrigViolSource);
  if (cTrigDriver* d = Driver()) {
    d->SetSourceSlope(source, polarity == 1 ? 1 : 0);
    d->SetRuntPolarity(polarity);
  }
  RefreshSourceApply(source);
}

void RuntTimeQual(sControl*, uint32_t) {
  if (!InSubMode(kViolation) || TrigInt(kTrigViolType) != kRunt) return;
  Prologue();
  if (cTrigDriver* d = Driver()) d->SetRuntTimeQual(TrigInt(kTrigRuntTimeQual));
  // SetupTime programs the runt delays only while the time qualifier is 1, so it needs another
  // turn when the qualifier changes.
  for (int32_t id : {kTrigApply, kTrigSetupTime, kTrigHoldTime}) Refresh(kGroupTrigger, id);
  Refresh(kGroupTimebase, kTbRefresh);
  UpdatePass();
}

// ---- TV

void TvSource(sControl*, uint32_t) {
  if (!InSubMode(kTv)) return;
  RemoveAllTrigLevelMarkers();
  ShowTvMarkers();
}

void TvStandard(sControl*, uint32_t) {
  if (!InSubMode(kTv)) return;
  // The driver is not touched here. Whether TvApply or the pair TvEdgeNumber and TvUserTime may
  // program it depends on the standard, so the controls of both groups are refreshed.
  for (int32_t id : {kTrigTvLine, kTrigTvEdgeNumber, kTrigTvUserLevel, kTrigTvUserEdge,
                     kTrigTvUserMinTime, kTrigTvUserMaxTime, kTrigTvApply})
    Refresh(kGroupTrigger, id);
  Refresh(kGroupTimebase, kTbRefresh);
  Refresh(kTrigSubmodesGroupFrontPanel, kMarkRing);
  Refresh(kGroupTrigger, kTrigApply);
  UpdatePass();
}

void TvApply(sControl*, uint32_t) {
  if (!InSubMode(kTv) || TrigInt(kTrigTvStandard) == kTvUserStandard) return;
  const int32_t line = TrigInt(kTrigTvLine);
  const sTvLineRow* row = FindTvRow(TvLineTable(Krn()), TrigInt(kTrigTvStandard),
                                    TrigInt(kTrigTvField), line);
  // A line without a table row gives 0 for both qualifier times.
  const double q1 = row ? row->firstQualTime : 0.0, q2 = row ? row->secondQualTime : 0.0;
  const sTvLineProgram program = TvLineProgram(row, line);
  Prologue();
  cTrigDriver* d = Driver();
  if (!d) return;
  // The secondary chip takes the first time as a lone bound; otherwise the two times go out as
  // bounds 0 and 1, as the pattern range does in PatternTime.
  if (Krn()) {
    d->SetQualifierTime(0, 1, q1);
  } else {
    d->SetQualifierTime(0, 0, q1);
    d->SetQualifierTime(1, 0, q2);
  }
  if (program.useTime) d->SetDelayTime(program.time);
  else d->SetDelayEvents(program.count);
}

void TvSourceApply(sControl*, uint32_t) {
  if (!InSubMode(kTv)) return;
  const bool krn = Krn();
  int32_t a, b;
  if (TrigInt(kTrigTvStandard) == kTvUserStandard) {
    if (krn) {
      a = b = TrigInt(kTrigTvUserLevel) != 0 ? 1 : 0;
    } else {
      a = TrigInt(kTrigTvUserLevel) == 0 ? 1 : 0;
      b = TrigInt(kTrigTvUserEdge);
    }
  } else {
    a = b = TrigInt(kTrigTvPolarity) == 1 ? 1 : 0;
  }
  const int32_t s = TrigInt(kTrigTvSource);
  PauseAcquisition();
  SetActiveSource(s);
  cTrigDriver* d = Driver();
  if (d) {
    sSignalSetIter it(g_ModelAnalogInputs);
    // The other analog inputs are set to don't care, so that among them the TV source alone
    // decides the logic.
    for (int32_t m; it.Next(m);)
      if (m != s) d->SetLogicInput(m, kLogicDontCare);
  }
  SetChangeBits(kTriggerChanged);
  if (d) {
    // With the secondary chip low is true whatever a holds, so the user level acts through b
    // alone. Without it, polarity 1 makes a and b 1, which gives logic input 1, pattern source 0,
    // qualifier flag 1 and edge 1.
    const bool low = krn || a == 0;
    d->SetLogicInput(s, low ? 0 : 1);
    d->SetPatternSource(s, low ? 1 : 0);
    d->SelectSingleSource(s);
    d->SetQualInput(krn ? kKrnTvQualInput : s, !krn && a == 1 ? 1 : 0);
    d->SetEdgeSource(s, b);
  }
  MarkSourceRefreshes(s);
  Refresh(kGroupAcquisition, kAcqRefreshA);
  Refresh(kGroupAcquisition, kAcqRefreshB);
  Refresh(kGroupTimebase, kTbOther);
  Refresh(ChannelGroup(0), 32);
  SetChangeBits(kTriggerChanged);
  RefreshSourceApply(s);
}

void TvEdgeNumber(sControl*, uint32_t) {
  if (!InSubMode(kTv) || TrigInt(kTrigTvStandard) != kTvUserStandard) return;
  Prologue();
  // The delay is the number of edges before the wanted one: edge number 1 gives 0 events, edge
  // number 5 gives 4.
  if (cTrigDriver* d = Driver()) d->SetDelayEvents(TrigInt(kTrigTvEdgeNumber) - 1);
}

void TvUserTime(sControl* c, uint32_t) {
  if (!InSubMode(kTv) || TrigInt(kTrigTvStandard) != kTvUserStandard) return;
  const bool krn = Krn();
  const bool max = c->id == kTrigTvUserMaxTime;
  // The secondary chip qualifies by the minimum alone.
  if (max && krn) return;
  Prologue();
  if (cTrigDriver* d = Driver()) {
    if (max) d->SetQualifierTime(1, 0, TrigDouble(kTrigTvUserMaxTime));
    else d->SetQualifierTime(0, krn ? 1 : 0, TrigDouble(kTrigTvUserMinTime));
  }
  for (int32_t id : {kTrigTvEdgeNumber, kTrigApplyTimeout, kTrigApply}) Refresh(kGroupTrigger, id);
  Refresh(kGroupTimebase, kTbRefresh);
  Refresh(kTrigSubmodesGroupFrontPanel, kMarkRing);
  Refresh(kGroupAcquisition, kAcqRefreshA);
  Refresh(kGroupAcquisition, kAcqRefreshB);
  Refresh(kGroupTimebase, kTbOther);
  UpdatePass();
}

void TvLineLimits(sControl* c, sControlRequest*) {
  if (!IsContinuousInt(c)) return;
  auto* l = static_cast<sLimitsInt*>(c->value->continuous.limits);
  const int32_t standard = TrigInt(kTrigTvStandard);
  if (standard == kTvUserStandard) {
    l->min = 0;
    l->max = kTvUserMaxLine;
    return;
  }
  int32_t first = 0, last = 0;
  // When the table yields no range for this standard and field, the limits keep their previous
  // values.
  if (TvLineRange(TvLineTable(Krn()), standard, TrigInt(kTrigTvField), &first, &last)) {
    l->min = first;
    l->max = last;
  }
}

// ---- serial

void SerialSource(sControl*, uint32_t) {
  if (!InSubMode(kSerial)) return;
  PauseAcquisition();
  SetChangeBits(kTriggerChanged);
  const int32_t s = TrigInt(kTrigSerialSource);
  SetActiveSource(s);
  // UpdateSerialTrigRecord does not write the source, so the record receives it here.
  AcqControlRecord().serialSource = s;
  RemoveAllTrigLevelMarkers();
  ShowTrigLevelMarkers(0, s, true, kHandleLevel, false);
  if (cTrigDriver* d = Driver()) d->SelectSingleSource(s);
  SetTrigOneOfN(kTrigKnobLevel, s, kReqQuiet);
  ShowSourceLeds(s);
  MarkSourceRefreshes(s);
  Refresh(ChannelGroup(0), 32);
}

void SerialPolarity(sControl*, uint32_t) {
  if (!InSubMode(kSerial)) return;
  Prologue();
  const int32_t s = TrigInt(kTrigSerialSource);
  if (cTrigDriver* d = Driver()) d->SetSourceSlope(s, TrigInt(kTrigSerialPolarity));
  RefreshSourceApply(s);
}

void SerialRecord(sControl*, uint32_t) { UpdateSerialTrigRecord(); }

void SerialBitTime(sControl*, uint32_t) {
  // The record is rewritten first, so the new bit time is already in it when the locked
  // acquisition is applied.
  UpdateSerialTrigRecord();
  TrigLockedAcqNeighbours().ApplyTriggerLockedAcquisition();
}

void SerialCountLimits(sControl* c, sControlRequest*) {
  if (!IsContinuousInt(c)) return;
  auto* l = static_cast<sLimitsInt*>(c->value->continuous.limits);
  // Kind 1 is located by a pair of symbols, so it needs at least two.
  l->min = TrigInt(kTrigSerialKind) == 1 ? 2 : 1;
  l->max = kSerialSymbolCount;
}

}  // namespace trig_cb
