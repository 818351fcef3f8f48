// PNG files through libpng: a surface written as 8-bit RGB, and a PNG read into a surface (any
// colour type, alpha dropped against black). Bad files are refused with libpng's reason.
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/ui/gfx_surface.h"

namespace gfx {

std::vector<uint8_t> EncodePng(const Surface& surface, std::string* error = nullptr);
std::unique_ptr<Surface> DecodePng(std::span<const uint8_t> file, std::string* error = nullptr);

}  // namespace gfx
