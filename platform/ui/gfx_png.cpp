/*
 * Converts between surfaces and PNG data held in memory, using libpng's simplified API through the
 * calls that PngCalls answers. Both directions pass through a packed, top-down R,G,B buffer,
 * because a surface keeps padded, bottom-up B,G,R rows. A failure comes back as an empty vector or
 * a null pointer, with the reason in *error when the caller gave one.
 */
#include "platform/ui/gfx_png.h"

#include <cstring>

#include "platform/ui/png_calls.h"

namespace gfx {

namespace {
constexpr int kRgbBytes = 3;
// A PNG is small for what it unpacks to: more pixels than this are refused before decoding.
constexpr uint64_t kMaxDecodedPixels = uint64_t{4096} * 4096;

void SetError(std::string* error, const std::string& what, const png_image& image) {
  if (error) *error = what + ": " + image.message;
}
}  // namespace

std::vector<uint8_t> EncodePng(const Surface& surface, std::string* error) {
  // libpng takes rows top first in R,G,B order.
  const int w = surface.Width();
  const int h = surface.Height();
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * kRgbBytes);
  for (int y = 0; y < h; ++y) {
    const uint8_t* src = surface.PixelAddress(0, y);
    uint8_t* dst = rgb.data() + static_cast<size_t>(y) * w * kRgbBytes;
    for (int x = 0; x < w; ++x) {
      // The surface stores blue first, so bytes 0 and 2 change places; the destination rows have
      // no padding.
      dst[3 * x] = src[3 * x + 2];
      dst[3 * x + 1] = src[3 * x + 1];
      dst[3 * x + 2] = src[3 * x];
    }
  }
  const sPngCalls* png = PngCalls(error);
  if (!png) return {};
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(w);
  image.height = static_cast<png_uint_32>(h);
  image.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  // With a null buffer libpng writes nothing and only stores the needed byte count in size; the
  // second call then fills a buffer of that length.
  if (!png->png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr)) {
    SetError(error, "PNG encoding failed", image);
    return {};
  }
  std::vector<uint8_t> out(size);
  if (!png->png_image_write_to_memory(&image, out.data(), &size, 0, rgb.data(), 0, nullptr)) {
    SetError(error, "PNG encoding failed", image);
    return {};
  }
  // The second call stores the number of bytes it really wrote in size, so the vector is cut to
  // that.
  out.resize(size);
  return out;
}

std::unique_ptr<Surface> DecodePng(std::span<const uint8_t> file, std::string* error) {
  const sPngCalls* png = PngCalls(error);
  if (!png) return nullptr;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png->png_image_begin_read_from_memory(&image, file.data(), file.size())) {
    SetError(error, "PNG file refused", image);
    return nullptr;
  }
  // The size is checked before anything is allocated for it.
  if (image.width < 1 || image.height < 1 || image.width > kMaxSurfaceSide ||
      image.height > kMaxSurfaceSide ||
      uint64_t{image.width} * image.height > kMaxDecodedPixels) {
    // A successful begin_read leaves libpng state attached to the image, which must be released
    // when finish_read is not going to run.
    png->png_image_free(&image);
    if (error)
      *error = "PNG file refused: size " + std::to_string(image.width) + "x" +
               std::to_string(image.height) + " is outside 1.." + std::to_string(kMaxSurfaceSide);
    return nullptr;
  }
  image.format = PNG_FORMAT_RGB;
  // The checks above bound this buffer to 4096 * 4096 * 3 = 50331648 bytes.
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  // The output format has no alpha channel, so libpng blends transparent pixels onto this
  // background.
  png_color black{0, 0, 0};
  if (!png->png_image_finish_read(&image, &black, rgb.data(), 0, nullptr)) {
    SetError(error, "PNG file refused", image);
    png->png_image_free(&image);
    return nullptr;
  }
  auto surface = Surface::Create(static_cast<int>(image.width), static_cast<int>(image.height));
  for (int y = 0; y < surface->Height(); ++y) {
    // The stride of 0 given to finish_read means packed rows, top row first, so row y starts at y
    // * width * 3.
    const uint8_t* row = rgb.data() + static_cast<size_t>(y) * image.width * kRgbBytes;
    for (int x = 0; x < surface->Width(); ++x)
      surface->SetPixel(x, y, RGB(row[3 * x], row[3 * x + 1], row[3 * x + 2]));
  }
  return surface;
}

}  // namespace gfx
