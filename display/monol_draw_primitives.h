// The drawing primitives on the display board's frame buffer. They write the current drawing
// value of the graphics (cMonoliteGraphics) unless they take an explicit value. Every primitive
// is clipped to the buffer's 640 x 512 pixels: nothing outside it is written, whatever the
// coordinates.
#pragma once
#include <cstdint>

#include "display/scope_graphics.h"

class cMonoliteGraphics;

// The packed-port mask of columns e..f (0 <= e <= f <= 7) of an eight-pixel group: the same byte
// twice, a 0 bit selecting a column.
uint16_t SpanMask(int32_t e, int32_t f);

class cMonolDrawPrimitives final : public cBaseDrawPrimitives {
 public:
  explicit cMonolDrawPrimitives(cMonoliteGraphics& graphics) : g_(graphics) {}

  void Pixel(int32_t x, int32_t y) override;
  void Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1) override;
  void Step(int32_t x0, int32_t y0, int32_t x1, int32_t y1) override;
  void HSpan(int32_t y, int32_t x0, int32_t x1) override;
  void ThickHSpan(int32_t y, int32_t x0, int32_t x1) override;
  void DottedHLine(int32_t y, int32_t x0, int32_t x1) override;
  void VLine(int32_t x, int32_t y0, int32_t y1) override;
  void DottedVLine(int32_t x, int32_t y0, int32_t y1) override;
  void FillColumns(int32_t x0, int32_t x1, int32_t y0, int32_t y1) override;
  void PixelValue(int32_t x, int32_t y, uint32_t value) override;
  void LineColor(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t value) override;
  void ClearColumn(int32_t x, uint32_t planes) override;
  void FillRow(int32_t y, uint32_t value) override;
  void ClearPlane() override;
  void DrawChar(int32_t font, int32_t code, int32_t x, int32_t y) override;
  void SetDim(int32_t dim) override;
  void Begin() override;
  void StartSignal() override {}
  void End() override;

  void Bind(int32_t signal) { signal_ = signal; }
  int32_t BoundSignal() const { return signal_; }

 private:
  void Put(int64_t x, int64_t y, uint32_t value);
  // Pixels (x, a..b) or (a..b, y), clipped.
  void Column(int64_t x, int64_t a, int64_t b, uint32_t value);
  void Row(int64_t y, int64_t a, int64_t b, uint32_t value);
  void Span(int32_t y, int32_t a, int32_t b, bool thick);
  void Dotted(bool horizontal, int32_t fixed, int32_t from, int32_t to);

  cMonoliteGraphics& g_;
  int32_t signal_ = -1;
};
