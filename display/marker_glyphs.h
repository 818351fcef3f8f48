// The glyph bitmaps of the on-screen markers and of the mask-plane digits. A glyph is row-major,
// one 32-bit word per pixel; bit 0 set draws the pixel.
#pragma once
#include <cstdint>

struct sMarkerGlyph {
  const uint32_t* bits;
  int32_t width;
  int32_t height;
};

// The letters of the time markers (A and B with a small x), of the level markers (with a small y),
// the blank glyph of the general-purpose level marker and the boxed cross where a level crosses
// the waveform.
const sMarkerGlyph& GlyphAx();
const sMarkerGlyph& GlyphBx();
const sMarkerGlyph& GlyphAy();
const sMarkerGlyph& GlyphBy();
const sMarkerGlyph& GlyphBlank();
const sMarkerGlyph& GlyphCrossing();
// The five cursor shapes: 0 diamond, 1 disc, 2 downward triangle, 3 square, 4 upward triangle.
constexpr int32_t kCursorShapes = 5;
const sMarkerGlyph& CursorGlyph(int32_t shape);
// The digits 0-9 of the mask plane (7 x 9); null outside 0-9.
const sMarkerGlyph* MaskDigitGlyph(int32_t digit);
