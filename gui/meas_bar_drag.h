// A measurement icon dragged from the measurement toolbar onto a waveform. While the icon moves
// over the grid it takes the colour of the waveform under it and the status line says what a
// release would do; a release on a waveform sends the button's command to the view with the drop
// point published for the length of that call; a release on the button itself is a click.
//
// GUI thread only. The grid, the hit test, the status line, the view and the drawing of the icon
// are reached through cMeasBarDragNeighbours, whose defaults are the instrument's own.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/windef.h"
#include "platform/ui/gfx_types.h"

namespace gfx {
class Surface;
}

// Palette colours of the drag: the icons' measurement colour (and the fill without a target),
// the frame without a target, the palette entry that names the icon's current fill, the colour
// of the selected digital channel.
constexpr int32_t kMeasIconColour = 54;
constexpr int32_t kMeasNoTargetFrame = 32;
constexpr int32_t kMeasDragFillEntry = 43;
constexpr int32_t kMeasSelectedDigitalColour = 26;

// The drop point the view reads while the dropped command runs (grid-relative; -1 otherwise).
struct sMeasDropPoint {
  int32_t x = -1;
  int32_t y = -1;
  int32_t lowerGrid = 0;
};
const sMeasDropPoint& MeasDropPoint();
// The signal of the last drop (-1: none, a click, or outside the grid); the view takes it.
int32_t TakeMeasDropTarget();
// A drop on `signal` at `point`: the target is kept for the view to take, the point is published
// for the length of `send` (the synchronous command) and -1 again after it.
void PublishMeasDrop(int32_t signal, const sMeasDropPoint& point,
                     const std::function<void()>& send);

// The probe point for a pointer at grid-relative (x, y) in a grid `width` x `height`: the icon's
// centre, kept inside the grid.
POINT MeasDropProbe(int32_t x, int32_t y, int32_t width, int32_t height);

// Every pixel off the outer one-pixel border that has colour `key` takes `fill`; every border
// pixel takes `frame`.
void RecolorIcon(gfx::Surface& icon, COLORREF key, COLORREF fill, COLORREF frame);

// What lies under the probe: a waveform's signal, name and colour, or nothing (signal -1).
struct sMeasDropTarget {
  int32_t signal = -1;
  std::string name;
  int32_t colour = kMeasIconColour;
};

class cMeasBarDragNeighbours {
 public:
  virtual ~cMeasBarDragNeighbours() = default;
  virtual RECT GridScreenRect();
  virtual bool HardwarePresent();
  virtual sMeasDropTarget HitTarget(POINT probe);
  virtual int32_t GridCount();
  virtual bool InLowerGrid(POINT screen);
  virtual bool RollModeRunning();
  // The digital channel or bus (signal id) the digital settings select; -1 none. The
  // default is right for the models without digital channels: none is ever selected.
  virtual int32_t SelectedDigital() { return -1; }
  // The signals shown (0-54 but the histogram and the database) that do not rest only on stored
  // waveforms, and the display mode: 0 normal, 1 colour grade, 2 the segmented view.
  virtual int32_t ShownLiveSignals();
  virtual int32_t DisplayMode();
  virtual void DefineStatus(const char* text);
  virtual void RemoveStatus();
  // The command sent to the view (synchronously).
  virtual void SendCommand(UINT command);
  // The drag picture of image `image` at a screen point, its fill and frame as given.
  virtual void DrawIcon(POINT screen, int32_t image, int32_t fill, int32_t frame);
  virtual void EraseIcon();
  virtual void PauseAcquisition();
  virtual void ResumeAcquisition();
};
cMeasBarDragNeighbours& MeasBarDragNeighbours();  // never null
void InstallMeasBarDragNeighbours(std::unique_ptr<cMeasBarDragNeighbours> impl);

class cMeasBarDrag {
 public:
  // A measurement button (0-7) pressed with its image and rectangle (screen): the drag begins.
  // Nothing while a drag is under way.
  bool Press(int32_t button, int32_t image, const RECT& buttonRect);
  void Move(POINT screen);
  // The release: true when it was a click on the pressed button (the toolbar's click follows).
  bool Release(POINT screen, UINT command);

  bool Active() const { return active_; }
  int32_t Colour() const { return colour_; }
  int32_t Frame() const { return frame_; }
  const std::string& Status() const { return status_; }
  int32_t Recolourings() const { return recolourings_; }

 private:
  // The status line for a target; the fill colour the icon takes.
  int32_t UpdateStatus(const sMeasDropTarget& target);
  // The target under a screen point inside the grid, with the probe point.
  sMeasDropTarget TargetAt(POINT screen, bool always, POINT* probe, bool* lower);
  void Recolour(int32_t fill, int32_t frame);
  void End();

  bool active_ = false;
  int32_t button_ = -1;
  int32_t image_ = -1;
  int32_t colour_ = kMeasIconColour;
  int32_t frame_ = kMeasNoTargetFrame;
  RECT buttonRect_{};
  std::string status_;
  int32_t recolourings_ = 0;
};
