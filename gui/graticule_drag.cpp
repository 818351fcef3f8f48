/*
 * Turns pointer reports from the waveform window into writes of the setting being dragged. A fixed
 * table maps an item number to a control, a kind of drag and the signal whose scale applies. The
 * grab looks up the row and stores, in one shared state, either the distance from the pointer to
 * the line or the value under the pointer. Each move reads the pointer again and writes the
 * control from that state, and the end puts back a function's control 16 if a move changed it. A
 * move without a successful grab does nothing. Screen conversions and the readout box go through a
 * replaceable neighbour object.
 */
#include "gui/graticule_drag.h"

#include <array>
#include <cctype>
#include <cmath>

#include "core/contract.h"
#include "display/screen_coords.h"
#include "gui/adjust_dialog.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/digital_channels.h"
#include "settings/marker_modes.h"
#include "settings/preference_records.h"
#include "settings/settings_bracket.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"

namespace graticule_drag {

cContract<cGraticuleDragNeighbours> g_neighbours;

// Id 255 marks a row that has no control: the grab does not look it up and drops the item instead.
constexpr int32_t kGdNoGroup = 0, kGdNoId = 255;
constexpr int32_t kGdTimebaseGroup = 4, kGdMainPositionId = 10, kGdDelayedPositionId = 5;
constexpr int32_t kGdMarkerGroup = 20, kGdHistogramGroup = 21, kGdMaskGroup = 23, kGdMemoryGroup = 25;
constexpr int32_t kGdMaskSourceId = 1, kGdHistogramSourceId = 4;
constexpr int32_t kGdDigitalGroup = 13, kGdDigitalSelectId = 1, kGdFirstPodGroup = 14;
constexpr int32_t kGdDisplayGroup = 24, kGdHistogramSignalId = 3, kGdHistogramRowId = 4;
constexpr int32_t kGdFirstFunctionGroup = 26, kGdLastFunctionGroup = 34;
constexpr int32_t kGdFunctionOffsetDragId = 16, kGdFunctionPositionDragId = 18;
constexpr int32_t kGdFirstDigital = 4, kGdFirstBus = 36, kGdFirstMemory = 40, kGdFirstFunction = 44;
constexpr int32_t kGdHistogramSignal = 52;
// The readout closes after the user's dialog time-out.
constexpr int32_t kGdUsersTimeOut = -1;
constexpr int32_t kGdTrackingMarkerMode = 2, kGdTrackedSourceKind = 5;

// Packs a control's address into one number that SignalOf takes apart again. Group 20 with id 2
// gives 39000 + 8000 + 2 = 47002. The id must stay below 400, or it would spill into the group.
constexpr int32_t MarkerCode(int32_t group, int32_t id) {
  return kDragMarkerCodeBase + kDragMarkerCodeGroup * group + id;
}

// The row numbers are the item numbers the grab reads from the preferences, so they must not be
// renumbered. All rows start out empty; rows 0 and 61 are not filled below and so stay without a
// drag.
std::array<sDragItem, kDragItemCount> BuildTable() {
  std::array<sDragItem, kDragItemCount> t{};
  for (sDragItem& r : t) r = {kGdNoGroup, kGdNoId, kDragNone, 0, 0};
  for (int32_t k = 0; k < 4; ++k) {
    const int32_t channelGroup = ChannelGroup(k);
    t[1 + k] = {channelGroup, 4, kDragVerticalOffset, k, 1};
    t[21 + k] = {kGdMemoryGroup, 18 + k, kDragVerticalOffset, kGdFirstMemory + k, 1};
    t[25 + k] = {kGdMemoryGroup, 10 + k, kDragHorizontalPosition, kGdFirstMemory + k, 1};
    t[35 + k] = {channelGroup, 17, kDragLevel, k, 1};
    t[39 + k] = {channelGroup, 20, kDragLevel, k, 1};
    t[170 + k] = {channelGroup, 49, kDragLevel, k, 0};
    t[174 + k] = {FunctionGroup(4 + k), 28, kDragLevel, kGdFirstFunction + 4 + k, 0};
    t[178 + k] = {kGdMemoryGroup, 57 + k, kDragLevel, kGdFirstMemory + k, 0};
    t[158 + k] = {kGdDigitalGroup, 6 + k, kDragDigitalPosition, kGdFirstBus + k, 0};
  }
  // Function f takes row 5 + f for its offset and row 13 + f for its position, so the third
  // function (f = 2) has rows 7 and 15.
  for (int32_t f = 0; f < 8; ++f) {
    t[5 + f] = {FunctionGroup(f), 7, kDragVerticalOffset, kGdFirstFunction + f, 1};
    t[13 + f] = {FunctionGroup(f), 9, kDragHorizontalPosition, kGdFirstFunction + f, 1};
  }
  t[29] = {kGdHistogramGroup, 29, kDragHistogramEdge, kGdHistogramSignal, 0};
  // Markers: A and B on their sources (20, 2) and (20, 3), the general marker on (20, 24).
  const int32_t markerA = MarkerCode(kGdMarkerGroup, kMarkerSourceAId);
  const int32_t markerB = MarkerCode(kGdMarkerGroup, kMarkerSourceBId);
  t[30] = {kGdMarkerGroup, 4, kDragMarkerX, markerA, 1};
  t[31] = {kGdMarkerGroup, 5, kDragMarkerX, markerB, 1};
  t[32] = {kGdMarkerGroup, 6, kDragMarkerY, markerA, 1};
  t[33] = {kGdMarkerGroup, 7, kDragMarkerY, markerB, 1};
  t[34] = {kGdMarkerGroup, 23, kDragMarkerY, MarkerCode(kGdMarkerGroup, kMarkerGeneralSourceId), 1};
  // The x markers A and B as the waveform window picks them while markers track a waveform.
  t[43] = {kGdMarkerGroup, 4, kDragMarkerX, markerA, 1};
  t[44] = {kGdMarkerGroup, 5, kDragMarkerX, markerB, 1};
  const int32_t histogram = MarkerCode(kGdHistogramGroup, kGdHistogramSourceId);
  for (int32_t i = 0; i < 4; ++i)
    t[45 + i] = {kGdHistogramGroup, 5 + i, i < 2 ? kDragMarkerX : kDragMarkerY, histogram, 1};
  const int32_t mask = MarkerCode(kGdMaskGroup, kGdMaskSourceId);
  const int32_t maskIds[4] = {2, 70, 4, 5};
  for (int32_t i = 0; i < 4; ++i)
    t[49 + i] = {kGdMaskGroup, maskIds[i], i < 2 ? kDragMarkerX : kDragMarkerY, mask, 1};
  // The timebase positions of every channel, digital channel and bus: main, then delayed.
  auto positions = [&](int32_t row, int32_t firstSignal, int32_t count) {
    // The block holds count main rows followed by count delayed rows. For the channels,
    // positions(53, 0, 4) puts signal 2 in row 55 for the main position and in row 59 for the
    // delayed one.
    for (int32_t s = 0; s < count; ++s) {
      t[row + s] = {kGdTimebaseGroup, kGdMainPositionId, kDragHorizontalPosition, firstSignal + s, 1};
      t[row + count + s] = {kGdTimebaseGroup, kGdDelayedPositionId, kDragHorizontalPosition,
                            firstSignal + s, 1};
    }
  };
  positions(53, 0, 4);
  positions(94, kGdFirstDigital, 32);
  positions(162, kGdFirstBus, 4);
  // Eight digital channels share a group. For d = 10 the group is 14 + 1 = 15, the position id 11
  // + 2 = 13 in row 72, and the threshold id 67 + 2 = 69 in row 192; both rows carry signal 4 + 10
  // = 14.
  for (int32_t d = 0; d < 32; ++d) {
    t[62 + d] = {kGdFirstPodGroup + d / 8, 11 + d % 8, kDragDigitalPosition, kGdFirstDigital + d, 0};
    t[182 + d] = {kGdFirstPodGroup + d / 8, 67 + d % 8, kDragDigitalThreshold, kGdFirstDigital + d, 0};
  }
  return t;
}

// What a drag remembers between the grab and its moves.
struct sDragState {
  // Zero means that nothing is held, and MoveDragItem then returns at once.
  int32_t item = 0;
  double value = 0.0;       // the value the pointer stood for at the grab or the last move
  int32_t pointerOffsetY = 0;  // from the pointer to the grabbed line, taken at the grab
  int32_t pointerOffsetX = 0;
  int32_t function = -1;    // the function group an offset drag changed, or -1
  // Meaningful while restorePending is set; EndDragItem writes it back.
  int32_t functionOffsetDrag = 0;  // its control 16 before the drag
  bool restorePending = false;
};
// There is one state for the whole program, so one drag at a time; grab, move, end and reset all
// work on it.
sDragState g_drag;

// A preference that does not exist reads as 0, which for the drag item means no drag and for the
// window means window 0.
int32_t PreferenceInt(int32_t id) {
  return FindControl(kGroupPreferences, id) ? GetControlInt(kGroupPreferences, id) : 0;
}

// The pointer in the display's coordinates.
void PointerPosition(int32_t* x, int32_t* y) {
  // Both halves are unsigned 16-bit numbers. A packed 0x00640032 is x = 100, y = 50 from the
  // grid's corner, and the corner is then added to each.
  const auto packed = static_cast<uint32_t>(PreferenceInt(kPrefDragPointer));
  int32_t ox = 0, oy = 0;
  g_neighbours.Get().GridOrigin(&ox, &oy);
  *x = static_cast<int32_t>(packed >> 16) + ox;
  *y = static_cast<int32_t>(packed & 0xFFFF) + oy;
}

int32_t DragWindow() { return PreferenceInt(kPrefDragWindow) == 1 ? 1 : 0; }

bool IsMarkerKind(int32_t kind) { return kind == kDragMarkerX || kind == kDragMarkerY; }

// Marker rows do not hold a signal but the address of the setting that names it, so the signal is
// read afresh on each call and follows a change of the marker's source.
int32_t SignalOf(const sDragItem& r) {
  if (!IsMarkerKind(r.kind)) return r.code;
  // For code 47002 this leaves 8002: 8002 / 400 is group 20 and 8002 % 400 is id 2.
  const int32_t at = r.code - kDragMarkerCodeBase;
  return GetControlInt(at / kDragMarkerCodeGroup, at % kDragMarkerCodeGroup);
}

double CurrentValue(sControl* c) {
  double v = 0.0;
  GetContinuousAsDouble(c, &v);
  return v;
}

// The request's value is a union-like field that must be filled in the member matching the
// control's type. Integer controls get the nearest whole number, so 2.7 is written as 3 and not
// cut to 2.
uint16_t WriteValue(sControl* c, double value) {
  sControlRequest r{};
  r.flags = kDragWriteFlags;
  if (IsContinuousFloat(c)) r.value.f = static_cast<float>(value);
  else if (IsContinuousInt(c) || IsContinuousUInt(c)) r.value.i = static_cast<int32_t>(std::lround(value));
  else r.value.d = value;
  return SetControl(c, &r);
}

bool IsFunctionGroup(int32_t group) { return group >= kGdFirstFunctionGroup && group <= kGdLastFunctionGroup; }

// The value the pointer stands for, as the grab and every move of an offset or position drag
// remember it.
double PointerValue(const sDragItem& r, int32_t signal) {
  // Uses the pointer itself, without the grab's pixel offsets: offset and position drags work on
  // the difference between two such values, so a constant distance to the line plays no part.
  int32_t x = 0, y = 0;
  PointerPosition(&x, &y);
  cGraticuleDragNeighbours& n = g_neighbours.Get();
  return r.kind == kDragVerticalOffset ? n.YToValue(signal, DragWindow(), y)
                                       : n.XToValue(signal, DragWindow(), x);
}

// A letter is raised at the start and after a space, so "channel 1 offset" becomes "Channel 1
// Offset", while a letter after a hyphen or a digit stays as it is.
std::string CapitalisedName(const std::string& name) {
  std::string out = name;
  bool start = true;
  for (char& ch : out) {
    // The cast to unsigned char is required: the character functions are undefined for negative
    // values, which a plain char may hold.
    if (start && std::isalpha(static_cast<unsigned char>(ch)))
      ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    start = ch == ' ';
  }
  return out;
}

}  // namespace graticule_drag

void cGraticuleDragNeighbours::GridOrigin(int32_t* x, int32_t* y) {
  const sScreenRect& g = ActiveGrid(0);
  *x = g.left;
  *y = g.top;
}
double cGraticuleDragNeighbours::YToValue(int32_t signal, int32_t window, int32_t y) {
  return ScreenYToValue(signal, window, y);
}
int32_t cGraticuleDragNeighbours::ValueToY(int32_t signal, int32_t window, double value) {
  return ValueToScreenY(signal, window, static_cast<float>(value));
}
double cGraticuleDragNeighbours::XToValue(int32_t signal, int32_t window, int32_t x) {
  return ScreenXToValue(signal, window, x, true);
}
// Rounds to the nearest pixel, so that the distance stored at the grab is not biased towards one
// side.
int32_t cGraticuleDragNeighbours::ValueToX(int32_t signal, int32_t window, double value) {
  return static_cast<int32_t>(std::lround(ValueToScreenX(signal, window, value)));
}
int32_t cGraticuleDragNeighbours::ReferenceY(int32_t signal, int32_t window) {
  return ReferenceLevelScreenY(signal, window);
}
// A digital row's position and its serial symbols' position are lanes: the level nearest to the
// screen fraction the row stands for.
bool cGraticuleDragNeighbours::DigitalIndexAtY(int32_t signal, int32_t y, int32_t* index) {
  *index = LaneOfPosition(static_cast<float>(YToValue(signal, graticule_drag::DragWindow(), y)));
  return true;
}
// Thresholds use the same lanes as positions, so both kinds of drag share one conversion.
bool cGraticuleDragNeighbours::ThresholdAtY(int32_t signal, int32_t y, int32_t* threshold) {
  return DigitalIndexAtY(signal, y, threshold);
}
// The way back from DigitalIndexAtY: the lane's level is turned into a row in the dragged window.
// The grab of a threshold needs it to measure the distance to the pointer.
int32_t cGraticuleDragNeighbours::LaneY(int32_t signal, int32_t lane) {
  return ValueToY(signal, graticule_drag::DragWindow(), DigitalPositionLevel(lane));
}
// The histogram goes to the grid under the pointer; its own grid (or a single grid) is no move.
bool cGraticuleDragNeighbours::HistogramRowAtY(int32_t y, int32_t* signal, int32_t* row) {
  *signal = graticule_drag::kGdHistogramSignal;
  return FindGridAtRow(graticule_drag::kGdHistogramSignal, graticule_drag::DragWindow(), y, row);
}
void cGraticuleDragNeighbours::OpenReadout(sControl* control, const char* title) {
  OpenAdjustDlg(control, graticule_drag::kGdUsersTimeOut, nullptr, nullptr, title);
}
void cGraticuleDragNeighbours::CloseReadout() { CloseAttachedAdjustDlg(nullptr); }

cGraticuleDragNeighbours& GraticuleDragNeighbours() { return graticule_drag::g_neighbours.Get(); }
void InstallGraticuleDragNeighbours(std::unique_ptr<cGraticuleDragNeighbours> impl) {
  graticule_drag::g_neighbours.Install(std::move(impl));
}

// Without a signal manager or a signal the result is -1, which differs from the tracked kind 5, so
// ResolveDragItem leaves the row alone.
int32_t cGraticuleDragNeighbours::SignalKind(int32_t signal) {
  const cScopeSignal* s = g_pSignalMgr ? g_pSignalMgr->Signal(signal) : nullptr;
  return s ? s->GetOperatorKind(kContextCurrent) : -1;
}

// The table is built on the first call and then kept, so the returned reference stays valid until
// the program ends.
const sDragItem& DragItemRow(int32_t n) {
  static const std::array<sDragItem, kDragItemCount> table = graticule_drag::BuildTable();
  return table[static_cast<size_t>(n >= 0 && n < kDragItemCount ? n : 0)];
}

// Works on a copy, so the shared table is not altered. Grab and move both come through here, and
// must, to agree on the control they act on.
sDragItem ResolveDragItem(int32_t n) {
  using namespace graticule_drag;
  sDragItem r = DragItemRow(n);
  if (n < 30 || n > 33 || GetControlInt(kGdMarkerGroup, kMarkerModeId) != kGdTrackingMarkerMode) return r;
  if (g_neighbours.Get().SignalKind(SignalOf(r)) != kGdTrackedSourceKind) return r;
  // Swaps the marker's pair of controls while kind and code stay. Item 30 is still dragged along x
  // on marker A's source, but control 6 is read and written in place of control 4.
  constexpr int32_t kTrackedIds[4] = {6, 7, 4, 5};
  r.id = kTrackedIds[n - 30];
  return r;
}

std::string DragReadoutTitle(const sControl* control) {
  return graticule_drag::CapitalisedName(control ? ControlName(control) : std::string());
}

void GrabDragItem() {
  using namespace graticule_drag;
  const int32_t item = PreferenceInt(kPrefDragItem);
  cGraticuleDragNeighbours& n = g_neighbours.Get();
  g_drag.item = item >= 0 && item < kDragItemCount ? item : 0;
  const sDragItem r = ResolveDragItem(g_drag.item);
  // With nothing grabbed, the remembered function is forgotten unless its control 16 still has to
  // be put back by EndDragItem.
  if (g_drag.item == 0 && !g_drag.restorePending) g_drag.function = -1;
  sControl* c = r.id == kGdNoId ? nullptr : FindControl(r.group, r.id);
  // An empty row or a missing control lets go of the item, so the moves that follow have no
  // effect.
  if (!c || r.kind == kDragNone) {
    g_drag.item = 0;
    return;
  }
  PauseAcquisition();
  const int32_t signal = SignalOf(r);
  int32_t x = 0, y = 0;
  PointerPosition(&x, &y);
  g_drag.pointerOffsetX = g_drag.pointerOffsetY = 0;
  const int32_t window = DragWindow();
  // The pointer is not moved onto the grabbed line: the distance between them is kept instead,
  // so that the line follows the pointer without a jump.
  switch (r.kind) {
    // With the line at row 120 and the pointer at row 115 the distance is 5; a move to row 130
    // then sets the level that belongs to row 135.
    case kDragLevel: g_drag.pointerOffsetY = n.ValueToY(signal, window, CurrentValue(c)) - y; break;
    case kDragMarkerY: g_drag.pointerOffsetY = n.ValueToY(signal, window, CurrentValue(c)) - y; break;
    case kDragMarkerX: g_drag.pointerOffsetX = n.ValueToX(signal, window, CurrentValue(c)) - x; break;
    case kDragVerticalOffset:
      g_drag.value = PointerValue(r, signal);
      g_drag.restorePending = false;
      break;
    case kDragHorizontalPosition: g_drag.value = PointerValue(r, signal); break;
    case kDragDigitalPosition:
      // Grabbing a digital row also selects that digital channel or bus.
      SetControlValueById(kGdDigitalGroup, kGdDigitalSelectId, signal, kDragWriteFlags);
      g_drag.pointerOffsetY = n.ReferenceY(signal, window) - y;
      break;
    case kDragDigitalThreshold: g_drag.pointerOffsetY = n.LaneY(signal, GetControlInt(r.group, r.id)) - y; break;
    default: break;
  }
  // Rows without a readout close the box, so one left from an earlier drag does not go on showing
  // another control.
  if (r.readout) {
    const std::string title = DragReadoutTitle(c);
    n.OpenReadout(c, title.c_str());
  } else {
    n.CloseReadout();
  }
}

void MoveDragItem() {
  using namespace graticule_drag;
  if (g_drag.item == 0) return;
  // Resolved again on each move, so a marker mode or source that changed since the grab is taken
  // into account.
  const sDragItem r = ResolveDragItem(g_drag.item);
  sControl* c = FindControl(r.group, r.id);
  if (!c) return;
  cGraticuleDragNeighbours& n = g_neighbours.Get();
  PauseAcquisition();
  if (IsFunctionGroup(r.group)) {
    // Runs on the first offset move of a function whose control 16 is not 1. The old setting must
    // be saved before the write; later moves find 1 and so do not overwrite the saved one.
    if (r.kind == kDragVerticalOffset && GetControlInt(r.group, kGdFunctionOffsetDragId) != 1) {
      g_drag.function = r.group;
      g_drag.functionOffsetDrag = GetControlInt(r.group, kGdFunctionOffsetDragId);
      g_drag.restorePending = true;
      SetControlValueById(r.group, kGdFunctionOffsetDragId, 1, kDragWriteFlags);
    }
    // Control 18 is switched in the same way for position drags, but its earlier setting is not
    // kept and the drag's end does not put it back.
    if (r.kind == kDragHorizontalPosition && GetControlInt(r.group, kGdFunctionPositionDragId) != 1)
      SetControlValueById(r.group, kGdFunctionPositionDragId, 1, kDragWriteFlags);
  } else if (!g_drag.restorePending) {
    g_drag.function = -1;
  }
  const int32_t signal = SignalOf(r);
  const int32_t window = DragWindow();
  int32_t x = 0, y = 0;
  PointerPosition(&x, &y);
  switch (r.kind) {
    case kDragLevel:
    case kDragMarkerY:
      WriteValue(c, n.YToValue(signal, window, y + g_drag.pointerOffsetY));
      break;
    case kDragMarkerX: WriteValue(c, n.XToValue(signal, window, x + g_drag.pointerOffsetX)); break;
    case kDragVerticalOffset:
    case kDragHorizontalPosition: {
      const double now = PointerValue(r, signal);
      // The change since the last move is subtracted. If the pointer stood for 0.2 and now stands
      // for 0.3, the change is 0.1 and an offset of 0.5 becomes 0.4.
      double change = now - g_drag.value;
      if (r.kind == kDragHorizontalPosition && n.HorizontalReversed()) change = -change;
      WriteValue(c, CurrentValue(c) - change);
      CommitSettingChange(1);
      PauseAcquisition();
      // Taken again after the write has been committed, not copied from now: the next move must
      // start from what this pointer position means under the new setting, or this step could be
      // counted twice.
      g_drag.value = PointerValue(r, signal);
      break;
    }
    case kDragDigitalPosition:
    case kDragDigitalThreshold: {
      int32_t value = 0;
      const bool found = r.kind == kDragDigitalPosition
                             ? n.DigitalIndexAtY(signal, y + g_drag.pointerOffsetY, &value)
                             : n.ThresholdAtY(signal, y + g_drag.pointerOffsetY, &value);
      if (found) SetControlValueById(r.group, r.id, value, kDragWriteFlags);
      break;
    }
    case kDragHistogramEdge: {
      int32_t histogramSignal = 0, row = 0;
      // The grid is chosen by the pointer's own row, so no distance from the grab is added. When
      // the pointer is on no other grid, neither setting is written.
      if (n.HistogramRowAtY(y, &histogramSignal, &row)) {
        SetControlValueById(kGdDisplayGroup, kGdHistogramSignalId, histogramSignal, kDragWriteFlags);
        SetControlValueById(kGdDisplayGroup, kGdHistogramRowId, row, kDragWriteFlags);
      }
      break;
    }
    default: break;
  }
}

// Puts back control 16 of a function whose offset was dragged, through the user interface's write
// and not the silent one the moves use. A second call does nothing, as the flag is cleared. The
// item number is kept; a grab of item 0 or a reset clears it.
void EndDragItem() {
  using namespace graticule_drag;
  if (g_drag.function >= 0 && g_drag.restorePending) {
    if (sControl* c = FindControl(g_drag.function, kGdFunctionOffsetDragId))
      UiSetControlValue(c, g_drag.functionOffsetDrag);
    g_drag.restorePending = false;
  }
}

// Writes no setting: a control 16 still waiting to be put back is forgotten along with the rest.
void ResetDragItem() {
  graticule_drag::g_drag = {};
}
