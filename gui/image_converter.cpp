/*
 * Turns an 8-bit palette picture, given as bottom-up rows padded to four bytes, into a BMP, PCX,
 * GIF, TIFF or JPEG file. Convert checks the arguments and picks the format. PCX, TIFF and JPEG
 * are built whole in memory and then written by WriteAll, while BMP and GIF write their file
 * themselves. The JPEG and TIFF libraries are loaded on first use, so the other formats work
 * without them. RegisterImageConverter offers the entry point under a library and function name.
 */
#include "gui/image_converter.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/os/file.h"
#include "platform/os/module.h"
#include "platform/os/wintypes.h"
#include "services/gif_writer.h"

// The libraries' headers last: their macros must not reach the headers above.
#include "gui/image_format_calls.h"

namespace image_converter {

constexpr int32_t kColours = 256;
constexpr int kFormatBmp = 0, kFormatPcx = 1, kFormatGif = 2, kFormatTiff = 3, kFormatJpeg = 4;
constexpr int kDefaultJpegQuality = 75, kBestJpegQuality = 100;
constexpr const char* kLibraryName = "GFFLib.dll";
constexpr const char* kConvertName = "ConvertBMP";
// BMP headers.
constexpr uint32_t kBmpFileHeaderBytes = 14, kBmpInfoBytes = 40;
constexpr uint32_t kBmpRle8 = 1;
constexpr uint8_t kRleEscape = 0, kRleEndOfLine = 0, kRleEndOfBitmap = 1;
constexpr uint8_t kMaxRun = 255;
// PCX header and its palette marker.
constexpr size_t kPcxHeaderBytes = 128;
constexpr uint8_t kPcxMaker = 10, kPcxVersion = 5, kPcxRle = 1, kPcxPaletteMark = 12;
constexpr uint8_t kPcxRunFlag = 0xC0, kPcxMaxRun = 63;
constexpr int kResolutionDpi = 96;

// Rounds a row up to whole 32-bit words: a width of 5 gives (40 + 31) / 32 * 4 = 8 bytes. Every
// coder here steps through the source rows with this stride.
size_t RowBytes(int width) { return (static_cast<size_t>(width) * 8 + 31) / 32 * 4; }

// Low byte first, the order BMP fields need whatever the machine's own order is.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

bool WriteAll(const char* file, const std::vector<uint8_t>& bytes) {
  plat::crt::File f;
  if (!f.Create(file, GENERIC_WRITE, CREATE_ALWAYS)) return false;
  const bool written = f.Write(bytes.data(), 1, bytes.size()) == bytes.size();
  // Close comes first in the test so that it also runs after a failed write; a failing close makes
  // the whole write fail.
  return f.Close() && written;
}

// Bottom-up rows, each run-length coded: runs of up to 255 equal pixels, an end of line after
// each row and an end of bitmap after the last.
std::vector<uint8_t> Rle8(int width, int height, const uint8_t* rows) {
  std::vector<uint8_t> out;
  const size_t stride = RowBytes(width);
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = rows + stride * static_cast<size_t>(y);
    for (int x = 0; x < width;) {
      // The count is a single byte, hence the limit of 255. A row 7 7 7 9 becomes 3 7, 1 9 and
      // then the end mark 0 0; the padding behind the width is not coded.
      uint8_t run = 1;
      while (x + run < width && run < kMaxRun && row[x + run] == row[x]) ++run;
      out.push_back(run);
      out.push_back(row[x]);
      x += run;
    }
    out.push_back(kRleEscape);
    // The last row gets the end of bitmap in place of an end of line, not in addition to it.
    out.push_back(y + 1 < height ? kRleEndOfLine : kRleEndOfBitmap);
  }
  return out;
}

// The file and info headers and the colour table of an 8-bit BMP whose pixels take `pixelBytes`.
std::vector<uint8_t> BmpHeaders(int width, int height, const RGBQUAD* table, size_t pixelBytes, bool rle) {
  // 14 + 40 + 256 * 4 = 1078 bytes stand before the pixels.
  const uint32_t offset = kBmpFileHeaderBytes + kBmpInfoBytes + kColours * sizeof(RGBQUAD);
  std::vector<uint8_t> out;
  out.reserve(offset);
  out.push_back('B');
  out.push_back('M');
  Put32(out, offset + static_cast<uint32_t>(pixelBytes));
  Put32(out, 0);
  Put32(out, offset);
  Put32(out, kBmpInfoBytes);
  Put32(out, static_cast<uint32_t>(width));
  // A positive height marks the rows as bottom-up, which is how they arrive.
  Put32(out, static_cast<uint32_t>(height));
  Put16(out, 1);
  Put16(out, 8);
  Put32(out, rle ? kBmpRle8 : 0);
  Put32(out, static_cast<uint32_t>(pixelBytes));
  // Dots per inch to pixels per metre in whole numbers: 96 * 10000 / 254 = 3779.
  const uint32_t perMetre = static_cast<uint32_t>(kResolutionDpi * 10000 / 254);
  Put32(out, perMetre);
  Put32(out, perMetre);
  Put32(out, kColours);
  Put32(out, 0);
  for (int32_t i = 0; i < kColours; ++i) {
    // The colour table holds blue, green, red and a zero byte, unlike the PCX palette, which
    // starts with red.
    out.push_back(table[i].rgbBlue);
    out.push_back(table[i].rgbGreen);
    out.push_back(table[i].rgbRed);
    out.push_back(0);
  }
  return out;
}

// The headers, then the rows as they are (they are already the file's bottom-up rows) or coded.
bool WriteBmp(const char* file, int width, int height, const RGBQUAD* table, const uint8_t* rows, bool rle) {
  std::vector<uint8_t> coded;
  if (rle) coded = Rle8(width, height, rows);
  // Points into coded when the rows are compressed, so that vector has to live until the file is
  // written.
  const uint8_t* pixels = rle ? coded.data() : rows;
  const size_t pixelBytes = rle ? coded.size() : RowBytes(width) * static_cast<size_t>(height);
  // Built after the coding, because the headers carry the size of the coded pixels.
  const std::vector<uint8_t> headers = BmpHeaders(width, height, table, pixelBytes, rle);
  plat::crt::File f;
  if (!f.Create(file, GENERIC_WRITE, CREATE_ALWAYS)) return false;
  const bool written = f.Write(headers.data(), 1, headers.size()) == headers.size() &&
                       f.Write(pixels, 1, pixelBytes) == pixelBytes;
  return f.Close() && written;
}

// Version 5, 8 bits, one plane, rows top down (of an even byte count), then the palette.
std::vector<uint8_t> Pcx(int width, int height, const RGBQUAD* table, const uint8_t* rows) {
  const size_t stride = RowBytes(width);
  // Rounds up to an even count: 5 becomes 6 and 6 stays 6.
  const size_t line = (static_cast<size_t>(width) + 1) & ~static_cast<size_t>(1);
  std::vector<uint8_t> out(kPcxHeaderBytes, 0);
  out[0] = kPcxMaker;
  out[1] = kPcxVersion;
  out[2] = kPcxRle;
  out[3] = 8;
  auto put16 = [&out](size_t at, uint32_t v) {
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  // The header holds the last column and row, not the size, so a width of 640 is stored as 639.
  // The first column and row stay 0 from the cleared header.
  put16(8, static_cast<uint32_t>(width - 1));
  put16(10, static_cast<uint32_t>(height - 1));
  put16(12, kResolutionDpi);
  put16(14, kResolutionDpi);
  out[65] = 1;
  put16(66, static_cast<uint32_t>(line));
  put16(68, 1);
  // For an odd width the extra byte at the end is not touched by the copy below and stays 0 in
  // every row.
  std::vector<uint8_t> scan(line, 0);
  for (int y = 0; y < height; ++y) {
    // The source is bottom-up and PCX top-down, so row 0 is taken from the end of the source.
    const uint8_t* row = rows + stride * static_cast<size_t>(height - 1 - y);
    std::memcpy(scan.data(), row, static_cast<size_t>(width));
    for (size_t x = 0; x < line;) {
      uint8_t run = 1;
      while (x + run < line && run < kPcxMaxRun && scan[x + run] == scan[x]) ++run;
      // A byte with both top bits set would be read as a run count, so it needs a count even when
      // it stands alone: a single C8 is written as C1 C8, three 05 as C3 05, a single 05 just as
      // 05. The count has six bits, hence the limit of 63.
      if (run > 1 || (scan[x] & kPcxRunFlag) == kPcxRunFlag) out.push_back(kPcxRunFlag | run);
      out.push_back(scan[x]);
      x += run;
    }
  }
  // Readers look for this mark 769 bytes before the end of the file, so nothing may follow the 256
  // three-byte colours.
  out.push_back(kPcxPaletteMark);
  for (int32_t i = 0; i < kColours; ++i) {
    out.push_back(table[i].rgbRed);
    out.push_back(table[i].rgbGreen);
    out.push_back(table[i].rgbBlue);
  }
  return out;
}

// Top-down blue-green-red pixels of the picture.
std::vector<uint8_t> TrueColour(int width, int height, const RGBQUAD* table, const uint8_t* rows,
                                bool rgb) {
  const size_t stride = RowBytes(width);
  // Rows follow one another without padding, three bytes a pixel. With rgb set red comes first, as
  // the JPEG coder expects; otherwise blue does, which is the order handed to the GIF writer.
  std::vector<uint8_t> out(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  uint8_t* p = out.data();
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = rows + stride * static_cast<size_t>(height - 1 - y);
    for (int x = 0; x < width; ++x) {
      const RGBQUAD& q = table[row[x]];
      *p++ = rgb ? q.rgbRed : q.rgbBlue;
      *p++ = q.rgbGreen;
      *p++ = rgb ? q.rgbBlue : q.rgbRed;
    }
  }
  return out;
}

std::vector<uint8_t> Jpeg(const gui_images::sJpegCalls* jpeg, int width, int height, const RGBQUAD* table,
                          const uint8_t* rows, int quality) {
  const std::vector<uint8_t> rgb = TrueColour(width, height, table, rows, true);
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr jerr{};
  // The error manager has to be in place before the compressor is created, because creation
  // already reports through it; jerr must live as long as cinfo.
  cinfo.err = jpeg->jpeg_std_error(&jerr);
  // The version and structure size let the library check that it matches the header used here.
  jpeg->jpeg_CreateCompress(&cinfo, JPEG_LIB_VERSION, sizeof cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg->jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // The defaults depend on the input colour space and so come after it; the quality follows, since
  // the defaults would overwrite it.
  jpeg->jpeg_set_defaults(&cinfo);
  jpeg->jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg->jpeg_start_compress(&cinfo, TRUE);
  const size_t stride = static_cast<size_t>(width) * 3;
  // The library advances next_scanline with each row it takes, which ends the loop.
  while (cinfo.next_scanline < cinfo.image_height) {
    auto* row = const_cast<JSAMPROW>(rgb.data() + stride * cinfo.next_scanline);
    jpeg->jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg->jpeg_finish_compress(&cinfo);
  // Buffer and size are final only after jpeg_finish_compress. The library allocates the buffer,
  // but destroying the compressor does not release it, so it is copied and then freed here.
  std::vector<uint8_t> out(buffer, buffer + size);
  jpeg->jpeg_destroy_compress(&cinfo);
  std::free(buffer);
  return out;
}

// A palette TIFF, written through a temporary file that is then copied out whole.
bool Tiff(const gui_images::sTiffCalls* tiff, std::vector<uint8_t>* out, int width, int height,
          const RGBQUAD* table, const uint8_t* rows, bool lzw) {
  FILE* scratch = std::tmpfile();
  if (!scratch) return false;
  // The library gets a duplicate descriptor, which TIFFClose closes; scratch stays open for
  // reading the result back.
  TIFF* tif = tiff->TIFFFdOpen(dup(fileno(scratch)), "screen", "w");
  bool ok = tif != nullptr;
  if (ok) {
    std::vector<uint16_t> red(kColours), green(kColours), blue(kColours);
    for (int32_t i = 0; i < kColours; ++i) {
      // TIFF colour maps have 16 bits an entry. The factor 257 spreads the range exactly: 255 *
      // 257 = 65535, and 0 stays 0.
      red[i] = static_cast<uint16_t>(table[i].rgbRed * 257);
      green[i] = static_cast<uint16_t>(table[i].rgbGreen * 257);
      blue[i] = static_cast<uint16_t>(table[i].rgbBlue * 257);
    }
    tiff->TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width));
    tiff->TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height));
    tiff->TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    tiff->TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    tiff->TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
    tiff->TIFFSetField(tif, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
    tiff->TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    tiff->TIFFSetField(tif, TIFFTAG_COMPRESSION, lzw ? COMPRESSION_LZW : COMPRESSION_NONE);
    // Puts the whole picture into a single strip.
    tiff->TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(height));
    const size_t stride = RowBytes(width);
    std::vector<uint8_t> line(static_cast<size_t>(width));
    for (int y = 0; ok && y < height; ++y) {
      // TIFF rows run top down here, so the source is read from its last row. The copy also gives
      // the library, which takes a non-const pointer, a buffer of its own.
      std::memcpy(line.data(), rows + stride * static_cast<size_t>(height - 1 - y), line.size());
      ok = tiff->TIFFWriteScanline(tif, line.data(), static_cast<uint32_t>(y), 0) == 1;
    }
    // Closing writes out the remaining data and the directory, so the size can be taken only
    // afterwards.
    tiff->TIFFClose(tif);
  }
  if (ok) {
    std::fseek(scratch, 0, SEEK_END);
    const long size = std::ftell(scratch);
    std::rewind(scratch);
    out->resize(size > 0 ? static_cast<size_t>(size) : 0);
    ok = size > 0 && std::fread(out->data(), 1, out->size(), scratch) == out->size();
  }
  // Closing the temporary file also deletes it.
  std::fclose(scratch);
  return ok;
}

}  // namespace image_converter

namespace gui_images {

// The static is set up once, on the first call, even when several threads arrive together; later
// calls get the same result, a failed load included.
const sJpegCalls* JpegCalls(std::string* error) {
  static const plat::sLibraryCalls<sJpegCalls> loaded = plat::LoadLibraryCalls<sJpegCalls>(
      VANTOR_JPEG_SONAME,
      [](plat::cSharedLibrary& library, sJpegCalls& calls) { VANTOR_JPEG_CALLS(VANTOR_FIND_LIBRARY_CALL) });
  return loaded.Get(error);
}

const sTiffCalls* TiffCalls(std::string* error) {
  static const plat::sLibraryCalls<sTiffCalls> loaded = plat::LoadLibraryCalls<sTiffCalls>(
      VANTOR_TIFF_SONAME,
      [](plat::cSharedLibrary& library, sTiffCalls& calls) { VANTOR_TIFF_CALLS(VANTOR_FIND_LIBRARY_CALL) });
  return loaded.Get(error);
}

}  // namespace gui_images

namespace image_converter {

// Returns 1 on success and 0 on failure. The option depends on the format: nonzero selects
// run-length coding for BMP and LZW for TIFF, for JPEG it is the quality, and PCX and GIF ignore
// it.
int Convert(const char* file, int format, int width, int height, const RGBQUAD* table,
            const uint8_t* rows, int option) {
  if (!file || !table || !rows || width <= 0 || height <= 0) {
    plat::SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::vector<uint8_t> bytes;
  switch (format) {
    case kFormatBmp: return WriteBmp(file, width, height, table, rows, option != 0) ? 1 : 0;
    case kFormatPcx: bytes = Pcx(width, height, table, rows); break;
    case kFormatGif:
      return WriteGifFile(file, width, height, TrueColour(width, height, table, rows, false)) ? 1 : 0;
    case kFormatTiff: {
      // The library is looked up before anything is written, so a missing one leaves an existing
      // file of that name untouched.
      const gui_images::sTiffCalls* tiff = gui_images::TiffCalls(nullptr);
      if (!tiff) {
        plat::SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
      }
      if (!Tiff(tiff, &bytes, width, height, table, rows, option != 0)) {
        plat::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
      }
      break;
    }
    case kFormatJpeg: {
      const gui_images::sJpegCalls* jpeg = gui_images::JpegCalls(nullptr);
      if (!jpeg) {
        plat::SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
      }
      // 1 to 100 is taken as given; 0, a negative value or 101 falls back to 75.
      const int quality = option > 0 && option <= kBestJpegQuality ? option : kDefaultJpegQuality;
      bytes = Jpeg(jpeg, width, height, table, rows, quality);
      break;
    }
    default: plat::SetLastError(ERROR_UNSUPPORTED_TYPE); return 0;
  }
  return WriteAll(file, bytes) ? 1 : 0;
}

}  // namespace image_converter

int ConvertScreenBitmap(const char* file, int format, int width, int height, const RGBQUAD* table,
                        const uint8_t* rows, int option) {
  return image_converter::Convert(file, format, width, height, table, rows, option);
}

// The cast drops the signature, so whoever calls the function through this entry must cast it back
// to exactly the parameters of ConvertScreenBitmap; a change there has to be made on both sides.
void RegisterImageConverter() {
  plat::module::Register(image_converter::kLibraryName,
                         {{image_converter::kConvertName, 0, reinterpret_cast<plat::FARPROC>(&ConvertScreenBitmap)}});
}
