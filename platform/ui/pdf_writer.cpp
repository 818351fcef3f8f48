/*
 * Builds PDF files in memory, either one picture per page or Courier text pages with an optional
 * picture each. Both encoders write the head first, then note where each object starts as its
 * bytes are appended, and close with the cross-reference table made from those starts. Object
 * numbers are worked out by arithmetic before the objects exist, so the page tree can name pages
 * that come later; the numbering must leave no gaps. A picture that fails to compress gives an
 * empty result, not a partial document.
 */
#include "platform/ui/pdf_writer.h"

#include <cmath>

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace gfx {

namespace pdf_writer {

constexpr double kPointsPerInch = 72.0;

void Append(std::vector<uint8_t>& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

// A format may use fewer than four values, since printf ignores surplus arguments. Output past 159
// characters is cut, so a line's own text is joined on outside this call.
std::string Format(const char* format, double a, double b, double c, double d) {
  char text[160];
  std::snprintf(text, sizeof text, format, a, b, c, d);
  return text;
}

// Red, green, blue rows top down, deflated.
bool DeflatedPixels(const Surface& s, std::vector<uint8_t>* out) {
  std::vector<uint8_t> raw;
  raw.reserve(static_cast<size_t>(s.Width()) * static_cast<size_t>(s.Height()) * 3);
  for (int y = 0; y < s.Height(); ++y)
    for (int x = 0; x < s.Width(); ++x) {
      const uint8_t* p = s.PixelAddress(x, y);
      // The surface holds blue first, so the bytes are read backwards to give the order /DeviceRGB
      // expects.
      raw.push_back(p[2]);
      raw.push_back(p[1]);
      raw.push_back(p[0]);
    }
  // compressBound gives the worst case, so even pixels that don't shrink fit. compress2 takes size
  // as the room available and sets it to the bytes written, which the second resize cuts down to.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  out->resize(size);
  if (compress2(out->data(), &size, raw.data(), static_cast<uLong>(raw.size()), Z_BEST_SPEED) != Z_OK) return false;
  out->resize(size);
  return true;
}

// Printable ASCII only, with the string delimiters escaped.
std::string PdfString(const std::string& text) {
  std::string out;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u > 0x7E) continue;
    // A bare parenthesis or backslash could end or alter the PDF string, so a(b) becomes a\(b\).
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// Counts the bytes PdfString keeps, without its added backslashes, so a centred line is measured
// by the characters it shows. The two ranges must change together.
size_t PrintableLength(const std::string& text) {
  size_t n = 0;
  for (char c : text) n += static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) <= 0x7E;
  return n;
}

// The xref table and the trailer of a document whose objects start at `offsets`.
void Finish(std::vector<uint8_t>& out, const std::vector<size_t>& offsets) {
  const size_t xref = out.size();
  char entry[32];
  // Entry 0 is the fixed head of the free list, so the count here and /Size are one more than the
  // objects.
  Append(out, "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n");
  for (size_t at : offsets) {
    // Each entry must be exactly 20 bytes, because readers reach entry n by multiplying; the space
    // before the newline is part of that.
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", at);
    Append(out, entry);
  }
  Append(out, "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
                  std::to_string(xref) + "\n%%EOF\n");
}

// A document being written: its bytes and the offset of each object.
struct sDocument {
  std::vector<uint8_t> out;
  std::vector<size_t> offsets;
  // Call this right before appending the object's bytes, as the current end of the output becomes
  // its offset. Object n is kept at index n - 1.
  void Begin(size_t number) {
    offsets.resize(std::max(offsets.size(), number));
    offsets[number - 1] = out.size();
    Append(out, std::to_string(number) + " 0 obj\n");
  }
  // The header, the catalog (object 1) and the page tree (object 2) of `count` pages whose
  // page objects are `first`, `first + step`, ...
  void Head(size_t count, size_t first, size_t step) {
    Append(out, "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    Begin(1);
    Append(out, "<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
    Begin(2);
    std::string kids;
    for (size_t i = 0; i < count; ++i) kids += std::to_string(first + step * i) + " 0 R ";
    Append(out, "<< /Type /Pages /Count " + std::to_string(count) + " /Kids [" + kids + "] >>\nendobj\n");
  }
  // A content stream object.
  void Content(size_t number, const std::string& content) {
    Begin(number);
    // The content must end with its own newline, since endstream follows it directly.
    Append(out, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream\nendobj\n");
  }
  std::vector<uint8_t> Finished() {
    Finish(out, offsets);
    // The bytes are moved out, so nothing may be added to the document afterwards.
    return std::move(out);
  }
};

// An image object of the picture's deflated pixels.
void Image(sDocument& doc, size_t number, const Surface& s, const std::vector<uint8_t>& pixels) {
  doc.Begin(number);
  Append(doc.out, "<< /Type /XObject /Subtype /Image /Width " + std::to_string(s.Width()) + " /Height " +
                      std::to_string(s.Height()) + " /ColorSpace /DeviceRGB /BitsPerComponent 8" +
                      " /Filter /FlateDecode /Length " + std::to_string(pixels.size()) + " >>\nstream\n");
  doc.out.insert(doc.out.end(), pixels.begin(), pixels.end());
  Append(doc.out, "\nendstream\nendobj\n");
}

}  // namespace pdf_writer

std::vector<uint8_t> EncodePdf(const std::vector<const Surface*>& pictures, const PdfPageSize& page,
                               double dotsPerInch) {
  namespace pw = pdf_writer;
  if (pictures.empty() || dotsPerInch <= 0) return {};
  // Objects: 1 catalog, 2 page tree, then per page: page, content, image.
  pw::sDocument doc;
  doc.Head(pictures.size(), 3, 3);
  for (size_t i = 0; i < pictures.size(); ++i) {
    const Surface* s = pictures[i];
    std::vector<uint8_t> pixels;
    if (!s || s->Width() <= 0 || s->Height() <= 0 || !pw::DeflatedPixels(*s, &pixels)) return {};
    const size_t pageObject = 3 + 3 * i, contentObject = pageObject + 1, imageObject = pageObject + 2;
    // One picture pixel is 72 / dotsPerInch points: 641 pixels at 96 dots per inch are 480.75
    // points wide.
    const double w = s->Width() * pw::kPointsPerInch / dotsPerInch;
    const double h = s->Height() * pw::kPointsPerInch / dotsPerInch;
    // Centred, with the corner on a whole pixel of the picture: a viewer or printer at a multiple of
    // its resolution draws every pixel as whole dots, not blended with its neighbours.
    const double pixel = pw::kPointsPerInch / dotsPerInch;
    // That picture on a 612 point page leaves 65.625 points at the left, or 87.5 pixels; floor
    // takes 87, giving 65.25. A picture larger than the page gets a negative corner and is cropped
    // evenly, to within a pixel.
    const double x = std::floor((page.widthPoints - w) / 2 / pixel) * pixel;
    const double y = std::floor((page.heightPoints - h) / 2 / pixel) * pixel;
    const std::string content = pw::Format("q %.3f 0 0 %.3f %.3f %.3f cm /Im Do Q\n", w, h, x, y);
    doc.Begin(pageObject);
    pw::Append(doc.out, "<< /Type /Page /Parent 2 0 R " +
                            pw::Format("/MediaBox [0 0 %.3f %.3f]", page.widthPoints, page.heightPoints, 0, 0) +
                            " /Resources << /XObject << /Im " + std::to_string(imageObject) +
                            " 0 R >> >> /Contents " + std::to_string(contentObject) + " 0 R >>\nendobj\n");
    doc.Content(contentObject, content);
    pw::Image(doc, imageObject, *s, pixels);
  }
  return doc.Finished();
}

std::vector<uint8_t> EncodeTextPdf(const std::vector<PdfTextPage>& pages, const PdfPageSize& page, double fontPoints,
                                   const std::vector<PdfPicture>& pictures) {
  namespace pw = pdf_writer;
  if (pages.empty() || fontPoints <= 0) return {};
  // Objects: 1 catalog, 2 page tree, 3 the font, then per page: page, content; the pictures last.
  pw::sDocument doc;
  doc.Head(pages.size(), 4, 2);
  doc.Begin(3);
  pw::Append(doc.out, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>\nendobj\n");
  // Two pages take objects 4 to 7, so their pictures start at 8. Only pages that have a picture
  // use up a number.
  size_t nextImage = 4 + 2 * pages.size();
  std::vector<std::pair<size_t, const Surface*>> images;
  for (size_t i = 0; i < pages.size(); ++i) {
    std::string content;
    for (const PdfTextLine& line : pages[i]) {
      const double width = static_cast<double>(pw::PrintableLength(line.text)) * kCourierAdvance * fontPoints;
      // Twenty characters at 10 points are 120 points wide, so a middle at 306 starts at 246.
      const double x = line.centred ? line.x - width / 2 : line.x;
      // PDF measures up from the bottom edge, so a baseline 72 points down a 792 point page is
      // written as 720.
      content += pw::Format("BT /F1 %.1f Tf %.3f %.3f Td", fontPoints, x, page.heightPoints - line.y, 0) + " (" +
                 pw::PdfString(line.text) + ") Tj ET\n";
    }
    std::string xobjects;
    if (i < pictures.size() && pictures[i].picture) {
      const PdfPicture& p = pictures[i];
      if (p.picture->Width() <= 0 || p.picture->Height() <= 0) return {};
      content += pw::Format("q %.3f 0 0 %.3f %.3f %.3f cm /Im Do Q\n", p.width, p.height, p.x,
                            page.heightPoints - p.y - p.height);
      xobjects = " /XObject << /Im " + std::to_string(nextImage) + " 0 R >>";
      images.emplace_back(nextImage++, p.picture);
    }
    const size_t pageObject = 4 + 2 * i, contentObject = pageObject + 1;
    doc.Begin(pageObject);
    pw::Append(doc.out, "<< /Type /Page /Parent 2 0 R " +
                            pw::Format("/MediaBox [0 0 %.3f %.3f]", page.widthPoints, page.heightPoints, 0, 0) +
                            " /Resources << /Font << /F1 3 0 R >>" + xobjects + " >> /Contents " +
                            std::to_string(contentObject) + " 0 R >>\nendobj\n");
    doc.Content(contentObject, content);
  }
  // The pages already refer to these numbers, so the pictures must be written in the order they
  // were queued.
  for (const auto& [number, picture] : images) {
    std::vector<uint8_t> pixels;
    if (!pw::DeflatedPixels(*picture, &pixels)) return {};
    pw::Image(doc, number, *picture, pixels);
  }
  return doc.Finished();
}

}  // namespace gfx
