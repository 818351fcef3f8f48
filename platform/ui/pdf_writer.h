// A PDF document of pictures: one page per picture, each picture placed at its size at a given
// resolution in the middle of a page of the given size (points, 1/72 inch). The pixels are kept
// losslessly (Flate).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/gfx_surface.h"

namespace gfx {

struct PdfPageSize {
  double widthPoints = 612.0;   // letter, portrait
  double heightPoints = 792.0;
};

// The document's bytes; empty when a picture is empty or cannot be compressed.
std::vector<uint8_t> EncodePdf(const std::vector<const Surface*>& pictures, const PdfPageSize& page,
                               double dotsPerInch);

}  // namespace gfx
