// A PDF document of pictures: one page per picture, each picture placed at its size at a given
// resolution in the middle of a page of the given size (points, 1/72 inch). The pixels are kept
// losslessly (Flate). Or a document of text pages in the Courier font (the text kept as text).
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

// A line of a text page: its left edge (or, `centred`, its middle) and its baseline, in points
// from the page's top-left corner. The text's bytes other than printable ASCII are left out.
struct PdfTextLine {
  double x = 0;
  double y = 0;
  std::string text;
  bool centred = false;
};
using PdfTextPage = std::vector<PdfTextLine>;
// Courier's advance: 600 thousandths of the font size.
constexpr double kCourierAdvance = 0.6;
// A picture on a text page: its top-left corner and its size, in points from the page's top-left
// corner (null: none).
struct PdfPicture {
  const Surface* picture = nullptr;
  double x = 0, y = 0, width = 0, height = 0;
};
// The document's bytes; empty for no pages or a font size not above 0. Page k also shows
// pictures[k] when there is one (an empty picture: the document is refused).
std::vector<uint8_t> EncodeTextPdf(const std::vector<PdfTextPage>& pages, const PdfPageSize& page, double fontPoints,
                                   const std::vector<PdfPicture>& pictures = {});

}  // namespace gfx
