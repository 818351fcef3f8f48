// Screen capture with the waveforms: the display controller draws the waveforms into its own
// frame buffer, which the screen shows through a colour key, so an image of the main window
// alone has the graticule area without them. The capture takes the main window's image and then
// fills in the waveform area from the frame buffer, through the colour look-up shadow and the
// display palette, so that a saved, printed or mailed image shows what the user sees.
//
// Another program's window over the instrument's cannot occur here (the instrument's screen
// holds only its own windows), so nothing is moved out of the way before the capture.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ui/windef.h"

// The memory bitmap of a capture: 3 bytes per pixel (blue, green, red), rows top down, no
// padding.
struct sCaptureContext {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;

  void Resize(int32_t w, int32_t h);
  // The pixel at (x, y), or null outside the bitmap.
  uint8_t* Pixel(int32_t x, int32_t y);
  const uint8_t* Pixel(int32_t x, int32_t y) const;
};

// The largest capture (either side), far above any screen of the instrument: a rectangle beyond
// it is refused instead of allocated.
constexpr int32_t kMaxCaptureSide = 8192;

// Copies the main window's image into the context. Aligned: only the waveform grid, widened so
// that width and height are multiples of 8 (half of the added pixels on the left or top, the
// rest on the right or bottom); the offsets are the pixels added on the left and on the top.
// Not aligned: the whole main window; the offsets are the grid's top-left corner in it. False
// (context and offsets untouched) without a main window or grid.
bool CaptureMainWindow(sCaptureContext& context, int32_t aligned, int32_t* topOffset, int32_t* leftOffset);
// CaptureMainWindow, then the frame-buffer pixels merged over the waveform area: a pixel that
// shows the graticule background or the colour key (every pixel with allPixels) takes the colour
// of the look-up entry its frame-buffer word names, when that entry shows a display colour
// (index 0-120).
// Without a frame buffer the capture has no waveforms.
bool CaptureScreenWithWaveforms(sCaptureContext& context, int32_t aligned, int32_t allPixels);

// The aligned rectangle of a grid rectangle (client coordinates) and the pixels added on the
// left and on the top.
RECT AlignCaptureRect(const RECT& grid, int32_t* leftAdded, int32_t* topAdded);

// What the capture needs of the main window, the waveform window and the screen (installed by
// them). Defaults: the main frame's window and its rectangle, the display graphics' waveform
// area as the grid, and the screen compositor's image of the windows alone (without the
// overlay: the capture merges the frame buffer itself).
class cCaptureNeighbours {
 public:
  virtual ~cCaptureNeighbours() = default;
  // The main window's rectangle on the screen; false when there is no main window.
  virtual bool MainWindowRect(RECT* out);
  // The waveform grid's rectangle on the screen (CWaveformWnd::GetGridScreenRect).
  virtual bool GridScreenRect(RECT* out);
  // Copies the screen pixels of `screenRect` into the context's bitmap, which already has its
  // size; pixels off the screen stay black.
  virtual void CopyScreen(const RECT& screenRect, sCaptureContext& context);
};
cCaptureNeighbours& CaptureNeighbours();
void InstallCaptureNeighbours(std::unique_ptr<cCaptureNeighbours> impl);
