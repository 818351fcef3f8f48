/*
 * Decides which trigger-level lines and handles are shown, which level control the front-panel
 * knob turns, and which trigger lamps are lit. These parts read the current trigger settings and
 * share one file-wide state of marker slots and flags. A rebuild clears the slots, then switches
 * on and places those of the mode's sources, while drawing and timing go through the installed
 * neighbour. The knob's index is resolved from its previous value and the mode, and the knob
 * callback turns that index into lamps, a level readout and refreshed lines.
 */
#include "trigger/model/trig_markers.h"

#include "acquisition/acq_if.h"
#include "core/contract.h"
#include "core/instrument_info.h"
#include "core/key_bindings.h"
#include "drivers/control_bits.h"
#include "settings/channel_groups.h"
#include "settings/channel_sets.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/settings_bracket.h"
#include "trigger/model/trig_callbacks.h"
#include "trigger/model/trig_common.h"
#include "trigger/model/trig_group.h"
#include "trigger/model/trig_pattern.h"
#include "trigger/model/trig_services.h"

using namespace trig_detail;

namespace {

cContract<cTrigMarkerNeighbours> g_neighbours;

constexpr int32_t kChannels = 4;
constexpr int32_t kSecondLineOffset = 4;  // slot c + 4: the second-level line of channel c
constexpr int32_t kHandleOffset = 8;      // slot (s + 8) mod 16: the handle of line slot s
// Added to a channel it gives the handle slot of that channel's second-level line: 4 + 8 = 12, so
// channel 1 has slot 13.
constexpr int32_t kSecondHandleOffset = kSecondLineOffset + kHandleOffset;
// Source lamps: the external input, and the two lamps two-channel models leave to others.
constexpr int32_t kLedExternal = 35;
constexpr int32_t kLedTwoChannelFirst = 33;
constexpr int32_t kHandleSourceBase = 12;
constexpr int32_t kChannelLevel = 17, kChannelSecondLevel = 20;
constexpr int32_t kGroupFrontPanel = 43, kAnalyzeSet = 9;
constexpr int32_t kGroupConfig = 1, kTrigMarkersCfgRollMode = 5;
constexpr int32_t kRoleFirst = 0, kRoleThreshold = 1, kRoleSecond = 2;

// Suppression is separate from the slots' on flags: it stops markers from counting as shown and
// from being moved, but keeps the record of which slots belong to the mode.
struct MarkerState {
  bool suppressed = false;
  sTrigMarkerSlot slots[kTrigMarkerSlots];
  // Set by SetLevelKnob and cleared by ResetTrigMarkers. While it is false, a re-binding goes
  // ahead even if the resolved index equals the stored one.
  bool knobBound = false;
  bool suspended = false;
};
MarkerState g_state;

bool ValidSlot(int32_t slot) { return slot >= 0 && slot < kTrigMarkerSlots; }
bool IsChannel(int32_t s) { return s >= 0 && s < kChannels; }
bool IsDigital(int32_t s) { return s >= 4 && s <= 35; }
bool RollMode() { return GetControlInt(kGroupConfig, kTrigMarkersCfgRollMode) != 0; }
// Being a channel number is not enough, the model must have that analog input too. Digital,
// external and line sources fail the first test.
bool Eligible(int32_t c) { return IsChannel(c) && g_ModelAnalogInputs.Contains(c); }

void MarkAnalyzeSet() {
  if (sControl* c = FindControl(kGroupFrontPanel, kAnalyzeSet)) MarkControlRefresh(c);
}

void Led(int32_t bit, bool on) {
  if (on) ScopeSetControlBit(bit);
  else ScopeClearControlBit(bit);
}

void RefreshFamilyLeds() {
  if (g_pUserIntIF) g_pUserIntIF->UpdatePanelIndicators();
}

// Sets TrigKnobLevel without running the knob's own notify twice for an unchanged value.
void SetKnobLevel(int32_t index) {
  if (sControl* c = TrigControl(kTrigKnobLevel)) {
    sControlRequest r{};
    r.value.i = index;
    r.flags = kReqQuiet;
    SetControl(c, &r);
  }
}

void BindKnob(sControl* control) { BindFrontPanelKey(kTrigLevelKnobKey, control, kTrigLevelKnobMode); }

// The old timer is killed first so that the full time counts from now. While the trigger setup
// dialog is open no new one starts, and the markers stay up.
void RestartMarkerTimer() {
  TrigMarkerNeighbours().KillMarkerTimer();
  if (!TrigMarkerNeighbours().IsTriggerSetupOpen()) StartMarkerTimer();
}

float ChannelLevel(int32_t channel, bool first) {
  return static_cast<float>(
      GetControlDouble(ChannelGroup(channel), first ? kChannelLevel : kChannelSecondLevel));
}

// The pattern controls follow one another by source, so source 2 reads kTrigFirstPattern + 2. The
// argument must be a source number that has such a control.
bool PatternIsX(int32_t source) { return TrigInt(kTrigFirstPattern + source) == kPatternDontCare; }

void SwitchOn(int32_t slot) {
  if (ValidSlot(slot)) g_state.slots[slot].on = true;
}

// The two-level set of the violation source: both thresholds with their handles.
void ShowTwoLevelSet(int32_t source) {
  ShowTrigLevelMarkers(kRoleThreshold, source, false, kHandleLevel, true);
  ShowTrigLevelMarkers(kRoleSecond, source, false, kHandleSecondThreshold, true);
  // Neither line was bound above; this call picks one of the two thresholds from the knob's
  // previous index.
  SetLevelKnob(0, 0, 0);
}

void ShowDelaySources() {
  const bool events = TrigInt(kTrigDelayBy) == 1;
  // The event source takes part only while kTrigDelayBy is 1; otherwise -1 holds its place and the
  // loop skips it. A channel used twice simply has its slots placed again.
  for (int32_t s : {TrigInt(kTrigArmSource), events ? TrigInt(kTrigEventSource) : -1,
                    TrigInt(kTrigDelaySource)})
    if (s != -1) ShowTrigLevelMarkers(kRoleFirst, s, false, 0, false);
}

void ShowViolationSet() {
  const int32_t source = TrigInt(kTrigViolSource);
  switch (TrigInt(kTrigViolType)) {
    case kSetupHold:
      // The clock goes first: if clock and data source are the same channel, the two-level set
      // that follows takes over the slot and its handle gets kHandleLevel instead of kHandleClock.
      ShowTrigLevelMarkers(kRoleFirst, TrigInt(kTrigClockSourceSH), false, kHandleClock, true);
      ShowTwoLevelSet(source);
      break;
    // A pulse width is measured at one level, so a single line is enough and the knob can be bound
    // to it straight away.
    case kPulseWidth: ShowTrigLevelMarkers(kRoleFirst, source, true, kHandleLevel, false); break;
    default: ShowTwoLevelSet(source); break;
  }
}

// Sources from 36 on have no level line. The refresh moves slots that are already on, so this adds
// no marker for a source.
void RefreshActiveSources() {
  sSignalSetIter it(ActiveTrigSources());
  for (int32_t s; it.Next(s);)
    if (s < 36) RefreshSourceMarkers(s);
}

// Code 2 lights both lamps, and a code outside 0-2 darkens both.
void SlopeLedsFromCode(int32_t code) {
  Led(kLedFalling, code == 0 || code == 2);
  Led(kLedRising, code == 1 || code == 2);
}

}  // namespace

cTrigMarkerNeighbours& TrigMarkerNeighbours() { return g_neighbours.Get(); }
void InstallTrigMarkerNeighbours(std::unique_ptr<cTrigMarkerNeighbours> impl) {
  g_neighbours.Install(std::move(impl));
}

// The pointer leads to the live slot, so what it shows changes with later marker calls.
const sTrigMarkerSlot* GetTrigMarkerSlot(int32_t slot) {
  return ValidSlot(slot) ? &g_state.slots[slot] : nullptr;
}

bool IsTrigMarkerOn(int32_t slot) {
  return ValidSlot(slot) && g_state.slots[slot].on && !g_state.suppressed;
}

void SetTrigMarkersSuppressed(bool suppressed) { g_state.suppressed = suppressed; }

// Clears state and draws nothing: markers on screen are not erased, and the suppressed flag keeps
// its value.
void ResetTrigMarkers() {
  for (sTrigMarkerSlot& s : g_state.slots) s = sTrigMarkerSlot{};
  g_state.knobBound = false;
  g_state.suspended = false;
}

bool IsLevelKnobBound() { return g_state.knobBound; }

bool RemoveTrigLevelMarker(int32_t slot, bool force) {
  if (!ValidSlot(slot)) return true;
  // The busy test protects a visible marker. A slot that is off or suppressed is erased even
  // during an analysis pass, and true is returned.
  if (IsTrigMarkerOn(slot) && !force && TrigMarkerNeighbours().IsAnalyzerBusy()) return false;
  // Taking a line away changes nothing the acquisition does: a rolling record is kept through the
  // pause (the level lines' timer takes them away a few seconds after any level or offset change).
  PauseAcquisitionToRead();
  TrigMarkerNeighbours().EraseTriggerMarker(slot);
  return true;
}

void RemoveAllTrigLevelMarkers() {
  for (int32_t slot = 0; slot < kTrigMarkerSlots; ++slot) {
    RemoveTrigLevelMarker(slot, true);
    // The removal leaves the flag on, so it is cleared here; otherwise a later refresh would move
    // the slot again.
    g_state.slots[slot].on = false;
  }
}

// Clears the flag without touching the drawing; to take the marker off the screen as well,
// RemoveTrigLevelMarker is needed.
void SwitchOffTrigLevelMarker(int32_t slot) {
  if (ValidSlot(slot)) g_state.slots[slot].on = false;
}

// Ends in one of three ways. A source without a channel level switches the slot off and sets the
// knob index, a source that fails the channel tests leaves the slot erased and off, and a usable
// channel is stored in the slot, drawn and, if asked, bound to the knob.
void PlaceTrigLevelMarker(int32_t source, int32_t slot, bool bind, int32_t role, int32_t handleId,
                          bool isHandle) {
  if (!ValidSlot(slot)) return;
  sTrigMarkerSlot& m = g_state.slots[slot];
  // Sources without a level: no marker, and the knob follows the source.
  int32_t index = -1;
  if (IsDigital(source)) {
    BindKnob(nullptr);
    index = kLevelIndexDigital;
  } else if (source == 36) {
    BindKnob(TrigControl(kTrigExtLevel));
    index = kLevelIndexExternal;
  } else if (source == 37 || source == -1) {
    BindKnob(nullptr);
    index = kLevelIndexNone;
  }
  // The knob is changed here even when bind is false. ShowTrigLevelMarkers does not lead here,
  // because it drops sources that are not eligible channels.
  if (index != -1) {
    RemoveTrigLevelMarker(slot, true);
    m.on = false;
    SetKnobLevel(index);
    return;
  }
  const bool second = role == kRoleSecond;
  sControl* first = IsChannel(source) ? FindControl(ChannelGroup(source), kChannelLevel) : nullptr;
  // Unlike the case above, this one leaves the knob's binding and index as they were.
  if (!IsChannel(source) || !IsEdgeSource(source) || !first || !Eligible(source)) {
    PauseAcquisition();
    TrigMarkerNeighbours().PlaceTriggerMarker(slot, source, !second, 0.0f);
    RemoveTrigLevelMarker(slot, true);
    m.on = false;
    return;
  }
  m.on = true;
  sControl* level = second ? FindControl(ChannelGroup(source), kChannelSecondLevel) : first;
  // Source and level kind are stored because the refresh functions later find the slot by its
  // source and re-read the level by its kind.
  m.source = source;
  m.firstLevel = !second;
  m.level = ChannelLevel(source, !second);
  m.handleId = isHandle ? handleId : 0;
  if (isHandle) TrigMarkerNeighbours().RegisterMarkerHandle(slot, handleId, source, role);
  PauseAcquisition();
  TrigMarkerNeighbours().PlaceTriggerMarker(slot, source, m.firstLevel, m.level);
  MarkAnalyzeSet();
  // For a channel that is not displayed just the drawing goes; the slot stays on with its source
  // and level.
  if (!g_DisplayedChannels.Contains(source)) RemoveTrigLevelMarker(slot, true);
  if (bind && level) {
    BindKnob(level);
    // The index tells the two levels apart: channel 1 gives 1 for its first level and 1 + 4 = 5
    // for its second.
    SetKnobLevel(second ? source + kSecondLineOffset : source);
  }
  RestartMarkerTimer();
}

// Places a line and its handle as a pair. Channel 2 in the second role uses line slot 2 + 4 = 6
// and handle slot (6 + 8) mod 16 = 14; in the other roles it uses 2 and 10. Only the line may bind
// the knob, so one call does not bind it twice.
void ShowTrigLevelMarkers(int32_t role, int32_t source, bool bind, int32_t handleId,
                          bool useHandleId) {
  if (!Eligible(source)) return;
  const int32_t line = role == kRoleSecond ? source + kSecondLineOffset : source;
  SwitchOn(line);
  PlaceTrigLevelMarker(source, line, bind, role, kHandleLevel, false);
  const int32_t handle = (line + kHandleOffset) % kTrigMarkerSlots;
  SwitchOn(handle);
  PlaceTrigLevelMarker(source, handle, false, role,
                       useHandleId ? handleId : source + kHandleSourceBase, true);
}

void ShowPatternMarkers() {
  // Clearing first takes away the lines of channels whose pattern has become don't care, since the
  // loop below skips them.
  RemoveAllTrigLevelMarkers();
  for (int32_t c = 0; c < kChannels; ++c)
    if (!PatternIsX(c) && Eligible(c)) ShowTrigLevelMarkers(kRoleFirst, c, false, kHandleLevel, false);
  SetLevelKnob(0, 0, 0);
}

void ShowViolationMarkers() {
  RemoveAllTrigLevelMarkers();
  ShowViolationSet();
  // For a pulse width the line has already bound the knob, but knobBound is set in SetLevelKnob
  // alone, so the call is still needed.
  SetLevelKnob(0, 0, 0);
}

void ShowDelayMarkers() {
  RemoveAllTrigLevelMarkers();
  ShowDelaySources();
  SetLevelKnob(0, 0, 0);
}

void ShowTvMarkers() {
  // The mode is checked here, unlike in the pattern, violation and delay versions, so a call in
  // another mode does not clear that mode's markers.
  if (!IsAdvancedTrigMode(kTv)) return;
  RemoveAllTrigLevelMarkers();
  ShowTrigLevelMarkers(kRoleFirst, TrigInt(kTrigTvSource), true, kHandleLevel, false);
  SetLevelKnob(0, 0, 0);
}

// Starts from empty slots, so a mode without a case here ends with no markers. The slots just
// placed get their levels read once more at the end.
void RebuildTrigMarkers() {
  RemoveAllTrigLevelMarkers();
  switch (TrigInt(kTrigMode)) {
    case kEdge:
      // An AC-coupled edge trigger shows no level line, and the knob's binding is not touched.
      if (!IsTrigEdgeAcCoupled())
        ShowTrigLevelMarkers(kRoleFirst, TrigInt(kTrigEdgeSource), true, kHandleLevel, false);
      break;
    case kGlitch:
      ShowTrigLevelMarkers(kRoleFirst, TrigInt(kTrigGlitchSource), true, kHandleLevel, false);
      break;
    case kAdvanced:
      switch (TrigInt(kTrigAdvMode)) {
        case kDelay:
          ShowDelaySources();
          SetLevelKnob(0, 0, 0);
          break;
        case kViolation: ShowViolationSet(); break;
        case kTv:
          ShowTrigLevelMarkers(kRoleFirst, TrigInt(kTrigTvSource), true, kHandleLevel, false);
          break;
        case kSerial:
          ShowTrigLevelMarkers(kRoleFirst, TrigInt(kTrigSerialSource), true, kHandleLevel, false);
          break;
        case kPattern:
        case kState: ShowPatternMarkers(); break;
        default: break;
      }
      break;
    default: break;
  }
  RefreshActiveSources();
}

// Switches on line flags and leaves the moving of the markers to the refresh at the end. Apart
// from the AC-coupled edge case it switches nothing off, so slots that were on stay on. A slot
// must have been placed before: until then its source is -1 and the refresh passes it by.
void ShowActiveTrigMarkers() {
  auto on = [](int32_t s) {
    if (Eligible(s)) SwitchOn(s);
  };
  switch (TrigInt(kTrigMode)) {
    case kEdge:
      if (IsTrigEdgeAcCoupled()) RemoveAllTrigLevelMarkers();
      else on(TrigInt(kTrigEdgeSource));
      break;
    case kGlitch: on(TrigInt(kTrigGlitchSource)); break;
    case kAdvanced:
      switch (TrigInt(kTrigAdvMode)) {
        case kDelay:
          on(TrigInt(kTrigArmSource));
          on(TrigInt(kTrigDelaySource));
          if (TrigInt(kTrigDelayBy) == 1) on(TrigInt(kTrigEventSource));
          break;
        case kViolation: {
          const int32_t s = TrigInt(kTrigViolSource), type = TrigInt(kTrigViolType);
          on(s);
          // These types compare against two thresholds and need the second-level line too; a pulse
          // width does with the first.
          if (type == kRunt || type == kSetupHold || type == kTransition)
            if (Eligible(s)) SwitchOn(s + kSecondLineOffset);
          if (type == kSetupHold) on(TrigInt(kTrigClockSourceSH));
          break;
        }
        case kTv: on(TrigInt(kTrigTvSource)); break;
        case kSerial: on(TrigInt(kTrigSerialSource)); break;
        case kPattern:
        case kState:
          for (int32_t c = 0; c < kChannels; ++c)
            if (!PatternIsX(c)) on(c);
          break;
        default: break;
      }
      break;
    default: break;
  }
  for (int32_t c = 0; c < kChannels; ++c)
    if (Eligible(c)) RefreshSourceMarkers(c);
}

// Erases the drawings but keeps the on flags, so a later refresh still covers these slots. A
// source the trigger does not use is ignored.
void HideSourceMarkers(int32_t source) {
  if (!ActiveTrigSources().Contains(source)) return;
  for (int32_t slot = 0; slot < kTrigMarkerSlots; ++slot)
    if (g_state.slots[slot].on && g_state.slots[slot].source == source) RemoveTrigLevelMarker(slot, true);
}

void RefreshSourceMarkers(int32_t source) {
  if (!IsChannel(source) || !ActiveTrigSources().Contains(source)) return;
  for (int32_t slot = 0; slot < kTrigMarkerSlots; ++slot) {
    sTrigMarkerSlot& m = g_state.slots[slot];
    if (!m.on || m.source != source) continue;
    m.level = ChannelLevel(source, m.firstLevel);
    // The level was stored above even if suppressed, so the slot is up to date when suppression
    // ends.
    if (!g_state.suppressed) TrigMarkerNeighbours().SetTriggerLevelMarker(slot, source, m.level);
  }
  MarkAnalyzeSet();
}

void MoveShownTrigMarkers() {
  // Returning here also skips re-reading the levels, which RefreshSourceMarkers would still do
  // while suppressed.
  if (g_state.suppressed) return;
  for (int32_t slot = 0; slot < kTrigMarkerSlots; ++slot) {
    sTrigMarkerSlot& m = g_state.slots[slot];
    if (!m.on || !IsChannel(m.source)) continue;
    m.level = ChannelLevel(m.source, m.firstLevel);
    TrigMarkerNeighbours().SetTriggerLevelMarker(slot, m.source, m.level);
  }
}

void RefreshAllTrigMarkers() {
  for (int32_t s = 0; s < 36; ++s) RefreshSourceMarkers(s);
}

void RefreshMarkerRow(int32_t row) {
  if (row < 0 || row >= kTrigMarkerSlots / 2) return;
  sTrigMarkerSlot* slots = g_state.slots;
  if (!slots[row + kHandleOffset].on) return;
  sTrigMarkerSlot& line = slots[row];
  auto set = [](int32_t slot) {
    sTrigMarkerSlot& m = g_state.slots[slot];
    m.level = ChannelLevel(m.source, m.firstLevel);
    if (!g_state.suppressed) TrigMarkerNeighbours().SetTriggerLevelMarker(slot, m.source, m.level);
  };
  line.on = true;
  // A line slot that was not placed since the reset has source -1, for which there is no channel
  // level to read.
  if (IsChannel(line.source)) set(row);
  // The bound keeps rows 4-7 inside the table: row 4 would ask for slot 4 + 12 = 16, one past the
  // last.
  if (line.firstLevel && row + kSecondHandleOffset < kTrigMarkerSlots &&
      slots[row + kSecondHandleOffset].on) {
    slots[row + kSecondLineOffset].on = true;
    if (IsChannel(slots[row + kSecondLineOffset].source)) set(row + kSecondLineOffset);
  }
  MarkAnalyzeSet();
  TrigMarkerNeighbours().KillMarkerTimer();
  if (!TrigMarkerNeighbours().IsTriggerSetupOpen()) StartMarkerTimer();
}

void RefreshMarkerRows() {
  for (int32_t row = 0; row < kTrigMarkerSlots / 2; ++row) RefreshMarkerRow(row);
}

void StartMarkerTimer() {
  if (!RollMode()) TrigMarkerNeighbours().StartMarkerTimer(kTrigMarkerTimeoutMs);
}

int32_t BeginTriggerLevelDrag(int32_t levelIndex) {
  if (levelIndex < 0 || levelIndex >= kSecondLineOffset + kChannels) return 0;
  // Level indexes 0-7 equal the line slots, so the index serves as slot number too. Index 6 is
  // slot 6 and belongs to channel 6 mod 4 = 2.
  if (!Eligible(levelIndex % kChannels) || !IsTrigMarkerOn(levelIndex)) return 0;
  TrigMarkerNeighbours().KillMarkerTimer();
  return 1;
}

void EndTriggerLevelDrag() {
  // A timer that already runs keeps its remaining time instead of starting over.
  if (!TrigMarkerNeighbours().IsMarkerTimerRunning()) StartMarkerTimer();
}

// ---- the level knob

void SetLevelKnob(int32_t bind, int32_t source, int32_t second) {
  // With bind the source and level are used as given. Without it the other two arguments are
  // ignored, and the target follows from the stored index and the trigger mode.
  if (bind) {
    if (source == 37 || source == -1) {
      BindKnob(nullptr);
      SetKnobLevel(kLevelIndexNone);
      return;
    }
    if (source == 36) {
      BindKnob(TrigControl(kTrigExtLevel));
      SetKnobLevel(kLevelIndexExternal);
      g_state.knobBound = true;
      return;
    }
    if (!IsChannel(source)) {
      BindKnob(nullptr);
      SetKnobLevel(kLevelIndexDigital);
      return;
    }
    int32_t index = source;
    sControl* level = nullptr;
    if (second) {
      level = FindControl(ChannelGroup(source), kChannelSecondLevel);
      index = source + kSecondLineOffset;
    } else {
      level = FindControl(ChannelGroup(source), kChannelLevel);
      // On a channel with two trigger levels the first level has its own index range: channel 1
      // gives 1 + 8 = 9, which the knob callback reports in the threshold role.
      if (UsesDualTrigLevels(source)) index = source + kHandleOffset;
    }
    g_state.knobBound = true;
    if (!level) return;
    BindKnob(level);
    RestartMarkerTimer();
    SetKnobLevel(index);
    return;
  }
  const int32_t previous = TrigInt(kTrigKnobLevel);
  const int32_t r = ResolveKnobLevelIndex(previous);
  // The knob has no level to turn in these cases, so its key is released and knobBound is left as
  // it is.
  if (r == kLevelIndexNone || r == kLevelIndexDigital) {
    BindKnob(nullptr);
    SetKnobLevel(r);
    return;
  }
  if (r == kLevelIndexExternal) {
    BindKnob(TrigControl(kTrigExtLevel));
    SetKnobLevel(r);
    g_state.knobBound = true;
    return;
  }
  // An unchanged index ends here, before the timer restart, so repeated calls do not keep
  // prolonging the markers' time on screen.
  if (r == previous && g_state.knobBound) return;
  const int32_t s = GetLevelIndexSource(r);
  const bool secondLevel = GetLevelIndexRole(r) == kRoleSecond;
  if (IsChannel(s))
    BindKnob(FindControl(ChannelGroup(s), secondLevel ? kChannelSecondLevel : kChannelLevel));
  RestartMarkerTimer();
  SetKnobLevel(r);
  g_state.knobBound = true;
}

int32_t ResolveKnobLevelIndex(int32_t i) {
  // An index from a caller outside the level indexes resolves to nothing: it is given back.
  if (i < 0 || i >= kTrigLevelIndexCount) return i;
  // d is the chosen source and o the offset for its level kind: 0 for a single level, 4 for the
  // second threshold, 8 for the first of two. A runt on channel 1 thus ends as 5 or 9.
  int32_t d = -1, o = 0;
  const int32_t mode = TrigInt(kTrigMode);
  if (mode == kEdge) {
    d = TrigInt(kTrigEdgeSource);
  } else if (mode == kGlitch) {
    d = TrigInt(kTrigGlitchSource);
  } else if (mode == kAdvanced) {
    switch (TrigInt(kTrigAdvMode)) {
      case kPattern:
      case kState:
        if (i >= kLevelIndexExternal || PatternIsX(i)) {
          // Takes the lowest source whose pattern is not don't care, or 0 if there is none among
          // the 36.
          d = 0;
          for (int32_t s = 0; s < 36; ++s)
            if (!PatternIsX(s)) {
              d = s;
              break;
            }
        } else {
          d = i % kChannels;
        }
        break;
      case kDelay: {
        const bool events = TrigInt(kTrigDelayBy) == 1;
        const int32_t candidates[3] = {TrigInt(kTrigArmSource), TrigInt(kTrigDelaySource),
                                       events ? TrigInt(kTrigEventSource) : -1};
        // The arm source is the fallback when no candidate is a channel, so an external or digital
        // arm source still gets its own index at the end.
        d = candidates[0];
        bool found = false;
        // A request that already names one of the sources is kept; only otherwise does the first
        // channel in the order arm, delay, event win.
        for (int32_t s : candidates)
          if (IsChannel(s) && s == i) {
            d = s;
            found = true;
            break;
          }
        if (!found)
          for (int32_t s : candidates)
            if (IsChannel(s)) {
              d = s;
              break;
            }
        break;
      }
      case kViolation: {
        const int32_t source = TrigInt(kTrigViolSource), type = TrigInt(kTrigViolType);
        if (type == kPulseWidth) {
          d = source;
        } else if (type == kSetupHold) {
          const int32_t c = TrigInt(kTrigClockSourceSH);
          // The clock's indexes are tested before the data source, so a knob on the clock stays
          // there. A request that matches neither clock index goes to the data source, at its
          // first threshold unless the second was asked for.
          if (i == GetLevelIndex(c, kRoleThreshold)) {
            d = c;
            o = kHandleOffset;
          } else if (i == GetLevelIndex(c, kRoleSecond)) {
            d = c;
            o = kSecondLineOffset;
          } else {
            d = source;
            o = i == GetLevelIndex(source, kRoleSecond) ? kSecondLineOffset : kHandleOffset;
          }
        } else {
          d = source;
          o = i == GetLevelIndex(source, kRoleSecond) ? kSecondLineOffset : kHandleOffset;
        }
        break;
      }
      case kTv: d = TrigInt(kTrigTvSource); break;
      case kSerial: d = TrigInt(kTrigSerialSource); break;
      default: return 0;
    }
  } else {
    return 0;
  }
  // Only channels carry the offset. The digital sources share one index, and a source outside the
  // known ranges, such as -1, gives 0.
  if (IsChannel(d)) return d + o;
  if (IsDigital(d)) return kLevelIndexDigital;
  if (d == 36) return kLevelIndexExternal;
  if (d == 37) return kLevelIndexNone;
  return 0;
}

// ---- LEDs

void ShowSourceLeds(int32_t s) {
  const bool four = g_InstrumentInfo.IsFourChannel();
  int32_t led = -1;
  // With four channels source 2 lights lamp 31 + 2 = 33. Otherwise source 0 lights 33, and source
  // 3 shares lamp 35 with the external input. A digital source leaves led at -1, which matches no
  // lamp.
  if (IsChannel(s)) led = four ? kLedFirstSource + s : (s == 3 ? kLedExternal : kLedTwoChannelFirst + s);
  else if (s == 36) led = kLedExternal;
  else if (s == 37) led = kLedLastSource;
  for (int32_t l = kLedFirstSource; l <= kLedLastSource; ++l) {
    // Two-channel models leave the first two source lamps alone for their channels and external
    // input.
    if (!four && l < kLedTwoChannelFirst && (s == 0 || s == 1 || s == 3 || s == 36)) continue;
    Led(l, l == led);
  }
  // The digital sources share readout number 4, so the readout does not tell them apart.
  if (IsChannel(s) || s == 36 || s == 37) TrigMarkerNeighbours().PostLevelReadout(s, 0);
  else if (IsDigital(s)) TrigMarkerNeighbours().PostLevelReadout(4, 0);
  else TrigMarkerNeighbours().PostLevelReadout(-1, 0);
}

void ShowGlitchPolarityLeds() {
  // Outside the glitch mode the slope lamps belong to other functions and must not be overwritten
  // here.
  if (TrigInt(kTrigMode) != kGlitch) return;
  const bool positive = TrigInt(kTrigGlitchPolarity) == 1;
  Led(kLedRising, positive);
  Led(kLedFalling, !positive);
}

void ShowModeLeds(int32_t mode) {
  Led(kLedEdge, mode == kEdge);
  Led(kLedGlitch, mode == kGlitch);
  Led(kLedAdvanced, mode == kAdvanced);
  if (mode == kEdge) {
    // The slope lamps follow the source named by the knob index, not the edge source setting; the
    // external input has a slope setting of its own.
    const int32_t source = GetLevelIndexSource(TrigInt(kTrigKnobLevel));
    if (source == 36) SlopeLedsFromCode(TrigInt(kTrigExtSlope));
    else UpdateSlopeLeds(source);
    RefreshFamilyLeds();
  } else if (mode == kGlitch) {
    ShowGlitchPolarityLeds();
    RefreshFamilyLeds();
  } else {
    // The slope lamps and the panel's lamps 3-6 go dark in the advanced mode.
    static constexpr int32_t kOffOnAdvanced[] = {kLedFalling, kLedRising, 6, 4, 5, 3};
    for (int32_t l : kOffOnAdvanced) Led(l, false);
  }
}

// A sweep code outside 0-2 leaves the three lamps dark.
void ShowSweepLeds(int32_t sweep) {
  Led(kLedAuto, sweep == 2);
  Led(kLedSingle, sweep == 1);
  Led(kLedTriggered, sweep == 0);
}

// ---- names

void AssignTrigLevelNames() {
  // The controls store the address of these pointers, not the text, so the pointers are static and
  // outlive the call.
  static const char* const kTriggerLevel = "trigger level";
  static const char* const kHigh = "high threshold";
  static const char* const kLow = "low threshold";
  static const char* const kLessWidth = "< width";
  static const char* const kWidth = "width";
  static const char* const kGreaterTime = "> time";
  static const char* const kSetup = "setup time";
  static const char* const kHold = "hold time";
  static const char* const kTime = "time";
  auto name = [](int32_t id, const char* const* text) {
    if (sControl* c = TrigControl(id)) c->name = text;
  };
  int32_t active = -1;
  const int32_t mode = TrigInt(kTrigMode);
  if (mode == kGlitch) name(kTrigWidth, &kLessWidth);
  if (mode == kAdvanced && TrigInt(kTrigAdvMode) == kViolation) {
    const int32_t type = TrigInt(kTrigViolType);
    const char* const* setup = &kTime;
    const char* const* hold = &kTime;
    if (type == kRunt) setup = hold = &kGreaterTime;
    else if (type == kSetupHold) setup = &kSetup, hold = &kHold;
    // The pulse width type uses the width control, so the setup and hold controls keep whatever
    // names they had.
    if (type == kPulseWidth) {
      name(kTrigWidth, &kWidth);
    } else {
      name(kTrigSetupTime, setup);
      name(kTrigHoldTime, hold);
    }
    // The range test relies on the numeric order of the violation types; a source within it gets
    // the high and low names below.
    if (type >= kRunt && type <= kTransition) active = TrigInt(kTrigViolSource);
  }
  const int32_t channels = g_InstrumentInfo.IsFourChannel() ? 4 : 2;
  // Every channel first gets the plain name back, so a channel that was the violation source
  // earlier does not keep its threshold names.
  for (int32_t c = 0; c < channels; ++c)
    for (int32_t id : {kChannelLevel, kChannelSecondLevel})
      if (sControl* level = FindControl(ChannelGroup(c), id)) level->name = &kTriggerLevel;
  if (IsChannel(active) && (g_InstrumentInfo.IsFourChannel() || active != 2)) {
    if (sControl* c = FindControl(ChannelGroup(active), kChannelLevel)) c->name = &kHigh;
    if (sControl* c = FindControl(ChannelGroup(active), kChannelSecondLevel)) c->name = &kLow;
  }
}

// ---- roll mode

void SuspendTrigUi() {
  TrigMarkerNeighbours().EnterRollMode();
  for (int32_t l : {kLedEdge, kLedGlitch, kLedAdvanced}) Led(l, false);
  for (int32_t l = kLedFirstSource; l <= kLedLastSource; ++l) Led(l, false);
  TrigMarkerNeighbours().PostLevelReadout(-1, 0);
  Led(kLedRising, false);
  Led(kLedFalling, false);
  RefreshFamilyLeds();
  g_state.suspended = true;
}

void ResumeTrigUi() {
  // Leaving must come first: it tests the suspended flag, which the panel refresh clears.
  LeaveTrigRoll();
  RefreshTrigPanel();
}

void LeaveTrigRoll() {
  if (g_state.suspended) TrigMarkerNeighbours().LeaveRollMode();
}

void RefreshTrigPanel() {
  if (!g_state.suspended) return;
  g_state.suspended = false;
  if (sControl* c = TrigControl(kTrigMode)) MarkControlRefresh(c);
  MarkTrigRefreshList(0);
  UpdateControls(1, 44);
}

namespace trig_cb {

// Works in three steps: readout and source lamps by mode, slope lamps by index, then the lines of
// the active sources.
void KnobLevel(sControl*, uint32_t) {
  const int32_t k = TrigInt(kTrigKnobLevel);
  const int32_t mode = TrigInt(kTrigMode);
  if (mode == kAdvanced) {
    for (int32_t l = kLedFirstSource; l <= kLedLastSource; ++l) Led(l, false);
    // The range gives the role and the remainder the channel: index 9 posts channel 1 as a
    // threshold. Indexes 12 and 13 post no readout in the advanced mode.
    if (k >= 0 && k <= 3) TrigMarkerNeighbours().PostLevelReadout(k, kRoleFirst);
    else if (k >= 4 && k <= 7) TrigMarkerNeighbours().PostLevelReadout(k - 4, kRoleSecond);
    else if (k >= 8 && k <= 11) TrigMarkerNeighbours().PostLevelReadout(k - 8, kRoleThreshold);
    else if (k == kLevelIndexDigital) TrigMarkerNeighbours().PostLevelReadout(4, 0);
  } else if (mode == kEdge || mode == kGlitch) {
    ShowSourceLeds(GetLevelIndexSource(k));
  }
  // The index is tested before the mode, so the external input shows its own slope in each mode,
  // and an index without a level darkens both lamps.
  if (k == kLevelIndexNone) {
    Led(kLedFalling, false);
    Led(kLedRising, false);
  } else if (k == kLevelIndexExternal) {
    SlopeLedsFromCode(TrigInt(kTrigExtSlope));
  } else if (mode == kEdge) {
    // The remainder drops the level kind: indexes 1, 5 and 9 all mean channel 1.
    if (k >= 0 && k <= 11) UpdateSlopeLeds(k % kChannels);
    else if (k == kLevelIndexDigital) UpdateSlopeLeds(TrigInt(kTrigEdgeSource));
  } else if (mode == kGlitch) {
    ShowGlitchPolarityLeds();
  }
  ShowActiveTrigMarkers();
}

}  // namespace trig_cb
