/*
 * Keeps a picture as bottom-up B,G,R rows in one zeroed array and gives access to it by top-down
 * coordinates. The factories check the size before the private constructor allocates, then pass
 * the result through Made, which turns a failed allocation into null. The copy constructor has no
 * such way out and throws instead. PixelAddress holds the bounds check and the row flip that
 * GetPixel and SetPixel rely on, while Fill works on the bytes directly.
 */
#include "platform/ui/gfx_surface.h"

#include <cstring>
#include <new>

#include "platform/os/zero_skipping_copy.h"

namespace gfx {

namespace {
void GfxSurfaceSetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}
}  // namespace

Surface::Surface(int width, int height, uint8_t fill)
    : width_(width),
      height_(height),
      stride_(StrideFor(width)),
      bits_(static_cast<size_t>(StrideFor(width)) * static_cast<size_t>(height)) {
  // A zero fill is skipped because the array starts zeroed; writing zeros would only touch pages
  // that need no memory yet.
  if (fill != 0 && !bits_.empty()) std::memset(bits_.data(), fill, bits_.size());
}

Surface::Surface(const Surface& other)
    : width_(other.width_), height_(other.height_), stride_(other.stride_), bits_(other.bits_.size()) {
  // A size that differs from the source means the new array did not get its memory, so nothing may
  // be copied into it.
  if (bits_.size() != other.bits_.size()) throw std::bad_alloc();
  // The new pixels are black already: the copy writes only the pages that hold something else.
  if (!bits_.empty()) plat::CopyIntoZeroed(bits_.data(), other.bits_.data(), bits_.size());
}

Surface& Surface::operator=(const Surface& other) {
  // The copy is made in full before it is moved in, so if it throws, this surface keeps its old
  // pixels.
  if (this != &other) *this = Surface(other);
  return *this;
}

std::unique_ptr<Surface> Surface::Made(std::unique_ptr<Surface> surface) {
  // The factories let through only sides of at least 1, so an empty array here means the
  // allocation failed.
  if (surface && surface->bits_.empty()) return nullptr;
  return surface;
}

std::unique_ptr<Surface> Surface::Create(int width, int height, std::string* error) {
  if (width < 1 || height < 1 || width > kMaxSurfaceSide || height > kMaxSurfaceSide) {
    GfxSurfaceSetError(error, "surface size " + std::to_string(width) + "x" +
                                  std::to_string(height) + " is outside 1.." +
                                  std::to_string(kMaxSurfaceSide));
    return nullptr;
  }
  std::unique_ptr<Surface> made = Made(std::unique_ptr<Surface>(new Surface(width, height)));
  if (!made) GfxSurfaceSetError(error, "no memory for a surface of " + std::to_string(width) + "x" + std::to_string(height));
  return made;
}

std::unique_ptr<Surface> Surface::CreateFilled(int width, int height, COLORREF colour) {
  if (width < 1 || height < 1 || width > kMaxSurfaceSide || height > kMaxSurfaceSide) return nullptr;
  const uint8_t b = GetBValue(colour);
  // A grey has three equal bytes, so the constructor can set the whole array in one pass: RGB(192,
  // 192, 192) is 192 throughout. Other colours start from zeroed memory and are written once by
  // Fill.
  const bool grey = b == GetGValue(colour) && b == GetRValue(colour);
  std::unique_ptr<Surface> s = Made(std::unique_ptr<Surface>(new Surface(width, height, grey ? b : 0)));
  if (s && !grey) s->Fill(colour);
  return s;
}

std::unique_ptr<Surface> Surface::CreateDibSection(const BITMAPINFOHEADER& header,
                                                   std::string* error) {
  if (header.biSize != sizeof(BITMAPINFOHEADER)) {
    GfxSurfaceSetError(error, "DIB header size " + std::to_string(header.biSize) + " is not 40");
    return nullptr;
  }
  if (header.biBitCount != 24 || header.biCompression != BI_RGB || header.biPlanes != 1) {
    GfxSurfaceSetError(error, "only uncompressed 24-bit single-plane DIB sections are served");
    return nullptr;
  }
  // In a DIB header a negative height means top-down rows, which PixelAddress could not address;
  // zero is refused here too.
  if (header.biHeight <= 0) {
    GfxSurfaceSetError(error, "only bottom-up DIB sections (positive height) are served");
    return nullptr;
  }
  // Create still checks the width and the upper limit of both sides.
  return Create(header.biWidth, header.biHeight, error);
}

BITMAPINFOHEADER Surface::Header() const {
  BITMAPINFOHEADER h;
  h.biWidth = width_;
  h.biHeight = height_;
  h.biBitCount = 24;
  // The image size counts the row padding: it is stride times height.
  h.biSizeImage = static_cast<DWORD>(bits_.size());
  return h;
}

uint8_t* Surface::PixelAddress(int x, int y) {
  // Casting const away is sound because this overload runs only on a non-const surface.
  return const_cast<uint8_t*>(static_cast<const Surface*>(this)->PixelAddress(x, y));
}

const uint8_t* Surface::PixelAddress(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return nullptr;
  // Row 0 of the picture is the last in memory. For a surface 5 wide and 4 high the stride is 16,
  // so pixel (2, 0) starts at 3 * 16 + 2 * 3 = 54.
  return bits_.data() + static_cast<size_t>(height_ - 1 - y) * static_cast<size_t>(stride_) +
         static_cast<size_t>(x) * kBytesPerPixel;
}

COLORREF Surface::GetPixel(int x, int y) const {
  const uint8_t* p = PixelAddress(x, y);
  if (!p) return CLR_INVALID;
  return RGB(p[2], p[1], p[0]);
}

bool Surface::SetPixel(int x, int y, COLORREF colour) {
  uint8_t* p = PixelAddress(x, y);
  if (!p) return false;
  p[0] = GetBValue(colour);
  p[1] = GetGValue(colour);
  p[2] = GetRValue(colour);
  return true;
}

void Surface::Fill(COLORREF colour) {
  const uint8_t b = GetBValue(colour), g = GetGValue(colour), r = GetRValue(colour);
  if (b == g && g == r) {
    // Padding bytes are overwritten as well, which changes no pixel.
    std::memset(bits_.data(), b, bits_.size());
    return;
  }
  // One row of pixels, copied to every other row.
  uint8_t* first = bits_.data();
  for (int x = 0; x < width_; ++x) {
    first[x * kBytesPerPixel] = b;
    first[x * kBytesPerPixel + 1] = g;
    first[x * kBytesPerPixel + 2] = r;
  }
  // The whole stride is copied, so the first row's padding bytes go along with its pixels.
  for (int y = 1; y < height_; ++y) std::memcpy(first + static_cast<size_t>(y) * stride_, first, static_cast<size_t>(stride_));
}

}  // namespace gfx
