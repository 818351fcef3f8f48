// A 24-bit pixel surface laid out as a bottom-up DIB section: rows of B,G,R bytes, each row
// padded to a multiple of 4 bytes, the last row of the picture first in memory. Windows, panes
// and the screen draw into surfaces; a canvas (gfx_canvas.h) draws on one. A black surface's
// pixels cost no memory until they are drawn (large ones are pages the system zeroes on first
// use), and a surface's memory goes back to the system when it goes.
//
// Pixel addressing refuses what lies outside the surface (negative coordinates included): it
// never wraps to another pixel.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/os/zeroed_memory.h"
#include "platform/ui/gfx_types.h"

namespace gfx {

// The largest side a surface may have; larger requests are refused, not wrapped.
constexpr int kMaxSurfaceSide = 16384;
constexpr int kBytesPerPixel = 3;

class Surface {
 public:
  // A surface of width x height pixels, all black; null when a side is not 1..kMaxSurfaceSide
  // (the reason goes to *error when given).
  static std::unique_ptr<Surface> Create(int width, int height, std::string* error = nullptr);
  // The same, every pixel of the colour (written once).
  static std::unique_ptr<Surface> CreateFilled(int width, int height, COLORREF colour);

  // A DIB section described by a header: 24 bits per pixel, uncompressed, 1 plane, bottom-up
  // (positive height). Anything else is refused with a reason.
  static std::unique_ptr<Surface> CreateDibSection(const BITMAPINFOHEADER& header,
                                                   std::string* error = nullptr);

  // A copy of the pixels (std::bad_alloc when their memory cannot be had).
  Surface(const Surface& other);
  Surface& operator=(const Surface& other);
  Surface(Surface&&) noexcept = default;
  Surface& operator=(Surface&&) noexcept = default;

  int Width() const { return width_; }
  int Height() const { return height_; }
  // Bytes from one row to the next: 3 x width rounded up to a multiple of 4.
  int Stride() const { return stride_; }
  uint8_t* Bits() { return bits_.data(); }
  const uint8_t* Bits() const { return bits_.data(); }
  size_t SizeBytes() const { return bits_.size(); }

  // The header of this surface as a DIB section (40 bytes, 24-bit, bottom-up).
  BITMAPINFOHEADER Header() const;

  // The first byte (blue) of pixel (x, y), y counted from the top; null outside the surface.
  uint8_t* PixelAddress(int x, int y);
  const uint8_t* PixelAddress(int x, int y) const;

  COLORREF GetPixel(int x, int y) const;            // CLR_INVALID outside
  bool SetPixel(int x, int y, COLORREF colour);     // false outside
  void Fill(COLORREF colour);

  static int StrideFor(int width) { return (width * kBytesPerPixel + 3) & ~3; }

 private:
  Surface(int width, int height, uint8_t fill = 0);
  // Null when the pixels' memory cannot be had.
  static std::unique_ptr<Surface> Made(std::unique_ptr<Surface> surface);

  int width_;
  int height_;
  int stride_;
  plat::ZeroedArray<uint8_t> bits_;
};

}  // namespace gfx
