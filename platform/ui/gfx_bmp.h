// BMP files: a validating reader of uncompressed 8-bit (palette) and 24-bit files and a writer of
// both. The reader parses the headers and refuses, with a clear reason, whatever does not add
// up: a short colour table, pixel data past the end, sizes that are negative, huge or overflow.
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/ui/gfx_surface.h"
#include "platform/ui/gfx_types.h"

namespace gfx {

#pragma pack(push, 1)
struct BITMAPFILEHEADER {
  WORD bfType = 0x4D42;  // "BM"
  DWORD bfSize = 0;
  WORD bfReserved1 = 0;
  WORD bfReserved2 = 0;
  DWORD bfOffBits = 0;
};
#pragma pack(pop)
static_assert(sizeof(BITMAPFILEHEADER) == 14);

struct BmpImage {
  std::unique_ptr<Surface> surface;  // the picture in 24-bit colour; null on error
  int bit_count = 0;                 // 8 or 24, as stored
  std::vector<RGBQUAD> palette;      // 8-bit files: the colour table as stored
  std::vector<uint8_t> indices;      // 8-bit files: width x height indices, top row first
  std::string error;                 // why the file was refused
};

BmpImage ReadBmp(std::span<const uint8_t> file);

// A 24-bit bottom-up file of the surface.
std::vector<uint8_t> WriteBmp24(const Surface& surface);

// An 8-bit bottom-up file with the given colour table (1..256 entries) written in full and one
// index per pixel, top row first. Empty, with the reason in *error, when the arguments do not
// fit together.
std::vector<uint8_t> WriteBmp8(int width, int height, std::span<const uint8_t> indices,
                               std::span<const RGBQUAD> palette, std::string* error = nullptr);

}  // namespace gfx
