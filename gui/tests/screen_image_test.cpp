// Screen image files: the geometry of the composed image, its text block, the numbered saves and
// their messages, and each file format read back by its own reader.
#include "gui/screen_image.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <tiffio.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/user_messages.h"
#include "gui/image_converter.h"
#include "gui/screen_capture.h"
#include "platform/os/module.h"
#include "platform/os/vfs.h"
#include "platform/ui/gfx_canvas.h"
#include "platform/ui/gfx_font.h"
#include "platform/ui/gfx_surface.h"
#include "testing/temp_root.h"

namespace screen_image_test {

// A capture of a given size: a red band on the left, a blue one on the right, green between.
void FillCapture(sCaptureContext& c, int32_t w, int32_t h) {
  c.Resize(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* p = c.Pixel(x, y);
      // Integer division sets the band edges: for w = 63, red is x 0 to 14, green 15 to 46 and
      // blue 47 to 62.
      const bool left = x < w / 4, right = x >= 3 * w / 4;
      p[0] = right ? 255 : 0;            // blue
      p[1] = !left && !right ? 200 : 0;  // green
      p[2] = left ? 255 : 0;             // red
    }
}

class cFakeImageNeighbours final : public cScreenImageNeighbours {
 public:
  // An id the test never set reads as 0, and the count check keeps the read from adding an entry
  // to the map.
  int32_t Option(int32_t id) override { return options.count(id) ? options[id] : 0; }
  void SetOption(int32_t id, int32_t value) override { options[id] = value; }
  bool CaptureScreen(sCaptureContext& context, bool waveformsOnly) override {
    // Recorded before the width check, so a refused capture is listed too.
    captures.push_back(waveformsOnly);
    // A width of 0 or less plays a screen that can't be captured; the context is then left
    // untouched.
    if (width <= 0) return false;
    FillCapture(context, width, height);
    return true;
  }
  std::string SetupInformation() override { return setup; }
  void GetTime(sTimeStamp& stamp) override { stamp = when; }

  std::map<int32_t, int32_t> options;
  std::vector<bool> captures;
  int32_t width = 64, height = 48;
  std::string setup;
  // Read as second 9, minute 5, hour 13, day 7, month 3 and year 64 counted from 1960, which the
  // header test shows as 07 MAR 2024 13:05:09.
  sTimeStamp when{0, 9, 5, 13, 7, 3, 64, 4};
};

class ScreenImage : public ::testing::Test {
 protected:
  void SetUp() override {
    auto n = std::make_unique<cFakeImageNeighbours>();
    // The raw pointer is taken before the move because the installer receives the ownership. Tests
    // change options, size and setup text through it while the fake is installed.
    n_ = n.get();
    InstallScreenImageNeighbours(std::move(n));
    RegisterImageConverter();
    InitUserMessages();
    // The saves write into this folder. AFailedSaveSaysWhy in turn relies on C:\scope\nofolder not
    // being created here.
    plat::vfs::CreateDirectories("C:\\scope\\data");
  }
  void TearDown() override {
    InstallScreenImageNeighbours(nullptr);
    plat::module::Unregister("GFFLib.dll");
  }
  // The newest message line's text.
  static std::string NewestMessage() {
    // The front element is the newest message. With no message the result is an empty string, so a
    // comparison fails instead of reading the front of an empty vector.
    const std::vector<sActiveMessage> m = ActiveMessageElements();
    return m.empty() ? std::string() : std::string(m.front().text);
  }

  vantor::testing::TempRoot root_;
  cFakeImageNeighbours* n_ = nullptr;
};

TEST(ScreenImageGeometry, WidthHeightAndPlaceOfThePicture) {
  struct sCase {
    const char* name;
    int32_t w, h;
    bool waveformsOnly, setup;
    int32_t lines, lineHeight;
    sImageGeometry want;
  };
  // The image is 640 wide in each row. With setup, the picture starts 3 line heights down and the
  // height is h + lineHeight * (lines + 4): 320 + 10 * 6 = 380 in the last row. Text starts one
  // line height below the picture: 30 + 320 + 10 = 360. Centring is (640 - w) / 2, giving 120 for
  // 400 and -80 for 800. The first row has 30 lines but no setup, so its height stays 480.
  const sCase cases[] = {
      {"full screen without setup", 640, 480, false, false, 30, 16, {640, 480, 0, 0, 496}},
      {"narrow waveforms only is centred", 400, 320, true, false, 0, 16, {640, 320, 120, 0, 336}},
      {"narrow full capture starts at the left", 400, 320, false, false, 0, 16, {640, 320, 0, 0, 336}},
      {"wider capture is centred and cut", 800, 600, false, false, 0, 16, {640, 600, -80, 0, 616}},
      {"with setup: 30 lines of 16", 640, 480, false, true, 30, 16, {640, 480 + 16 * 34, 0, 48, 544}},
      {"waveforms only with setup starts at the left", 400, 320, true, true, 2, 10, {640, 380, 0, 30, 360}},
  };
  for (const sCase& c : cases) {
    const sImageGeometry g = ScreenImageGeometry(c.w, c.h, c.waveformsOnly, c.setup, c.lines, c.lineHeight);
    EXPECT_EQ(g.width, c.want.width) << c.name;
    EXPECT_EQ(g.height, c.want.height) << c.name;
    EXPECT_EQ(g.pictureX, c.want.pictureX) << c.name;
    EXPECT_EQ(g.pictureY, c.want.pictureY) << c.name;
    EXPECT_EQ(g.textY, c.want.textY) << c.name;
  }
}

TEST(ScreenImageText, HeaderLinesAndLabels) {
  EXPECT_EQ(ScreenImageHeader(sTimeStamp{0, 9, 5, 13, 7, 3, 64, 4}), "Saved:  07 MAR 2024  13:05:09");
  // Year 0 is 1960, and the zero time fields still print as two digits each.
  EXPECT_EQ(ScreenImageHeader(sTimeStamp{0, 0, 0, 0, 31, 12, 0, 0}), "Saved:  31 DEC 1960  00:00:00");

  // Carriage returns and line feeds both end a line, and a run of them counts as one break, so no
  // empty lines come out.
  EXPECT_EQ(SplitImageTextLines("a&1\r\nb\n\n\rc"), (std::vector<std::string>{"a&1", "b", "c"}));
  std::string many;
  // More lines than the limit: the surplus is dropped, as are the characters of an overlong line
  // in the check after it.
  for (int i = 0; i < 130; ++i) many += "line\n";
  EXPECT_EQ(SplitImageTextLines(many).size(), static_cast<size_t>(kMaxImageTextLines));
  EXPECT_EQ(SplitImageTextLines(std::string(900, 'x'))[0].size(), kMaxImageTextChars);

  struct sCase {
    const char* line;
    bool hasLabel;
    const char* label;
    const char* value;
  };
  // The split is at the first '&' only, so "a&b&c" keeps "b&c" as its value. A leading '&' still
  // counts as having a label, an empty one; only the return value tells that apart from a line
  // without '&'.
  const sCase cases[] = {{"Ch 1&1 V/div", true, "Ch 1", "1 V/div"},
                         {"&only value", true, "", "only value"},
                         {"label&", true, "label", ""},
                         {"plain text", false, "", "plain text"},
                         {"a&b&c", true, "a", "b&c"}};
  for (const sCase& c : cases) {
    std::string label, value;
    EXPECT_EQ(SplitLabelValue(c.line, &label, &value), c.hasLabel) << c.line;
    EXPECT_EQ(label, c.label) << c.line;
    EXPECT_EQ(value, c.value) << c.line;
  }
}

// The leftmost inked column of a band of rows, -1 when the band is blank.
int32_t LeftmostInk(const gfx::Surface& s, int32_t top, int32_t bottom) {
  // Columns form the outer loop, so the first hit is the leftmost one. Any pixel that isn't pure
  // white is ink, and the bottom row is exclusive.
  for (int32_t x = 0; x < s.Width(); ++x)
    for (int32_t y = top; y < bottom; ++y)
      if (s.GetPixel(x, y) != RGB(255, 255, 255)) return x;
  return -1;
}

TEST(ScreenImageText, AMeasureHeadingSwitchesTheFollowingLinesToTheSmallFont) {
  const sImageTextLayout layout = ScreenImageTextLayout();
  // The surface height and the bands below are multiples of this, so a zero would leave nothing to
  // measure.
  ASSERT_GT(layout.lineHeight, 0);
  std::unique_ptr<gfx::Surface> s = gfx::Surface::Create(640, layout.lineHeight * 4);
  // LeftmostInk takes white for blank, so the surface has to be white before the text goes on.
  s->Fill(RGB(255, 255, 255));
  gfx::Canvas dc(*s);
  dc.SetBkMode(TRANSPARENT);
  dc.SelectFont(gfx::GetFont(gfx::FontId::kScopeVariable));
  // A plain value, the heading, a plain line after it, then a labelled line back in font 1.
  const std::vector<std::string> lines = {"&H", "Measurements&H", "H", "&H"};
  DrawImageText(dc, 0, 0, lines, 0, 4, layout);
  // How far left values move after the heading: two character widths and 2 pixels, so 18 pixels if
  // a character were 8 wide.
  const int32_t shift = 2 * layout.charWidth + 2;
  // The first line has an empty label, so its leftmost ink is the value itself and gives the
  // baseline for the lines below.
  const int32_t normal = LeftmostInk(*s, 0, layout.lineHeight);
  ASSERT_GE(normal, layout.labelWidth - 1);
  // The heading's own value and the plain line after it stand further left...
  const int32_t heading = LeftmostInk(*s, layout.lineHeight, 2 * layout.lineHeight);
  // The label's ink is the leftmost in this band, so the shift is measured on the line after it.
  EXPECT_LT(heading, layout.labelWidth);  // its label "Measurements" is drawn at x 0
  // The 2 pixels allow for the letter H starting at a slightly different place within its cell in
  // the two fonts.
  EXPECT_NEAR(LeftmostInk(*s, 2 * layout.lineHeight, 3 * layout.lineHeight), normal - shift, 2);
  // ...and the next labelled line is back in place.
  EXPECT_EQ(LeftmostInk(*s, 3 * layout.lineHeight, 4 * layout.lineHeight), normal);
}

TEST(ScreenImageFiles, NumberedNamesAndTheNamesMessagesShow) {
  struct sCase {
    const char* path;
    int32_t n;
    const char* want;
  };
  // The number has three digits and goes before the last dot of the whole path, folder names
  // included, as the my.data row shows. Without a dot it is appended, and a dot that is the very
  // first character doesn't start an extension.
  const sCase cases[] = {{"C:\\scope\\data\\screen.bmp", 7, "C:\\scope\\data\\screen007.bmp"},
                         {"C:\\scope\\data\\screen", 12, "C:\\scope\\data\\screen012"},
                         {"C:\\scope\\my.data\\screen", 3, "C:\\scope\\my003.data\\screen"},
                         {".hidden", 1, ".hidden001"},
                         {"a.b.c", 999, "a.b999.c"}};
  for (const sCase& c : cases) EXPECT_EQ(NumberedFileName(c.path, c.n), c.want) << c.path;
  EXPECT_EQ(FileNamePart("C:\\scope\\data\\screen007.bmp"), "screen007.bmp");
  EXPECT_EQ(FileNamePart("screen.bmp"), "screen.bmp");
}

TEST_F(ScreenImage, TheNumberedSaveWritesTheNextFileAndCountsOn) {
  SetQuickKeyScreenPath("C:\\scope\\data\\screen.bmp");
  // The counter holds the number of the next file: 7 names screen007.bmp and is then stored as 8.
  n_->options[kScreenCounterId] = 7;
  n_->options[kWaveformsOnlyId] = 1;
  EXPECT_EQ(SaveNumberedScreenImage(), 0);
  EXPECT_TRUE(plat::vfs::Exists("C:\\scope\\data\\screen007.bmp"));
  EXPECT_EQ(n_->options[kScreenCounterId], 8);
  // Exactly one capture was asked for, with the waveforms-only flag taken from the option set
  // above.
  EXPECT_EQ(n_->captures, std::vector<bool>{true});
  EXPECT_EQ(NewestMessage(), "Lumetra has saved its screen image to file screen007.bmp.");

  // 999 is the last number that fits three digits; after it the counter goes back to 1, not 0.
  n_->options[kScreenCounterId] = 999;
  EXPECT_EQ(SaveNumberedScreenImage(), 0);
  EXPECT_TRUE(plat::vfs::Exists("C:\\scope\\data\\screen999.bmp"));
  EXPECT_EQ(n_->options[kScreenCounterId], 1);
}

TEST_F(ScreenImage, AFailedSaveSaysWhy) {
  // WriteScreenImage takes no capture of its own, so the shared bitmap has to be filled first for
  // the failures below to come from the file and not from a missing picture.
  ASSERT_TRUE(CaptureScreenImage(ScreenCaptureBitmap(), false, false));
  // The file has to exist before it can be marked read-only.
  root_.WriteFile("drives/c/scope/data/locked.bmp", "x");
  plat::vfs::SetFileAttributes("C:\\scope\\data\\locked.bmp", FILE_ATTRIBUTE_READONLY);
  struct sCase {
    const char* path;
    int32_t format;
    int32_t message;
  };
  const sCase cases[] = {{"C:\\scope\\nofolder\\x.bmp", kFormatBmp, 107},
                         {"C:\\scope\\data\\locked.bmp", kFormatBmp, 111},
                         {"C:\\scope\\data\\x.xyz", 9, 112}};
  for (const sCase& c : cases) {
    // The message number is both returned and posted as the newest user message, so the two checks
    // must agree.
    EXPECT_EQ(WriteScreenImage(c.path, c.format, 0, false, false, true), c.message) << c.path;
    EXPECT_EQ(ActiveUserMessages().empty() ? 0 : ActiveUserMessages().front(), c.message) << c.path;
  }
  // Nothing captured: nothing to save.
  n_->width = 0;
  // SaveScreenImage does its own capture, which the fake now refuses; the save must fail before a
  // file is created.
  EXPECT_NE(SaveScreenImage("C:\\scope\\data\\none.bmp", kFormatBmp, 0, false, false, false, false), 0);
  EXPECT_FALSE(plat::vfs::Exists("C:\\scope\\data\\none.bmp"));
}

TEST_F(ScreenImage, WithSetupInformationTheImageHasTheHeaderPictureAndLines) {
  n_->setup = "Source&Vertical\nCh 1&1.00 V/div\n";
  ASSERT_TRUE(CaptureScreenImage(ScreenCaptureBitmap(), false, false));
  CScopeBitmap image;
  const std::vector<std::string> lines = SplitImageTextLines(n_->setup);
  // The date isn't checked here, only that the header leaves ink, so a zeroed stamp will do.
  sTimeStamp when{};
  ASSERT_TRUE(ComposeScreenImage(ScreenCaptureBitmap(), false, &lines, when, &image));
  const int32_t lh = ScreenImageTextLayout().lineHeight;
  ASSERT_EQ(image.GetSize().cx, 640);
  // The 48 picture rows plus 4 line heights of fixed space and one for each of the 2 setup lines.
  ASSERT_EQ(image.GetSize().cy, 48 + lh * 6);
  const gfx::Surface& s = *image.Pixels();
  // The picture 3 lines down at the left edge; white to its right.
  EXPECT_EQ(s.GetPixel(0, 3 * lh), RGB(255, 0, 0));
  // The last pixel of the 64 x 48 picture, its bottom right corner, which lies in the blue band.
  EXPECT_EQ(s.GetPixel(63, 3 * lh + 47), RGB(0, 0, 255));
  EXPECT_EQ(s.GetPixel(100, 3 * lh), RGB(255, 255, 255));
  EXPECT_EQ(s.GetPixel(0, 3 * lh - 1), RGB(255, 255, 255));
  // Ink in the header line and in the text below the picture.
  EXPECT_GE(LeftmostInk(s, lh, 2 * lh), 0);
  // One line height below the picture's last row is where the text starts, the same place as textY
  // in the geometry test.
  EXPECT_GE(LeftmostInk(s, 3 * lh + 48 + lh, s.Height()), 0);
}

// ---- the formats, read back by their own readers

using Pixels = std::vector<uint8_t>;  // red, green, blue, rows top down

Pixels ReadGif(const std::string& host, int* w, int* h) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(host.c_str(), &error);
  // The readers return an empty vector on failure, which the caller's size checks turn into a test
  // failure. DGifSlurp decodes the whole file into SavedImages.
  if (!gif || DGifSlurp(gif) != GIF_OK) return {};
  *w = gif->SWidth;
  *h = gif->SHeight;
  // An image's own colour map takes precedence over the file's global one.
  const ColorMapObject* map = gif->SavedImages[0].ImageDesc.ColorMap ? gif->SavedImages[0].ImageDesc.ColorMap : gif->SColorMap;
  Pixels out;
  for (int i = 0; i < *w * *h; ++i) {
    const GifColorType c = map->Colors[gif->SavedImages[0].RasterBits[i]];
    out.insert(out.end(), {c.Red, c.Green, c.Blue});
  }
  DGifCloseFile(gif, &error);
  return out;
}

Pixels ReadTiff(const std::string& host, int* w, int* h) {
  TIFF* tif = TIFFOpen(host.c_str(), "r");
  if (!tif) return {};
  uint32_t width = 0, height = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
  // The three tables belong to libtiff and are usable only until TIFFClose. Their entries are 16
  // bits wide, so the high byte gives the 8-bit colour.
  uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
  TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b);
  *w = static_cast<int>(width);
  *h = static_cast<int>(height);
  Pixels out;
  std::vector<uint8_t> line(TIFFScanlineSize(tif));
  for (uint32_t y = 0; y < height; ++y) {
    // libtiff undoes the compression here, so one reader serves the plain and the LZW file. Rows
    // are read in order, as compressed strips need.
    TIFFReadScanline(tif, line.data(), y, 0);
    for (uint32_t x = 0; x < width; ++x)
      out.insert(out.end(), {static_cast<uint8_t>(r[line[x]] >> 8), static_cast<uint8_t>(g[line[x]] >> 8),
                             static_cast<uint8_t>(b[line[x]] >> 8)});
  }
  TIFFClose(tif);
  return out;
}

Pixels ReadJpeg(const std::string& host, int* w, int* h) {
  FILE* f = std::fopen(host.c_str(), "rb");
  if (!f) return {};
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr jerr{};
  // The error manager must be in place before the decompressor is created. The standard one ends
  // the process on a fatal error.
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, f);
  jpeg_read_header(&cinfo, TRUE);
  // Must come after the header is read, which sets a default, and before decompression starts,
  // which fixes the output size and format.
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  *w = static_cast<int>(cinfo.output_width);
  *h = static_cast<int>(cinfo.output_height);
  Pixels out(static_cast<size_t>(*w) * *h * 3);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = out.data() + static_cast<size_t>(cinfo.output_scanline) * *w * 3;
    // Each call advances output_scanline by the rows it read, which moves the row pointer on and
    // ends the loop.
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  std::fclose(f);
  return out;
}

// PCX version 5, 8 bits, one plane: run-length rows, the palette after the marker at the end.
Pixels ReadPcx(const std::string& bytes, int* w, int* h) {
  // The smallest possible file: a 128-byte header, then the palette marker and 256 colours of 3
  // bytes.
  if (bytes.size() < 128 + 769 || bytes[0] != 10) return {};
  // Little-endian 16-bit fields. Offsets 8 and 10 hold the last column and row, not the size,
  // hence the + 1: 639 means 640 wide.
  auto u16 = [&bytes](size_t at) { return static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8; };
  *w = u16(8) + 1;
  *h = u16(10) + 1;
  const int line = u16(66);
  const size_t palette = bytes.size() - 768;
  if (static_cast<uint8_t>(bytes[palette - 1]) != 12) return {};
  std::vector<uint8_t> indexes;
  for (size_t at = 128; at < palette - 1 && indexes.size() < static_cast<size_t>(line) * *h;) {
    uint8_t b = static_cast<uint8_t>(bytes[at++]);
    int run = 1;
    // Both top bits set mark a run whose length is in the low six bits: 0xC5 0x10 gives five
    // pixels of index 0x10. Any other byte is a single pixel.
    if ((b & 0xC0) == 0xC0) {
      run = b & 0x3F;
      b = static_cast<uint8_t>(bytes[at++]);
    }
    indexes.insert(indexes.end(), run, b);
  }
  Pixels out;
  for (int y = 0; y < *h; ++y)
    for (int x = 0; x < *w; ++x) {
      // Rows are stepped by the stored bytes per line, which may exceed the width because of
      // padding.
      const size_t p = palette + 3 * indexes[static_cast<size_t>(y) * line + x];
      out.insert(out.end(), {static_cast<uint8_t>(bytes[p]), static_cast<uint8_t>(bytes[p + 1]),
                             static_cast<uint8_t>(bytes[p + 2])});
    }
  return out;
}

// An uncompressed or run-length 8-bit BMP.
Pixels ReadBmp(const std::string& bytes, int* w, int* h) {
  if (bytes.size() < 54 || bytes[0] != 'B') return {};
  auto u32 = [&bytes](size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8 |
                                 static_cast<uint8_t>(bytes[at + 2]) << 16 | static_cast<uint8_t>(bytes[at + 3]) << 24);
  };
  const uint32_t offset = u32(10);
  *w = static_cast<int>(u32(18));
  *h = static_cast<int>(u32(22));
  const bool rle = u32(30) == 1;
  // BMP rows are padded to a multiple of 4 bytes: 63 pixels take 64 bytes, 640 stay 640.
  const size_t stride = (static_cast<size_t>(*w) + 3) & ~size_t{3};
  std::vector<uint8_t> indexes(stride * *h, 0);
  if (rle) {
    size_t at = offset;
    int x = 0, y = 0;
    while (at + 1 < bytes.size()) {
      const uint8_t count = static_cast<uint8_t>(bytes[at]), value = static_cast<uint8_t>(bytes[at + 1]);
      at += 2;
      // In run-length data a zero count is an escape: 0 0 ends the row and 0 1 the bitmap.
      // Otherwise the pair is a count and an index, so 5 2 means five pixels of index 2.
      if (count == 0 && value == 0) { x = 0; ++y; continue; }
      if (count == 0 && value == 1) break;
      for (int i = 0; i < count; ++i) indexes[static_cast<size_t>(y) * stride + x++] = value;
    }
  } else {
    for (size_t i = 0; i < indexes.size(); ++i) indexes[i] = static_cast<uint8_t>(bytes[offset + i]);
  }
  Pixels out;
  // The file stores the bottom row first, so going backwards yields rows top down like the other
  // readers.
  for (int y = *h - 1; y >= 0; --y)
    for (int x = 0; x < *w; ++x) {
      // The palette follows the 54 header bytes, 4 bytes per colour in the order blue, green, red,
      // unused.
      const size_t p = 54 + 4 * indexes[static_cast<size_t>(y) * stride + x];
      out.insert(out.end(), {static_cast<uint8_t>(bytes[p + 2]), static_cast<uint8_t>(bytes[p + 1]),
                             static_cast<uint8_t>(bytes[p])});
    }
  return out;
}

TEST_F(ScreenImage, EachFormatReadsBackWithThePictureItWasGiven) {
  // A 63 x 21 picture (odd sizes test the row padding) in three colours.
  n_->width = 63;
  n_->height = 21;
  ASSERT_TRUE(CaptureScreenImage(ScreenCaptureBitmap(), false, false));
  struct sCase {
    int32_t format;
    int32_t option;
    const char* file;
    int tolerance;
  };
  // The palette formats must give back exact colours; JPEG is lossy, so each channel may be off by
  // 40.
  const sCase cases[] = {{kFormatBmp, 0, "s.bmp", 0}, {kFormatBmp, 1, "rle.bmp", 0}, {kFormatPcx, 0, "s.pcx", 0},
                         {kFormatGif, 0, "s.gif", 0}, {kFormatTiff, 0, "s.tif", 0}, {kFormatTiff, 1, "lzw.tif", 0},
                         {kFormatJpeg, 95, "s.jpg", 40}};
  for (const sCase& c : cases) {
    const std::string path = std::string("C:\\scope\\data\\") + c.file;
    ASSERT_EQ(WriteScreenImage(path, c.format, c.option, false, false, false), 0) << c.file;
    const std::string host = plat::vfs::ToHostPath(path);
    // Zeros, so that a reader which gives up early fails the width check below.
    int w = 0, h = 0;
    Pixels got;
    switch (c.format) {
      // The BMP and PCX readers parse bytes in memory, while the library readers open the file
      // themselves and need its host path.
      case kFormatBmp: got = ReadBmp(root_.ReadFile(std::string("drives/c/scope/data/") + c.file), &w, &h); break;
      case kFormatPcx: got = ReadPcx(root_.ReadFile(std::string("drives/c/scope/data/") + c.file), &w, &h); break;
      case kFormatGif: got = ReadGif(host, &w, &h); break;
      case kFormatTiff: got = ReadTiff(host, &w, &h); break;
      default: got = ReadJpeg(host, &w, &h); break;
    }
    // The 63-pixel capture is placed at the left of a 640-wide image, and without setup
    // information the height stays 21.
    ASSERT_EQ(w, 640) << c.file;
    ASSERT_EQ(h, 21) << c.file;
    // Stops the test here if pixels are missing, since the probes index the vector unchecked.
    ASSERT_EQ(got.size(), static_cast<size_t>(640 * 21 * 3)) << c.file;
    // The picture's three bands, then the white frame right of it (away from the edges, where
    // JPEG smears).
    struct sProbe {
      int x, y;
      uint8_t r, g, b;
    };
    const sProbe probes[] = {{5, 10, 255, 0, 0}, {30, 10, 0, 200, 0}, {58, 10, 0, 0, 255}, {300, 10, 255, 255, 255}};
    for (const sProbe& p : probes) {
      // Three bytes per pixel, rows top down: the probe at x 30, y 10 starts at (10 * 640 + 30) *
      // 3 = 19290.
      const size_t at = (static_cast<size_t>(p.y) * 640 + p.x) * 3;
      EXPECT_NEAR(got[at], p.r, c.tolerance) << c.file << " x " << p.x;
      EXPECT_NEAR(got[at + 1], p.g, c.tolerance) << c.file << " x " << p.x;
      EXPECT_NEAR(got[at + 2], p.b, c.tolerance) << c.file << " x " << p.x;
    }
  }
}

}  // namespace screen_image_test
