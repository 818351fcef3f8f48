// What a change of a trigger control does: the driver calls of each notify, the apply rules of the
// source and time controls, and the pre-apply hooks that recompute allowed values and limits.
#include <cmath>
#include <cstring>

#include "acquisition/acq_control_record.h"
#include "acquisition/acq_if.h"
#include "core/analysis_requests.h"
#include "core/instrument_info.h"
#include "drivers/control_bits.h"
#include "settings/channel_groups.h"
#include "settings/channel_sets.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/settings_bracket.h"
#include "settings/timebase.h"
#include "signals/signal_mgr.h"
#include "trigger/model/trig_callbacks.h"
#include "trigger/model/trig_common.h"
#include "trigger/model/trig_markers.h"
#include "trigger/model/trig_group.h"
#include "trigger/model/trig_locked_acquisition.h"
#include "trigger/model/trig_services.h"
#include "trigger/trig_driver.h"

namespace {
constexpr int32_t kChannelApplyLevels = 29;
constexpr int32_t kDigitalApplyTrigger = 34;
}  // namespace

namespace trig_detail {

// These two families get 100 ps resolution in the limit hooks, their own step zones in WidthApply
// and SetupHoldApply, other sensitivity entries, and no sub-mode 4.
bool VelmarOrTolvi() {
  return g_InstrumentInfo.IsVelmarModel() || g_InstrumentInfo.IsTolviModel();
}

cTrigDriver* Driver() { return g_pTrigDriver; }

// Does nothing until the signal manager exists, so a notify may run before it is created.
void SetChangeBits(uint32_t bits) {
  if (g_pSignalMgr) g_pSignalMgr->SetChangeBits(bits, 0);
}

// Common start of a notify that changes the trigger: acquisition is paused before any driver call
// follows. Notifies that may still return without effect test their mode first, so that an idle
// control doesn't stop a running acquisition.
void Prologue() {
  PauseAcquisition();
  SetChangeBits(kTriggerChanged);
}

// A control that can't be found is skipped, so the refresh lists may name controls that a model
// doesn't have.
void Refresh(int32_t group, int32_t id) {
  if (sControl* c = group == kGroupTrigger ? TrigControl(id) : FindControl(group, id))
    MarkControlRefresh(c);
}

// Analog sources 0 to 3 each have a control in their own channel group, while digital sources 4 to
// 35 share one. The external input (36), the line (37) and a negative source refresh nothing.
void RefreshSourceApply(int32_t source) {
  if (source >= 0 && source <= 3) Refresh(ChannelGroup(source), kChannelApplyLevels);
  else if (source >= 4 && source <= 35) Refresh(kGroupDigital, kDigitalApplyTrigger);
}

void SetTrigOneOfN(int32_t id, int32_t value, uint16_t flags) {
  if (sControl* c = TrigControl(id)) {
    sControlRequest r{};
    r.value.i = value;
    r.flags = flags;
    SetControl(c, &r);
  }
}

void SetTrigDouble(int32_t id, double value, uint16_t flags) {
  if (sControl* c = TrigControl(id)) {
    sControlRequest r{};
    r.value.d = value;
    r.flags = flags;
    SetControl(c, &r);
  }
}

// The sub-mode keeps its stored value while edge or glitch is active, so the sub-mode alone
// doesn't tell whether it is in use.
bool InSubMode(int32_t sub) { return TrigInt(kTrigMode) == kAdvanced && TrigInt(kTrigAdvMode) == sub; }

void UpdatePass() { UpdateControls(1, 44); }

}  // namespace trig_detail

namespace {

using namespace trig_detail;

constexpr double kTimeoutMargin = 0.02;
constexpr double kTvTimeout = 0.1;
// Multiplied by the time per division, this gives the time for half a screen: at 1 ms per
// division, 5 ms.
constexpr double kHalfScreenDivisions = 5.0;
constexpr int32_t kChannelControlNoAuto = 39;
constexpr int32_t kChannelEdgeSlope = 16;
constexpr int32_t kDigitalSlope = 35;

// The front-panel user interface: the lamps the board family drives.
void RefreshFrontPanelUi() {
  if (g_pUserIntIF) g_pUserIntIF->UpdatePanelIndicators();
}

// The trigger refresh list that a mode change marks.
constexpr int32_t kRefreshList[][2] = {
    {3, 116}, {3, 115}, {3, 7},   {3, 110}, {3, 73},  {3, 85},  {3, 69},  {3, 71},  {3, 121},
    {3, 113}, {3, 0},   {3, 3},   {3, 4},   {3, 5},   {3, 9},   {3, 10},  {35, 145}, {3, 117},
    {3, 59},  {3, 61},  {3, 60},  {3, 63},  {3, 62},  {3, 6},   {3, 118}, {3, 64},  {3, 65},
    {3, 75},  {3, 76},  {3, 79},  {3, 77},  {3, 78},  {3, 80},  {3, 81},  {3, 82},  {3, 120},
    {3, 130}, {3, 122}, {3, 123}, {3, 124}, {3, 125}, {3, 126}, {3, 127}, {3, 128}, {3, 129},
    {3, 88},  {3, 87},  {3, 83},  {3, 84},  {3, 67},  {3, 68},  {3, 91},  {3, 94},  {3, 8},
    {3, 102}, {3, 104}, {3, 1}};


// Sets coupling 0 on the trigger-capable sources other than the given one, which the caller has
// already programmed. Passing -1 spares none.
void SetAllCoupling(int32_t except) {
  cTrigDriver* d = Driver();
  if (!d) return;
  sSignalSetIter it(g_TriggerCapableSources);
  for (int32_t s; it.Next(s);)
    if (s != except) d->SetCoupling(0, s);
}

// The limits are stored untyped, so this is valid only for a continuous control whose limits are
// doubles.
sLimitsDouble* Limits(sControl* c) { return static_cast<sLimitsDouble*>(c->value->continuous.limits); }
double Current(sControl* c) {
  double v = 0;
  GetContinuousAsDouble(c, &v);
  return v;
}
// Not every continuous control needs a shadow, so without one the value is dropped silently.
void StoreShadow(sControl* c, double v) {
  if (c->value->continuous.shadow) std::memcpy(c->value->continuous.shadow, &v, 8);
}
// The value a pair's partner is held to: while a recall reapplies the group the partner's
// recalled value waits in its shadow (the pair applies one after the other), else its current.
double PartnerValue(sControl* c) {
  if (g_ReapplyFlag.load() > 0 && c->value->continuous.shadow) {
    double v = 0;
    std::memcpy(&v, c->value->continuous.shadow, 8);
    return v;
  }
  return Current(c);
}

}  // namespace

// The start index lets a caller leave out the head of the list: AdvMode passes 2 and so skips
// controls 116 and 115. The channel control after the loop is marked whatever the index.
void MarkTrigRefreshList(size_t from) {
  for (size_t i = from; i < std::size(kRefreshList); ++i)
    Refresh(kRefreshList[i][0], kRefreshList[i][1]);
  Refresh(ChannelGroup(0), 32);
}

namespace trig_cb {

// ---- notifies

void Apply(sControl*, uint32_t) {
  PauseAcquisition();
  if (cTrigDriver* d = Driver()) d->Apply(TrigInt(kTrigMode), TrigInt(kTrigAdvMode));
}

// The driver gets its mode here for edge and glitch only; for the advanced mode AdvMode makes that
// call, because it knows the sub-mode. The same split holds for the serial flag, cleared here and
// set again by AdvMode when the sub-mode is serial.
void Mode(sControl*, uint32_t) {
  Prologue();
  const int32_t mode = TrigInt(kTrigMode);
  if ((mode == kEdge || mode == kGlitch) && Driver())
    Driver()->SetMode(mode, TrigInt(kTrigAdvMode), GetTrigSubType());
  ShowModeLeds(mode);
  if (mode == kEdge || mode == kGlitch) RemoveAllTrigLevelMarkers();
  AssignTrigLevelNames();
  sAcqControlRecord& record = AcqControlRecord();
  record.serialTrigger = 0;
  record.triggerMode = mode;
  MarkTrigRefreshList(0);
  FollowTriggerLockedAcquisition();
  UpdateControls(1, 44);
}

// Sweep 0 is triggered, 1 single and 2 auto. Keeps the single control of group 1 in step with the
// sweep and presses the run actions: 1 on entering single, 0 on leaving it for triggered or auto.
// The control is written only when its value differs.
void Sweep(sControl*, uint32_t) {
  Prologue();
  const int32_t sweep = TrigInt(kTrigSweep);
  sControl* single = FindControl(1, 0);
  if (sweep == 1) {
    PressControlById(kGroupRunActions, 1);
    if (single && GetOneOfNValue(single) != 1) SetControlIntById(1, 0, 1);
  } else if (single && GetOneOfNValue(single) != 0) {
    SetControlIntById(1, 0, 0);
  }
  // The previous sweep has to be read before the next line overwrites it. Going from 0 to 2
  // presses nothing; going from 1 to 2 presses action 0.
  if ((sweep == 0 || sweep == 2) && PreviousSweep() == 1) PressControlById(kGroupRunActions, 0);
  SetPreviousSweep(sweep);
  ShowSweepLeds(sweep);
}

// Works out how long auto sweep waits before it triggers by itself: a margin, plus the times the
// trigger condition itself may need, plus half a screen. With 1 ms of time holdoff, edge mode and
// 1 ms per division this is 0.02 + 0.001 + 0.005 = 0.026 s. Without these additions a slow but
// valid trigger could be overtaken by the automatic one.
void ApplyTimeout(sControl*, uint32_t) {
  PauseAcquisition();
  const int32_t sweep = TrigInt(kTrigSweep);
  // Only auto sweep needs a computed time; the others pass a fixed value.
  if (sweep != 2) {
    SetAutoTrigger(sweep, sweep == 4 ? 1.0f : 0.0f);
    return;
  }
  double t = kTimeoutMargin;
  // Holdoff counted in events has no known duration, so it adds nothing. The same goes for a delay
  // by events below.
  if (TrigInt(kTrigHoldoffKind) == 0) t += TrigDouble(kTrigHoldoffTime);
  if (TrigInt(kTrigMode) == kAdvanced) {
    switch (TrigInt(kTrigAdvMode)) {
      case kPattern:
        // Each qualifier adds the time that bounds its own condition; a range adds its upper end,
        // as the longest wait. Other qualifiers have no time to add.
        switch (TrigInt(kTrigPatternQual)) {
          case 2: t += TrigDouble(kTrigPatternGtTime); break;
          case 3: t += TrigDouble(kTrigPatternLtTime); break;
          case 4: t += TrigDouble(kTrigPatternRangeMax); break;
          default: break;
        }
        break;
      case kDelay:
        if (TrigInt(kTrigDelayBy) == 0) t += TrigDouble(kTrigDelayTime);
        break;
      case kViolation:
        if (TrigInt(kTrigViolType) == 3) t += TrigDouble(kTrigWidth);
        break;
      case kTv: t += kTvTimeout; break;
      default: break;
    }
  }
  t += kHalfScreenDivisions * GetControlDouble(kGroupTimebase, kTbScale);
  SetAutoTrigger(2, static_cast<float>(t));
}

// Shared notify of the edge and glitch sources: it takes the source of the active mode and returns
// in advanced mode, where the sub-mode decides the sources. Otherwise it rebuilds the active set,
// markers, knob and lamps from scratch.
void EdgeGlitchSource(sControl*, uint32_t) {
  PauseAcquisition();
  const int32_t mode = TrigInt(kTrigMode);
  int32_t source;
  if (mode == kEdge) source = TrigInt(kTrigEdgeSource);
  else if (mode == kGlitch) source = TrigInt(kTrigGlitchSource);
  else return;
  SetChangeBits(kTriggerChanged);
  // The set is replaced, not extended, since these modes trigger on one source. A source outside 0
  // to 37, such as -1, leaves it empty.
  ActiveTrigSources().Clear();
  RemoveAllTrigLevelMarkers();
  if (source >= 0 && source < 38) {
    ActiveTrigSources().Add(source);
    RefreshSourceApply(source);
  }
  cTrigDriver* d = Driver();
  if (mode == kGlitch) {
    if (d) d->SetSingleEdgeSource(source, TrigInt(kTrigGlitchPolarity));
    ShowTrigLevelMarkers(0, source, true, kHandleLevel, false);
  } else {
    // The null control tells Coupling that acquisition is already paused and the change bit set,
    // so it skips the prologue. Coupling also handles the level marker in edge mode, which is why
    // only the glitch branch shows one here.
    Coupling(nullptr, 0);
  }
  if (d) d->SelectSingleSource(source);
  if (source >= 4 && source <= 35) {
    SetLevelKnob(1, source, 0);
    // Remembers the digital source last used; NextKeySource returns to it when the source key
    // reaches the digital step.
    SetTrigOneOfN(kTrigDigitalLevelSource, source, kReqQuiet);
  } else if (source == 36) {
    if (d) d->SetLevels(36, static_cast<float>(TrigDouble(kTrigExtLevel)), 0.0f, 0);
    SetLevelKnob(1, source, 0);
    Refresh(kGroupTrigger, kTrigExtSlope);
  } else if (source == 37) {
    SetLevelKnob(1, source, 0);
  } else if (source >= 0 && source <= 3) {
    SetTrigOneOfN(kTrigKnobLevel, source, kReqQuiet);
  }
  if (mode == kEdge) UpdateSlopeLeds(source);
  ShowSourceLeds(source);
  Refresh(43, 11);
  Refresh(kGroupTrigger, kTrigSensitivity);
  Refresh(43, 9);
  Refresh(kGroupTimebase, 15);
  Refresh(kGroupTrigger, kTrigWidth);
  Refresh(35, 145);
  Refresh(ChannelGroup(0), 32);
}

// Runs as a notify with its control, or directly from EdgeGlitchSource with null. Only the edge
// source keeps a chosen coupling; the other sources go back to 0, so a setting made for an earlier
// source doesn't linger. The external input and the line take no coupling, so with them every
// capable source is reset.
void Coupling(sControl* c, uint32_t) {
  if (c) Prologue();
  RefreshFrontPanelUi();
  cTrigDriver* d = Driver();
  if (!d) return;
  const int32_t mode = TrigInt(kTrigMode);
  const int32_t source = TrigInt(kTrigEdgeSource);
  if (mode == kEdge && source != 36 && source != 37) {
    const int32_t coupling = TrigInt(kTrigEdgeCoupling);
    d->SetCoupling(coupling, source);
    SetAllCoupling(source);
    RefreshSourceApply(source);
    // The level is meaningless on an AC-coupled path: no marker then.
    if ((coupling == 0 || coupling == 2) && source >= 0 && source <= 3 &&
        g_ModelAnalogInputs.Contains(source))
      ShowTrigLevelMarkers(0, source, true, kHandleLevel, false);
    else
      RemoveAllTrigLevelMarkers();
    SetLevelKnob(1, source, 0);
  } else if (mode == kEdge) {
    SetLevelKnob(1, source, 0);
    SetAllCoupling(-1);
  } else {
    SetAllCoupling(-1);
  }
}

void ExtLevel(sControl*, uint32_t) {
  if (TrigInt(kTrigMode) != kEdge) return;
  Prologue();
  if (cTrigDriver* d = Driver()) d->SetLevels(36, static_cast<float>(TrigDouble(kTrigExtLevel)), 0.0f, 0);
}

// Matters only while the external input is the edge source. The two slope lamps exclude each
// other, so one is cleared whenever the other is set.
void ExtSlope(sControl*, uint32_t) {
  if (TrigInt(kTrigMode) != kEdge || TrigInt(kTrigEdgeSource) != 36) return;
  Prologue();
  if (cTrigDriver* d = Driver()) {
    d->SetSourceSlope(36, TrigInt(kTrigExtSlope));
    d->SetLevels(36, static_cast<float>(TrigDouble(kTrigExtLevel)), 0.0f, 0);
  }
  const bool rising = TrigInt(kTrigExtSlope) == 1;
  if (rising) ScopeSetControlBit(kLedRising), ScopeClearControlBit(kLedFalling);
  else ScopeSetControlBit(kLedFalling), ScopeClearControlBit(kLedRising);
}

void GlitchPolarity(sControl*, uint32_t) {
  if (TrigInt(kTrigMode) != kGlitch) return;
  Prologue();
  const int32_t source = TrigInt(kTrigGlitchSource);
  if (cTrigDriver* d = Driver()) d->SetSingleEdgeSource(source, TrigInt(kTrigGlitchPolarity));
  ShowGlitchPolarityLeds();
  RefreshSourceApply(source);
}

// One width control serves two triggers: glitch mode and violation type 3. A change is passed on
// only while one of them is active.
void Width(sControl*, uint32_t) {
  const int32_t mode = TrigInt(kTrigMode);
  const bool glitch = mode == kGlitch;
  const bool pulse = mode == kAdvanced && TrigInt(kTrigAdvMode) == kViolation &&
                     TrigInt(kTrigViolType) == 3;
  if (!glitch && !pulse) return;
  Prologue();
  // Tells the driver which kind of bound the width is. Glitch always uses 1; the pulse violation
  // uses 1 for qualifier 0 and 0 for other qualifiers.
  const int32_t upper = glitch ? 1 : TrigInt(kTrigWidthQual) == 0 ? 1 : 0;
  if (cTrigDriver* d = Driver()) d->SetWidthTime(TrigDouble(kTrigWidth), upper);
}

// Programs the hysteresis of all the model's analog inputs, not just the current source, so a
// later change of source finds it already set.
void Sensitivity(sControl*, uint32_t) {
  Prologue();
  if (cTrigDriver* d = Driver()) {
    sSignalSetIter it(g_ModelAnalogInputs);
    for (int32_t s; it.Next(s);) d->SetHysteresis(s, GetTrigHysteresis(s));
  }
  RefreshFrontPanelUi();
  const int32_t source = GetCurrentTrigSource();
  if (source != 36 && source != 37) RefreshSourceApply(source);
}

void HoldoffKind(sControl*, uint32_t) {
  if (g_pSignalMgr) g_pSignalMgr->SetChangeBits(kTriggerChanged, 0);
}

// Holdoff by time and by events share the driver, so each value is sent only while its own kind is
// selected: kind 0 here, kind 1 in HoldoffEvents.
void HoldoffTime(sControl*, uint32_t) {
  if (TrigInt(kTrigHoldoffKind) != 0) return;
  PauseAcquisition();
  if (cTrigDriver* d = Driver()) d->SetHoldoffTime(TrigDouble(kTrigHoldoffTime));
  if (g_pSignalMgr) g_pSignalMgr->SetChangeBits(kTriggerChanged, 0);
}

void HoldoffEvents(sControl*, uint32_t) {
  if (TrigInt(kTrigHoldoffKind) != 1) return;
  PauseAcquisition();
  if (cTrigDriver* d = Driver()) d->SetHoldoffEvents(TrigInt(kTrigHoldoffEvents));
  if (g_pSignalMgr) g_pSignalMgr->SetChangeBits(kTriggerChanged, 0);
}

// Pattern and state share one entry in this selection, and the clock source tells them apart: 36
// means no clock and gives pattern, any other source gives state. With clock 2, choosing pattern
// therefore sets the sub-mode to state.
void AdvSelect(sControl*, uint32_t) {
  int32_t chosen = TrigInt(kTrigAdvSelect);
  if (chosen == kPattern && TrigInt(kTrigClockSource) != 36) chosen = kState;
  if (chosen != TrigInt(kTrigAdvMode)) SetTrigOneOfN(kTrigAdvMode, chosen);
}

// Keeps the sub-mode in line with the clock: state needs one and pattern must have none.
void ClockSource(sControl*, uint32_t) {
  const int32_t clock = TrigInt(kTrigClockSource);
  const int32_t sub = TrigInt(kTrigAdvMode);
  if (clock == 36 && sub == kState) SetTrigOneOfN(kTrigAdvMode, kPattern);
  if (clock != 36 && sub == kPattern) SetTrigOneOfN(kTrigAdvMode, kState);
  for (int32_t s = 0; s < 36; ++s) {
    const int32_t v = TrigInt(kTrigFirstPattern + s);
    // Pattern values 3 to 5 may stand only on the clock source; elsewhere they fall back to 2,
    // don't care. With clock 1, a 4 on source 3 becomes 2 while a 4 on source 1 stays. The pattern
    // controls have consecutive ids, so the source number is the offset.
    if (v >= 3 && v <= 5 && s != clock) SetTrigOneOfN(kTrigFirstPattern + s, 2, kReqQuiet);
  }
  Refresh(ChannelGroup(0), 32);
}

// The first half keeps clock, pattern values and selection consistent with the sub-mode in any
// trigger mode. The second half drives the hardware, markers and lamps, and runs only when the
// advanced mode is active.
void AdvMode(sControl*, uint32_t) {
  const int32_t sub = TrigInt(kTrigAdvMode);
  sControl* clock = TrigControl(kTrigClockSource);
  // Judges the clock by its shadow rather than its current value. A missing control or shadow
  // counts as 36, no clock.
  const int32_t shadowClock = clock && clock->value->oneofn.shadow ? *clock->value->oneofn.shadow : 36;
  int32_t select = sub;
  // State without a clock would have no source to clock on, so source 0 is given the last edge
  // value kept for this purpose.
  if (sub == kState && shadowClock == 36) {
    SetTrigOneOfN(kTrigFirstPattern, TrigInt(kTrigPatternLastEdge), kReqQuiet);
    select = 0;
  } else if (sub == kPattern) {
    if (shadowClock != 36) SetTrigOneOfN(kTrigClockSource, 36);
    for (int32_t s = 0; s < 36; ++s) {
      const int32_t v = TrigInt(kTrigFirstPattern + s);
      if (v >= 3 && v <= 5) SetTrigOneOfN(kTrigFirstPattern + s, 2, kReqQuiet);
    }
    select = 0;
  } else if (sub == kState) {
    select = 0;
  }
  // The comparison here and the one in AdvSelect let the two notifies settle instead of setting
  // each other again and again.
  if (TrigInt(kTrigAdvSelect) != select) SetTrigOneOfN(kTrigAdvSelect, select);
  if (TrigInt(kTrigMode) != kAdvanced) return;
  Prologue();
  if (cTrigDriver* d = Driver()) d->SetMode(kAdvanced, sub, GetTrigSubType());
  if (sub == kPattern || sub == kState) {
    // Pattern and state look at all sources together, so the whole capable set becomes active
    // instead of a single source.
    ActiveTrigSources() = g_TriggerCapableSources;
    ShowPatternMarkers();
  }
  if (cTrigDriver* d = Driver()) d->ClearSources();
  ShowModeLeds(kAdvanced);
  AssignTrigLevelNames();
  MarkTrigRefreshList(2);
  if (sub == kSerial) SetChangeBits(kDataChanged);
  AcqControlRecord().serialTrigger = sub == kSerial ? 1 : 0;
  FollowTriggerLockedAcquisition();
  UpdateControls(1, 44);
}

// ---- front-panel keys

void KeyMode(sControl*, uint32_t) {
  if (GetControlInt(1, 5) != 0) return;
  SetTrigOneOfN(kTrigMode, (TrigInt(kTrigMode) + 1) % 3);
}

// The source after `s` for the source key: the model's next channel, then the external input,
// the line, the digital level source (mixed-signal models) and back to channel 1.
int32_t NextKeySource(int32_t s, bool glitch) {
  static constexpr int32_t kFourChannel[4] = {1, 2, 3, 36};
  static constexpr int32_t kTwoChannel[4] = {1, 3, 0, 37};  // index 3 is the external input
  const bool four = g_InstrumentInfo.IsFourChannel();
  // Without digital inputs this is channel 0, so the digital step becomes the wrap to the start.
  const int32_t digital = g_InstrumentInfo.IsMixedSignal() ? TrigInt(kTrigDigitalLevelSource) : 0;
  if (s >= 0 && s <= 3) {
    if (glitch && s >= (four ? 3 : 1)) return digital;
    return four ? kFourChannel[s] : kTwoChannel[s];
  }
  if (s == 36) return 37;
  if (s == 37) return digital;
  return 0;
}

// The control offers the source: listed, and allowed once its allowed set is recomputed.
bool OffersSource(sControl* c, int32_t source) {
  if (!IsOneOfN(c)) return false;
  const sOneOfNValue& v = c->value->oneofn;
  if (v.validate) v.validate(c, nullptr);
  bool listed = false;
  for (int32_t i = 0; i < v.count; ++i)
    if (v.entries[i].value == source) listed = true;
  return listed && (!v.allowed || v.allowed->Contains(source));
}

void KeySource(sControl*, uint32_t) {
  constexpr int32_t kMaxSteps = 38;
  if (GetControlInt(1, 5) != 0) return;
  const int32_t mode = TrigInt(kTrigMode);
  if (mode != kEdge && mode != kGlitch) return;
  const int32_t id = mode == kEdge ? kTrigEdgeSource : kTrigGlitchSource;
  sControl* c = TrigControl(id);
  if (!c) return;
  int32_t next = TrigInt(id);
  // Sources that are refused are stepped over. The bound ends the walk when none is offered, and
  // the source then stays as it is.
  for (int32_t step = 0; step < kMaxSteps; ++step) {
    next = NextKeySource(next, mode == kGlitch);
    if (OffersSource(c, next)) {
      SetTrigOneOfN(id, next);
      return;
    }
  }
}

void KeySweep(sControl*, uint32_t) {
  // Indexed by the current sweep, so the entry is the next one: triggered to single, single to
  // auto, auto to triggered. A value outside the table restarts at triggered.
  static constexpr int32_t kNext[3] = {1, 2, 0};  // triggered, single, auto
  const int32_t sweep = TrigInt(kTrigSweep);
  SetTrigOneOfN(kTrigSweep, sweep >= 0 && sweep <= 2 ? kNext[sweep] : 0);
}

// The slope lives in a different place for each source: the external input has its own control, an
// analog channel keeps it in its channel group, and the digital sources share one. The line has
// none, so the key does nothing there.
void KeySlope(sControl*, uint32_t) {
  if (GetControlInt(1, 5) != 0) return;
  const int32_t mode = TrigInt(kTrigMode);
  auto flip = [](int32_t v) { return v == 1 ? 0 : 1; };
  if (mode == kGlitch) {
    SetTrigOneOfN(kTrigGlitchPolarity, flip(TrigInt(kTrigGlitchPolarity)));
  } else if (mode == kEdge) {
    const int32_t s = TrigInt(kTrigEdgeSource);
    if (s == 36) SetTrigOneOfN(kTrigExtSlope, flip(TrigInt(kTrigExtSlope)));
    else if (s >= 0 && s <= 3)
      SetControlIntById(ChannelGroup(s), kChannelEdgeSlope,
                        flip(GetControlInt(ChannelGroup(s), kChannelEdgeSlope)));
    else if (s >= 4 && s <= 35)
      SetControlIntById(kGroupDigital, kDigitalSlope, flip(GetControlInt(kGroupDigital, kDigitalSlope)));
  }
}

void KeyCoupling(sControl*, uint32_t) {
  if (GetControlInt(1, 5) != 0 || TrigInt(kTrigMode) != kEdge) return;
  const int32_t s = TrigInt(kTrigEdgeSource);
  if (s == 36 || s == 37) return;
  // Indexed by the current coupling, which gives the cycle DC, AC, LF reject, HF reject and back
  // to DC.
  static constexpr int32_t kNext[4] = {1, 3, 0, 2};  // DC, AC, HF reject, LF reject
  constexpr int32_t kLfReject = 3;
  const int32_t c = TrigInt(kTrigEdgeCoupling);
  const int32_t next = c >= 0 && c <= 3 ? kNext[c] : 0;
  if (next == kLfReject) RemoveAllTrigLevelMarkers();
  SetTrigOneOfN(kTrigEdgeCoupling, next);
}

void KeyLevels(sControl*, uint32_t) {
  constexpr int32_t kLineSlots = 8;
  if (TrigMarkerNeighbours().IsTriggerSetupOpen()) return;
  // A slot is switched off only after its marker has really been removed. When a removal fails,
  // the earlier slots are already off and this one and those after it stay on.
  for (int32_t slot = 0; slot < kLineSlots; ++slot) {
    if (!RemoveTrigLevelMarker(slot, false)) {
      // The analyzer draws: try again when the timer runs out.
      StartMarkerTimer();
      return;
    }
    SwitchOffTrigLevelMarker(slot);
  }
}

void KeySensitivity(sControl*, uint32_t) {
  if (GetControlInt(1, 5) != 0) return;
  const int32_t s = GetCurrentTrigSource();
  if (s < 0 || s == 36 || s == 37) return;
  SetTrigOneOfN(kTrigSensitivity, TrigInt(kTrigSensitivity) == 0 ? 3 : 0);
}

// ---- apply rules

uint16_t SourceApply(sControl* c, sControlRequest* r) {
  const int32_t previous = *c->value->oneofn.current;
  uint16_t result = StoreOneOfNValue(c, r);
  const int32_t mode = TrigInt(kTrigMode), sub = TrigInt(kTrigAdvMode);
  bool inUse = true;
  switch (c->id) {
    case kTrigEdgeSource: inUse = mode == kEdge; break;
    case kTrigGlitchSource: inUse = mode == kGlitch; break;
    case kTrigSerialSource: inUse = mode == kAdvanced && sub == kSerial; break;
    case kTrigTvSource: inUse = mode == kAdvanced && sub == kTv; break;
    case kTrigArmSource:
    case kTrigEventSource:
    case kTrigDelaySource: inUse = mode == kAdvanced && sub == kDelay; break;
    default: break;
  }
  if (!inUse) return kResultChanged;
  if (result == kResultSetToDefault)
    result = (r->flags & kReqQuiet) ? kResultChanged
             : (r->flags & kReqSourceCheck) ? kResultNotAvailable
                                             : kResultAtMin;
  // An edge source of -1 means there is nothing valid to return to, so whatever was stored is
  // accepted.
  if (c->id == kTrigEdgeSource && (result == kResultNotValid || previous == -1))
    result = kResultChanged;
  // A refused source keeps the previous one.
  if (result != kResultChanged && result != kResultUnchanged && result != kResultDeferred) {
    *c->value->oneofn.current = previous;
    if (c->value->oneofn.shadow) *c->value->oneofn.shadow = previous;
  }
  return result;
}

// Rounds a directly entered value to the nearest step: at 10 ns resolution, 43 ns becomes floor(48
// / 10) * 10 = 40 ns. Step and stored requests don't carry their value in this field, and a value
// outside the limits is left to ApplyContinuousDouble.
uint16_t HoldoffApply(sControl* c, sControlRequest* r) {
  if (!(r->flags & (kReqStep | kReqUseStored))) {
    const sLimitsDouble* l = Limits(c);
    const double v = r->value.d;
    if (v >= l->min && v <= l->max && l->resolution > 0)
      r->value.d = l->resolution * std::floor((v + l->resolution / 2) / l->resolution);
  }
  return ApplyContinuousDouble(c, r);
}

// The width rule of the models without the secondary chip's own counters.
uint16_t WidthApply(sControl* c, sControlRequest* r) {
  sLimitsDouble* l = Limits(c);
  const bool hs = VelmarOrTolvi();
  const bool krn = g_InstrumentInfo.HasKrnTrigger();
  if (krn && !hs) {
    // Plain rounding to the resolution.
    if (!(r->flags & (kReqStep | kReqUseStored)) && l->resolution > 0)
      r->value.d = std::floor(r->value.d / l->resolution + 0.5) * l->resolution;
    return ApplyContinuousDouble(c, r);
  }
  const double f = hs ? 1e-10 : 5e-10;
  const double coarse = krn ? 5e-10 : 1e-8;
  // One fine step below 20 ns, that is 19.9 ns or 19.5 ns; from here on the coarse step applies.
  const double boundary = 2e-8 - f;
  if (r->flags & kReqStep) {
    const double x = Current(c);
    const int32_t n = r->value.i;
    double step = f;
    // Stepping down is judged by where it lands, so that the size changes at the zone edge. With
    // 100 ps fine and 500 ps coarse steps, 20.5 ns goes to 20.0 and then 19.5, and 10.0 ns goes to
    // 9.9.
    if (n < 0) {
      if (x + n * f > 2e-8) {
        step = coarse;
      } else {
        const double y = x + n * (hs ? 5e-10 : 1e-9);
        if (y >= 1e-8 && y <= boundary) step = hs ? 5e-10 : 1e-9;
        else if (hs && y >= l->min && y <= 1e-8 - f) step = 1e-10;
      }
    } else if (x >= boundary) {
      step = coarse;
    } else if (hs && x >= 1e-8 - f) {
      step = 5e-10;
    }
    double w = x + n * step;
    if (w < boundary) {
      // Rounds to the nearest fine step, since repeated adding of such small steps would let the
      // value drift off the grid.
      w = f * (std::floor(w / f - 0.5) + 1);
      l->resolution = f;
    } else {
      l->resolution = coarse;
    }
    // The step is now a finished value, so it goes on through the shadow as a stored request; left
    // as a step, it would be counted again.
    StoreShadow(c, w);
    r->flags = static_cast<uint16_t>((r->flags & ~kReqStep) | kReqUseStored);
    return ApplyContinuousDouble(c, r);
  }
  if (r->flags & kReqUseStored) {
    double s = 0;
    // Read without a test, so a control with this rule must have a shadow.
    std::memcpy(&s, c->value->continuous.shadow, 8);
    l->resolution = s >= boundary ? coarse : (!hs || s < 1e-8) ? f : 5e-10;
    return ApplyContinuousDouble(c, r);
  }
  double v = r->value.d;
  if (v >= boundary) {
    l->resolution = coarse;
  } else if (hs && v >= 1e-8) {
    // Nearest multiple of 500 ps, 2e9 being its reciprocal: 12.3 ns gives floor(12.55 * 2) = 25,
    // hence 12.5 ns.
    v = std::floor((v + 2.5e-10) * 2e9) * 5e-10;
    l->resolution = 5e-10;
  } else if (v >= l->min) {
    v = f * std::floor((f / 2 + v) / f);
    l->resolution = f;
  } else {
    v = 0;
    l->resolution = f;
  }
  r->value.d = v;
  return ApplyContinuousDouble(c, r);
}

// The range pairs: a minimum that reaches the maximum pushes it one step up, a maximum that
// reaches the minimum pushes it one step down.
uint16_t PairApply(sControl* c, uint16_t result, int32_t otherId, bool isMin) {
  sControl* other = TrigControl(otherId);
  const double v = Current(c);
  // A tenth of a step absorbs rounding noise, so values that differ only by it count as equal.
  const double margin = 0.1 * Limits(c)->resolution;
  if (!other) return result;
  const double partner = PartnerValue(other);
  if (isMin ? v + margin < partner : v - margin > partner) return result;
  std::memcpy(other->value->continuous.current, &v, 8);
  StoreShadow(other, v);
  sControlRequest step{};
  step.value.i = isMin ? 1 : -1;
  step.flags = kReqStep | kReqQuiet;
  SetControl(other, &step);
  return result;
}

uint16_t RangeMinApply(sControl* c, sControlRequest* r) {
  return PairApply(c, WidthApply(c, r), kTrigPatternRangeMax, true);
}

uint16_t RangeMaxApply(sControl* c, sControlRequest* r) {
  return PairApply(c, WidthApply(c, r), kTrigPatternRangeMin, false);
}

uint16_t TvUserMinApply(sControl* c, sControlRequest* r) {
  return PairApply(c, ApplyContinuousDouble(c, r), kTrigTvUserMaxTime, true);
}

uint16_t TvUserMaxApply(sControl* c, sControlRequest* r) {
  return PairApply(c, ApplyContinuousDouble(c, r), kTrigTvUserMinTime, false);
}

// The same three request forms as WidthApply, but with two zones only: 100 ps below 10 ns and 500
// ps from there on. Other families take the plain apply.
uint16_t SetupHoldApply(sControl* c, sControlRequest* r) {
  if (!VelmarOrTolvi()) return ApplyContinuousDouble(c, r);
  sLimitsDouble* l = Limits(c);
  constexpr double f = 1e-10, coarse = 5e-10;
  if (r->flags & kReqStep) {
    const double x = Current(c);
    const int32_t n = r->value.i;
    // Down, the 500 ps step is taken only if it lands at 10 ns or more: 12.0 ns goes to 11.5, but
    // 10.0 ns goes to 9.9.
    const double step = (n < 0 && x + n * coarse >= 1e-8) || (n >= 0 && x >= 1e-8 - f) ? coarse : f;
    double w = x + n * step;
    w = f * (std::floor(w / f - 0.5) + 1);
    l->resolution = f;
    StoreShadow(c, w);
    r->flags = static_cast<uint16_t>((r->flags & ~kReqStep) | kReqUseStored);
  } else if (r->flags & kReqUseStored) {
    double s = 0;
    std::memcpy(&s, c->value->continuous.shadow, 8);
    l->resolution = s >= 1e-8 ? coarse : f;
  } else {
    double v = r->value.d;
    if (v >= 1e-8) {
      v = coarse * std::floor((v + 2.5e-10) * 2e9);
      l->resolution = coarse;
    } else if (v >= l->min) {
      v = f * std::floor((v + f / 2) / f);
      l->resolution = f;
    } else {
      v = 0;
      l->resolution = f;
    }
    r->value.d = v;
  }
  return ApplyContinuousDouble(c, r);
}

// ---- pre-apply hooks

void AllowedSweep(sControl* c, sControlRequest*) {
  sSignalSet s(3, 0, 1);
  bool locked = false;
  for (int32_t n = 0; n < 4; ++n)
    if (FindControl(ChannelGroup(n), kChannelControlNoAuto) &&
        GetControlInt(ChannelGroup(n), kChannelControlNoAuto) != 0)
      locked = true;
  if (!locked) s.Add(2);
  *c->value->oneofn.allowed = s;
}

// With no source able to trigger, only mode 0 is left.
void AllowedMode(sControl* c, sControlRequest*) {
  *c->value->oneofn.allowed = g_TriggerCapableSources.IsEmpty() ? sSignalSet(3, 0) : sSignalSet(3, 0, 2);
}

void AllowedSensitivity(sControl* c, sControlRequest*) {
  // Entry 0 is "low" beside "high" on these families, "normal" beside "noise reject" on the others:
  // the name is set either way, so that it never keeps another model's.
  static const char* const kLow = "low";
  // The entry keeps the address of these pointers, so they must be static and outlive the call.
  static const char* const kNormal = "normal";
  sSignalSet s(4, 0);
  sOneOfNValue& v = c->value->oneofn;
  const bool lowAndHigh = VelmarOrTolvi();
  s.Add(lowAndHigh ? 3 : 1);
  for (int32_t i = 0; i < v.count; ++i)
    if (v.entries[i].value == 0) v.entries[i].name = lowAndHigh ? &kLow : &kNormal;
  *v.allowed = s;
}

void AllowedEdgeSource(sControl* c, sControlRequest*) {
  sSignalSet s(38);
  for (int32_t i = 0; i < 38; ++i)
    if (IsEdgeSource(i)) s.Add(i);
  *c->value->oneofn.allowed = s;
}

// For a quiet request the setup-and-hold clock is taken out, so that data and clock can't become
// the same source; -1 means no clock is set. On mixed-signal models the digital sources remain
// only for type 3.
void AllowedViolSource(sControl* c, sControlRequest* r) {
  sSignalSet s = g_TriggerCapableSources;
  const int32_t clock = TrigInt(kTrigClockSourceSH);
  if (r && (r->flags & kReqQuiet) && clock != -1) s.Remove(clock);
  if (g_InstrumentInfo.IsMixedSignal() && TrigInt(kTrigViolType) != 3)
    for (int32_t d = 4; d <= 35; ++d) s.Remove(d);
  *c->value->oneofn.allowed = s;
}

void AllowedClockSourceSH(sControl* c, sControlRequest* r) {
  sSignalSet s = g_TriggerCapableSources;
  if (r && (r->flags & kReqQuiet) && TrigInt(kTrigClockSourceSH) != -1)
    s.Remove(TrigInt(kTrigViolSource));
  *c->value->oneofn.allowed = s;
}

// The source is the control's offset from the first pattern control. One that can't trigger may
// only be 2, don't care. Value 5 needs an analog source and all digital ones at 2: a 1 on source 7
// removes it from every channel.
void AllowedPattern(sControl* c, sControlRequest*) {
  const int32_t source = c->id - kTrigFirstPattern;
  sSignalSet s(6);
  if (!g_TriggerCapableSources.Contains(source)) {
    s.Add(2);
  } else {
    s = sSignalSet(6, 0, 5);
    bool digitalAllX = true;
    for (int32_t d = 4; d < 36; ++d)
      if (TrigInt(kTrigFirstPattern + d) != 2) digitalAllX = false;
    if (!(source < 4 && digitalAllX)) s.Remove(5);
  }
  *c->value->oneofn.allowed = s;
}

void AllowedClockSource(sControl* c, sControlRequest*) {
  sSignalSet s(37);
  for (int32_t i = 0; i < 36; ++i)
    if (g_TriggerCapableSources.Contains(i)) s.Add(i);
  // No clock is always a choice, even when no source can trigger.
  s.Add(36);
  *c->value->oneofn.allowed = s;
}

void AllowedViolType(sControl* c, sControlRequest*) {
  *c->value->oneofn.allowed = sSignalSet(4, 1, 3);
}

void AllowedRuntTimeQual(sControl* c, sControlRequest*) {
  *c->value->oneofn.allowed = TrigInt(kTrigRuntPolarity) == 2 ? sSignalSet(2, 0) : sSignalSet(2, 0, 1);
}

void AllowedKnobLevel(sControl* c, sControlRequest*) {
  sSignalSet s(15);
  auto range = [&s](int32_t a, int32_t b) {
    for (int32_t i = a; i <= b; ++i) s.Add(i);
  };
  const int32_t mode = TrigInt(kTrigMode), sub = TrigInt(kTrigAdvMode);
  if (mode == kEdge) {
    range(0, 7);
    range(12, 14);
  } else if (mode == kGlitch) {
    range(0, 7);
    s.Add(14);
  } else if (sub == kViolation && TrigInt(kTrigViolType) != 3) {
    // The sub-mode may be tested alone from the branch above on, since edge and glitch have
    // already been handled.
    range(0, 11);
  } else if (sub == kTv || sub == kSerial) {
    range(0, 3);
  } else {
    range(0, 3);
    s.Add(14);
  }
  *c->value->oneofn.allowed = s;
}

void AllowedAdvMode(sControl* c, sControlRequest*) {
  sSignalSet s(6, 0, 4);
  if (TrigInt(kTrigSerialEnable) == 1) s.Add(5);
  if (VelmarOrTolvi()) s.Remove(4);
  *c->value->oneofn.allowed = s;
}

// Unlike the allowed sub-modes, this set has no 1: AdvMode shows both pattern and state as entry
// 0.
void AllowedAdvSelect(sControl* c, sControlRequest*) {
  sSignalSet s(6, 0);
  s.Add(2).Add(3).Add(4);
  if (TrigInt(kTrigSerialEnable) == 1) s.Add(5);
  if (VelmarOrTolvi()) s.Remove(4);
  *c->value->oneofn.allowed = s;
}

// The minimum follows the source of the active use, 5 ns for a digital one and 1.5 ns otherwise.
// The resolution is only a starting value, because WidthApply may change it to suit the width.
void WidthLimits(sControl* c, sControlRequest*) {
  const bool pulse = TrigInt(kTrigMode) == kAdvanced && TrigInt(kTrigAdvMode) == kViolation &&
                     TrigInt(kTrigViolType) == 3;
  const int32_t source = pulse ? TrigInt(kTrigViolSource) : TrigInt(kTrigGlitchSource);
  sLimitsDouble* l = Limits(c);
  l->min = source >= 4 && source <= 35 ? 5e-9 : 1.5e-9;
  l->max = 10.0;
  l->resolution = VelmarOrTolvi() ? 1e-10 : 5e-10;
  if (!g_InstrumentInfo.HasKrnTrigger()) l->max = 0.16;
}

// A single digital source with value 0 or 1 is enough to raise the minimum to 5 ns; one at don't
// care has no effect. The 0.16 s maximum applies only when no digital source takes part.
void PatternTimeLimits(sControl* c, sControlRequest*) {
  bool digital = false;
  for (int32_t d = 4; d < 36; ++d) {
    const int32_t v = TrigInt(kTrigFirstPattern + d);
    if (v == 0 || v == 1) digital = true;
  }
  sLimitsDouble* l = Limits(c);
  if (digital) {
    l->min = 5e-9;
    l->max = 10.0;
  } else {
    l->min = 1.5e-9;
    l->max = g_InstrumentInfo.HasKrnTrigger() ? 10.0 : 0.16;
  }
  if (VelmarOrTolvi()) l->resolution = 1e-10;
}

void DelayTimeLimits(sControl* c, sControlRequest*) {
  if (VelmarOrTolvi()) Limits(c)->resolution = 1e-10;
}

// The maximum drops from 20 ns to 18.5 ns only while violation type 1 is active in setup-hold mode
// 2.
void SetupHoldLimits(sControl* c, sControlRequest*) {
  sLimitsDouble* l = Limits(c);
  const bool both = TrigInt(kTrigMode) == kAdvanced && TrigInt(kTrigAdvMode) == kViolation &&
                    TrigInt(kTrigViolType) == 1 && TrigInt(kTrigSetupHoldMode) == 2;
  l->max = both ? 1.85e-8 : 2e-8;
  if (VelmarOrTolvi()) l->resolution = 1e-10;
}

}  // namespace trig_cb
