// GIF files of screen images (giflib): the palette is the image's own colours when it has at
// most 256 (a screen of the instrument has far fewer), else the colours reduced to 3-3-2 bits.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

// Writes `pixels` (3 bytes per pixel: blue, green, red; rows top down, no padding) to the
// instrument path as a GIF; false (the last error set) when the file cannot be written or the
// size is not positive.
bool WriteGifFile(std::string_view path, int32_t width, int32_t height,
                  const std::vector<uint8_t>& pixels);
