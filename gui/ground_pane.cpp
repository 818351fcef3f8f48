/*
 * Paints level markers into a 24-bit bitmap strip and tells which marker lies under a point. The
 * central data is one 64-bit word per pixel, in which each bit stands for a marker covering that
 * pixel. Loading glyphs builds the masks, placing or removing a marker changes its bits, and a
 * render pass turns the words into colours and hands the image to the bitmap. Hit tests read the
 * words, not the colours. Create must come before placing, and glyphs must be loaded for a marker
 * to cover anything. Marker colours and the selection are shared by all panes.
 */
#include "gui/ground_pane.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>

#include "settings/palette.h"

namespace {

constexpr int32_t kGroundPaneBytesPerPixel = 3;
// Palette indexes a colour may have.
constexpr int32_t kPaletteIndexes = 256;
// Atomic because every pane reads and writes the same set. Storing a colour paints nothing; a pane
// shows it at its next render.
std::atomic<int32_t> g_markerColours[CGroundPane::kMarkerCount];
std::atomic<uint64_t> g_selected{0};
// Marks the colours as unset during static initialisation. Without it they would start at 0, which
// is itself a palette index.
struct sColoursUnset {
  sColoursUnset() {
    for (auto& c : g_markerColours) c = CGroundPane::kUnsetColour;
  }
} g_coloursUnset;

constexpr size_t kMaskSetSize = CGroundPane::kGlyphHeight * CGroundPane::kGlyphWidth;

// Lays the masks out by kind, then variant, row and column. Kind 0, variant 1, row 2, column 3 is
// at kMaskSetSize + 2 * kGlyphWidth + 3. Nothing is checked here, so callers must pass values in
// range.
size_t MaskIndex(int32_t kind, int32_t variant, int32_t row, int32_t column) {
  return (static_cast<size_t>(kind) * CGroundPane::kVariants + variant) * kMaskSetSize +
         static_cast<size_t>(row) * CGroundPane::kGlyphWidth + column;
}

// The 64-bit one is needed: shifting a plain int would be undefined for the higher markers. Marker
// ids must stay below 64.
uint64_t Bit(int32_t marker) { return uint64_t{1} << marker; }
bool ValidMarker(int32_t m) { return m >= 0 && m < CGroundPane::kMarkerCount; }
bool ValidKind(int32_t k) { return k >= 0 && k < CGroundPane::kKinds; }

bool OverlapLike(int32_t colour) {
  for (int32_t c : CGroundPane::kOverlapLikeColours)
    if (colour == c) return true;
  return false;
}

// 24-bit rows padded to whole 16-bit words, as the bitmap keeps them.
int32_t RowBytes(int32_t width) { return (width * 24 + 15) / 16 * 2; }

}  // namespace

// A position of -1, -1 means that the marker has not been placed in that kind. The empty ranges, 0
// to 0, are opened to the pane's height by Create.
CGroundPane::CGroundPane(int32_t strip) : strip_(strip) {
  for (auto& m : position_)
    for (POINT& p : m) p = POINT{-1, -1};
  std::fill(std::begin(rangeTop_), std::end(rangeTop_), 0);
  std::fill(std::begin(rangeBottom_), std::end(rangeBottom_), 0);
}

CGroundPane::~CGroundPane() = default;

bool CGroundPane::Create(int32_t width, int32_t height, int32_t overlapColour,
                         int32_t backgroundColour) {
  if (width <= 0 || height <= 0) return false;
  overlapColour_ = overlapColour;
  backgroundColour_ = backgroundColour;
  width_ = width;
  height_ = height;
  // Rows are padded to an even number of bytes: a width of 5 needs 15 bytes, and (120 + 15) / 16 *
  // 2 gives 16.
  stride_ = RowBytes(width);
  imageSize_ = stride_ * height;
  pixels_.assign(static_cast<size_t>(imageSize_), 0);
  owners_.assign(static_cast<size_t>(width) * height, 0);
  // A range set before Create is kept; an empty or inverted one gets the pane's height as its
  // bottom.
  for (int32_t m = 0; m < kMarkerCount; ++m) {
    if (rangeBottom_[m] <= rangeTop_[m]) rangeBottom_[m] = height;
  }
  if (!CreateFromBits(width, height, 1, 24, pixels_.data())) return false;
  ClearAll();
  return true;
}

// Replaces all masks, so one call must bring every marker's glyphs. A glyph pixel belongs to the
// marker when it has exactly the marker's palette colour, so the palette must hold its final
// colours by then. Markers already placed are not redrawn.
void CGroundPane::LoadGlyphs(int32_t count, const sGroundGlyph* glyphs) {
  glyphMasks_.assign(kMaskSetSize * kKinds * kVariants, 0);
  for (int32_t i = 0; i < count; ++i) {
    const sGroundGlyph& g = glyphs[i];
    if (!ValidMarker(g.marker) || !ValidKind(g.kind)) continue;
    SetMarkerColor(g.marker, g.colour);
    uint8_t want[3] = {};
    g_ScopePalette.GetColorBGR(g.colour, want);
    // The palette delivers blue, green, red, while RGB takes red first, hence the reversed
    // indexes.
    const COLORREF wanted = RGB(want[2], want[1], want[0]);
    for (int32_t v = 0; v < kVariants; ++v) {
      const sGroundGlyph::sVariant& gv = g.variants[v];
      sSize& size = sizes_[g.marker][g.kind][v];
      // Larger glyphs are cut to the size of one mask set, which keeps MaskIndex within its block.
      size.width = std::clamp(gv.width, 0, kGlyphWidth);
      size.height = std::clamp(gv.height, 0, kGlyphHeight);
      size.levelRow = gv.levelRow;
      CScopeBitmap glyph;
      const bool loaded = glyph.LoadResource(static_cast<uint32_t>(gv.bitmap));
      // Walks the full mask set and not just the glyph's size, so that a repeated entry for the
      // same marker and kind leaves no bits of the earlier one. A bitmap that fails to load gives
      // an empty mask.
      for (int32_t row = 0; row < kGlyphHeight; ++row)
        for (int32_t col = 0; col < kGlyphWidth; ++col) {
          uint64_t& mask = glyphMasks_[MaskIndex(g.kind, v, row, col)];
          const bool own = loaded && row < size.height && col < size.width &&
                           glyph.Pixels()->GetPixel(col, row) == wanted;
          mask = own ? mask | Bit(g.marker) : mask & ~Bit(g.marker);
        }
    }
  }
}

int32_t CGroundPane::SetMarkerColor(int32_t marker, int32_t colour) {
  if (!ValidMarker(marker)) return 0;
  // The exchange reads the old colour and stores the new one in a single atomic step. The result 1
  // tells the caller that the colour changed and panes need a refresh.
  return g_markerColours[marker].exchange(colour) != colour ? 1 : 0;
}

int32_t CGroundPane::MarkerColor(int32_t marker) {
  return ValidMarker(marker) ? g_markerColours[marker].load() : kUnsetColour;
}

void CGroundPane::SetMarkerRange(int32_t marker, int32_t top, int32_t bottom) {
  if (!ValidMarker(marker)) return;
  rangeTop_[marker] = top;
  rangeBottom_[marker] = bottom;
}

// Clears the marker's bit in the whole glyph box and leaves the other bits, so markers underneath
// reappear at the next render. Pixels beyond the pane are skipped. The caller must have checked
// the marker id.
void CGroundPane::ClearArea(int32_t marker, int32_t x, int32_t y, int32_t kind, int32_t variant) {
  if (owners_.empty() || !ValidKind(kind)) return;
  const sSize& size = sizes_[marker][kind][variant];
  for (int32_t row = 0; row < size.height; ++row)
    for (int32_t col = 0; col < size.width; ++col) {
      const int32_t px = x + col, py = y + row;
      if (px < 0 || py < 0 || px >= width_ || py >= height_) continue;
      Owner(px, py) &= ~Bit(marker);
    }
}

void CGroundPane::PlaceMarker(int32_t marker, int32_t kind, int32_t x, int32_t level,
                              bool eraseFirst) {
  if (!ValidMarker(marker) || !ValidKind(kind) || owners_.empty()) return;
  if (eraseFirst) {
    // Must run before the new kind is stored, because the old kind and variant give the place and
    // size of what is to be erased.
    const POINT at = position_[marker][kind_[marker]];
    ClearArea(marker, at.x, at.y, kind_[marker], variant_[marker]);
  }
  kind_[marker] = kind;
  const int32_t top = rangeTop_[marker];
  const int32_t bottom = rangeBottom_[marker];
  const int32_t h0 = sizes_[marker][kind][kAtLevel].levelRow;
  const int32_t h2 = sizes_[marker][kind][kBelowBottom].height;
  // With a range of 0 to 200 and level row 5, level 50 puts the glyph's top at 45. Level 0 pins
  // the above-top glyph to row 0. Level 196 exceeds 200 - 5 and takes the below-bottom glyph,
  // which ends at the range's bottom; level 195 still gets the normal one.
  int32_t variant = kAtLevel;
  int32_t y = level - h0;
  if (level <= top) {
    variant = kAboveTop;
    y = top;
  } else if (bottom - h0 < level) {
    variant = kBelowBottom;
    y = bottom - h2;
  }
  position_[marker][kind] = POINT{x, y};
  variant_[marker] = variant;
  const sSize& size = sizes_[marker][kind][variant];
  for (int32_t row = 0; row < size.height; ++row)
    for (int32_t col = 0; col < size.width; ++col) {
      const int32_t px = x + col, py = y + row;
      if (px < 0 || py < 0 || px >= width_ || py >= height_) continue;
      const bool own = !glyphMasks_.empty() &&
                       (glyphMasks_[MaskIndex(kind, variant, row, col)] & Bit(marker)) != 0;
      uint64_t& owner = Owner(px, py);
      owner = own ? owner | Bit(marker) : owner & ~Bit(marker);
    }
  Render();
}

// The stored position is not reset, so MarkerPosition goes on reporting the last place after the
// removal.
void CGroundPane::RemoveMarker(int32_t marker, bool useStored, int32_t x, int32_t y) {
  if (!ValidMarker(marker)) return;
  if (useStored) {
    const POINT at = position_[marker][kind_[marker]];
    x = at.x;
    y = at.y;
  }
  ClearArea(marker, x, y, kind_[marker], variant_[marker]);
  Render();
}

// The old glyph is erased while its kind is still current. The new kind appears only once
// PlaceMarker is called.
void CGroundPane::SetMarkerKind(int32_t marker, int32_t kind) {
  if (!ValidMarker(marker) || !ValidKind(kind) || kind == kind_[marker]) return;
  RemoveMarker(marker, true, 0, 0);
  kind_[marker] = kind;
}

// At most one marker is selected: each accepted code replaces the mask. Code 4 selects marker 16
// and code 35 marker 47. A code outside the known ranges keeps the selection but still repaints.
void CGroundPane::SelectMarker(int32_t code) {
  constexpr int32_t kClear = -1;
  constexpr int32_t kFirstDigital = 4, kLastDigital = 35, kDigitalShift = 12;
  constexpr int32_t kFirstBus = 36, kLastBus = 39, kBusShift = -4;
  if (code == kClear) {
    g_selected = 0;
  } else if (code >= kFirstDigital && code <= kLastDigital) {
    g_selected = Bit(code + kDigitalShift);
  } else if (code >= kFirstBus && code <= kLastBus) {
    g_selected = Bit(code + kBusShift);
  }
  Render();
}

void CGroundPane::ClearAll() {
  std::fill(owners_.begin(), owners_.end(), 0);
  Render();
}

// The colour of a pixel covered by `mask`: the background, the selection colour, or the markers'
// colour in ascending id order: the lowest one's, unless another of a different colour (or any
// other, when the lowest one's colour reads as overlap) covers the pixel too.
int32_t CGroundPane::ComposeColour(uint64_t mask, uint64_t selected,
                                   const int32_t* markerColours) const {
  if (mask == 0) return backgroundColour_;
  // Tested before any overlap, so a selected marker shows in full even where others cover it.
  if (mask & selected) return kSelectedColour;
  const int32_t running = markerColours[std::countr_zero(mask)];
  // Drops the lowest set bit. For markers 2 and 4 the mask is 10100 in binary: the running colour
  // is marker 2's, and the rest, 10000, leaves marker 4 to compare.
  uint64_t rest = mask & (mask - 1);
  if (rest != 0 && OverlapLike(running)) return overlapColour_;
  for (; rest != 0; rest &= rest - 1)
    if (markerColours[std::countr_zero(rest)] != running) return overlapColour_;
  return running;
}

void CGroundPane::Render() {
  if (pixels_.empty()) return;
  // The shared state and the colours' bytes, read once per pass.
  const uint64_t selected = g_selected.load();
  int32_t markerColours[kMarkerCount];
  for (int32_t m = 0; m < kMarkerCount; ++m) markerColours[m] = g_markerColours[m].load();
  uint8_t bgr[kPaletteIndexes][kGroundPaneBytesPerPixel] = {};
  bool known[kPaletteIndexes] = {};
  auto bytesOf = [&](int32_t colour) -> const uint8_t* {
    if (colour < 0 || colour >= kPaletteIndexes) return bgr[0];
    // Each palette colour is fetched at most once per pass, however many pixels use it.
    if (!known[colour]) {
      g_ScopePalette.GetColorBGR(colour, bgr[colour]);
      known[colour] = true;
    }
    return bgr[colour];
  };
  // Each row starts as the background; only covered pixels are composed.
  const uint8_t* background = bytesOf(backgroundColour_);
  std::vector<uint8_t>& plain = backgroundRow_;
  // As long as a full padded row, so that the copy below covers the padding bytes too.
  plain.resize(static_cast<size_t>(stride_));
  for (int32_t x = 0; x < width_; ++x)
    std::memcpy(&plain[static_cast<size_t>(x) * kGroundPaneBytesPerPixel], background,
                kGroundPaneBytesPerPixel);
  for (int32_t y = 0; y < height_; ++y) {
    uint8_t* row = &pixels_[static_cast<size_t>(y) * stride_];
    std::memcpy(row, plain.data(), plain.size());
    const uint64_t* owners = &owners_[static_cast<size_t>(y) * width_];
    for (int32_t x = 0; x < width_; ++x) {
      if (owners[x] == 0) continue;
      const uint8_t* c = bytesOf(ComposeColour(owners[x], selected, markerColours));
      std::memcpy(row + static_cast<size_t>(x) * kGroundPaneBytesPerPixel, c,
                  kGroundPaneBytesPerPixel);
    }
  }
  SetBits(pixels_.size(), pixels_.data());
}

// For changes made outside the pane, such as a shared marker colour; does nothing until the bitmap
// exists.
void CGroundPane::Refresh() {
  if (IsLoaded()) Render();
}

// Searches outwards in rings one pixel wide, so the nearest marker wins; within a ring the lowest
// id does. Ring 0 is the point itself, and ring 1 takes its eight neighbours, as the diagonal
// distance 1.41 is below 1.5.
int32_t CGroundPane::HitTest(int32_t x, int32_t y, int32_t radius) const {
  if (radius < 0 || owners_.empty()) return -1;
  radius = std::min(radius, kMaxHitRadius);
  for (int32_t r = 0; r <= radius; ++r) {
    uint64_t found = 0;
    const double inner = r - 0.5, outer = r + 0.5;
    for (int32_t dy = -r; dy <= r; ++dy)
      for (int32_t dx = -r; dx <= r; ++dx) {
        const double d = std::sqrt(static_cast<double>(dx * dx + dy * dy));
        if (d < inner || d >= outer) continue;
        // Points beyond the pane are read from its nearest edge pixel, so a click just outside can
        // still hit a marker at the edge.
        const int32_t px = std::clamp(x + dx, 0, width_ - 1);
        const int32_t py = std::clamp(y + dy, 0, height_ - 1);
        found |= owners_[static_cast<size_t>(py) * width_ + px];
      }
    if (found == 0) continue;
    for (int32_t m = 0; m < kMarkerCount; ++m)
      if (found & Bit(m)) return m;
  }
  return -1;
}

// Works the colour out from the current owners, selection and colours, so it can differ from the
// painted image until the next render.
int32_t CGroundPane::ColourAt(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return -1;
  int32_t markerColours[kMarkerCount];
  for (int32_t m = 0; m < kMarkerCount; ++m) markerColours[m] = g_markerColours[m].load();
  return ComposeColour(owners_[static_cast<size_t>(y) * width_ + x], g_selected.load(),
                       markerColours);
}

uint64_t CGroundPane::OwnersAt(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return owners_[static_cast<size_t>(y) * width_ + x];
}

int32_t CGroundPane::MarkerVariant(int32_t marker) const {
  return ValidMarker(marker) ? variant_[marker] : -1;
}

// Positions are kept per kind, so the place of a kind not shown now can still be asked for.
POINT CGroundPane::MarkerPosition(int32_t marker, int32_t kind) const {
  return ValidMarker(marker) && ValidKind(kind) ? position_[marker][kind] : POINT{-1, -1};
}
