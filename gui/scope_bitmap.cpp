/*
 * Fills, recolours, draws and exports one picture held as a 24-bit surface. The loaders drop the
 * old picture first, build a new surface, pass it to Adopt and record where it came from after
 * that succeeded, so a failed load leaves no pixels. The palette copy ties loading to drawing:
 * resource pixels are coloured from it, and both draw methods compare it with the live palette and
 * load the resource again when a colour in use has changed. Exporting reduces the picture to 256
 * colours and hands it to a library loaded for that one call.
 */
#include "platform/os/host_file.h"
#include "gui/scope_bitmap.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <unordered_map>
#include <vector>

#include "gui/bitmap_resources.h"
#include "platform/os/module.h"
#include "platform/os/vfs.h"
#include "platform/ui/gfx_bmp.h"

namespace {

constexpr uint32_t kLastReservedSource = CScopeBitmap::kSourceScreen;
constexpr int32_t kIndexedBits = 8;
constexpr int32_t kColourBits = 24;
constexpr int32_t kScopeBitmapBytesPerPixel = 3;
// The longest path a bitmap remembers.
constexpr size_t kMaxPathLength = 259;
// A BMP file larger than this is refused before it is read (the largest picture the reader
// accepts is a side of gfx::kMaxSurfaceSide; the instrument's own are screen-sized).
constexpr size_t kMaxFileBytes = size_t{64} << 20;
// The grey conversion: near-white pixels become white first.
constexpr uint8_t kNearWhiteRed = 248, kNearWhiteGreen = 252, kNearWhiteBlue = 248;
// The weights add up to 1, so white stays 255.
constexpr double kGreyRed = 0.30, kGreyGreen = 0.59, kGreyBlue = 0.11;
constexpr int32_t kExportColours = 256;

COLORREF PaletteColour(int32_t index) { return g_ScopePalette.GetColor(index); }

// Rows of ((width x bits + 15) / 16) x 2 bytes: the layout CreateFromBits takes.
size_t WordRowBytes(int32_t width, int32_t bits) {
  // For 5 pixels of 24 bits: (120 + 15) / 16 = 8 words, or 16 bytes, of which 15 hold pixels.
  return (static_cast<size_t>(width) * bits + 15) / 16 * 2;
}
// Rows padded to four bytes, as the export takes them: 5 pixels of 8 bits give (40 + 31) / 32 * 4
// = 8 bytes.
size_t DwordRowBytes(int32_t width, int32_t bits) {
  return (static_cast<size_t>(width) * bits + 31) / 32 * 4;
}

// Reads a file of at most kMaxFileBytes through the virtual file system's path mapping. On failure
// `out` is left unchanged and the reason is dropped.
bool ReadHostFile(const std::string& path, std::vector<uint8_t>& out) {
  std::string bytes;
  plat::FileProblem problem;
  if (!plat::ReadWholeRegularFile(plat::vfs::ToHostPath(path), kMaxFileBytes, &bytes, &problem))
    return false;
  out.assign(bytes.begin(), bytes.end());
  return true;
}

// The full source rectangle of a surface, or the given one.
RECT SourceRect(const gfx::Surface& s, const RECT* source) {
  return source ? *source : RECT{0, 0, s.Width(), s.Height()};
}
SIZE TargetSize(const RECT& source, const SIZE* target) {
  return target ? *target : SIZE{source.right - source.left, source.bottom - source.top};
}

// The colour-table entry of a colour: an exact entry, else the next free one, else the nearest.
class cExportTable {
 public:
  uint8_t IndexOf(COLORREF c) {
    // Screen pictures come in long runs of one colour: the last answer first.
    if (c == lastColour_) return lastIndex_;
    lastColour_ = c;
    lastIndex_ = Lookup(c);
    return lastIndex_;
  }
  const RGBQUAD* Table() const { return table_; }

 private:
  uint8_t Lookup(COLORREF c) {
    const auto it = exact_.find(c);
    if (it != exact_.end()) return it->second;
    // The first 256 different colours get entries of their own; from the 257th on, a new colour
    // takes the nearest entry.
    if (used_ < kExportColours) {
      const auto i = static_cast<uint8_t>(used_++);
      // RGBQUAD stores blue first, hence the reversed order.
      table_[i] = RGBQUAD{GetBValue(c), GetGValue(c), GetRValue(c), 0};
      exact_.emplace(c, i);
      return i;
    }
    // The table is full here, so all entries can be compared. The measure is the squared distance:
    // (12, 10, 9) against (10, 10, 10) gives 4 + 0 + 1 = 5. Among equally near entries the lowest
    // index wins.
    int64_t best = std::numeric_limits<int64_t>::max();
    uint8_t bestIndex = 0;
    for (int32_t i = 0; i < kExportColours; ++i) {
      const RGBQUAD& q = table_[i];
      const int64_t dr = int64_t{GetRValue(c)} - q.rgbRed, dg = int64_t{GetGValue(c)} - q.rgbGreen,
                    db = int64_t{GetBValue(c)} - q.rgbBlue;
      const int64_t d = dr * dr + dg * dg + db * db;
      if (d < best) {
        best = d;
        bestIndex = static_cast<uint8_t>(i);
      }
    }
    return bestIndex;
  }

  // RGB() leaves the top byte zero, so no pixel colour equals CLR_INVALID and the first call goes
  // to Lookup.
  COLORREF lastColour_ = CLR_INVALID;
  uint8_t lastIndex_ = 0;
  RGBQUAD table_[kExportColours] = {};
  int32_t used_ = 0;
  std::unordered_map<COLORREF, uint8_t> exact_;
};

// Weighted grey, rounded to the nearest value: (100, 100, 200) gives 30 + 59 + 22 = 111. (250,
// 252, 250) counts as near-white and becomes 255 instead of 251.
COLORREF Greyed(COLORREF c) {
  uint8_t r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
  if (r >= kNearWhiteRed && g >= kNearWhiteGreen && b >= kNearWhiteBlue) r = g = b = 255;
  const auto grey = static_cast<uint8_t>(kGreyRed * r + kGreyGreen * g + kGreyBlue * b + 0.5);
  return RGB(grey, grey, grey);
}

}  // namespace

CScopeBitmap::CScopeBitmap() = default;
CScopeBitmap::~CScopeBitmap() = default;

// resourceId_ and loadKind_ are kept: Reload can take the remembered id back as the source later.
bool CScopeBitmap::Unload() {
  const bool was = pixels_ != nullptr || source_ != kSourceNone;
  pixels_.reset();
  source_ = kSourceNone;
  path_.clear();
  return was;
}

// The copy serves twice: the loaders colour indexed pixels from it, and PaletteChanged compares it
// with the live palette.
void CScopeBitmap::TakePaletteCopy() {
  for (int32_t i = 0; i < kPaletteCopyEntries; ++i) paletteCopy_[i] = g_ScopePalette.GetColor(i);
}

void CScopeBitmap::ClearUsed() { std::fill(std::begin(used_), std::end(used_), 0); }

// The loaders install their new pixels here, which keeps the load count right. Given null, it
// changes nothing and the caller reports the failure.
bool CScopeBitmap::Adopt(std::unique_ptr<gfx::Surface> pixels) {
  if (!pixels) return false;
  pixels_ = std::move(pixels);
  ++loads_;
  return true;
}

bool CScopeBitmap::LoadResource(uint32_t id) {
  Unload();
  // During a reload the copy is kept, because PaletteChanged has just brought it up to date.
  if (!keepPaletteCopy_) TakePaletteCopy();
  ClearUsed();
  if (id <= kLastReservedSource) return false;
  const gfx::BmpImage image = gfx::ReadBmp(FindBitmapResource(id));
  if (!image.surface || image.bit_count != kIndexedBits) return false;
  const int32_t w = image.surface->Width(), h = image.surface->Height();
  auto pixels = gfx::Surface::Create(w, h);
  if (!pixels) return false;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t i = image.indices[static_cast<size_t>(y) * w + x];
      // Records which indexes occur, so that PaletteChanged can ignore changes to colours this
      // picture does not show.
      used_[i] = 1;
      // Indexes beyond the copied entries have no display colour and become black.
      pixels->SetPixel(x, y, i < kPaletteCopyEntries ? paletteCopy_[i] : RGB(0, 0, 0));
    }
  if (!Adopt(std::move(pixels))) return false;
  // Set after the last step that can fail, so a failed load leaves source_ at none and the former
  // resourceId_ in place.
  source_ = resourceId_ = id;
  loadKind_ = kLoadTranslated;
  return true;
}

bool CScopeBitmap::LoadFile(const std::string& file, bool flip) {
  const std::string path = file;  // the caller may hand in this object's own path
  Unload();
  std::vector<uint8_t> bytes;
  if (!ReadHostFile(path, bytes)) return false;
  gfx::BmpImage image = gfx::ReadBmp(bytes);
  if (!image.surface || image.bit_count != kIndexedBits) return false;
  // The pixels keep the file's own colours; the copy is taken as the reference for later palette
  // comparisons. No index is marked as used.
  if (!keepPaletteCopy_) TakePaletteCopy();
  ClearUsed();
  std::unique_ptr<gfx::Surface> pixels = std::move(image.surface);
  if (flip) {
    auto flipped = gfx::Surface::Create(pixels->Width(), pixels->Height());
    if (!flipped) return false;
    const int32_t h = pixels->Height();
    // Row y goes to row h - 1 - y, so of three rows 0 and 2 change places and 1 stays. A second
    // surface is needed because copying within one would overwrite rows not yet read.
    for (int32_t y = 0; y < h; ++y)
      std::copy_n(pixels->PixelAddress(0, y), pixels->Width() * kScopeBitmapBytesPerPixel,
                  flipped->PixelAddress(0, h - 1 - y));
    pixels = std::move(flipped);
  }
  if (!Adopt(std::move(pixels))) return false;
  source_ = kSourcePixels;
  path_ = path.substr(0, kMaxPathLength);
  loadKind_ = kLoadTranslated;
  return true;
}

bool CScopeBitmap::CreateFromBits(int32_t width, int32_t height, int32_t planes,
                                  int32_t bitsPerPixel, const uint8_t* bits) {
  Unload();
  if (!building_) TakePaletteCopy();
  ClearUsed();
  if (planes != 1 || !bits || (bitsPerPixel != kColourBits && bitsPerPixel != kIndexedBits))
    return false;
  auto pixels = gfx::Surface::Create(width, height);
  if (!pixels) return false;
  // Input rows are padded to two bytes, so the step from row to row can exceed the pixel bytes.
  const size_t row = WordRowBytes(width, bitsPerPixel);
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* in = bits + row * y;
    for (int32_t x = 0; x < width; ++x) {
      if (bitsPerPixel == kColourBits) {
        const uint8_t* p = in + kScopeBitmapBytesPerPixel * x;
        // The input holds blue, green, red, while RGB() takes red first.
        pixels->SetPixel(x, y, RGB(p[2], p[1], p[0]));
      } else {
        const uint8_t i = in[x];
        pixels->SetPixel(x, y, i < kPaletteCopyEntries ? paletteCopy_[i] : RGB(0, 0, 0));
      }
    }
  }
  if (!Adopt(std::move(pixels))) return false;
  source_ = kSourcePixels;
  return true;
}

// Overwrites the pixels from the top row down and stops where the data ends; rows beyond that keep
// their old content. Offsets in `bits` include the row padding.
void CScopeBitmap::SetBits(size_t bytes, const uint8_t* bits) {
  TakePaletteCopy();
  ClearUsed();
  if (!pixels_ || !bits) return;
  const int32_t w = pixels_->Width();
  const size_t row = WordRowBytes(w, kColourBits);
  const size_t pixelBytes = static_cast<size_t>(kScopeBitmapBytesPerPixel) * w;
  // Both hold blue, green, red: whole rows are copied, a last partial row pixel by pixel.
  for (int32_t y = 0; y < pixels_->Height(); ++y) {
    const size_t at = row * y;
    // Also keeps the unsigned subtraction below from wrapping round.
    if (at >= bytes) return;
    const size_t take =
        std::min(pixelBytes, (bytes - at) / kScopeBitmapBytesPerPixel * kScopeBitmapBytesPerPixel);
    // For width 5 a row is 16 bytes with 15 of pixels. Given 23 bytes, row 0 takes 15, and row 1
    // has 7 left, rounded down to 6: two whole pixels, after which the loop ends.
    std::memcpy(pixels_->PixelAddress(0, y), bits + at, take);
    if (take < pixelBytes) return;
  }
}

bool CScopeBitmap::Capture(gfx::Canvas& dc, const RECT* source, const SIZE* target) {
  Unload();
  TakePaletteCopy();
  ClearUsed();
  const gfx::Surface& from = dc.GetSurface();
  const RECT r = SourceRect(from, source);
  const SIZE size = TargetSize(r, target);
  auto pixels = gfx::Surface::Create(size.cx, size.cy);
  if (!pixels) return false;
  gfx::Canvas(*pixels).StretchBlt(0, 0, size.cx, size.cy, from, r.left, r.top, r.right - r.left,
                                  r.bottom - r.top);
  if (!Adopt(std::move(pixels))) return false;
  // resourceId_ is set too, so a later Reload that restores the source finds a screen image and
  // not an older resource.
  source_ = resourceId_ = kSourceScreen;
  loadKind_ = kLoadCapture;
  return true;
}

bool CScopeBitmap::AdoptScreenImage(std::unique_ptr<gfx::Surface> pixels) {
  Unload();
  TakePaletteCopy();
  ClearUsed();
  if (!Adopt(std::move(pixels))) return false;
  source_ = resourceId_ = kSourceScreen;
  loadKind_ = kLoadCapture;
  return true;
}

// Changes the mark alone; resourceId_, loadKind_ and the path also stay as they are.
void CScopeBitmap::SetCaptured(bool captured) { source_ = captured ? kSourceScreen : kSourceNone; }

bool CScopeBitmap::PaletteChanged(bool* differs) {
  if (differs) *differs = false;
  if (source_ == kSourceNone && path_.empty()) return false;
  // Captured images hold finished colours and do not depend on the palette.
  if (loadKind_ != kLoadNone && loadKind_ != kLoadTranslated) return false;
  // True here does not lead to a load by itself, since ReloadNow refuses both sources.
  if (source_ == kSourcePixels || source_ == kSourceScreen) return true;
  // `any` tells of a change anywhere in the copied entries, `changed` of one in an index the
  // picture uses. If an unused entry changes, *differs is true and the result false.
  bool changed = false, any = false;
  for (int32_t i = 0; i < kPaletteCopyEntries; ++i) {
    const RgbColour now = g_ScopePalette.GetColor(i);
    if (now == paletteCopy_[i]) continue;
    any = true;
    if (i <= kLastTrackedIndex && used_[i]) changed = true;
    // The copy follows the palette during the comparison, so each change is reported once, and the
    // reload after it can use the copy directly.
    paletteCopy_[i] = now;
  }
  if (any && differs) *differs = true;
  return changed;
}

bool CScopeBitmap::ReloadNow() {
  // Pixel and screen sources cannot be loaded again, so their pixels stay untouched. A loaded file
  // counts as a pixel source too, until Reload puts resourceId_ back into source_.
  if (source_ != kSourceNone && source_ <= kLastReservedSource) return false;
  // The flag covers just this load and is cleared whether or not it succeeds, so the next ordinary
  // load takes a new copy.
  keepPaletteCopy_ = true;
  const bool ok = path_.empty() ? LoadResource(source_) : LoadFile(path_, false);
  keepPaletteCopy_ = false;
  return ok;
}

void CScopeBitmap::ReloadIfNeeded() {
  if (PaletteChanged()) ReloadNow();
}

bool CScopeBitmap::Reload(bool restore, bool force) {
  // Has to come before PaletteChanged, which decides by source_.
  if (restore || force) source_ = resourceId_;
  bool differs = false;
  const bool changed = PaletteChanged(&differs);
  // With force, a change to an entry the picture does not use is enough, provided the last load
  // was a translated one.
  if (changed || (force && differs && loadKind_ == kLoadTranslated)) return ReloadNow();
  return false;
}

void CScopeBitmap::ReplaceColor(int32_t a, int32_t b) {
  if (!pixels_) return;
  // Pixels are matched by colour and not by index, so those of another index with the same colour
  // change as well.
  const COLORREF from = PaletteColour(a), to = PaletteColour(b);
  for (int32_t y = 0; y < pixels_->Height(); ++y)
    for (int32_t x = 0; x < pixels_->Width(); ++x)
      if (pixels_->GetPixel(x, y) == from) pixels_->SetPixel(x, y, to);
  TakePaletteCopy();
  ClearUsed();
  // As a pixel source the picture is no longer reloaded when drawn, which would undo the
  // replacement.
  source_ = kSourcePixels;
}

COLORREF CScopeBitmap::GetKeyColor() const {
  return pixels_ ? pixels_->GetPixel(0, 0) : CLR_INVALID;
}

SIZE CScopeBitmap::GetSize() const {
  return pixels_ ? SIZE{pixels_->Width(), pixels_->Height()} : SIZE{0, 0};
}

bool CScopeBitmap::Draw(gfx::Canvas& dc, int32_t x, int32_t y, const SIZE* target,
                        const RECT* source, int32_t /*background*/) {
  if (!pixels_) return false;
  ReloadIfNeeded();
  // A failed reload leaves the bitmap unloaded, hence the second test.
  if (!pixels_) return false;
  const RECT r = SourceRect(*pixels_, source);
  const SIZE size = TargetSize(r, target);
  dc.StretchBlt(x, y, size.cx, size.cy, *pixels_, r.left, r.top, r.right - r.left,
                r.bottom - r.top);
  return true;
}

bool CScopeBitmap::DrawTransparent(gfx::Canvas& dc, int32_t x, int32_t y, COLORREF key,
                                   bool /*offscreen*/, const SIZE* target, const RECT* source) {
  if (!pixels_) return false;
  ReloadIfNeeded();
  if (!pixels_) return false;
  // Resolved after the reload, so the key has the colour the top-left pixel has now.
  if (key == kTopLeftKey) key = GetKeyColor();
  const RECT r = SourceRect(*pixels_, source);
  const SIZE size = TargetSize(r, target);
  dc.TransparentBlt(x, y, size.cx, size.cy, *pixels_, r.left, r.top, r.right - r.left,
                    r.bottom - r.top, key);
  return true;
}

bool CScopeBitmap::DrawInto(CScopeBitmap& target, int32_t x, int32_t y, bool masked,
                            const SIZE* size, const RECT* source) {
  // Drawing into itself is refused, as source and target would be the same surface.
  if (!pixels_ || !target.pixels_ || &target == this) return false;
  gfx::Canvas dc(*target.pixels_);
  return masked ? DrawTransparent(dc, x, y, kTopLeftKey, false, size, source)
                : Draw(dc, x, y, size, source);
}

int CScopeBitmap::Export(const std::string& file, int32_t format, int32_t option, bool grey) {
  if (!pixels_) return 0;
  const int32_t w = pixels_->Width(), h = pixels_->Height();
  const size_t row = DwordRowBytes(w, kIndexedBits);
  // The rows start as zeros, so the padding bytes are zero too.
  std::vector<uint8_t> rows(row * h);
  cExportTable table;
  // The surface keeps its rows bottom-up, as the converter takes them: row r of both is the same
  // picture row. The colours enter the table as they first appear from the top. Runs of one
  // colour (most of a screen) cost one comparison a pixel.
  const uint8_t* bits = pixels_->Bits();
  const size_t stride = static_cast<size_t>(pixels_->Stride());
  // Counting down visits the picture from its top row, because the storage is bottom-up. If there
  // are more than 256 colours, those nearest the top thus get the exact entries.
  for (int32_t r = h - 1; r >= 0; --r) {
    const uint8_t* in = bits + stride * static_cast<size_t>(r);
    uint8_t* out = rows.data() + row * static_cast<size_t>(r);
    uint8_t b = 0, g = 0, red = 0, index = 0;
    bool known = false;
    for (int32_t x = 0; x < w; ++x, in += gfx::kBytesPerPixel) {
      if (known && in[0] == b && in[1] == g && in[2] == red) {
        out[x] = index;
        continue;
      }
      b = in[0];
      g = in[1];
      red = in[2];
      known = true;
      const COLORREF c = RGB(red, g, b);
      // Greying comes before the table lookup: there are at most 256 greys, so a grey export fits
      // the table exactly.
      index = table.IndexOf(grey ? Greyed(c) : c);
      out[x] = index;
    }
  }
  plat::HMODULE library = plat::LoadLibrary(kImageLibraryPath);
  if (!library) return 0;
  const auto convert =
      reinterpret_cast<ConvertBmpFn>(plat::GetProcAddress(library, kImageConvertFunction));
  // A missing function gives 0, and the library is freed in either case.
  const int result =
      convert ? convert(file.c_str(), format, w, h, table.Table(), rows.data(), option) : 0;
  plat::FreeLibrary(library);
  return result;
}

HBRUSH MakeTwoColourPatternBrush(const CScopeBitmap& bitmap) {
  constexpr int32_t kSide = 8;
  const gfx::Surface* s = bitmap.Pixels();
  if (!s) return nullptr;
  const COLORREF back = s->GetPixel(0, 0);
  COLORREF fore = back;
  std::array<uint8_t, kSide> rows{};
  for (int32_t y = 0; y < kSide; ++y)
    for (int32_t x = 0; x < kSide; ++x) {
      // The modulo repeats a picture smaller than 8 pixels: with width 4, column 5 reads column 1.
      const COLORREF c = s->GetPixel(x % s->Width(), y % s->Height());
      if (c == back) continue;
      // If more than one colour differs from the background, the last one found colours all the
      // set bits. With none, both colours are equal and no bit is set.
      fore = c;
      // The highest bit is the leftmost pixel: x = 0 sets 0x80 and x = 7 sets 0x01.
      rows[y] |= static_cast<uint8_t>(0x80u >> x);
    }
  return ui::CreatePatternBrush(rows, fore, back);
}
