#include "display/scope_graphics.h"

#include "core/options.h"
#include "display/board_io.h"
#include "display/frame_buffer.h"
#include "display/graphics_neighbours.h"
#include "display/monolite_graphics.h"
#include "drivers/display_requests.h"
#include "drivers/scope_device.h"
#include "platform/os/zeroed_memory.h"

namespace {

constexpr int32_t kMaxRowDivisions = 8;
constexpr double kDefaultFramePeriod = 1.0 / 60.0;

// The board window and shared page when no board answers (no device, or a device whose window
// is smaller than a board's).
plat::ZeroedBytes g_windowStandIn;
plat::ZeroedBytes g_pageStandIn;

// Grid positions: k of n divisions between a and b, in single precision, truncated.
int32_t Position(int32_t a, int32_t b, float k, int32_t n) {
  if (n <= 0) return a;
  // Multiplying before dividing lets k = n land exactly on b for grid-sized values. From 0 to 511
  // with n = 8, k = 1 gives 63.875, so 63, and k = 8 gives 511.
  return a + static_cast<int32_t>(k * static_cast<float>(b - a) / static_cast<float>(n));
}

}  // namespace

void cBaseDrawPrimitives::FillRow(int32_t y, uint32_t value) {
  LineColor(0, y, kFrameColumns - 1, y, value);
}

void cBaseDrawPrimitives::ClearPlane() {
  // Goes through the virtual FillRow, so a class that overrides the row fill speeds up this
  // default as well.
  for (int32_t y = 0; y < kFrameRows; ++y) FillRow(y, 0);
}

int32_t PlaneKindOfSignal(int32_t signal) {
  if (signal >= 40 && signal <= 43) return kPlaneMemory;
  if (signal >= 4 && signal <= 39) return kPlaneDigital;
  if (signal == 52) return kPlaneHistogram;
  if (signal == 53) return kPlaneDatabase;
  return kPlaneAnalog;
}

int32_t cScopeGraphics::DrawGrid(int32_t style, int32_t minorTicks, int32_t x0, int32_t y0,
                                 int32_t x1, int32_t y1, int32_t nx, int32_t ny) {
  if (style == 0) {
    DrawGridStyle0(minorTicks, x0, y0, x1, y1, nx, ny);
    return 0;
  }
  if (style == 1) {
    DrawGridStyle1(minorTicks, x0, y0, x1, y1, nx, ny);
    return 0;
  }
  // Style 1 has returned by now, so an undrawn style can't answer 0: style 2 gives 1.
  return style - 1;
}

void cScopeGraphics::DrawGridStyle0(int32_t minorTicks, int32_t x0, int32_t y0, int32_t x1,
                                    int32_t y1, int32_t nx, int32_t ny) {
  sPrimitivesScope p(GetPrimitives(kPlaneGrid, -1, -1));
  ny = ny > kMaxRowDivisions ? kMaxRowDivisions : ny;
  p->HSpan(y0, x0, x1);
  p->HSpan(y1, x0, x1);
  p->VLine(x0, y0, y1);
  p->VLine(x1, y0, y1);
  for (int32_t d = 0; d < ny; ++d) {
    for (int32_t k = 0; k <= 4; ++k) {
      int32_t length = (k == 0 || k == 4) ? 4 : (minorTicks ? 2 : 0);
      // The middle division starts with the longer centre tick. With ny = 8, d = 4 and k = 0 draw
      // 6 pixels over the 4 that d = 3, k = 4 left on the same row.
      if (d == ny / 2) length = k == 0 ? 6 : k == 4 ? 0 : length;
      if (length == 0) continue;
      const int32_t y = Position(y0, y1, static_cast<float>(d) + static_cast<float>(k) / 4.0f, ny);
      p->HSpan(y, x0, x0 + length);
      p->HSpan(y, x1 - length, x1);
    }
  }
  for (int32_t d = 0; d < nx; ++d) {
    for (int32_t k = 0; k <= 5; ++k) {
      int32_t length = (k == 0 || k == 5) ? 4 : 2;
      if (d == nx / 2 && k == 0) length = 6;
      const int32_t x = Position(x0, x1, static_cast<float>(d) + static_cast<float>(k) / 5.0f, nx);
      p->VLine(x, y1 - length, y1);
      p->VLine(x, y0, y0 + length);
    }
  }
}

void cScopeGraphics::DrawGridStyle1(int32_t minorTicks, int32_t x0, int32_t y0, int32_t x1,
                                    int32_t y1, int32_t nx, int32_t ny) {
  sPrimitivesScope p(GetPrimitives(kPlaneGrid, -1, -1));
  ny = ny > kMaxRowDivisions ? kMaxRowDivisions : ny;
  // With ny = 8 this is exactly y1.
  const int32_t bottom = Position(y0, y1, static_cast<float>(kMaxRowDivisions), ny);
  p->HSpan(y0, x0, x1);
  p->HSpan(bottom, x0, x1);
  p->VLine(x0, y0, bottom);
  p->VLine(x1, y0, bottom);
  for (int32_t k = 0; k <= nx; ++k) p->DottedVLine(Position(x0, x1, static_cast<float>(k), nx), y0, bottom);
  for (int32_t k = 0; k <= ny; ++k) p->DottedHLine(Position(y0, y1, static_cast<float>(k), ny), x0, x1);
  if (!minorTicks) return;
  const int32_t xm = Position(x0, x1, static_cast<float>(nx / 2), nx);
  const int32_t ym = Position(y0, y1, static_cast<float>(ny / 2), ny);
  if (ny > 0) {
    for (int32_t d = 0; d < ny; ++d)
      for (int32_t k = 1; k <= 3; ++k) {
        const int32_t y = Position(y0, y1, static_cast<float>(d) + static_cast<float>(k) / 4.0f, ny);
        p->HSpan(y, xm - 2, xm + 2);
      }
  }
  if (nx > 0) {
    for (int32_t d = 0; d < nx; ++d)
      for (int32_t k = 1; k <= 4; ++k) {
        const int32_t x = Position(x0, x1, static_cast<float>(d) + static_cast<float>(k) / 5.0f, nx);
        p->VLine(x, ym - 2, ym + 2);
      }
  }
}

namespace {

int32_t RedrawSet(cScopeGraphics& g, int32_t which) {
  cGraphicsNeighbours& n = GraphicsNeighbours();
  sSignalSet set = n.RedrawSet(which);
  set.IntersectWith(n.DisplayableSignals());
  sSignalSetIter it(set);
  for (int32_t id = 0; it.Next(id);) {
    // The scope ends with each pass, so one signal gets its End before the next signal's
    // primitives are requested.
    sPrimitivesScope p(g.GetPrimitives(PlaneKindOfSignal(id), id, -1));
    p->StartSignal();
    p->Begin();
  }
  return 0;
}

}  // namespace

int32_t cScopeGraphics::RedrawSet0() { return RedrawSet(*this, 0); }
int32_t cScopeGraphics::RedrawSet1() { return RedrawSet(*this, 1); }

cScopeGraphics* ScopeGraphics() { return g_pMonoliteGraphics; }

bool CreateGraphics(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  // A repeated call keeps the existing object and ignores the new rectangle.
  if (g_pMonoliteGraphics) return true;
  uint8_t* window = ResolveDisplayWindow();
  uint8_t* page = window ? g_pSharedPage : nullptr;
  const bool hardware = window && page && g_HwPresent.load() != 0;
  if (!hardware) {
    if (!g_windowStandIn) g_windowStandIn = plat::AllocateZeroed(kDisplayWindowSize);
    if (!g_pageStandIn) g_pageStandIn = plat::AllocateZeroed(kDisplaySharedPageSize);
    window = g_windowStandIn.get();
    page = g_pageStandIn.get();
  }
  if (!window || !page) return false;
  g_pMonoliteGraphics =
      new cMonoliteGraphics(window, page, hardware, ReadDisplayFramePeriod(kDefaultFramePeriod));
  g_pMonoliteGraphics->SetWaveArea(left, top, right, bottom);
  AttachDisplayFrameBuffer(window);
  return true;
}

uint8_t* DisplayWindowStandIn() {
  return g_pMonoliteGraphics && !g_pMonoliteGraphics->Io().Hardware() ? g_windowStandIn.get() : nullptr;
}

void DeleteGraphics() {
  AttachDisplayFrameBuffer(nullptr);
  delete g_pMonoliteGraphics;
  g_pMonoliteGraphics = nullptr;
}
