/*
 * Keeps a copied or newly made bitmap header together with pixel bits that are either owned or
 * lent by the caller. Create points bits_ into owned_, while Attach drops owned_ and takes the
 * caller's pointer, so owned_ alone tells the two cases apart. The two kinds also differ in row
 * order and row length.
 */
#include "gui/dib.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr int32_t kBitsPerPixel = 24;
constexpr int32_t kBytesPerPixel = 3;
constexpr uint32_t kCoreHeaderSize = 12;
// The core header's bit count sits after its size, width, height (16-bit) and planes.
constexpr size_t kCoreBitCountOffset = 10;
// The largest bitmap the object allocates for (a side of the largest screen surface squared).
constexpr int64_t kMaxBytes = int64_t{1} << 30;

// Rows of the owned (top-down) bits and of the addressed (bottom-up) bits.
int64_t OwnedStride(int32_t width) { return (int64_t{kBytesPerPixel} * width + 9) & ~int64_t{3}; }
// A width of 5 gives (15 + 3) & ~3 = 16 bytes here but (15 + 9) & ~3 = 24 in an owned row, so the
// two strides must not be mixed.
int64_t AddressStride(int32_t width) { return (int64_t{kBytesPerPixel} * width + 3) & ~int64_t{3}; }

}  // namespace

CDib::CDib() { Create(kDefaultSide, kDefaultSide); }

CDib::~CDib() { Free(); }

// bits_ may point into owned_, so both are cleared together.
void CDib::Free() {
  header_.reset();
  owned_.reset();
  bits_ = nullptr;
  std::fill(std::begin(table_), std::end(table_), RGBQUAD{});
}

int32_t CDib::ColourTableLength(const BITMAPINFOHEADER& header) {
  WORD bits = header.biBitCount;
  const bool core = header.biSize == kCoreHeaderSize;
  // In the core layout the count lies at byte 10, not at the place of biBitCount, hence the copy
  // by offset.
  if (core) std::memcpy(&bits, reinterpret_cast<const uint8_t*>(&header) + kCoreBitCountOffset, sizeof bits);
  int32_t length = bits == 1 ? 2 : bits == 4 ? 16 : bits == 8 ? kColourTableEntries : 0;
  // The cap keeps Attach's copy inside table_: a colour count of 1000 gives 256, one of 10 gives
  // 10.
  if (!core && header.biClrUsed != 0) length = static_cast<int32_t>(std::min<DWORD>(header.biClrUsed, kColourTableEntries));
  return length;
}

int32_t CDib::Create(int32_t width, int32_t height) {
  // Freeing first means that a refused size leaves no header, so Header() may be called only after
  // a 1.
  Free();
  if (width < 1 || height < 1) return 0;
  // A 20000 x 20000 bitmap needs 60008 * 20000 = 1,200,160,000 bytes, more than the limit of
  // 1,073,741,824, and is refused before anything is allocated.
  const int64_t bytes = OwnedStride(width) * height;
  if (bytes > kMaxBytes) return 0;
  auto header = std::unique_ptr<BITMAPINFOHEADER>(new (std::nothrow) BITMAPINFOHEADER{});
  auto bits = std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[static_cast<size_t>(bytes)]());
  if (!header || !bits) return 0;
  header->biWidth = width;
  header->biHeight = -height;
  header->biPlanes = 1;
  header->biBitCount = kBitsPerPixel;
  header_ = std::move(header);
  owned_ = std::move(bits);
  bits_ = owned_.get();
  return 1;
}

int32_t CDib::Attach(const BITMAPINFOHEADER* header, uint8_t* bits) {
  header_.reset();
  std::fill(std::begin(table_), std::end(table_), RGBQUAD{});
  if (header) {
    header_ = std::make_unique<BITMAPINFOHEADER>(*header);
    // The colour table follows the header it was given with.
    const auto* table = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const uint8_t*>(header) +
                                                         std::max<DWORD>(header->biSize, sizeof *header));
    if (header->biSize >= sizeof *header)
      std::copy_n(table, ColourTableLength(*header), table_);
  }
  owned_.reset();
  bits_ = bits;
  return 1;
}

uint8_t* CDib::GetPixelAddress(int32_t x, int32_t y) const {
  if (!header_ || !bits_ || header_->biBitCount != kBitsPerPixel) return nullptr;
  const int32_t width = header_->biWidth, height = header_->biHeight;
  // A top-down header has a negative height, so y >= height holds for each y from 0 up and the
  // answer is null.
  if (x < 0 || y < 0 || x >= width || y >= height) return nullptr;
  // Rows are stored from the bottom: in a 5 x 4 bitmap pixel (2, 1) lies at 6 + (4 - 1 - 1) * 16 =
  // 38.
  return bits_ + int64_t{kBytesPerPixel} * x + int64_t{height - 1 - y} * AddressStride(width);
}
