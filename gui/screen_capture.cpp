/*
 * Builds a 24-bit image of the main window or of its waveform grid and can paint the waveforms
 * from the display frame buffer into it. Both public captures run through Capture, which asks the
 * installed neighbours for the two rectangles, sizes the context and has CopyScreen fill it. The
 * merge then depends on the area offsets that Capture hands back, because they tie frame-buffer
 * coordinates to bitmap coordinates.
 */
#include "gui/screen_capture.h"

#include <cstring>

#include "core/contract.h"
#include "core/window_utils.h"
#include "display/frame_buffer.h"
#include "display/monolite_graphics.h"
#include "gui/main_frame.h"
#include "platform/ui/compositor.h"
#include "platform/ui/window.h"
#include "settings/palette.h"

bool cCaptureNeighbours::MainWindowRect(RECT* out) {
  if (!g_pMainFrame || !out) return false;
  return ui::GetWindowRect(g_pMainFrame->GetSafeHwnd(), out) != FALSE;
}

bool cCaptureNeighbours::GridScreenRect(RECT* out) {
  if (!g_pMonoliteGraphics || !out) return false;
  *out = g_pMonoliteGraphics->GetWaveArea();
  return true;
}

// The context must already have its size, since its width and height bound the loops. Source
// coordinates are added in 64 bits, so a rectangle near the LONG limits cannot overflow. Positions
// off the screen surface are skipped and keep the zero bytes that Resize wrote.
void cCaptureNeighbours::CopyScreen(const RECT& screenRect, sCaptureContext& context) {
  const std::unique_ptr<gfx::Surface> screen = ui::ComposeWindows();
  for (int32_t y = 0; y < context.height; ++y) {
    for (int32_t x = 0; x < context.width; ++x) {
      const int64_t sx = int64_t{screenRect.left} + x;
      const int64_t sy = int64_t{screenRect.top} + y;
      if (sx < 0 || sy < 0 || sx >= screen->Width() || sy >= screen->Height()) continue;
      const uint8_t* src = screen->PixelAddress(static_cast<int>(sx), static_cast<int>(sy));
      uint8_t* dst = context.Pixel(x, y);
      if (src && dst) std::memcpy(dst, src, 3);  // both blue, green, red
    }
  }
}

namespace {

cContract<cCaptureNeighbours> g_screenCaptureNeighbours;

LONG Width(const RECT& r) { return r.right - r.left; }
LONG Height(const RECT& r) { return r.bottom - r.top; }
// Refuses empty, inverted and oversized rectangles before Resize allocates for them. The limit is
// itself a multiple of 8, so widening in AlignCaptureRect cannot pass it: a side of 8185 becomes
// 8192.
bool Usable(const RECT& r) {
  return Width(r) > 0 && Height(r) > 0 && Width(r) <= kMaxCaptureSide && Height(r) <= kMaxCaptureSide;
}

// A window of ours that stands over the main window and was moved out of the way.
struct sMovedWindow {
  HWND window;
  bool console;
};

// The first window above the main window that is visible, not minimised, titled and over it;
// when its process becomes idle in time it is hidden (a console) or loses the foreground.
sMovedWindow MoveCoveringWindowAway(HWND main) {
  sMovedWindow moved{HWND(), false};
  if (!main) return moved;
  for (HWND w : ui::TopLevelWindows()) {
    // The walk goes from the top window down, so on reaching the main window nothing further can
    // cover it.
    if (w == main) break;
    if (!ui::IsWindowVisible(w) || ui::IsIconic(w) || HasEmptyTitle(w) || !WindowsOverlap(w, main)) continue;
    // A window that does not become idle ends the search with nothing recorded, and the capture
    // goes on with the window where it is.
    if (WaitWindowIdle(w) != 1) break;
    moved.window = w;
    moved.console = IsConsoleWindow(w);
    if (moved.console)
      ui::ShowWindow(w, SW_HIDE);
    else
      ForceForeground(HWND(), main);
    // Handles the paints that the move caused before Capture copies the pixels.
    PumpPaintMessages();
    break;
  }
  return moved;
}

void PutBack(const sMovedWindow& moved) {
  if (!moved.window) return;
  if (moved.console)
    ui::ShowWindow(moved.window, SW_SHOW);
  else
    ForceForeground(HWND(), moved.window);
}

struct sCaptured {
  int32_t areaLeft, areaTop;  // the waveform area inside the bitmap
  int32_t areaWidth, areaHeight;
};

// Both rectangles are checked before the context is resized or `out` is written, so a failed call
// leaves them as they were.
bool Capture(sCaptureContext& context, int32_t aligned, sCaptured* out) {
  cCaptureNeighbours& n = CaptureNeighbours();
  RECT main, grid;
  if (!n.MainWindowRect(&main) || !Usable(main)) return false;
  if (!n.GridScreenRect(&grid) || !Usable(grid)) return false;
  ui::AwaitRequestedRedraw();
  const HWND mainWindow = g_pMainFrame ? g_pMainFrame->GetSafeHwnd() : HWND();
  const sMovedWindow moved = MoveCoveringWindowAway(mainWindow);

  // The grid in the main window's client coordinates (the client area is the whole window).
  RECT client{grid.left - main.left, grid.top - main.top, grid.right - main.left, grid.bottom - main.top};
  RECT copy;  // client coordinates
  sCaptured c{};
  c.areaWidth = Width(grid);
  c.areaHeight = Height(grid);
  if (aligned) {
    int32_t left = 0, top = 0;
    // The grid starts inside the bitmap at the padding. A grid 501 wide gets 3 more columns, 1 of
    // them on the left, so areaLeft is 1 and the bitmap is 504 wide.
    copy = AlignCaptureRect(client, &left, &top);
    c.areaLeft = left;
    c.areaTop = top;
  } else {
    copy = RECT{0, 0, Width(main), Height(main)};
    c.areaLeft = client.left;
    c.areaTop = client.top;
  }
  context.Resize(Width(copy), Height(copy));
  // CopyScreen takes screen coordinates, so the main window's corner subtracted above is added
  // again.
  const RECT screen{copy.left + main.left, copy.top + main.top, copy.right + main.left, copy.bottom + main.top};
  n.CopyScreen(screen, context);
  // There is no return between the move and this call, so a window that was moved is put back
  // before Capture ends.
  PutBack(moved);
  *out = c;
  return true;
}

}  // namespace

// Negative sizes count as 0. Every byte is cleared, so a reused context keeps nothing of its last
// picture.
void sCaptureContext::Resize(int32_t w, int32_t h) {
  width = w > 0 ? w : 0;
  height = h > 0 ? h : 0;
  pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 3u, 0);
}

// The pointer is good only until the next Resize, which may reallocate the pixels.
uint8_t* sCaptureContext::Pixel(int32_t x, int32_t y) {
  if (x < 0 || y < 0 || x >= width || y >= height) return nullptr;
  return &pixels[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3u];
}

const uint8_t* sCaptureContext::Pixel(int32_t x, int32_t y) const {
  return const_cast<sCaptureContext*>(this)->Pixel(x, y);
}

RECT AlignCaptureRect(const RECT& grid, int32_t* leftAdded, int32_t* topAdded) {
  const LONG w = Width(grid) > 0 ? Width(grid) : 0;
  const LONG h = Height(grid) > 0 ? Height(grid) : 0;
  // Rounds up to the next multiple of 8: for a width of 637, (637 + 7) & ~7 is 640, so 3 columns
  // are added, 1 left and 2 right. A width of 640 gains none.
  const LONG addW = ((w + 7) & ~7L) - w;
  const LONG addH = ((h + 7) & ~7L) - h;
  const LONG left = addW / 2, top = addH / 2;
  if (leftAdded) *leftAdded = static_cast<int32_t>(left);
  if (topAdded) *topAdded = static_cast<int32_t>(top);
  return RECT{grid.left - left, grid.top - top, grid.left + w + (addW - left), grid.top + h + (addH - top)};
}

bool CaptureMainWindow(sCaptureContext& context, int32_t aligned, int32_t* topOffset, int32_t* leftOffset) {
  sCaptured c;
  if (!Capture(context, aligned, &c)) return false;
  if (topOffset) *topOffset = c.areaTop;
  if (leftOffset) *leftOffset = c.areaLeft;
  return true;
}

bool CaptureScreenWithWaveforms(sCaptureContext& context, int32_t aligned, int32_t allPixels) {
  sCaptured c;
  if (!Capture(context, aligned, &c)) return false;
  const cDisplayFrameBuffer* fb = g_pDisplayFrameBuffer;
  if (!fb) return true;  // nothing of the waveforms can be read back

  uint8_t colours[kDisplayColourCount][3] = {};
  // The palette colours are fetched in the bitmap's own byte order, so the pixels below can be
  // compared and overwritten byte for byte.
  for (int32_t i = 0; i < kDisplayColourCount; ++i) g_ScopePalette.GetColorBGR(i, colours[i]);
  // The screen shows the frame buffer where the windows show the graticule background or the
  // colour key (the waveform pane paints its grid area in the key colour).
  const uint8_t* background = colours[kGraticuleBackgroundIndex];
  const uint8_t* key = colours[kDisplayBackgroundIndex];
  std::vector<uint8_t> shadow(kColourShadowSize);
  // One copy of the shadow serves the whole merge, so all pixels are looked up in the same table.
  CopyColourShadow(shadow.data());
  const uint16_t mask = fb->ColourMask();

  for (int32_t y = 0; y < c.areaHeight; ++y) {
    for (int32_t x = 0; x < c.areaWidth; ++x) {
      uint8_t* px = context.Pixel(c.areaLeft + x, c.areaTop + y);
      if (!px || !fb->Contains(x, y)) continue;
      // Any other colour was drawn by a window over the grid, such as text, and stays on top of
      // the waveforms.
      if (!allPixels && std::memcmp(px, background, 3) != 0 && std::memcmp(px, key, 3) != 0)
        continue;
      const uint8_t index = shadow[static_cast<uint16_t>(fb->Word(x, y) & mask)];
      if (index < kDisplayColourCount) std::memcpy(px, colours[index], 3);
    }
  }
  return true;
}

cCaptureNeighbours& CaptureNeighbours() { return g_screenCaptureNeighbours.Get(); }
void InstallCaptureNeighbours(std::unique_ptr<cCaptureNeighbours> impl) {
  g_screenCaptureNeighbours.Install(std::move(impl));
}
