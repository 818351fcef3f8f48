/*
 * Converts between BMP bytes and a Surface. ReadBmp copies the two headers out of the buffer,
 * proves from their fields that the colour table and every pixel row lie inside it, and only then
 * decodes into a 24-bit surface, keeping palette and indices too for 8-bit files. The writers go
 * the other way: both start from Headers, which fixes the offsets, and then append what those
 * offsets promise, in file order. RowBytes gives reader and 8-bit writer the same row padding.
 */
#include "platform/ui/gfx_bmp.h"

#include <cstring>

namespace gfx {

namespace {
constexpr size_t kFileHeaderSize = sizeof(BITMAPFILEHEADER);
constexpr DWORD kInfoHeaderSize = sizeof(BITMAPINFOHEADER);
constexpr DWORD kMaxInfoHeaderSize = 124;  // BITMAPV5HEADER
constexpr int kPaletteEntries = 256;

// Copies the value out because fields need not be aligned at their offset; the caller must already
// have checked that at + sizeof(T) is within bytes.
template <typename T>
T Load(std::span<const uint8_t> bytes, size_t at) {
  T v;
  std::memcpy(&v, bytes.data() + at, sizeof(T));
  return v;
}

BmpImage Refuse(std::string why) {
  BmpImage img;
  img.error = "BMP file refused: " + why;
  return img;
}

// Rows are padded to whole 32-bit words: 3 pixels of 24 bits are 72 bits, three words, so 12
// bytes; 5 pixels of 8 bits take 8 bytes.
size_t RowBytes(int width, int bits) { return ((static_cast<size_t>(width) * bits + 31) / 32) * 4; }

void Append(std::vector<uint8_t>& out, const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  out.insert(out.end(), b, b + n);
}
}  // namespace

BmpImage ReadBmp(std::span<const uint8_t> file) {
  if (file.size() < kFileHeaderSize + kInfoHeaderSize) return Refuse("shorter than its headers");
  const auto fh = Load<BITMAPFILEHEADER>(file, 0);
  if (fh.bfType != 0x4D42) return Refuse("no BM signature");
  const auto ih = Load<BITMAPINFOHEADER>(file, kFileHeaderSize);
  // Longer headers are accepted, but only their first part is read; biSize serves to step over the
  // rest to the colour table.
  if (ih.biSize < kInfoHeaderSize || ih.biSize > kMaxInfoHeaderSize)
    return Refuse("unsupported information header of " + std::to_string(ih.biSize) + " bytes");
  if (kFileHeaderSize + ih.biSize > file.size()) return Refuse("information header past the end");
  if (ih.biPlanes != 1) return Refuse("plane count is not 1");
  if (ih.biCompression != BI_RGB) return Refuse("compressed pixel data is not supported");
  if (ih.biBitCount != 8 && ih.biBitCount != 24)
    return Refuse(std::to_string(ih.biBitCount) + " bits per pixel is not supported");
  if (ih.biWidth <= 0 || ih.biWidth > kMaxSurfaceSide)
    return Refuse("width " + std::to_string(ih.biWidth) + " is outside 1.." +
                  std::to_string(kMaxSurfaceSide));
  // The lower bound is tested before the height is negated below, so the most negative value never
  // reaches the negation.
  if (ih.biHeight == 0 || ih.biHeight < -kMaxSurfaceSide || ih.biHeight > kMaxSurfaceSide)
    return Refuse("height " + std::to_string(ih.biHeight) + " is outside 1.." +
                  std::to_string(kMaxSurfaceSide) + " either way");
  const bool bottom_up = ih.biHeight > 0;
  const int width = ih.biWidth;
  const int height = bottom_up ? ih.biHeight : -ih.biHeight;

  // The colour table follows the information header and ends before the pixels.
  const uint64_t table_at = kFileHeaderSize + ih.biSize;
  uint64_t colours = 0;
  if (ih.biBitCount == 8) {
    // A count of 0 stands for the full 256 entries. For 24-bit files colours stays 0, and the
    // table check below then only requires the pixels to start after the header.
    colours = ih.biClrUsed ? ih.biClrUsed : kPaletteEntries;
    if (colours > kPaletteEntries)
      return Refuse("colour table of " + std::to_string(colours) + " entries for 8 bits");
  }
  const uint64_t table_end = table_at + colours * sizeof(RGBQUAD);
  if (table_end > file.size() || table_end > fh.bfOffBits)
    return Refuse("short colour table (" + std::to_string(colours) + " entries expected)");
  const uint64_t row_bytes = RowBytes(width, ih.biBitCount);
  // Summed in 64 bits so that a bfOffBits near the top of its range cannot wrap round and pass the
  // test. The padding of the last row has to be present as well.
  const uint64_t pixel_end = uint64_t{fh.bfOffBits} + row_bytes * static_cast<uint64_t>(height);
  if (pixel_end > file.size()) return Refuse("pixel data runs past the end of the file");

  BmpImage img;
  img.bit_count = ih.biBitCount;
  std::string error;
  img.surface = Surface::Create(width, height, &error);
  if (!img.surface) return Refuse(error);
  for (uint64_t i = 0; i < colours; ++i)
    img.palette.push_back(Load<RGBQUAD>(file, table_at + i * sizeof(RGBQUAD)));
  if (ih.biBitCount == 8) img.indices.resize(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    // In a bottom-up file of height 3, picture row 0 is stored row 2; a negative height means the
    // rows are already top first.
    const int stored_row = bottom_up ? height - 1 - y : y;
    const uint8_t* row = file.data() + fh.bfOffBits + row_bytes * stored_row;
    for (int x = 0; x < width; ++x) {
      COLORREF c;
      if (ih.biBitCount == 8) {
        const uint8_t index = row[x];
        // A short table leaves some byte values without a colour: with 16 entries, index 16
        // refuses the whole file, and the partly filled image is dropped.
        if (index >= colours)
          return Refuse("pixel index " + std::to_string(index) + " beyond the colour table");
        img.indices[static_cast<size_t>(y) * width + x] = index;
        const RGBQUAD& q = img.palette[index];
        c = RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
      } else {
        // Pixels are stored blue, green, red.
        c = RGB(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
      }
      img.surface->SetPixel(x, y, c);
    }
  }
  return img;
}

namespace {
// Returns the headers only, with room reserved for the whole file; the caller must append exactly
// `colours` table entries and then `height` padded rows. For 3 x 2 at 24 bits the pixels start at
// 54 and the file is 54 + 2 * 12 = 78 bytes. The positive height marks the rows as bottom-up.
std::vector<uint8_t> Headers(int width, int height, int bits, size_t colours) {
  const size_t row_bytes = RowBytes(width, bits);
  BITMAPFILEHEADER fh;
  fh.bfOffBits = static_cast<DWORD>(kFileHeaderSize + kInfoHeaderSize + colours * sizeof(RGBQUAD));
  fh.bfSize = static_cast<DWORD>(fh.bfOffBits + row_bytes * height);
  BITMAPINFOHEADER ih;
  ih.biWidth = width;
  ih.biHeight = height;
  ih.biBitCount = static_cast<WORD>(bits);
  ih.biSizeImage = static_cast<DWORD>(row_bytes * height);
  ih.biClrUsed = static_cast<DWORD>(colours);
  std::vector<uint8_t> out;
  out.reserve(fh.bfSize);
  Append(out, &fh, sizeof fh);
  Append(out, &ih, sizeof ih);
  return out;
}
}  // namespace

std::vector<uint8_t> WriteBmp24(const Surface& surface) {
  std::vector<uint8_t> out = Headers(surface.Width(), surface.Height(), 24, 0);
  // The surface is itself a bottom-up 24-bit DIB with the file's row padding.
  Append(out, surface.Bits(), surface.SizeBytes());
  return out;
}

std::vector<uint8_t> WriteBmp8(int width, int height, std::span<const uint8_t> indices,
                               std::span<const RGBQUAD> palette, std::string* error) {
  auto fail = [&](std::string why) {
    if (error) *error = std::move(why);
    return std::vector<uint8_t>{};
  };
  if (width < 1 || height < 1 || width > kMaxSurfaceSide || height > kMaxSurfaceSide)
    return fail("size outside 1.." + std::to_string(kMaxSurfaceSide));
  if (palette.empty() || palette.size() > kPaletteEntries)
    return fail("colour table must have 1..256 entries");
  // Relies on the size check above: a negative width would turn into a huge unsigned number here.
  if (indices.size() != static_cast<size_t>(width) * height)
    return fail("one index per pixel expected");
  // The same bound ReadBmp enforces, tested before any output is built.
  for (uint8_t i : indices)
    if (i >= palette.size()) return fail("pixel index beyond the colour table");
  std::vector<uint8_t> out = Headers(width, height, 8, palette.size());
  Append(out, palette.data(), palette.size_bytes());
  const size_t row_bytes = RowBytes(width, 8);
  // The indices come top row first, so the rows are taken from the last upwards; each is then
  // filled with zeros to row_bytes, 3 of them for a width of 5.
  for (int y = height - 1; y >= 0; --y) {
    Append(out, indices.data() + static_cast<size_t>(y) * width, width);
    out.resize(out.size() + row_bytes - width, 0);
  }
  return out;
}

}  // namespace gfx
