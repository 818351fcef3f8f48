// Drawing primitives that paint into rows of characters, for pictures a test can state as pixel
// art: '#' full intensity, '+' dimmed, '.' nothing. LineColor and PixelValue write a plane value
// as the board does, a line the same as its pixels one by one: 0xFFFF '#', 0 nothing ('.'), any
// other value its digit. Points outside the canvas are dropped.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "display/scope_graphics.h"

namespace display_test {

class cArtPrimitives : public cBaseDrawPrimitives {
 public:
  cArtPrimitives(int32_t columns, int32_t rows)
      : art(static_cast<size_t>(rows), std::string(static_cast<size_t>(columns), '.')) {}
  std::vector<std::string> art;
  std::vector<std::string> texts;  // characters drawn, as "x,y:c"

  void Pixel(int32_t x, int32_t y) override { Put(x, y, Ink()); }
  void Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1) override {
    Bresenham(x0, y0, x1, y1, Ink());
  }
  void Step(int32_t x0, int32_t y0, int32_t x1, int32_t y1) override {
    HSpan(y0, x0, x1);
    VLine(x1, y0, y1);
  }
  void HSpan(int32_t y, int32_t x0, int32_t x1) override {
    for (int32_t x = std::min(x0, x1); x <= std::max(x0, x1); ++x) Put(x, y, Ink());
  }
  void ThickHSpan(int32_t y, int32_t x0, int32_t x1) override {
    HSpan(y - 1, x0, x1);
    HSpan(y, x0, x1);
  }
  void DottedHLine(int32_t, int32_t, int32_t) override {}
  void VLine(int32_t x, int32_t y0, int32_t y1) override {
    for (int32_t y = std::min(y0, y1); y <= std::max(y0, y1); ++y) Put(x, y, Ink());
  }
  void DottedVLine(int32_t, int32_t, int32_t) override {}
  void FillColumns(int32_t x0, int32_t x1, int32_t y0, int32_t y1) override {
    for (int32_t x = x0; x <= x1; ++x) VLine(x, y0, y1);
  }
  void PixelValue(int32_t x, int32_t y, uint32_t value) override {
    Put(x, y, Digit(value));
  }
  void LineColor(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t value) override {
    Bresenham(x0, y0, x1, y1, value == 0xFFFF ? '#' : Digit(value));
  }
  void ClearColumn(int32_t, uint32_t) override {}
  void DrawChar(int32_t, int32_t code, int32_t x, int32_t y) override {
    texts.push_back(std::to_string(x) + "," + std::to_string(y) + ":" + static_cast<char>(code));
  }
  void SetDim(int32_t dim) override { dim_ = dim == 1; }
  void Begin() override {}
  void StartSignal() override {}
  void End() override {}

  // The characters drawn, joined.
  std::string Text() const {
    std::string t;
    for (const std::string& s : texts) t += s.back();
    return t;
  }

 private:
  char Ink() const { return dim_ ? '+' : '#'; }
  static char Digit(uint32_t value) {
    return value == 0 ? '.' : static_cast<char>('0' + std::min<uint32_t>(value, 9));
  }
  void Put(int32_t x, int32_t y, char c) {
    if (y < 0 || y >= static_cast<int32_t>(art.size()) || x < 0 ||
        x >= static_cast<int32_t>(art[0].size()))
      return;
    art[static_cast<size_t>(y)][static_cast<size_t>(x)] = c;
  }
  void Bresenham(int32_t x0, int32_t y0, int32_t x1, int32_t y1, char c) {
    const int32_t dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int32_t sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int32_t err = dx + dy;
    for (;;) {
      Put(x0, y0, c);
      if (x0 == x1 && y0 == y1) return;
      const int32_t e2 = 2 * err;
      if (e2 >= dy) err += dy, x0 += sx;
      if (e2 <= dx) err += dx, y0 += sy;
    }
  }
  bool dim_ = false;
};

}  // namespace display_test
