// A marker plane in memory for the marker tests: primitives that keep one word per pixel and
// count the writes, and marker neighbours with settable grids and display kinds.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "display/marker_objects.h"
#include "display/scope_graphics.h"

// Keeps the plane row by row in px. Pixel, line and vertical line calls all end in PixelValue, so
// bounds checking and write counting happen in one place. The overrides with empty bodies leave
// neither pixels nor counts.
class cPlanePrimitives : public cBaseDrawPrimitives {
 public:
  cPlanePrimitives() : px(static_cast<size_t>(kFrameColumns) * kFrameRows, 0) {}
  // Coordinates off the plane read as clear, so Art may reach past an edge and shows dots there.
  uint32_t At(int32_t x, int32_t y) const {
    return x < 0 || y < 0 || x >= kFrameColumns || y >= kFrameRows ? 0 : px[y * kFrameColumns + x];
  }
  // Fills px directly and leaves the counters alone; a test that compares writes takes its own
  // reading first.
  void Clear() { std::fill(px.begin(), px.end(), 0u); }
  // Rows y0..y1 of columns x0..x1 as text: X set, . clear.
  std::vector<std::string> Art(int32_t x0, int32_t y0, int32_t x1, int32_t y1) const {
    std::vector<std::string> rows;
    for (int32_t y = y0; y <= y1; ++y) {
      std::string r;
      for (int32_t x = x0; x <= x1; ++x) r += At(x, y) ? 'X' : '.';
      rows.push_back(r);
    }
    return rows;
  }
  int64_t SetCount() const {
    int64_t n = 0;
    for (uint32_t v : px) n += v != 0;
    return n;
  }

  void PixelValue(int32_t x, int32_t y, uint32_t value) override {
    // Counted before the bounds check, so a write at column -1 raises both writes and outside and
    // changes no pixel.
    ++writes;
    if (x < 0 || y < 0 || x >= kFrameColumns || y >= kFrameRows) {
      ++outside;
      return;
    }
    px[y * kFrameColumns + x] = value;
  }
  void LineColor(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t value) override {
    ++lines;
    // Both ends are drawn, whichever comes first. A single point takes this branch and makes one
    // write; a slanted line is counted but leaves no pixels.
    if (x0 == x1) {
      for (int32_t y = std::min(y0, y1); y <= std::max(y0, y1); ++y) PixelValue(x0, y, value);
    } else if (y0 == y1) {
      for (int32_t x = std::min(x0, x1); x <= std::max(x0, x1); ++x) PixelValue(x, y0, value);
    } else {
      ++slanted;
    }
  }
  void VLine(int32_t x, int32_t y0, int32_t y1) override { LineColor(x, y0, x, y1, kMarkerPixel); }
  void Pixel(int32_t x, int32_t y) override { PixelValue(x, y, kMarkerPixel); }
  void Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1) override {
    LineColor(x0, y0, x1, y1, kMarkerPixel);
  }
  void Step(int32_t, int32_t, int32_t, int32_t) override {}
  void HSpan(int32_t, int32_t, int32_t) override {}
  void ThickHSpan(int32_t, int32_t, int32_t) override {}
  void DottedHLine(int32_t, int32_t, int32_t) override {}
  void DottedVLine(int32_t, int32_t, int32_t) override {}
  void FillColumns(int32_t, int32_t, int32_t, int32_t) override {}
  void ClearColumn(int32_t, uint32_t) override {}
  void DrawChar(int32_t, int32_t, int32_t, int32_t) override {}
  void SetDim(int32_t) override {}
  void Begin() override {}
  void StartSignal() override {}
  void End() override {}

  std::vector<uint32_t> px;
  int64_t writes = 0, lines = 0, outside = 0, slanted = 0;
};

// Shared by the test and the neighbours: a test changes it at will and the neighbours read it anew
// at each call, so a change acts from the next query on.
struct sPlaneWorld {
  cPlanePrimitives marker, mask;
  // The order is bottom, top, left, right, then the centre row and column: for the second grid
  // (480 + 300) / 2 = 390 and 450 / 2 = 225.
  sScreenRect grids[4] = {{280, 0, 0, 450, 140.0f, 225.0f},
                          {480, 300, 0, 450, 390.0f, 225.0f},
                          {280, 0, 0, 450, 140.0f, 225.0f},
                          {280, 0, 0, 450, 140.0f, 225.0f}};
  std::map<int32_t, int32_t> gridOf;  // signal -> grid
  std::map<int32_t, int32_t> kindOf;  // signal -> data kind
  int32_t gridCount = 1;
  std::vector<uint16_t> regionMap;
  int32_t regionStride = 0;
  std::vector<std::pair<int32_t, int32_t>> indicators;  // (number, position) shown
};

// Holds only a reference to the world, which must therefore outlive it.
class cPlaneNeighbours : public cMarkerNeighbours {
 public:
  explicit cPlaneNeighbours(sPlaneWorld& w) : w_(w) {}
  cBaseDrawPrimitives* Primitives(int32_t kind) override {
    // Every kind other than the marker plane is given the mask plane.
    return kind == kPlaneMarker ? &w_.marker : &w_.mask;
  }
  int32_t GridIndex(int32_t signal, int32_t) override {
    auto it = w_.gridOf.find(signal);
    return it == w_.gridOf.end() ? 0 : it->second;
  }
  // An index out of range gives the nearest grid, for example 3 for 7.
  sScreenRect Grid(int32_t index) override { return w_.grids[std::clamp(index, 0, 3)]; }
  int32_t GridCount() override { return w_.gridCount; }
  int32_t DisplayKind(int32_t signal, int32_t) override {
    auto it = w_.kindOf.find(signal);
    return it == w_.kindOf.end() ? 0 : it->second;
  }
  void EdgeIndicator(int32_t number, int32_t, bool show, int32_t position) override {
    // Calls that hide an indicator leave no entry; shown ones are appended in call order, repeats
    // included.
    if (show) w_.indicators.push_back({number, position});
  }
  const uint16_t* MaskRegionMap(int32_t* stride, int32_t* rows) override {
    *stride = w_.regionStride;
    *rows = w_.regionStride ? static_cast<int32_t>(w_.regionMap.size()) / w_.regionStride : 0;
    // Stride and row count are set even when null is returned. With stride 0 the rows are 0
    // without dividing; 451 x 281 words at stride 451 give 281.
    return w_.regionMap.empty() ? nullptr : w_.regionMap.data();
  }

 private:
  sPlaneWorld& w_;
};

// Every marker reset and the plane empty before each test.
class MarkerPlaneTest : public ::testing::Test {
 protected:
  // The marker tables and the trigger set are global and carry over from test to test, while w is
  // new each time. Current and previous area both start as grid 0, so neither names an area from
  // an earlier test. The plane and counters are cleared last, which drops anything the reset may
  // have written.
  void SetUp() override {
    InstallMarkerNeighbours(std::make_unique<cPlaneNeighbours>(w));
    g_TriggerMarkerSet = cTriggerMarkerSet();
    ResetAllMarkers();
    for (XYMarker* m : MarkerTable) m->area = m->previousArea = w.grids[0];
    for (Cursor* c : CursorTable) c->area = c->previousArea = w.grids[0];
    w.marker.Clear();
    w.marker.writes = w.marker.outside = 0;
  }
  // The markers are reset while the neighbours are still installed; these are then removed before
  // w, which they refer to, is destroyed.
  void TearDown() override {
    ResetAllMarkers();
    InstallMarkerNeighbours(nullptr);
  }
  // Nothing lit outside the rectangle.
  bool NothingOutside(const sScreenRect& r) const {
    // The rectangle's edges count as inside: with right = 450, column 451 is the first that fails.
    // Only the marker plane is examined.
    for (int32_t y = 0; y < kFrameRows; ++y)
      for (int32_t x = 0; x < kFrameColumns; ++x)
        if (w.marker.At(x, y) && (x < r.left || x > r.right || y < r.top || y > r.bottom))
          return false;
    return true;
  }
  sPlaneWorld w;
};
