/*
 * Follows the pointer from a pressed measurement button and turns it into an icon colour, a status
 * text and, on release, a command for the view. The drag runs as Press, Move and Release; Move and
 * Release both look for the waveform through TargetAt, and End restores the defaults for the next
 * press. It reaches the instrument through the installed neighbours, whose default methods are
 * defined here. The drop itself travels through two globals: the signal waits until
 * TakeMeasDropTarget fetches it, while the point holds only during the command that
 * PublishMeasDrop sends.
 */
#include "gui/meas_bar_drag.h"

#include <algorithm>

#include "core/contract.h"
#include "core/user_messages.h"
#include "display/scope_graphics.h"
#include "display/display_manager.h"
#include "display/screen_coords.h"
#include "display/waveform_hit_test.h"
#include "gui/meas_bar.h"
#include "gui/scope_view.h"
#include "gui/waveform_pointer.h"
#include "gui/waveform_wnd.h"
#include "math/derived_eval.h"
#include "platform/ui/gfx_surface.h"
#include "platform/ui/message.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "settings/display_switches.h"
#include "settings/settings_bracket.h"

namespace meas_bar_drag {

cContract<cMeasBarDragNeighbours> g_neighbours;
sMeasDropPoint g_drop;
int32_t g_dropTarget = -1;

// The probe keeps the icon's centre: 33 pixels in from the grid's top-left corner at least, half
// an icon (16) back.
constexpr int32_t kProbeInset = 33;
constexpr int32_t kProbeHalfIcon = 16;
// The drop's hit test: radius 16, the toolbar's flags, the square probe table.
constexpr int32_t kDropRadius = 16;
constexpr int32_t kDropFlags = 11;
constexpr int32_t kDropPointerFlag = 1;
// Signals counted for "only one signal": 0-54 without the histogram and the database.
constexpr int32_t kLastCountedSignal = 54;
constexpr int32_t kFirstDigitalSignal = 4, kLastBusSignal = 39;
constexpr int32_t kColourGradeMode = 1, kSegmentedViewMode = 2;
// The display mode control (display group); the signals a drag status counts.
constexpr int32_t kDisplayModeId = 7;
constexpr int32_t kCountedSignals = 55, kHistogramSignal = 52, kDatabaseSignal = 53;
constexpr int32_t kHintMessage = 202;
constexpr int32_t kHintType = 8, kHintPriority = 35;
constexpr uint32_t kHintDuration = 0x80003000;

// The right and bottom edges lie outside, so an empty rectangle contains no point. Without a
// waveform window GridScreenRect returns zeros, and the drag then treats every position as off the
// grid.
bool Inside(const RECT& r, POINT p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

}  // namespace meas_bar_drag

const sMeasDropPoint& MeasDropPoint() { return meas_bar_drag::g_drop; }

// Reading clears the target, so one drop is handled once and a later command finds -1 instead of
// an old signal.
int32_t TakeMeasDropTarget() {
  const int32_t target = meas_bar_drag::g_dropTarget;
  meas_bar_drag::g_dropTarget = -1;
  return target;
}

// Signal and point are both set before send runs, because the view reads them from inside that
// call. Afterwards only the point is reset; the signal stays until it is taken. An empty send is
// allowed and just leaves the signal.
void PublishMeasDrop(int32_t signal, const sMeasDropPoint& point,
                     const std::function<void()>& send) {
  meas_bar_drag::g_dropTarget = signal;
  meas_bar_drag::g_drop = point;
  if (send) send();
  meas_bar_drag::g_drop = sMeasDropPoint{};
}

// In a grid 500 wide, x = 200 gives 184, x = 10 is raised to 33 and gives 17, and x = 600 is
// lowered to 499 and gives 483. The upper limit is applied last, so it wins in a grid narrower
// than the inset.
POINT MeasDropProbe(int32_t x, int32_t y, int32_t width, int32_t height) {
  using meas_bar_drag::kProbeHalfIcon;
  using meas_bar_drag::kProbeInset;
  return POINT{std::min(std::max(x, kProbeInset), width - 1) - kProbeHalfIcon,
               std::min(std::max(y, kProbeInset), height - 1) - kProbeHalfIcon};
}

// The border test comes first, so a border pixel takes the frame even where it has the key colour.
// The surface is changed in place: once fill has replaced key, a second call with the same key
// finds nothing inside. A further recolouring needs the last fill as its key, or a fresh icon.
void RecolorIcon(gfx::Surface& icon, COLORREF key, COLORREF fill, COLORREF frame) {
  const int w = icon.Width(), h = icon.Height();
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const bool border = x == 0 || y == 0 || x == w - 1 || y == h - 1;
      if (border)
        icon.SetPixel(x, y, frame);
      else if (icon.GetPixel(x, y) == key)
        icon.SetPixel(x, y, fill);
    }
  }
}

// ---- the neighbours' defaults: the instrument's own

RECT cMeasBarDragNeighbours::GridScreenRect() {
  return g_pWaveformWnd ? g_pWaveformWnd->GetGridScreenRect() : RECT{};
}
bool cMeasBarDragNeighbours::HardwarePresent() { return ScopeGraphics() != nullptr; }
// The code is range-checked before it is used to look up a pointer object; 0 and below mean
// nothing was hit. A miss returns the default target: signal -1, no name and the plain icon
// colour.
sMeasDropTarget cMeasBarDragNeighbours::HitTarget(POINT probe) {
  sWaveformHit hit;
  if (!HitTestWaveform(probe.x, probe.y, &hit, meas_bar_drag::kDropPointerFlag,
                       meas_bar_drag::kDropRadius, meas_bar_drag::kDropFlags, kProbeSquare) ||
      hit.code <= 0 || hit.code >= kPointerObjectCount)
    return {};
  const sPointerObject& o = PointerObject(hit.code);
  return sMeasDropTarget{o.signal, o.name, o.colour};
}
int32_t cMeasBarDragNeighbours::GridCount() { return ActiveGridCount(); }
int32_t cMeasBarDragNeighbours::ShownLiveSignals() {
  int32_t count = 0;
  for (int32_t id = 0; id < meas_bar_drag::kCountedSignals; ++id)
    if (id != meas_bar_drag::kHistogramSignal && id != meas_bar_drag::kDatabaseSignal &&
        IsSignalDisplayed(id) && !DefinitionRestsOnlyOnMemories(id))
      ++count;
  return count;
}
int32_t cMeasBarDragNeighbours::DisplayMode() {
  return GetControlInt(kGroupDisplay, meas_bar_drag::kDisplayModeId);
}
bool cMeasBarDragNeighbours::InLowerGrid(POINT screen) {
  return g_pWaveformWnd && ActiveGridCount() == 2 &&
         meas_bar_drag::Inside(g_pWaveformWnd->GetGridRect(1), screen);
}
// The control is looked up before it is read, so settings without it count as roll mode off.
bool cMeasBarDragNeighbours::RollModeRunning() {
  return FindControl(kGroupDisplayConfig, kCfgRollMode) &&
         GetControlInt(kGroupDisplayConfig, kCfgRollMode) != 0;
}
void cMeasBarDragNeighbours::DefineStatus(const char* text) {
  DefineUserMessage(meas_bar_drag::kHintMessage, meas_bar_drag::kHintType,
                    meas_bar_drag::kHintPriority, meas_bar_drag::kHintDuration, text, nullptr);
}
void cMeasBarDragNeighbours::RemoveStatus() { ShowUserMessage(-meas_bar_drag::kHintMessage); }
void cMeasBarDragNeighbours::SendCommand(UINT command) {
  if (const HWND view = GetScopeViewWindow()) ui::SendMessage(view, WM_COMMAND, command, 0);
}
void cMeasBarDragNeighbours::DrawIcon(POINT screen, int32_t image, int32_t fill, int32_t frame) {
  DrawMeasDragIcon(screen, image, fill, frame);
}
void cMeasBarDragNeighbours::EraseIcon() {
  if (g_pWaveformWnd) g_pWaveformWnd->HideDragIcon();
}
// The leading :: selects the global function; without it the member would call itself endlessly.
void cMeasBarDragNeighbours::PauseAcquisition() { ::PauseAcquisition(); }
void cMeasBarDragNeighbours::ResumeAcquisition() { ::ResumeAcquisition(); }

cMeasBarDragNeighbours& MeasBarDragNeighbours() { return meas_bar_drag::g_neighbours.Get(); }
void InstallMeasBarDragNeighbours(std::unique_ptr<cMeasBarDragNeighbours> impl) {
  meas_bar_drag::g_neighbours.Install(std::move(impl));
}

// ---- the drag

bool cMeasBarDrag::Press(int32_t button, int32_t image, const RECT& buttonRect) {
  // A refused press changes nothing, so the drag under way keeps its button and rectangle. Nothing
  // is drawn yet; the icon first appears with a Move over the grid.
  if (active_ || button < 0 || image < 0) return false;
  active_ = true;
  button_ = button;
  image_ = image;
  buttonRect_ = buttonRect;
  return true;
}

sMeasDropTarget cMeasBarDrag::TargetAt(POINT screen, bool always, POINT* probe, bool* lower) {
  cMeasBarDragNeighbours& n = MeasBarDragNeighbours();
  const RECT g = n.GridScreenRect();
  *probe = MeasDropProbe(screen.x - g.left, screen.y - g.top, g.right - g.left, g.bottom - g.top);
  *lower = n.InLowerGrid(screen);
  sMeasDropTarget target;
  // Move passes false for always and so finds no target without hardware; Release passes true and
  // makes the hit test regardless.
  if (always || n.HardwarePresent()) target = n.HitTarget(*probe);
  // With two grids only the lower one takes measurements.
  if (n.GridCount() == 2 && !*lower) target = sMeasDropTarget{};
  return target;
}

// Roll mode outranks the target and keeps the plain icon colour. Otherwise the target's colour
// applies, unless the target is the selected digital channel or bus. The text depends on the
// target's name: with none, colour grade mode and three live signals ask for a single signal,
// while one live signal asks for an active source.
int32_t cMeasBarDrag::UpdateStatus(const sMeasDropTarget& target) {
  cMeasBarDragNeighbours& n = MeasBarDragNeighbours();
  int32_t colour = kMeasIconColour;
  std::string text;
  if (n.RollModeRunning()) {
    text = "Dragging measurements is not allowed while roll mode is running.";
  } else {
    colour = target.colour;
    if (target.signal >= meas_bar_drag::kFirstDigitalSignal &&
        target.signal <= meas_bar_drag::kLastBusSignal && target.signal == n.SelectedDigital())
      colour = kMeasSelectedDigitalColour;
    if (!target.name.empty()) {
      text = "Release mouse button here to measure " + target.name;
    } else {
      const int32_t mode = n.DisplayMode();
      if ((mode == meas_bar_drag::kColourGradeMode || mode == meas_bar_drag::kSegmentedViewMode) &&
          n.ShownLiveSignals() > 1)
        text = std::string("Please turn on only one signal to measure during ") +
               (mode == meas_bar_drag::kSegmentedViewMode ? "Vastview" : "color grade") + " display.";
      else if (n.GridCount() == 2)
        text = "Drag measurement icon to an active source in the lower grid.";
      else
        text = "Drag measurement icon to an active source.";
    }
  }
  // Move calls this for every pointer step, so the message is replaced only when its text differs.
  // Wherever the message is removed, status_ has to be cleared too, or the same text would not be
  // shown again.
  if (text != status_) {
    n.RemoveStatus();
    n.DefineStatus(text.c_str());
    status_ = text;
  }
  return colour;
}

void cMeasBarDrag::Recolour(int32_t fill, int32_t frame) {
  colour_ = fill;
  frame_ = frame;
  ++recolourings_;
}

// Leaving the grid hides the icon and lets the acquisition run, but the drag stays active with its
// colour and status text, so coming back simply continues it.
void cMeasBarDrag::Move(POINT screen) {
  if (!active_) return;
  cMeasBarDragNeighbours& n = MeasBarDragNeighbours();
  if (!meas_bar_drag::Inside(n.GridScreenRect(), screen)) {
    n.EraseIcon();
    n.ResumeAcquisition();
    return;
  }
  // Over the grid the acquisition stands still: the hit test reads the traces' records.
  n.PauseAcquisition();
  POINT probe{};
  bool lower = false;
  const int32_t c = UpdateStatus(TargetAt(screen, false, &probe, &lower));
  // The icon is recoloured only when its colour changes.
  if (c == kMeasIconColour) {
    if (colour_ != kMeasIconColour) Recolour(kMeasIconColour, kMeasNoTargetFrame);
  } else if (c != colour_) {
    // On a target, fill and frame are the same colour. From 54 with frame 32, a waveform of colour
    // 12 gives 12 and 12; staying on it changes nothing, and leaving it gives 54 and 32 again.
    Recolour(c, c);
  }
  n.DrawIcon(screen, image_, colour_, frame_);
}

// Ends both a click and a drop, so the next press starts from the default colours. It leaves
// status_ alone, which keeps the explanation of a failed drop on the screen.
void cMeasBarDrag::End() {
  cMeasBarDragNeighbours& n = MeasBarDragNeighbours();
  if (colour_ != kMeasIconColour || frame_ != kMeasNoTargetFrame)
    Recolour(kMeasIconColour, kMeasNoTargetFrame);
  n.EraseIcon();
  n.ResumeAcquisition();
  active_ = false;
  button_ = -1;
  image_ = -1;
}

// The pressed button is tested before the grid. A click returns true and leaves the command to the
// caller; a drop sends the command here and returns false.
bool cMeasBarDrag::Release(POINT screen, UINT command) {
  if (!active_) return false;
  cMeasBarDragNeighbours& n = MeasBarDragNeighbours();
  bool click = false;
  if (meas_bar_drag::Inside(buttonRect_, screen)) {
    // A click: the button sends its command as any toolbar button does.
    n.RemoveStatus();
    status_.clear();
    // A signal left over from an earlier drop would make the click's command look like a drop.
    meas_bar_drag::g_dropTarget = -1;
    click = true;
  } else if (meas_bar_drag::Inside(n.GridScreenRect(), screen)) {
    POINT probe{};
    bool lower = false;
    const sMeasDropTarget target = TargetAt(screen, true, &probe, &lower);
    meas_bar_drag::g_dropTarget = target.signal;
    // A drop on nothing sends nothing; the status line says why.
    if (target.signal >= 0) {
      n.RemoveStatus();
      status_.clear();
      // The command runs to its end inside this call with active_ still set, so a Press made
      // meanwhile is refused. End follows only after it.
      PublishMeasDrop(target.signal, sMeasDropPoint{probe.x, probe.y, lower ? 1 : 0},
                      [&] { n.SendCommand(command); });
    }
  } else {
    n.RemoveStatus();
    status_.clear();
  }
  End();
  return click;
}
