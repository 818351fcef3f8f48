/*
 * Turns mouse moves, button presses and timers over the waveform area into object drags, zoom
 * outlines, hints and context menus. A point is first placed in a grid or strip, then hit tested
 * to an object number, and the object table supplies that object's cursors, sideways twin and menu
 * command. A drag is reported through controls of the group kDragGroup, each batch of writes
 * followed by a commit. dragObject_ and zoomState_ carry the state between events, and EndDrag
 * brings the pointer back to rest. The instrument is reached through the neighbours object, which
 * can be replaced.
 */
#include "gui/waveform_pointer.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/analysis_requests.h"
#include "core/contract.h"
#include "core/user_messages.h"
#include "display/scope_graphics.h"
#include "display/screen_coords.h"
#include "display/waveform_hit_test.h"
#include "gui/dlg_mgr.h"
#include "gui/frame_layout.h"
#include "gui/grat_bottom_dlg.h"
#include "gui/main_frame.h"
#include "gui/undo_dialogs.h"
#include "gui/waveform_wnd.h"
#include "gui/zoom_history.h"
#include "math/function_settings.h"
#include "math/operator_kinds.h"
#include "platform/ui/cursor.h"
#include "platform/ui/input.h"
#include "platform/ui/vkeys.h"
#include "platform/ui/message.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"
#include "settings/acquisition_records.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/settings_bracket.h"

namespace waveform_pointer {

// The pointer's logic reaches the instrument through this object, so installing another one
// redirects the calls without a change to that logic.
cContract<cWaveformPointerNeighbours> g_neighbours;
// Filled by a right click just before its signal menu is tracked, and read by the main frame for
// that menu. It keeps the last object found after the menu closes.
sPointerMenuFacts g_menuFacts;

// The objects' palette colours.
constexpr int32_t kFirstChannelColour = 21, kDigitalColour = 25, kBusColour = 27, kMemoryColour = 28,
                  kMarkerColour = 29, kPositionColour = 54;
// A drag of under this many pixels from the press never turns an object to its sideways twin.
constexpr double kDirectionPixels = 5.0;
// The hit test of a right click may find the histogram.
constexpr int32_t kRightClickFlags = 0x10;
// The histogram's cursor says where it can go.
constexpr int32_t kFirstFunctionObject = 5, kLastFunctionObject = 12;
// A zoom drag in the zoom window moves the delayed objects: these many above the main ones.
constexpr int32_t kDelayedShift = 4, kDelayedDigitalShift = 32;
// The functions (0-7) that always rest on a waveform.
constexpr int32_t kInternalFunction2 = 1, kMeasTrendFunction = 2;
// The ground markers' objects (index = marker in the ground strips).
constexpr int32_t kGroundMarkerObjects[] = {1,  2,  3,  4,  9,  10, 11, 12, 5,  6,  7,  8,  35,
                                            36, 37, 38, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71,
                                            72, 73, 74, 75, 76, 77, 158, 159, 21, 22, 23, 24};

// The cursor index is the variant: 0 moves up and down, 1 moves freely. The twin is the object a
// drag turns into when it goes sideways, and 0 means there is none.
sPointerObject Waveform(std::string name, int32_t signal, int32_t colour, int32_t twin,
                        uint32_t command, std::string menu) {
  sPointerObject o;
  o.name = std::move(name);
  o.signal = signal;
  o.colour = colour;
  o.cursor[0] = kCursorMoveVertical;
  o.cursor[1] = kCursorMoveAny;
  o.twin = twin;
  o.dragCursor = kCursorMoveVertical;
  o.menuCommand = command;
  o.menuText = std::move(menu);
  return o;
}

// Copies name, signal and menu, so the twin still stands for the same trace. Its own twin is 0, so
// it cannot turn a second time.
sPointerObject Sideways(const sPointerObject& vertical) {
  sPointerObject o = vertical;
  o.cursor[0] = kCursorMoveHorizontal;
  o.twin = 0;
  o.dragCursor = kCursorMoveHorizontal;
  return o;
}

// A marker, level or position: it cannot move in the modes that refuse it.
sPointerObject Fixed(std::string name, int32_t colour, bool horizontal, uint32_t command,
                     std::string menu) {
  // Here the variant means permission: index 0 holds the refusing cursor and index 1 the moving
  // one.
  sPointerObject o;
  o.name = std::move(name);
  o.colour = colour;
  o.cursor[0] = horizontal ? kCursorCannotMoveHorizontal : kCursorCannotMoveVertical;
  o.cursor[1] = horizontal ? kCursorMoveHorizontal : kCursorMoveVertical;
  o.dragCursor = o.cursor[1];
  o.menuCommand = command;
  o.menuText = std::move(menu);
  return o;
}

// The index in the table is the object number that the hit test returns and that goes into the
// drag control, so an entry cannot be moved by itself. Copies are taken from entries filled
// earlier, which fixes the order of the steps.
std::array<sPointerObject, kPointerObjectCount> BuildObjects() {
  std::array<sPointerObject, kPointerObjectCount> t{};
  // Entry 0 stands for no object and also serves numbers out of range.
  t[0].dragCursor = kCursorArrow;
  for (int32_t k = 0; k < 4; ++k) {
    const std::string n = std::to_string(k + 1);
    const int32_t colour = kFirstChannelColour + k;
    t[1 + k] = Waveform("Channel " + n, k, colour, 53 + k, 32429 + k, "&Channel " + n + "...");
    t[21 + k] = Waveform("Memory " + n, 40 + k, kMemoryColour, 25 + k, 32521 + k,
                         "&Memory " + n + "...");
    // The memory's entry must be complete before it is copied.
    t[25 + k] = Sideways(t[21 + k]);
    t[158 + k] = Waveform("Bus " + n, 36 + k, kBusColour, 162 + k, k == 1 ? 32571 : 32570,
                          "&Bus " + n + "...");
    t[35 + k] = Fixed("Channel " + n + " Trigger Level", colour, false, 32390, "&Trigger...");
    t[39 + k] = Fixed("Channel " + n + " Second Trigger Level", colour, false, 32390, "&Trigger...");
  }
  const char* functions[8] = {"Recovered Clock", "Int Function 2", "Meas Trend", "Meas Spectrum",
                              "Function 1",      "Function 2",     "Function 3", "Function 4"};
  const char* functionMenus[8] = {"&Recovered Clock...", "&Internal 2...", "&Meas Trend...",
                                  "&Jitter Spectrum...", "&Function 1...", "&Function 2...",
                                  "&Function 3...",      "&Function 4..."};
  // A command of 0 means that a right click on the function opens no signal menu.
  const uint32_t functionCommands[8] = {0, 0, 32640, 32642, 32517, 32518, 32519, 32520};
  // Functions take the entries 5 to 12 and their twins 13 to 20. The four colours repeat: i = 5
  // gets colour 22, the same as i = 1.
  for (int32_t i = 0; i < 8; ++i) {
    t[5 + i] = Waveform(functions[i], 44 + i, kFirstChannelColour + i % 4, 13 + i,
                        functionCommands[i], functionMenus[i]);
    t[13 + i] = Sideways(t[5 + i]);
  }
  t[kPointerHistogram] = Waveform("Histogram", 52, kMemoryColour, 0, 32575, "&Histogram...");
  // The histogram replaces both cursors: variant 0 refuses the move, variant 1 allows it up and
  // down.
  t[kPointerHistogram].cursor[0] = kCursorCannotMoveVertical;
  t[kPointerHistogram].cursor[1] = kCursorMoveVertical;
  const char* markers[5] = {"Marker Ax", "Marker Bx", "Marker Ay", "Marker By", "Marker GP"};
  for (int32_t i = 0; i < 5; ++i)
    t[30 + i] = Fixed(markers[i], kMarkerColour, i < 2, 32405,
                      i == 4 ? "&GP Markers..." : "&Markers...");
  t[43] = Fixed("Marker A", kMarkerColour, true, 32405, "&Markers...");
  t[44] = Fixed("Marker B", kMarkerColour, true, 32405, "&Markers...");
  const char* histogramMarkers[4] = {"Histogram Ax", "Histogram Bx", "Histogram Ay", "Histogram By"};
  for (int32_t i = 0; i < 4; ++i) t[45 + i] = Fixed(histogramMarkers[i], kMarkerColour, i < 2, 0, "");
  t[49] = Fixed("Mask T\xA5", kMarkerColour, true, 0, "");
  t[50] = Fixed("Mask T\xA6", kMarkerColour, true, 0, "");
  t[51] = Fixed("Mask 0 Level", kMarkerColour, false, 0, "");
  t[52] = Fixed("Mask 1 Level", kMarkerColour, false, 0, "");
  // A channel or bus dragged sideways moves the time position, so its twin is a position entry.
  // The delayed entry lies 4 above the main one for both: 53 and 57, 162 and 166.
  for (int32_t k = 0; k < 4; ++k) {
    t[53 + k] = Fixed("Main Position", kPositionColour, true, 0, "");
    t[57 + k] = Fixed("Delayed Position", kPositionColour, true, 0, "");
    t[162 + k] = t[53 + k];
    t[166 + k] = t[57 + k];
  }
  // Digital channels have their main positions at 94 to 125 and the delayed ones 32 higher. They
  // are copies of entries 53 and 57, so they must follow the loop above.
  for (int32_t d = 0; d < 32; ++d) {
    const std::string n = "D" + std::to_string(d);
    t[62 + d] = Waveform(n, 4 + d, kDigitalColour, 94 + d, 32564, "&Channel " + n + "...");
    t[94 + d] = t[53];
    t[126 + d] = t[57];
  }
  t[kPointerZoom].name = "Zoom";
  t[kPointerZoom].colour = kMarkerColour;
  t[kPointerZoom].dragCursor = kCursorCross;
  // The serial symbols drawn for a source: named after it, moved and set up as it is.
  auto symbols = [&](int32_t at, int32_t source) {
    t[at] = t[source];
    t[at].name += " Serial Symbols";
  };
  // A copy keeps the twin of its source, so symbols dragged sideways turn into the same object as
  // the trace. The sources must all be filled by now.
  for (int32_t k = 0; k < 4; ++k) {
    symbols(170 + k, 1 + k);
    symbols(174 + k, 9 + k);
    symbols(178 + k, 21 + k);
  }
  for (int32_t d = 0; d < 32; ++d) symbols(182 + d, 62 + d);
  return t;
}

// The program has no cursors of its own for the drag shapes: the system's nearest ones.
const char* SystemCursor(int32_t cursor) {
  // Both refusing shapes share one system cursor, and an unknown number gives the arrow.
  switch (cursor) {
    case kCursorMoveAny: return IDC_SIZEALL;
    case kCursorMoveVertical: return IDC_SIZENS;
    case kCursorMoveHorizontal: return IDC_SIZEWE;
    case kCursorCannotMoveHorizontal:
    case kCursorCannotMoveVertical: return IDC_NO;
    case kCursorCross: return IDC_CROSS;
    default: return IDC_ARROW;
  }
}

// Null while there is no waveform window. The callers test for it and then do nothing.
HWND PaneWindow() { return g_pWaveformWnd ? g_pWaveformWnd->GetSafeHwnd() : HWND(); }

// The right and bottom edges are outside, so an empty rectangle contains no point.
bool Inside(const RECT& r, POINT p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

}  // namespace waveform_pointer


// The table is built on the first call and lives to the end of the program, so the reference stays
// valid. A number out of range gives entry 0.
const sPointerObject& PointerObject(int32_t id) {
  static const std::array<sPointerObject, kPointerObjectCount> table = waveform_pointer::BuildObjects();
  return table[static_cast<size_t>(id >= 0 && id < kPointerObjectCount ? id : 0)];
}

// The text follows the cursor, so the hint and the shape cannot disagree. The arrow and the cross
// give an empty text, which ShowDragHint takes as no hint.
std::string DragHintText(int32_t object, const std::string& name, int32_t cursor) {
  const std::string drag = "Click and drag to move " + name + " ";
  switch (cursor) {
    case kCursorMoveAny: return drag + "up and down or left and right.";
    case kCursorMoveVertical:
      return drag + (object == kPointerHistogram ? "to another grid." : "up and down.");
    case kCursorMoveHorizontal: return drag + "left and right.";
    case kCursorCannotMoveHorizontal:
    case kCursorCannotMoveVertical: return "Cannot drag " + name + " in current mode.";
    default: return {};
  }
}

// ---- the neighbours' defaults: the instrument's own

int32_t cWaveformPointerNeighbours::GridCount() { return ActiveGridCount(); }
// Without a waveform window the rectangle is empty, so no point is found in a grid.
RECT cWaveformPointerNeighbours::GridRect(int32_t grid) {
  return g_pWaveformWnd ? g_pWaveformWnd->GetGridRect(grid) : RECT{};
}
RECT cWaveformPointerNeighbours::StripRect(int32_t strip) {
  return g_pWaveformWnd ? g_pWaveformWnd->GroundStripRect(strip) : RECT{};
}
POINT cWaveformPointerNeighbours::ClampToGrid(POINT p) {
  return g_pWaveformWnd ? g_pWaveformWnd->ClampToGrid(p) : p;
}
bool cWaveformPointerNeighbours::ZoomWindowOn() { return g_Horz.delayedSweep != 0; }
bool cWaveformPointerNeighbours::GraphicalMode() {
  return g_pMainFrame && g_pMainFrame->HasUiFlags(UI_GRAPHICAL);
}
bool cWaveformPointerNeighbours::HardwareInUse() { return ScopeGraphics() != nullptr; }
// The point is relative to the corner of grid 0, whichever grid it lies in.
bool cWaveformPointerNeighbours::HitTest(POINT at, int32_t pointerFlag, int32_t extraFlags,
                                         int32_t* object, int32_t* accepted) {
  // The preferences' radius and flags; left at 0 (their start-up value) they are the measurement
  // toolbar's, so that a trace is found within reach of the pointer, and the markers are found
  // too.
  const int32_t radius = FindControl(kDragGroup, kDragRadiusId) ? GetControlInt(kDragGroup, kDragRadiusId) : 0;
  const int32_t flags = FindControl(kDragGroup, kDragFlagsId) ? GetControlInt(kDragGroup, kDragFlagsId) : 0;
  sWaveformHit hit;
  // The traces' records are read while the acquisition and the analysis stand still.
  PauseAcquisition();
  // The extra flags are added to either set. With the preference at 0, a right click searches with
  // kHitDropFlags, kHitFlagMarkers and 0x10 together.
  const int32_t used = (flags != 0 ? flags : kHitDropFlags | kHitFlagMarkers) | extraFlags;
  const bool found = HitTestWaveform(at.x, at.y, &hit, pointerFlag,
                                     radius > 0 ? radius : kHitDropRadius, used);
  // No return may come between the pause and this line, or the acquisition would stay paused.
  ResumeAcquisition();
  *object = hit.code;
  *accepted = hit.accepted;
  // An object code counts as a find even when the test itself returned false, so the caller still
  // gets the object together with its accepted flag.
  return found || hit.code != 0;
}
// Returns -1 when the strip has no pane. The pane's test takes coordinates from the strip's own
// corner, unlike the grids' hit test.
int32_t cWaveformPointerNeighbours::GroundMarkerAt(int32_t strip, POINT p) {
  const CGroundPane* pane = g_pWaveformWnd ? g_pWaveformWnd->GroundStrip(strip) : nullptr;
  if (!pane) return -1;
  const RECT r = StripRect(strip);
  return pane->HitTest(p.x - r.left, p.y - r.top, 0);
}
// Tells whether a function is tied to a waveform's time axis; such a function is not turned
// sideways by a drag. The argument is the function's index 0 to 7, not its object number.
bool cWaveformPointerNeighbours::FunctionHasWaveformSource(int32_t function) {
  // The second internal function and the measurement trend always follow a waveform.
  if (function == waveform_pointer::kInternalFunction2 ||
      function == waveform_pointer::kMeasTrendFunction)
    return true;
  const sFuncSettings* r = FunctionRecord(function);
  if (!r) return false;
  const sOperatorKind* kind = OperatorKind(r->operatorKind);
  // An operator with a horizontal axis of its own answers false whatever its operands are.
  if (kind && (kind->flags & kKindFlagOwnHorizontal)) return false;
  const int32_t mode = FunctionOperandMode(*r);
  // An operand mode with a constant answers false here, so the function may be dragged sideways.
  return mode != kModeConstantConstant && mode != kModeOneConstant;
}
bool cWaveformPointerNeighbours::HistogramFixed() { return ActiveGridCount() < 2; }
// A control that the database does not hold is skipped without a message, here and in
// PressControl.
void cWaveformPointerNeighbours::WriteControl(int32_t id, int32_t value) {
  if (FindControl(kDragGroup, id)) SetControlValueById(kDragGroup, id, value);
}
void cWaveformPointerNeighbours::PressControl(int32_t id) {
  if (FindControl(kDragGroup, id)) SetControlValueById(kDragGroup, id, 1);
}
void cWaveformPointerNeighbours::Commit() { CommitSettingChange(1); }
int32_t cWaveformPointerNeighbours::ZoomDisplay(const RECT& gridRelative, const RECT& box) {
  return ::ZoomDisplay(kZoomAction, kZoomDisplayKind, &gridRelative, &box, 0.0, 0.0, 0);
}
void cWaveformPointerNeighbours::RecordZoomUndo() {
  ShowUndoDialog(kUndoZoomCmd, kRedoZoomCmd, "Zoom", CanUndoZoom(), CanRedoZoom(), nullptr,
                 nullptr, 0);
}
// An entry that is not valid gives an empty box, which StartZoomPrompt recognises by its width and
// height.
RECT cWaveformPointerNeighbours::ZoomHistoryBox() {
  const cZoomHistory& h = ZoomHistory();
  const sZoomHistoryEntry& e = h.Entry(h.Position());
  return e.valid ? e.boxRect : RECT{};
}
void cWaveformPointerNeighbours::DefineHint(const char* text) {
  DefineUserMessage(kDragHintMessage, kDragHintType, kDragHintPriority, kDragHintDuration, text,
                    nullptr);
}
void cWaveformPointerNeighbours::RemoveHint() { ShowUserMessage(-kDragHintMessage); }
void cWaveformPointerNeighbours::ClearMessages() { ShowUserMessage(0); }
// The timers belong to the pane, so their messages arrive there. Starting an id that is already
// running restarts its time.
void cWaveformPointerNeighbours::StartTimer(uintptr_t id, uint32_t ms) {
  if (const HWND pane = waveform_pointer::PaneWindow()) ui::SetTimer(pane, id, ms, nullptr);
}
void cWaveformPointerNeighbours::StopTimer(uintptr_t id) {
  if (const HWND pane = waveform_pointer::PaneWindow()) ui::KillTimer(pane, id);
}
// Sets the shape and the mouse capture together: any cursor but the arrow captures the mouse for
// the pane, so a drag is followed outside it. A path that ends a drag therefore has to set the
// arrow, or the capture stays.
void cWaveformPointerNeighbours::SetCursor(int32_t cursor) {
  const HWND pane = waveform_pointer::PaneWindow();
  if (!pane) return;
  // The program's own cursor is tried first, and the system's nearest shape replaces it when it
  // cannot be loaded.
  if (HCURSOR shape = ui::LoadCursor(HINSTANCE(), MAKEINTRESOURCE(static_cast<uintptr_t>(cursor))))
    ui::SetCursor(shape);
  else
    ui::SetCursor(ui::LoadCursor(HINSTANCE(), waveform_pointer::SystemCursor(cursor)));
  if (cursor == kCursorArrow) {
    // Capture held by another window is left alone.
    if (ui::GetCapture() == pane) ui::ReleaseCapture();
  } else if (ui::GetCapture() != pane) {
    ui::SetCapture(pane);
  }
}
void cWaveformPointerNeighbours::Redraw() {
  if (const HWND pane = waveform_pointer::PaneWindow()) ui::InvalidateRect(pane, nullptr, FALSE);
}
// The leading :: is needed, since without it the method would call itself without end.
bool cWaveformPointerNeighbours::AnalysisRequestPending() { return ::AnalysisRequestPending(); }
bool cWaveformPointerNeighbours::LeftButtonDown() {
  // The high bit says that the button is down at this moment, whatever messages are still waiting.
  return (ui::GetAsyncKeyState(VK_LBUTTON) & 0x8000) != 0;
}
int32_t cWaveformPointerNeighbours::TabContextMenu() {
  // A dialog that is closed or of another type gives a null bar, and the result 0 then means no
  // menu.
  const auto* bar = g_pDlgMgr ? dynamic_cast<const CGratBottomDlg*>(
                                    g_pDlgMgr->GetOpenDialog(kGratBottomDialogId))
                              : nullptr;
  return bar ? bar->GetTabContextMenu() : 0;
}
void cWaveformPointerNeighbours::TrackMenu(int32_t menu, POINT screen) {
  CMainFrame::TrackContextMenu(menu, screen);
}

cWaveformPointerNeighbours& WaveformPointerNeighbours() { return waveform_pointer::g_neighbours.Get(); }
// Ownership of the implementation passes to the contract.
void InstallWaveformPointerNeighbours(std::unique_ptr<cWaveformPointerNeighbours> impl) {
  waveform_pointer::g_neighbours.Install(std::move(impl));
}
const sPointerMenuFacts& PointerMenuFacts() { return waveform_pointer::g_menuFacts; }

// The main frame's signal menu names the set-up command of the object the right click found.
sSignalMenuFacts cFrameNeighbours::SignalMenuFacts() {
  return sSignalMenuFacts{waveform_pointer::g_menuFacts.signal, waveform_pointer::g_menuFacts.command, waveform_pointer::g_menuFacts.text};
}

// ---- where the pointer is

int32_t cWaveformPointer::RegionAt(POINT p) const {
  cWaveformPointerNeighbours& n = WaveformPointerNeighbours();
  // The answer is a grid from 0 to 3, a strip as -1 or -2, or kNowhere. Callers get the strip back
  // with -1 - region: -2 gives strip 1.
  const int32_t count = std::clamp(n.GridCount(), 1, 4);
  for (int32_t i = 0; i < count; ++i) {
    if (waveform_pointer::Inside(n.GridRect(i), p)) return i;
    // The strips beside the first two grids (the windows' strips).
    if (i < 2 && waveform_pointer::Inside(n.StripRect(i), p)) return -1 - i;
  }
  return kNowhere;
}

// Says whether a grid shows the main window (0) or the zoom window (1). With the zoom on, that is
// grid 1 of two, or grids 2 and 3 of four. Other grid counts give 0.
int32_t cWaveformPointer::WindowOfGrid(int32_t grid) const {
  cWaveformPointerNeighbours& n = WaveformPointerNeighbours();
  if (n.GridCount() == 2) return grid == 1 && n.ZoomWindowOn() ? 1 : 0;
  if (n.GridCount() == 4) return grid >= 2 && n.ZoomWindowOn() ? 1 : 0;
  return 0;
}

// Finds what lies under a point. False means there is nothing to take hold of. Variant 0 means an
// object was found but the hit test did not accept it. Empty space in a grid counts as the zoom
// object, so a press there can start an outline.
bool cWaveformPointer::ObjectAt(POINT p, int32_t region, int32_t pointerFlag, int32_t* object,
                                int32_t* variant, bool* onStrip) const {
  cWaveformPointerNeighbours& n = WaveformPointerNeighbours();
  *object = kPointerNoObject;
  *variant = 1;
  *onStrip = false;
  if (region >= 0) {
    const RECT g = n.GridRect(0);
    int32_t code = 0, accepted = 0;
    // Without the hardware no trace is looked for, and the whole grid answers as the zoom object.
    // A code outside the table ends the same way.
    if (n.HardwareInUse() &&
        n.HitTest(POINT{p.x - g.left, p.y - g.top}, pointerFlag, 0, &code, &accepted) && code > 0 &&
        code < kPointerObjectCount) {
      *object = code;
      *variant = accepted ? 1 : 0;
    } else {
      *object = kPointerZoom;
    }
    return true;
  }
  if (region == kNowhere) return false;
  const int32_t strip = -1 - region;
  const int32_t marker = n.GroundMarkerAt(strip == 1 && n.ZoomWindowOn() ? 1 : 0, p);
  // The marker number is checked against the table before it is used as an index. Marker 4, for
  // example, is object 9, "Function 1".
  if (marker < 0 || marker >= static_cast<int32_t>(std::size(waveform_pointer::kGroundMarkerObjects))) return false;
  *object = waveform_pointer::kGroundMarkerObjects[marker];
  *onStrip = true;
  return true;
}

// Functions with a waveform source keep their vertical move; the histogram cannot move with one
// grid chosen.
int32_t cWaveformPointer::ShownVariant(int32_t object, int32_t variant) const {
  cWaveformPointerNeighbours& n = WaveformPointerNeighbours();
  // Both cases below return 0 but look different: index 0 of a function is the vertical cursor,
  // while index 0 of the histogram is the refusing one.
  if (object >= waveform_pointer::kFirstFunctionObject && object <= waveform_pointer::kLastFunctionObject &&
      n.FunctionHasWaveformSource(object - waveform_pointer::kFirstFunctionObject))
    return 0;
  if (object == kPointerHistogram && n.HistogramFixed()) return 0;
  return variant;
}

// ---- hover

void cWaveformPointer::TakeDownHint() {
  cWaveformPointerNeighbours& n = WaveformPointerNeighbours();
  if (hoverRunning_) {
    n.StopTimer(kHoverTimer);
    hoverRunning_ = false;
  }
  // Setting the arrow also gives back the mouse capture that a hover cursor took.
  n.SetCursor(kCursorArrow);
  n.RemoveHint();
}

// Shows a cursor with its hint. When the cursor equals the default one, no text is defined, but
// the old hint is still removed.
void cWaveformPointer::ShowDragHint(int32_t object, int32_t defaultCursor, int32_t cursor) {
  cWaveformPointerNeighbours& n = WaveformPointerNeighbours();
  n.RemoveHint();
  if (cursor != defaultCursor) {
    const std::string hint = DragHintText(object, PointerObject(object).name, cursor);
    if (!hint.empty()) n.DefineHint(hint.c_str());
  }
  n.SetCursor(cursor);
}

// Serves four situations in order: an object being dragged, a zoom outline being drawn, an outline
// waiting for its click, and plain hovering. The first that applies ends the call.
void cWaveformPointer::OnMouseMove(POINT p, uint32_t keys) {
  cWaveformPointerNeighbours& n = WaveformPointerNeighbours();
  if (!n.GraphicalMode()) return;
  p = n.ClampToGrid(p);
  if (dragObject_ != kPointerNoObject && dragObject_ != kPointerZoom) {
    if (detecting_) {
      const double dx = p.x - detectAnchor_.x, dy = p.y - detectAnchor_.y;
      // Nothing is written until the pointer is 5 pixels from the press. A move of (3, 3) is 4.2
      // away and waits; (4, 3) is exactly 5 and decides.
      if (std::hypot(dx, dy) < waveform_pointer::kDirectionPixels) return;
      detecting_ = false;
      const bool function = dragObject_ >= waveform_pointer::kFirstFunctionObject && dragObject_ <= waveform_pointer::kLastFunctionObject &&
                            n.FunctionHasWaveformSource(dragObject_ - waveform_pointer::kFirstFunctionObject);
      // The horizontal part must be strictly larger, so an exact diagonal stays vertical.
      if (std::fabs(dx) > std::fabs(dy) && !function) {
        int32_t twin = PointerObject(dragObject_).twin;
        // In the zoom window the delayed position moves instead of the main one: channel 2 goes
        // from twin 54 to 58, D3 from 97 to 129. Twins of memories and functions lie outside these
        // ranges and stay as they are.
        if (dragWindow_ == 1) {
          if ((twin >= 53 && twin <= 56) || (twin >= 162 && twin <= 165)) twin += waveform_pointer::kDelayedShift;
          if (twin >= 94 && twin <= 125) twin += waveform_pointer::kDelayedDigitalShift;
        }
        if (twin != 0) {
          dragObject_ = twin;
          // The new object is committed before the position below is written, so that position
          // already applies to the twin.
          n.WriteControl(kDragObjectId, dragObject_);
          n.Commit();
        }
      }
      // detecting_ is false by now, so the free-move cursor gives way to the object's own.
      SetDragCursor(dragObject_, 1);
    }
    WritePosition(p);
    return;
  }
  if (zoomState_ == kZoomOutlining) {
    const POINT c = ClampIntoZoomGrid(p);
    // Taking the smaller and larger coordinates lets the outline be drawn from any corner.
    zoomRect_ = RECT{std::min(anchor_.x, c.x), std::min(anchor_.y, c.y), std::max(anchor_.x, c.x),
                     std::max(anchor_.y, c.y)};
    n.Redraw();
    return;
  }
  // A finished outline that waits for its click still holds the zoom object, so no hover starts
  // over it.
  if (dragObject_ != kPointerNoObject) return;
  const int32_t region = RegionAt(p);
  // Each move drops the running wait and a new one starts below, so the hint comes only after the
  // pointer has rested.
  if (hoverRunning_) TakeDownHint();
  if (region == kNowhere) {
    n.SetCursor(kCursorArrow);
    n.RemoveHint();
    return;
  }
  hover_ = p;
  // No wait is started while the left button is down or an analysis request is pending.
  if ((keys & MK_LBUTTON) || n.LeftButtonDown() || n.AnalysisRequestPending()) return;
  n.StartTimer(kHoverTimer, kHoverMs);
  hoverRunning_ = true;
}

void cWaveformPointer::OnHoverTimer() {
  cWaveformPointerNeighbours& n = WaveformPointerNeighbours();
  // A window timer repeats until it is stopped, and one hit test per rest is enough.
  n.StopTimer(kHoverTimer);
  hoverRunning_ = false;
  if (dragObject_ != kPointerNoObject) return;
  // While a busy bit is set the hit test is left out, and the next mouse move starts a new wait.
  if (n.AcquisitionStatus() & kBusyStatusBits) return;
  const int32_t region = RegionAt(hover_);
  int32_t object = 0, variant = 1;
  bool onStrip = false;
  if (!ObjectAt(hover_, region, 0, &object, &variant, &onStrip)) return;
  // Markers of the strips move up and down whatever the table says.
  const int32_t shown = onStrip ? 1 : ShownVariant(object, variant);
  const int32_t cursor = onStrip ? kCursorMoveVertical : PointerObject(object).cursor[shown];
  ShowDragHint(object, kCursorCross, cursor);
}

// ---- drag

void cWaveformPointer::SetDragCursor(int32_t object, int32_t variant) {
  cWaveformPointerNeighbours& n = WaveformPointerNeighbours();
  const sPointerObject& o = PointerObject(object);
  int32_t cursor = o.dragCursor;
  // These ranges are the markers, histogram markers and mask levels, which show by the variant
  // whether they can move. The other objects show their drag cursor, or the free-move one while
  // the direction is open.
  if ((object >= 30 && object <= 34) || (object >= 43 && object <= 52))
    cursor = o.cursor[variant ? 1 : 0];
  else if (detecting_)
    cursor = kCursorMoveAny;
  n.SetCursor(cursor);
}

// Starts a drag and returns the object taken, or kPointerNoObject when nothing was taken. The zoom
// object is taken in the same way, and OnLeftDown then adds the outline.
int32_t cWaveformPointer::PickObject(POINT p, uint32_t keys) {
  cWaveformPointerNeighbours& n = WaveformPointerNeighbours();
  const int32_t region = RegionAt(p);
  int32_t object = 0, variant = 1;
  bool onStrip = false;
  if (!ObjectAt(p, region, 1, &object, &variant, &onStrip)) return kPointerNoObject;
  // A press a dialog passed on drags only what lies under it, never empty space or a marker of
  // the strips.
  if ((keys & kPassedOnPress) && (object == kPointerZoom || onStrip)) return kPointerNoObject;
  pickedOnStrip_ = onStrip;
  const bool function = object >= waveform_pointer::kFirstFunctionObject && object <= waveform_pointer::kLastFunctionObject &&
                        n.FunctionHasWaveformSource(object - waveform_pointer::kFirstFunctionObject);
  // The direction is left open only for an object that has a twin, is not tied to a waveform
  // source and was not taken on a strip.
  if (object != kPointerZoom && PointerObject(object).twin != 0 && !function && !onStrip) {
    detecting_ = true;
    detectAnchor_ = p;
  }
  // The cursor is set before the variant is tested, so a refused marker still shows that it cannot
  // move.
  SetDragCursor(object, variant);
  if (variant == 0) {
    detecting_ = false;
    return kPointerNoObject;
  }
  // A strip has a negative region and is counted under grid 0.
  dragGrid_ = std::max(region, 0);
  dragWindow_ = region >= 0 ? WindowOfGrid(region) : (-1 - region == 1 && n.ZoomWindowOn() ? 1 : 0);
  dragObject_ = object;
  dragVariant_ = variant;
  n.WriteControl(kDragWindowId, dragWindow_);
  // The grab reads where the pointer is: the position goes first.
  const RECT g = n.GridRect(0);
  n.WriteControl(kDragPositionId, static_cast<int32_t>(PackPoint(p.x - g.left, p.y - g.top)));
  n.WriteControl(kDragObjectId, object);
  // The level's drag is announced here with true, and OnLeftUp closes it with false.
  if (object >= kFirstTriggerLevelObject && object <= kLastTriggerLevelObject)
    n.TriggerLevelDrag(object, true);
  n.Commit();
  return object;
}

// The position is relative to the corner of grid 0 in every grid, with both coordinates packed
// into one control value.
void cWaveformPointer::WritePosition(POINT p) {
  cWaveformPointerNeighbours& n = WaveformPointerNeighbours();
  const RECT g = n.GridRect(0);
  n.WriteControl(kDragPositionId, static_cast<int32_t>(PackPoint(p.x - g.left, p.y - g.top)));
  n.Commit();
}

POINT cWaveformPointer::ClampIntoZoomGrid(POINT p) const {
  cWaveformPointerNeighbours& n = WaveformPointerNeighbours();
  // The limits are one less than right and bottom, because those edges lie outside the grid. With
  // a single grid, grid 0 is used whatever zoomGrid_ holds.
  const RECT g = n.GridRect(n.GridCount() == 1 ? 0 : zoomGrid_);
  return POINT{std::clamp<LONG>(p.x, g.left, g.right - 1), std::clamp<LONG>(p.y, g.top, g.bottom - 1)};
}

// Handles two kinds of press: one that starts a drag or an outline, and one that answers the
// prompt of a finished outline.
void cWaveformPointer::OnLeftDown(POINT p, uint32_t keys) {
  cWaveformPointerNeighbours& n = WaveformPointerNeighbours();
  if (!n.GraphicalMode()) return;
  if (hoverRunning_) {
    n.StopTimer(kHoverTimer);
    hoverRunning_ = false;
  }
  if (dragObject_ == kPointerNoObject && !(keys & MK_RBUTTON)) {
    p = n.ClampToGrid(p);
    // For an ordinary object PickObject has done all the work. Only empty space with no zoom under
    // way goes on to an outline.
    if (PickObject(p, keys) != kPointerZoom || zoomState_ != kZoomIdle) return;
    const int32_t region = RegionAt(p);
    if (region < 0) {
      EndDrag();
      return;
    }
    // Grid and window are kept from the press, so the outline stays in its grid when the pointer
    // leaves it.
    zoomGrid_ = region;
    zoomWindow_ = WindowOfGrid(region);
    zoomState_ = kZoomOutlining;
    zoomRect_ = RECT{};
    anchor_ = p;
    n.ClearMessages();
    n.DefineHint("Drag mouse to outline zoom area.");
    return;
  }
  if (dragObject_ == kPointerZoom && zoomState_ == kZoomOutlined) {
    // The prompt must not run out between this press and its release.
    n.StopTimer(kZoomPromptTimer);
    // The added 1 makes the drawn right and bottom edges count as inside: an outline from 10 to 50
    // accepts x = 50.
    if (waveform_pointer::Inside(RECT{zoomRect_.left, zoomRect_.top, zoomRect_.right + 1, zoomRect_.bottom + 1}, p)) {
      // The zoom itself waits for the release, which must also be inside.
      zoomState_ = kZoomClicked;
    } else {
      CancelZoom();
    }
  }
}

// Clears the zoom state but does not end the drag, so the callers go on to EndDrag. Window and
// grid are set to 0 too, so they must be written out before this call.
void cWaveformPointer::ResetZoom() {
  zoomState_ = kZoomIdle;
  zoomWindow_ = 0;
  zoomGrid_ = 0;
  WaveformPointerNeighbours().Redraw();
}

void cWaveformPointer::OnLeftUp(POINT p, uint32_t) {
  cWaveformPointerNeighbours& n = WaveformPointerNeighbours();
  if (dragObject_ == kPointerNoObject) return;
  if (dragObject_ == kPointerZoom) {
    if (zoomState_ == kZoomOutlining) {
      const POINT c = ClampIntoZoomGrid(p);
      zoomRect_ = RECT{std::min(anchor_.x, c.x), std::min(anchor_.y, c.y),
                       std::max(anchor_.x, c.x), std::max(anchor_.y, c.y)};
      // An outline needs both width and height. A plain click has neither and is dropped without a
      // prompt.
      if (zoomRect_.right > zoomRect_.left && zoomRect_.bottom > zoomRect_.top) {
        n.StartTimer(kZoomPromptTimer, kZoomPromptMs);
        zoomState_ = kZoomOutlined;
        n.RemoveHint();
        n.DefineHint("Click inside rectangle to zoom in.");
        n.Redraw();
        n.SetCursor(kCursorArrow);
        // The drag is not ended here: dragObject_ stays the zoom object, which leads the next
        // press to the prompt's branch in OnLeftDown.
        return;
      }
      ResetZoom();
      EndDrag();
      return;
    }
    if (zoomState_ == kZoomClicked) {
      // A release outside the outline drops the zoom without changing the display.
      if (waveform_pointer::Inside(RECT{zoomRect_.left, zoomRect_.top, zoomRect_.right + 1, zoomRect_.bottom + 1}, p)) {
        n.WriteControl(kDragWindowId, zoomWindow_);
        n.WriteControl(kDragZoomGridId, zoomGrid_);
        // Relative to the waveform area's origin (grid 0's corner), where the display's screen
        // coordinates of every grid start.
        const RECT g = n.GridRect(0);
        // With the corner of grid 0 at (50, 20), an outline starting at (120, 60) is passed on as
        // (70, 40).
        const RECT relative{zoomRect_.left - g.left, zoomRect_.top - g.top, zoomRect_.right - g.left,
                            zoomRect_.bottom - g.top};
        // An undo step is recorded only when the zoom reports a result other than 0.
        if (n.ZoomDisplay(relative, zoomRect_)) n.RecordZoomUndo();
        n.Commit();
      }
      ResetZoom();
      EndDrag();
    }
    return;
  }
  // The last position is committed before the end is pressed, so the object is dropped where the
  // button was released.
  WritePosition(n.ClampToGrid(p));
  n.PressControl(kDragEndId);
  n.Commit();
  // This must come before EndDrag, which clears dragObject_.
  if (dragObject_ >= kFirstTriggerLevelObject && dragObject_ <= kLastTriggerLevelObject)
    n.TriggerLevelDrag(dragObject_, false);
  EndDrag();
}

void cWaveformPointer::EndDrag() {
  cWaveformPointerNeighbours& n = WaveformPointerNeighbours();
  // Without a drag nothing is written to the controls, so the call does no harm when it is
  // repeated.
  if (dragObject_ != kPointerNoObject) {
    dragObject_ = kPointerNoObject;
    n.WriteControl(kDragObjectId, 0);
    n.Commit();
    n.RemoveHint();
  }
  detecting_ = false;
  pickedOnStrip_ = false;
  // The arrow also releases the mouse capture.
  n.SetCursor(kCursorArrow);
}

// ---- zoom prompt, timers, right click

void cWaveformPointer::StartZoomPrompt() {
  cWaveformPointerNeighbours& n = WaveformPointerNeighbours();
  // Brings back the prompt for the box of the current zoom history entry. The state afterwards is
  // the same as after drawing an outline, so the click is handled by the same code.
  n.WriteControl(kDragWindowId, zoomWindow_);
  n.WriteControl(kDragZoomGridId, zoomGrid_);
  n.WriteControl(kDragObjectId, kPointerZoom);
  n.Commit();
  dragObject_ = kPointerZoom;
  zoomState_ = kZoomOutlined;
  zoomRect_ = n.ZoomHistoryBox();
  // An empty box gets no hint and no redraw, but the state still holds until the timer or a press
  // outside ends it.
  if (zoomRect_.right > zoomRect_.left && zoomRect_.bottom > zoomRect_.top) {
    n.Redraw();
    n.RemoveHint();
    n.DefineHint("Click inside rectangle to zoom in.");
  }
  n.StopTimer(kZoomPromptTimer);
  n.StartTimer(kZoomPromptTimer, kZoomPromptMs);
}

// Gives up an outline that waits for its click. Unlike ResetZoom, it leaves zoomWindow_ and
// zoomGrid_ as they are.
void cWaveformPointer::CancelZoom() {
  WaveformPointerNeighbours().StopTimer(kZoomPromptTimer);
  zoomState_ = kZoomIdle;
  WaveformPointerNeighbours().Redraw();
  EndDrag();
}

// Returns false for a timer that is not the pointer's, so the caller can handle it.
bool cWaveformPointer::OnTimer(uintptr_t id) {
  // The prompt was not answered in time, so the outline goes away and the drag ends as in
  // CancelZoom.
  if (id == kZoomPromptTimer) {
    WaveformPointerNeighbours().StopTimer(kZoomPromptTimer);
    zoomState_ = kZoomIdle;
    WaveformPointerNeighbours().Redraw();
    EndDrag();
    return true;
  }
  if (id == kHoverTimer) {
    OnHoverTimer();
    return true;
  }
  return false;
}

void cWaveformPointer::OnRightUp(POINT p, uint32_t keys) {
  cWaveformPointerNeighbours& n = WaveformPointerNeighbours();
  // A right click during a drag or with the left button held does nothing.
  if ((keys & MK_LBUTTON) || dragObject_ != kPointerNoObject) return;
  p = n.ClampToGrid(p);
  const int32_t region = RegionAt(p);
  if (region >= 0 && n.HardwareInUse()) {
    const RECT g = n.GridRect(0);
    int32_t object = 0, accepted = 0;
    // The accepted flag is not looked at, so an object that cannot be moved now still gets its
    // menu. An object without a command, such as a mask level, falls through to the menus below.
    if (n.HitTest(POINT{p.x - g.left, p.y - g.top}, 1, waveform_pointer::kRightClickFlags, &object, &accepted) &&
        object > 0 && object < kPointerObjectCount && PointerObject(object).menuCommand != 0) {
      const sPointerObject& o = PointerObject(object);
      // The facts must be in place before the menu is tracked, since the frame takes the command
      // and its text from them.
      waveform_pointer::g_menuFacts = sPointerMenuFacts{o.signal, o.menuCommand, o.menuText};
      n.TrackMenu(kSignalContextMenu, p);
      return;
    }
  }
  // A click passed on by a dialog gets the dialogs' menu and never the tab's.
  if (keys & kPassedOnPress) {
    n.TrackMenu(kDialogsContextMenu, p);
    return;
  }
  // 0 means that the tab has no menu or its bar is not open, and then nothing is shown.
  if (const int32_t menu = n.TabContextMenu()) n.TrackMenu(menu, p);
}
