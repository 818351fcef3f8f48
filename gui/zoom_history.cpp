/*
 * Carries out zoom, undo and redo as writes to the scope's settings. A zoom or redo first runs
 * Save into entries_[position_], then Apply, and moves position_ on; undo moves position_ back and
 * runs Restore on that entry. mask_ follows position_ and the entries' valid flags, and decides
 * through kPermissions which request may come next. Save, Apply and Restore must agree on which
 * settings belong to a signal, so they share the same tests and id tables. Signals, display,
 * acquisition and user are reached through the replaceable cZoomNeighbours.
 */
#include "gui/zoom_history.h"

#include <algorithm>

#include "core/contract.h"
#include "core/run_state.h"
#include "display/display_manager.h"
#include "display/screen_coords.h"
#include "gui/dlg_mgr.h"
#include "gui/waveform_pointer.h"
#include "math/function_settings.h"
#include "platform/ui/message_box.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_script.h"
#include "settings/control_values.h"
#include "settings/settings_bracket.h"
#include "signals/constant_sets.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"

namespace {

constexpr int32_t kZoomInstructionsDialogId = 297;
constexpr int32_t kDialogEndCode = 2;

// Signal ids.
constexpr int32_t kLastAnalogChannel = 3;
// Installed channels take ids 0 to 35, fewer than the 55 the per-signal arrays hold; memories and
// functions are handled by their own loops.
constexpr int32_t kInstalledChannelIds = 36;
// Digital channels and buses form one unbroken id range, so VerticalTest rules them all out with a
// single comparison pair.
constexpr int32_t kFirstDigital = 4, kLastBus = 39;

// Channel controls (group 9 + n).
constexpr int32_t kChScale = 3, kChOffset = 4, kChLevel = 17, kChSecondLevel = 20;
// The external trigger level.
constexpr int32_t kExternalLevel = 104;
// Timebase controls (group 4): mode, delayed sweep, reference; the scale and position pairs.
constexpr int32_t kTbMode = 0, kTbDelayed = 2, kTbReference = 3;
constexpr int32_t kReferenceLeft = 0, kReferenceRight = 2;
struct sTbIds {
  int32_t scale, position;
};
// Each inner pair is scale, then position. Mode 0 with window 1 gives controls 4 and 5; any other
// mode with window 0 gives 11 and 12.
constexpr sTbIds kTbIds[2][2] = {{{9, 10}, {4, 5}}, {{11, 12}, {6, 7}}};  // [mode != 0][window]
// Memory m (group 25): horizontal scale and position, vertical scale and offset.
constexpr int32_t kMemHScale = 6, kMemHPosition = 10, kMemVScale = 14, kMemVOffset = 18;
// Function f (group 26 + f).
constexpr int32_t kFnVScale = 6, kFnVOffset = 7, kFnHScale = 8, kFnHPosition = 9;
// While a mode is automatic, the matching scale and position are not restored by undo; only the
// mode is.
constexpr int32_t kFnVMode = 16, kFnHMode = 18;
constexpr int32_t kManual = 1, kAutomatic = 0;
// Display controls (group 24).
constexpr int32_t kGridQuantity = 2, kPersistence = 6, kDisplayMode = 7;
constexpr int32_t kInfinitePersistence = 5;

// Eight vertical and ten horizontal divisions.
constexpr double kPerVerticalDivision = 0.125;
constexpr double kPerHorizontalDivision = 0.1;

constexpr const char* kColourGradeQuestion =
    "Zooming will cause color grade information to be lost.\nDo you wish to continue?";
constexpr const char* kPersistenceQuestion =
    "Zooming will cause infinite persistence information to be lost.\nDo you wish to continue?";

cContract<cZoomNeighbours> g_zoomNeighbours;
// Asks for the current implementation at each use rather than holding a reference, which could
// outlive a replacement made by InstallZoomNeighbours.
cZoomNeighbours& N() { return ZoomNeighbours(); }

// Narrows to the float the history entry stores. Horizontal positions bypass this helper and stay
// double, so undo returns them at full precision.
float Float(int32_t group, int32_t id) { return static_cast<float>(GetControlDouble(group, id)); }
void SetDouble(int32_t group, int32_t id, double v) { SetControlNumber(group, id, v); }
void SetInt(int32_t group, int32_t id, int32_t v) { SetControlValueById(group, id, v); }

// The mode is read at each call and is not kept in the history entry. Any window number other than
// 0 counts as the second window.
const sTbIds& TimebaseIds(int32_t window) {
  const int32_t mode = GetControlInt(kGroupTimebase, kTbMode) != 0 ? 1 : 0;
  return kTbIds[mode][window != 0 ? 1 : 0];
}

bool IsAnalogChannel(int32_t id) { return id >= 0 && id <= kLastAnalogChannel; }
bool Aimed(int32_t signal, int32_t id) { return signal == kZoomAllSignals || signal == id; }

}  // namespace

// ---- the defaults of the neighbours

bool cZoomNeighbours::ChannelInstalled(int32_t id) { return g_InstalledChannels.Contains(id); }
bool cZoomNeighbours::IsKind5Or6(int32_t id) {
  const cScopeSignal* s = g_pSignalMgr ? g_pSignalMgr->Signal(id) : nullptr;
  return s && s->IsKind5Or6(kContextCurrent);
}
bool cZoomNeighbours::IsDisplayed(int32_t id) { return IsSignalDisplayed(id) != 0; }
int32_t cZoomNeighbours::GridOf(int32_t id) { return SignalGrid(id, 0); }
// Looks one level deep only: if displayed function 1 uses hidden function 2, and that uses channel
// 0, then channel 0 does not count as a source here. Visibility goes through IsDisplayed, so a
// replacement of that method is respected.
bool cZoomNeighbours::IsSourceOfDisplayedFunction(int32_t id) {
  for (int32_t f = 0; f < kZoomFunctionCount; ++f) {
    const sFuncSettings* r = FunctionRecord(f);
    if (!r || !IsDisplayed(kFirstFunction + f)) continue;
    if (std::find(std::begin(r->sources), std::end(r->sources), id) != std::end(r->sources))
      return true;
  }
  return false;
}
bool cZoomNeighbours::FuncHasOwnHorizScale(int32_t function) {
  const sFuncSettings* r = FunctionRecord(function);
  return r != nullptr && FunctionOwnsHorizontalScale(function, *r);
}
// The leading :: reaches the free function. In ScreenYToValue and PauseAcquisition, whose
// parameters match the free function's, leaving it out would make the method call itself without
// end.
double cZoomNeighbours::ScreenXToValue(int32_t id, int32_t window, int32_t x) {
  return ::ScreenXToValue(id, window, x, true);
}
double cZoomNeighbours::ScreenYToValue(int32_t id, int32_t window, int32_t y) {
  return ::ScreenYToValue(id, window, y);
}
// The drag control is looked up before it is read; when it is not there, the zoom goes to grid 0,
// and likewise TargetWindow falls back to window 0.
int32_t cZoomNeighbours::TargetGrid() {
  return FindControl(kDragGroup, kDragZoomGridId) ? GetControlInt(kDragGroup, kDragZoomGridId) : 0;
}
int32_t cZoomNeighbours::TargetWindow() {
  return FindControl(kDragGroup, kDragWindowId) ? GetControlInt(kDragGroup, kDragWindowId) : 0;
}
bool cZoomNeighbours::AcquisitionRunning() { return GetRunState() != 0; }
void cZoomNeighbours::PauseAcquisition() { ::PauseAcquisition(); }
bool cZoomNeighbours::AskToContinue(const char* text) {
  return ui::MessageBox(HWND(), text, "", MB_OKCANCEL) == IDOK;
}

cZoomNeighbours& ZoomNeighbours() { return g_zoomNeighbours.Get(); }
void InstallZoomNeighbours(std::unique_ptr<cZoomNeighbours> impl) {
  g_zoomNeighbours.Install(std::move(impl));
}

// ---- the tests every signal passes

bool cZoomHistory::VerticalTest(int32_t id, int32_t grid) const {
  if ((id >= kFirstDigital && id <= kLastBus) || N().IsKind5Or6(id)) return false;
  if (GetControlInt(kGroupTimebase, kTbDelayed) == 0 &&
      GetControlInt(kGroupDisplay, kGridQuantity) > 1 && N().GridOf(id) != grid)
    return false;
  return N().IsDisplayed(id);
}

// A hidden signal still passes when a displayed function is computed from it, since its horizontal
// scale shapes what is seen. A displayed function passes only if it has its own horizontal axis;
// other displayed signals pass at once.
bool cZoomHistory::HorizontalTest(int32_t id) const {
  if (N().IsKind5Or6(id)) return false;
  if (N().IsDisplayed(id)) {
    const int32_t f = id - kFirstFunction;
    return f < 0 || f >= kZoomFunctionCount || N().FuncHasOwnHorizScale(f);
  }
  return N().IsSourceOfDisplayedFunction(id);
}

// All channels share one timebase, so the first installed channel that passes stands for it, even
// if the zoom was aimed at another analog channel. Aiming at a digital channel, memory or function
// gives -1 and leaves the timebase alone.
int32_t cZoomHistory::FindTimebaseSignal(int32_t signal) const {
  if (signal != kZoomAllSignals && !IsAnalogChannel(signal)) return -1;
  for (int32_t c = 0; c < kInstalledChannelIds; ++c)
    if (N().ChannelInstalled(c) && HorizontalTest(c)) return c;
  return -1;
}

// The rectangle's width is spread over ten divisions and the position is taken at the reference
// point. For left = -2 and right = 3 the scale is 0.5 per division, and the position is -2, 3 or
// 0.5 for a left, right or other reference.
void cZoomHistory::HorizontalFromRect(int32_t id, int32_t window, const RECT& r, double* scale,
                                      double* position) const {
  const double left = N().ScreenXToValue(id, window, r.left);
  const double right = N().ScreenXToValue(id, window, r.right);
  *scale = (right - left) * kPerHorizontalDivision;
  switch (GetControlInt(kGroupTimebase, kTbReference)) {
    case kReferenceLeft:
      *position = left;
      break;
    case kReferenceRight:
      *position = right;
      break;
    default:
      *position = (left + right) / 2;
      break;
  }
}

// Screen y grows downwards while values grow upwards, hence top minus bottom. A box from 3 at its
// top to -1 at its bottom gives 4 / 8 = 0.5 per division, centred on 1.
void cZoomHistory::VerticalFromRect(int32_t id, int32_t window, const RECT& r, double* scale,
                                    double* centre) const {
  const double top = N().ScreenYToValue(id, window, r.top);
  const double bottom = N().ScreenYToValue(id, window, r.bottom);
  *scale = (top - bottom) * kPerVerticalDivision;
  *centre = (top + bottom) * 0.5;
}

// ---- saving, applying, restoring

void cZoomHistory::Save(sZoomHistoryEntry& e, int32_t signal, int32_t grid) const {
  e.timebaseSignal = -1;
  for (int32_t c = 0; c < kInstalledChannelIds; ++c) {
    if (!N().ChannelInstalled(c)) continue;
    e.hSaved[c] = 0;
    e.vSaved[c] = 0;
    // This must pick the same channel as FindTimebaseSignal; if they differed, undo could leave a
    // timebase change standing.
    if (e.timebaseSignal == -1 && (signal == kZoomAllSignals || IsAnalogChannel(signal)) &&
        HorizontalTest(c))
      e.timebaseSignal = c;
    if (IsAnalogChannel(c) && Aimed(signal, c) && VerticalTest(c, grid)) {
      const int32_t g = ChannelGroup(c);
      e.vSaved[c] = 1;
      e.vertical[c] = {Float(g, kChScale), Float(g, kChOffset)};
      e.triggerLevels[c] = {Float(g, kChLevel), Float(g, kChSecondLevel)};
    }
  }
  // Saved whatever the zoom is aimed at, and Restore writes it back just as unconditionally.
  e.externalTriggerLevel = Float(kGroupTrigger, kExternalLevel);
  if (e.timebaseSignal != -1) {
    e.hSaved[e.timebaseSignal] = 1;
    // Apply writes only the pair of the zoomed window, but both are kept so that undo puts both
    // windows back.
    for (int32_t w = 0; w < 2; ++w) {
      const sTbIds& ids = TimebaseIds(w);
      e.timebase[w] = {Float(kGroupTimebase, ids.scale),
                       GetControlDouble(kGroupTimebase, ids.position)};
    }
  }
  // A memory's controls are numbered from a base: memory 2 has its horizontal scale at 6 + 2 = 8
  // and its vertical scale at 14 + 2 = 16.
  for (int32_t m = 0; m < kZoomMemoryCount; ++m) {
    const int32_t s = kFirstMemory + m;
    e.hSaved[s] = 0;
    e.vSaved[s] = 0;
    if (Aimed(signal, s) && VerticalTest(s, grid)) {
      e.vSaved[s] = 1;
      e.vertical[s] = {Float(kGroupFiles, kMemVScale + m), Float(kGroupFiles, kMemVOffset + m)};
    }
    if (Aimed(signal, s) && HorizontalTest(s)) {
      e.hSaved[s] = 1;
      e.memoryH[m] = {Float(kGroupFiles, kMemHScale + m),
                      GetControlDouble(kGroupFiles, kMemHPosition + m)};
    }
  }
  for (int32_t f = 0; f < kZoomFunctionCount; ++f) {
    const int32_t s = kFirstFunction + f;
    const int32_t g = FunctionGroup(f);
    e.hSaved[s] = 0;
    e.vSaved[s] = 0;
    if (Aimed(signal, s) && VerticalTest(s, grid)) {
      e.vSaved[s] = 1;
      e.vertical[s] = {Float(g, kFnVScale), Float(g, kFnVOffset)};
      e.functionVMode[f] = GetControlInt(g, kFnVMode);
    }
    // Only what was saved is restored: a function the zoom was not aimed at keeps its own
    // horizontal settings through an undo.
    if (Aimed(signal, s)) {
      e.hSaved[s] = 1;
      e.functionH[f] = {Float(g, kFnHScale), GetControlDouble(g, kFnHPosition)};
      e.functionHMode[f] = GetControlInt(g, kFnHMode);
    }
  }
}

// Without a rectangle the given scale and position go to each aimed signal as they are. Vertical
// settings change only for a rectangle aimed at all signals; a zoom of one signal is horizontal
// only.
void cZoomHistory::Apply(sZoomHistoryEntry& e, int32_t signal, int32_t grid, int32_t window,
                         const RECT* rect, double scale, double hposition) const {
  e.timebaseSignal = FindTimebaseSignal(signal);
  const bool verticalToo = signal == kZoomAllSignals && rect;
  if (verticalToo) {
    for (int32_t c = 0; c <= kLastAnalogChannel; ++c) {
      if (!N().ChannelInstalled(c) || !VerticalTest(c, grid)) continue;
      double volts = 0, centre = 0;
      VerticalFromRect(c, window, *rect, &volts, &centre);
      SetDouble(ChannelGroup(c), kChScale, volts);
      SetDouble(ChannelGroup(c), kChOffset, centre);
    }
  }
  // A signal's horizontal scale and position: from the rectangle, or as requested.
  auto horizontal = [&](int32_t id, double* s, double* p) {
    if (rect) {
      HorizontalFromRect(id, window, *rect, s, p);
    } else {
      *s = scale;
      *p = hposition;
    }
  };
  // The timebase is written once, through its representative channel, and only for the window the
  // box was drawn in.
  if (e.timebaseSignal != -1) {
    double s = 0, p = 0;
    horizontal(e.timebaseSignal, &s, &p);
    const sTbIds& ids = TimebaseIds(window);
    SetDouble(kGroupTimebase, ids.position, p);
    SetDouble(kGroupTimebase, ids.scale, s);
  }
  for (int32_t m = 0; m < kZoomMemoryCount; ++m) {
    const int32_t s = kFirstMemory + m;
    if (verticalToo && VerticalTest(s, grid)) {
      double volts = 0, centre = 0;
      VerticalFromRect(s, window, *rect, &volts, &centre);
      SetDouble(kGroupFiles, kMemVScale + m, volts);
      SetDouble(kGroupFiles, kMemVOffset + m, centre);
    }
    if (Aimed(signal, s) && HorizontalTest(s)) {
      double hs = 0, hp = 0;
      horizontal(s, &hs, &hp);
      SetDouble(kGroupFiles, kMemHPosition + m, hp);
      SetDouble(kGroupFiles, kMemHScale + m, hs);
    }
  }
  for (int32_t f = 0; f < kZoomFunctionCount; ++f) {
    const int32_t s = kFirstFunction + f;
    const int32_t g = FunctionGroup(f);
    if (verticalToo && VerticalTest(s, grid)) {
      double volts = 0, centre = 0;
      VerticalFromRect(s, window, *rect, &volts, &centre);
      // Manual mode is set before the values, the same order Restore uses when it brings back a
      // manual scale.
      SetInt(g, kFnVMode, kManual);
      SetDouble(g, kFnVScale, volts);
      SetDouble(g, kFnVOffset, centre);
    }
    // From here on the mode is written for each aimed function, even one that fails
    // HorizontalTest. That is why Save records the horizontal mode of aimed functions without
    // making that test.
    if (!Aimed(signal, s)) continue;
    if (HorizontalTest(s)) {
      double hs = 0, hp = 0;
      horizontal(s, &hs, &hp);
      SetInt(g, kFnHMode, kManual);
      SetDouble(g, kFnHPosition, hp);
      SetDouble(g, kFnHScale, hs);
    } else {
      // The function follows its sources again.
      SetInt(g, kFnHMode, kAutomatic);
    }
  }
}

void cZoomHistory::Restore(const sZoomHistoryEntry& e) const {
  for (int32_t c = 0; c <= kLastAnalogChannel; ++c) {
    // The installed check comes first because Save skips channels that are not installed and so
    // leaves their vSaved flags as they were.
    if (!N().ChannelInstalled(c) || !e.vSaved[c]) continue;
    const int32_t g = ChannelGroup(c);
    SetDouble(g, kChScale, e.vertical[c].scale);
    SetDouble(g, kChOffset, e.vertical[c].offset);
    // The trigger levels follow the scale and offset, so the saved levels have the last word over
    // anything those two writes do to them.
    SetDouble(g, kChSecondLevel, e.triggerLevels[c].second);
    SetDouble(g, kChLevel, e.triggerLevels[c].level);
  }
  SetDouble(kGroupTrigger, kExternalLevel, e.externalTriggerLevel);
  if (e.timebaseSignal != -1) {
    for (int32_t w = 0; w < 2; ++w) {
      const sTbIds& ids = TimebaseIds(w);
      SetDouble(kGroupTimebase, ids.scale, e.timebase[w].scale);
      SetDouble(kGroupTimebase, ids.position, e.timebase[w].position);
    }
  }
  for (int32_t m = 0; m < kZoomMemoryCount; ++m) {
    const int32_t s = kFirstMemory + m;
    if (e.vSaved[s]) {
      SetDouble(kGroupFiles, kMemVScale + m, e.vertical[s].scale);
      SetDouble(kGroupFiles, kMemVOffset + m, e.vertical[s].offset);
    }
    if (e.hSaved[s]) {
      SetDouble(kGroupFiles, kMemHScale + m, e.memoryH[m].scale);
      SetDouble(kGroupFiles, kMemHPosition + m, e.memoryH[m].position);
    }
  }
  for (int32_t f = 0; f < kZoomFunctionCount; ++f) {
    const int32_t s = kFirstFunction + f;
    const int32_t g = FunctionGroup(f);
    if (e.vSaved[s]) {
      SetInt(g, kFnVMode, e.functionVMode[f]);
      // Under automatic mode the saved scale and offset are not written back; restoring the mode
      // is enough.
      if (e.functionVMode[f] == kManual) {
        SetDouble(g, kFnVScale, e.vertical[s].scale);
        SetDouble(g, kFnVOffset, e.vertical[s].offset);
      }
    }
    // A function without its own axis that was automatic is skipped, since Apply left it automatic
    // too. One that was manual before the zoom is restored even if it no longer reports an axis of
    // its own.
    if (e.hSaved[s] && (N().FuncHasOwnHorizScale(f) || e.functionHMode[f] == kManual)) {
      SetInt(g, kFnHMode, e.functionHMode[f]);
      if (e.functionHMode[f] == kManual) {
        SetDouble(g, kFnHScale, e.functionH[f].scale);
        SetDouble(g, kFnHPosition, e.functionH[f].position);
      }
    }
  }
}

// ---- the requests

int32_t cZoomHistory::ZoomDisplay(int32_t action, int32_t signal, const RECT* zoomRect,
                                  const RECT* boxRect, double scale, double hposition,
                                  int32_t noQuestion) {
  // The action is range-checked before it indexes the table. mask_ picks the row: 0 allows only a
  // zoom, 1 adds undo, 2 adds redo, 3 allows all three.
  if (action < kZoomAction || action > kRedoZoomAction || !kPermissions[mask_][action]) return 0;
  if (signal != kZoomAllSignals && (signal < 0 || signal >= kZoomSignalCount)) return 0;
  const bool rect = zoomRect && boxRect;
  if (action == kZoomAction) {
    if (!rect && scale == 0.0) return 0;
    // Only a new zoom with the acquisition stopped can ask; undo and redo go ahead without a
    // question. Colour grade is tested first, so the user sees one question even when persistence
    // is infinite as well.
    if (!N().AcquisitionRunning() && !noQuestion) {
      const char* question = nullptr;
      if (GetControlInt(kGroupDisplay, kDisplayMode) != 0)
        question = kColourGradeQuestion;
      else if (GetControlInt(kGroupDisplay, kPersistence) == kInfinitePersistence)
        question = kPersistenceQuestion;
      if (question && !N().AskToContinue(question)) return 0;
    }
  }
  if (action == kUndoZoomAction && position_ == 0) return 0;
  if (action == kRedoZoomAction &&
      (position_ >= kZoomHistoryDepth - 1 || !entries_[static_cast<size_t>(position_)].valid))
    return 0;
  // Comes after the last refusal, so a request that returns 0 has neither paused the acquisition
  // nor changed a setting.
  N().PauseAcquisition();
  if (action == kUndoZoomAction) {
    // position_ points one past the latest zoom, so it steps back before the restore. The entry
    // stays valid, which is what makes the redo possible.
    --position_;
    Restore(entries_[static_cast<size_t>(position_)]);
    mask_ = kRedoBit | (position_ > 0 ? kUndoBit : 0);
    return 1;
  }
  sZoomHistoryEntry& e = entries_[static_cast<size_t>(position_)];
  int32_t grid = N().TargetGrid();
  int32_t window = N().TargetWindow();
  const RECT* request = rect ? zoomRect : nullptr;
  // A redo repeats the recorded request, so the entry's grid, window and signal replace both the
  // caller's signal and the pointer's present target.
  if (action == kRedoZoomAction) {
    grid = e.grid;
    window = e.window;
    signal = e.signal;
  }
  // A redo saves afresh too: the next undo returns to the settings in force just before the redo,
  // not to those before the original zoom.
  Save(e, signal, grid);
  if (action == kRedoZoomAction) {
    // A zoom by scale is stored with an empty rectangle, so an empty one here means the recorded
    // scale and position are to be used.
    const bool byScale = e.zoomRect.right <= e.zoomRect.left || e.zoomRect.bottom <= e.zoomRect.top;
    request = byScale ? nullptr : &e.zoomRect;
    scale = e.scale;
    hposition = e.hposition;
  }
  // Copied because on a redo the request points into the entry that Apply receives as writable.
  const RECT requested = request ? *request : RECT{};
  Apply(e, signal, grid, window, request ? &requested : nullptr, scale, hposition);
  // Only a new zoom records its request; on a redo the entry already holds it.
  if (action == kZoomAction) {
    if (rect) {
      e.zoomRect = *zoomRect;
      e.boxRect = *boxRect;
      e.scale = 0.0;
      e.hposition = 0.0;
    } else {
      e.zoomRect = RECT{};
      e.boxRect = RECT{};
      e.scale = scale;
      e.hposition = hposition;
    }
    e.window = window;
    e.grid = grid;
    e.signal = signal;
    e.valid = 1;
  }
  ++position_;
  // The slot at position_ must exist for the next zoom. The eleventh zoom in a row fills entry 10
  // and makes position_ 11; the entries then move down by one, entry 10 becomes free and position_
  // returns to 10, leaving ten zooms to undo.
  if (position_ == kZoomHistoryDepth) {
    // The oldest zoom goes.
    std::copy(entries_.begin() + 1, entries_.end(), entries_.begin());
    entries_.back().valid = 0;
    position_ = kZoomHistoryDepth - 1;
  }
  // At least one zoom now lies behind position_, so undo is open; redo is open only if the next
  // entry still holds a request.
  mask_ = kUndoBit | (entries_[static_cast<size_t>(position_)].valid ? kRedoBit : 0);
  return 1;
}

// Clearing the valid flags is enough: with position_ and mask_ at 0 the old saved values cannot be
// reached, and the next zoom overwrites entry 0.
void cZoomHistory::Clear() {
  mask_ = 0;
  position_ = 0;
  for (sZoomHistoryEntry& e : entries_) e.valid = 0;
}

// ---- the program's history

cZoomHistory& ZoomHistory() {
  // Built on the first call, so it does not depend on the order in which other files' globals are
  // initialised.
  static cZoomHistory history;
  return history;
}

int32_t ZoomDisplay(int32_t action, int32_t signal, const RECT* zoomRect, const RECT* boxRect,
                    double scale, double hposition, int32_t noQuestion) {
  return ZoomHistory().ZoomDisplay(action, signal, zoomRect, boxRect, scale, hposition,
                                   noQuestion);
}
int32_t CanUndoZoom() { return ZoomHistory().CanUndo(); }
int32_t CanRedoZoom() { return ZoomHistory().CanRedo(); }

// The history is emptied even when there is no dialog manager yet; only closing the dialog needs
// one.
void ClearZoomHistory() {
  ZoomHistory().Clear();
  if (g_pDlgMgr && g_pDlgMgr->IsDialogOpen(kZoomInstructionsDialogId))
    g_pDlgMgr->CloseDialog(kZoomInstructionsDialogId, kDialogEndCode);
}

int32_t FuncHasOwnHorizScale(int32_t function) {
  return ZoomNeighbours().FuncHasOwnHorizScale(function) ? 1 : 0;
}
