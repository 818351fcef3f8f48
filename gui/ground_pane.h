// The ground-marker strip beside a waveform grid: each displayed signal has a small glyph at its
// reference level (for a channel, its ground), an arrow at the top or bottom edge when that level
// lies outside the grid's range, the selected marker in the selection colour and overlapping
// markers of different colours in the overlap colour; a hit test tells which marker lies under
// or near the mouse.
//
// Ownership is kept per pixel as a 64-bit mask (bit n: marker n covers the pixel), so placing,
// removing and hit testing touch only the glyph's rectangle; the picture is composed from the
// masks in one pass. The marker colours and the selection are shared by both strips.
#pragma once
#include <cstdint>
#include <vector>

#include "gui/scope_bitmap.h"

// One glyph record: a marker's glyph of one kind in its three variants (at the level, the up
// arrow at the top edge, the down arrow at the bottom edge).
struct sGroundGlyph {
  int32_t marker;
  int32_t kind;    // 0-2
  int32_t colour;  // palette index; only glyph pixels of exactly this colour are the marker's
  struct sVariant {
    int32_t bitmap;  // resource id
    int32_t width;
    int32_t height;
    int32_t levelRow;
  } variants[3];
};

class CGroundPane : public CScopeBitmap {
 public:
  static constexpr int32_t kMarkerCount = 38;
  static constexpr int32_t kKinds = 3;
  static constexpr int32_t kVariants = 3;
  static constexpr int32_t kGlyphWidth = 18;
  static constexpr int32_t kGlyphHeight = 13;
  // Variants.
  static constexpr int32_t kAtLevel = 0;
  static constexpr int32_t kAboveTop = 1;
  static constexpr int32_t kBelowBottom = 2;
  // Colours: the selected marker's, and the defaults of a strip.
  static constexpr int32_t kSelectedColour = 26;
  static constexpr int32_t kOverlapColour = 27;
  static constexpr int32_t kBackgroundColour = 32;
  // The markers whose own colour reads as overlap when another marker covers the same pixel.
  static constexpr int32_t kOverlapLikeColours[2] = {25, 27};
  static constexpr int32_t kUnsetColour = -1;
  static constexpr int32_t kMaxHitRadius = 50;

  explicit CGroundPane(int32_t strip);
  ~CGroundPane();

  // The strip's size and colours; everything cleared.
  bool Create(int32_t width, int32_t height, int32_t overlapColour, int32_t backgroundColour);
  // The glyphs of the markers (colours, sizes, level rows and masks).
  void LoadGlyphs(int32_t count, const sGroundGlyph* glyphs);
  // 1 when the marker's colour changed.
  static int32_t SetMarkerColor(int32_t marker, int32_t colour);
  static int32_t MarkerColor(int32_t marker);
  // The vertical range of the grid that shows the marker's signal (strip rows).
  void SetMarkerRange(int32_t marker, int32_t top, int32_t bottom);
  // Places the marker's glyph of `kind` at column x for level row `level` (erasing its previous
  // glyph first when asked).
  void PlaceMarker(int32_t marker, int32_t kind, int32_t x, int32_t level, bool eraseFirst);
  // Removes the marker's glyph at its stored place (or at x, y).
  void RemoveMarker(int32_t marker, bool useStored, int32_t x, int32_t y);
  void SetMarkerKind(int32_t marker, int32_t kind);
  // -1 clears the selection; codes 4-35 select marker code + 12, 36-39 marker code - 4; others
  // leave it. The selection is both strips'; this one is composed again at once.
  void SelectMarker(int32_t code);
  void ClearAll();
  void Render();
  void Refresh();
  // The marker nearest (x, y) within `radius` (at most 50): the lowest id of the first ring
  // around the point that holds one; -1 for none or a negative radius.
  int32_t HitTest(int32_t x, int32_t y, int32_t radius) const;

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  int32_t RowStride() const { return stride_; }
  // The palette index a pixel is composed in (-1 outside), and the markers covering it.
  int32_t ColourAt(int32_t x, int32_t y) const;
  uint64_t OwnersAt(int32_t x, int32_t y) const;
  int32_t MarkerVariant(int32_t marker) const;
  POINT MarkerPosition(int32_t marker, int32_t kind) const;
  const std::vector<uint8_t>& PixelBuffer() const { return pixels_; }

 private:
  struct sSize {
    int32_t width = 0, height = 0, levelRow = 0;
  };
  uint64_t& Owner(int32_t x, int32_t y) { return owners_[static_cast<size_t>(y) * width_ + x]; }
  void ClearArea(int32_t marker, int32_t x, int32_t y, int32_t kind, int32_t variant);
  int32_t ComposeColour(uint64_t mask, uint64_t selected, const int32_t* markerColours) const;

  int32_t strip_;
  int32_t width_ = -1;
  int32_t height_ = -1;
  int32_t stride_ = -1;
  int32_t imageSize_ = -1;
  int32_t overlapColour_ = kOverlapColour;
  int32_t backgroundColour_ = kBackgroundColour;
  sSize sizes_[kMarkerCount][kKinds][kVariants];
  // Glyph masks: per kind and variant, 13 rows of 18 masks.
  std::vector<uint64_t> glyphMasks_;
  int32_t kind_[kMarkerCount] = {};
  int32_t variant_[kMarkerCount] = {};
  POINT position_[kMarkerCount][kKinds];
  int32_t rangeTop_[kMarkerCount];
  int32_t rangeBottom_[kMarkerCount];
  std::vector<uint8_t> pixels_;
  std::vector<uint8_t> backgroundRow_;  // one row of the background, for Render
  std::vector<uint64_t> owners_;
};
