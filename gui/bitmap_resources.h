// The bitmap resources of the program: 8-bit BMP files whose pixel values are scope palette
// indexes (gui/resources/bitmaps/<id>.bmp), compiled into a table at build time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

struct sBitmapResource {
  uint32_t id;
  const uint8_t* bytes;
  size_t size;
};

// The file of resource `id`; empty when there is none.
std::span<const uint8_t> FindBitmapResource(uint32_t id);
