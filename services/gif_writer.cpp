/*
 * Writes a picture of three-byte pixels as a GIF file with one image. Palettise turns the pixels
 * into palette indices, and giflib encodes them through WriteToString into a string in memory. The
 * file is opened only once the encoding has succeeded, so an encoding failure leaves an older file
 * at the path untouched.
 */
#include "services/gif_writer.h"

#include <gif_lib.h>

#include <string>
#include <unordered_map>

#include "platform/os/file.h"
#include "platform/os/wintypes.h"

namespace {

constexpr int kMaxPaletteColours = 256;

struct sGifImage {
  std::vector<GifColorType> palette;
  std::vector<GifByteType> indices;
};

// The bytes lie in the order blue, green, red: 0x10, 0x20, 0x30 give 0x302010.
uint32_t Rgb(const uint8_t* bgr) { return (uint32_t{bgr[2]} << 16) | (uint32_t{bgr[1]} << 8) | bgr[0]; }

sGifImage Palettise(const std::vector<uint8_t>& pixels, size_t count) {
  sGifImage img;
  img.indices.resize(count);
  std::unordered_map<uint32_t, GifByteType> index;
  bool exact = true;
  for (size_t i = 0; i < count && exact; ++i) {
    const uint32_t rgb = Rgb(&pixels[i * 3]);
    auto it = index.find(rgb);
    if (it == index.end()) {
      // Colours are numbered as they first appear, 0 to 255; the 257th one ends the exact attempt.
      if (index.size() == kMaxPaletteColours) {
        exact = false;
        break;
      }
      it = index.emplace(rgb, static_cast<GifByteType>(index.size())).first;
      img.palette.push_back(GifColorType{static_cast<GifByteType>(rgb >> 16),
                                         static_cast<GifByteType>(rgb >> 8),
                                         static_cast<GifByteType>(rgb)});
    }
    img.indices[i] = it->second;
  }
  if (exact) return img;
  // More colours than a palette holds: 3 bits of red and green, 2 of blue.
  img.palette.resize(kMaxPaletteColours);
  for (int i = 0; i < kMaxPaletteColours; ++i)
    img.palette[i] = GifColorType{static_cast<GifByteType>(((i >> 5) & 7) * 255 / 7),
                                  static_cast<GifByteType>(((i >> 2) & 7) * 255 / 7),
                                  static_cast<GifByteType>((i & 3) * 255 / 3)};
  // Overwrites any indices from the exact attempt. Red 200, green 100, blue 50 give 6, 3 and 0, so
  // index 6*32 + 3*4 + 0 = 204, shown as 218, 109, 0.
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* p = &pixels[i * 3];
    img.indices[i] = static_cast<GifByteType>((p[2] >> 5) << 5 | (p[1] >> 5) << 2 | (p[0] >> 6));
  }
  return img;
}

// UserData is the string given to EGifOpen; returning the full length tells giflib that the write
// succeeded.
int WriteToString(GifFileType* gif, const GifByteType* data, int length) {
  static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data),
                                                   static_cast<size_t>(length));
  return length;
}

}  // namespace

bool WriteGifFile(std::string_view path, int32_t width, int32_t height,
                  const std::vector<uint8_t>& pixels) {
  // GIF stores width and height in 16 bits. The product is formed in size_t because it could
  // overflow an int32_t.
  if (width <= 0 || height <= 0 || width > 65535 || height > 65535 ||
      pixels.size() < size_t(width) * size_t(height) * 3) {
    plat::SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  const size_t count = size_t(width) * size_t(height);
  sGifImage img = Palettise(pixels, count);
  // A colour map holds a power of two entries, at least 2.
  int bits = 1;
  while ((1 << bits) < static_cast<int>(img.palette.size())) ++bits;
  // Five colours give 3 bits and 8 entries; no index refers to the black padding.
  img.palette.resize(size_t{1} << bits, GifColorType{0, 0, 0});

  std::string bytes;
  int error = 0;
  GifFileType* gif = EGifOpen(&bytes, WriteToString, &error);
  if (!gif) {
    plat::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  ColorMapObject* map = GifMakeMapObject(1 << bits, img.palette.data());
  bool ok = map && EGifPutScreenDesc(gif, width, height, bits, 0, map) == GIF_OK &&
            EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) == GIF_OK;
  for (int32_t y = 0; ok && y < height; ++y)
    ok = EGifPutLine(gif, &img.indices[size_t(y) * size_t(width)], width) == GIF_OK;
  // Runs after a failed step as well, because closing also frees the encoder.
  if (EGifCloseFile(gif, &error) != GIF_OK) ok = false;
  GifFreeMapObject(map);
  if (!ok) {
    plat::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  plat::crt::File f;
  if (!f.Open(path, "wb")) return false;
  if (f.Write(bytes.data(), 1, bytes.size()) != bytes.size()) return false;
  // A failure on closing also counts as a file not written.
  return f.Close();
}
