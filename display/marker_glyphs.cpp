/*
 * Turns small text pictures into bit arrays for markers, cursors and digits. Each picture is
 * parsed by sGlyphStore when its accessor is first called and then kept in a function-local
 * static, so the references and pointers handed out stay valid while the program runs. The public
 * functions at the end check the shape or digit, because the table lookups behind them do not.
 */
#include "display/marker_glyphs.h"

#include <vector>

namespace {

// A glyph from its rows, top to bottom, separated by blanks: 'X' draws, '.' leaves alone.
struct sGlyphStore {
  // One word a pixel, 1 or 0, row after row from the top.
  std::vector<uint32_t> bits;
  // Points into bits, so a copied store would still refer to the vector of the original.
  sMarkerGlyph glyph{};
  explicit sGlyphStore(const char* rows) {
    int32_t width = 0, column = 0, height = 0;
    // The loop has no end test of its own: the closing null must first end the last row, as a
    // blank does.
    for (const char* c = rows;; ++c) {
      if (*c == 'X' || *c == '.') {
        bits.push_back(*c == 'X' ? 1u : 0u);
        ++column;
        continue;
      }
      // Several blanks in a row count as one break. The width is that of the last row, so all rows
      // must be equally long: "XX. .X." gives 3 x 2 with the bits 1 1 0 0 1 0.
      if (column > 0) {
        width = column;
        ++height;
      }
      column = 0;
      if (*c == '\0') break;
    }
    // Set only after the last push_back, since a growing vector moves its data.
    glyph = {bits.data(), width, height};
  }
};

// The four label pictures are each 11 wide and 7 high, a capital letter with a smaller x or y to
// its lower right.
const sGlyphStore& Ax() {
  static const sGlyphStore g(
      "..X........ .X.X....... .X.X..X...X X...X..X.X. XXXXX...X.. X...X..X.X. X...X.X...X");
  return g;
}
const sGlyphStore& Bx() {
  static const sGlyphStore g(
      "XXXX....... X...X...... X...X.X...X XXXXX..X.X. X...X...X.. X...X..X.X. XXXX..X...X");
  return g;
}
const sGlyphStore& Ay() {
  static const sGlyphStore g(
      "..X........ .X.X....... .X.X..X...X X...X..X.X. XXXXX...X.. X...X...X.. X...X...X..");
  return g;
}
const sGlyphStore& By() {
  static const sGlyphStore g(
      "XXXX....... X...X...... X...X.X...X XXXXX..X.X. X...X...X.. X...X...X.. XXXX....X..");
  return g;
}
// The same 11 x 7 size as the labels, with every bit 0.
const sGlyphStore& Blank() {
  static const sGlyphStore g(
      "........... ........... ........... ........... ........... ........... ...........");
  return g;
}
// A 9 x 9 frame with a cross through its middle. The blank that ends the first string matters:
// without it two rows would join into one of 18.
const sGlyphStore& Crossing() {
  static const sGlyphStore g(
      "XXXXXXXXX X...X...X X...X...X X...X...X XXXXXXXXX X...X...X X...X...X X...X...X "
      "XXXXXXXXX");
  return g;
}

// By index: diamond, disc, triangle pointing down, square, triangle pointing up. The first two are
// 11 x 11, the others 9 x 9. The index is not checked here.
const sGlyphStore& CursorGlyphStore(int32_t shape) {
  static const sGlyphStore g[kCursorShapes] = {
      sGlyphStore(".....X..... ....XXX.... ...XXXXX... ..XXXXXXX.. .XXXXXXXXX. XXXXXXXXXXX "
                  ".XXXXXXXXX. ..XXXXXXX.. ...XXXXX... ....XXX.... .....X....."),
      sGlyphStore("....XXX.... ..XXXXXXX.. .XXXXXXXXX. .XXXXXXXXX. XXXXXXXXXXX XXXXXXXXXXX "
                  "XXXXXXXXXXX .XXXXXXXXX. .XXXXXXXXX. ..XXXXXXX.. ....XXX...."),
      sGlyphStore("XXXXXXXXX XXXXXXXXX .XXXXXXX. .XXXXXXX. ..XXXXX.. ..XXXXX.. ...XXX... "
                  "...XXX... ....X...."),
      sGlyphStore("XXXXXXXXX XXXXXXXXX XXXXXXXXX XXXXXXXXX XXXXXXXXX XXXXXXXXX XXXXXXXXX "
                  "XXXXXXXXX XXXXXXXXX"),
      sGlyphStore("....X.... ...XXX... ...XXX... ..XXXXX.. ..XXXXX.. .XXXXXXX. .XXXXXXX. "
                  "XXXXXXXXX XXXXXXXXX"),
  };
  return g[shape];
}

constexpr int32_t kDigits = 10;
// Each digit is 7 wide and 9 high with an empty column on both sides; d must be 0 to 9.
const sGlyphStore& Digit(int32_t d) {
  static const sGlyphStore g[kDigits] = {
      sGlyphStore("..XXX.. .X...X. .X...X. .X...X. .X...X. .X...X. .X...X. .X...X. ..XXX.."),
      sGlyphStore("...X... .XXX... ...X... ...X... ...X... ...X... ...X... ...X... ...X..."),
      sGlyphStore("..XXX.. .X...X. .....X. .....X. ....X.. ...X... ..X.... .X..... .XXXXX."),
      sGlyphStore("..XXX.. .X...X. .....X. .....X. ..XXX.. .....X. .....X. .X...X. ..XXX.."),
      sGlyphStore("....X.. ...XX.. ...XX.. ..X.X.. ..X.X.. .X..X.. .XXXXX. ....X.. ....X.."),
      sGlyphStore(".XXXXX. .X..... .X..... .XXXX.. .X...X. .....X. .....X. .X...X. ..XXX.."),
      sGlyphStore("..XXX.. .X...X. .X..... .X..... .XXXX.. .X...X. .X...X. .X...X. ..XXX.."),
      sGlyphStore(".XXXXX. .....X. .....X. ....X.. ....X.. ...X... ...X... ..X.... ..X...."),
      sGlyphStore("..XXX.. .X...X. .X...X. .X...X. ..XXX.. .X...X. .X...X. .X...X. ..XXX.."),
      sGlyphStore("..XXX.. .X...X. .X...X. .X...X. ..XXXX. .....X. .....X. .X...X. ..XXX.."),
  };
  return g[d];
}

}  // namespace

const sMarkerGlyph& GlyphAx() { return Ax().glyph; }
const sMarkerGlyph& GlyphBx() { return Bx().glyph; }
const sMarkerGlyph& GlyphAy() { return Ay().glyph; }
const sMarkerGlyph& GlyphBy() { return By().glyph; }
const sMarkerGlyph& GlyphBlank() { return Blank().glyph; }
const sMarkerGlyph& GlyphCrossing() { return Crossing().glyph; }
// A shape out of range gets the diamond, shape 0.
const sMarkerGlyph& CursorGlyph(int32_t shape) {
  return CursorGlyphStore(shape >= 0 && shape < kCursorShapes ? shape : 0).glyph;
}
// Gives null outside 0 to 9 instead of a substitute, so the caller has to test the result.
const sMarkerGlyph* MaskDigitGlyph(int32_t digit) {
  return digit >= 0 && digit < kDigits ? &Digit(digit).glyph : nullptr;
}
