// Scope bitmaps: resources in the palette's colours and their reloads, the BMP file reader's
// refusals, masked drawing and the export through the image library.
#include "gui/scope_bitmap.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gui/tests/palette_guard.h"
#include "platform/os/module.h"
#include "platform/ui/gfx_bmp.h"
#include "settings/palette.h"
#include "testing/temp_root.h"

namespace scope_bitmap_test {

constexpr uint32_t kChecker = 268;  // 8 x 8 of colours 32 and 41, colour 32 top left
constexpr uint32_t kMarker = 141;   // uses colours 40, 41 and 115 (past the tracked ones)

// Reads the palette at the time of the call, so expected values follow colours a test has changed.
COLORREF Palette(int32_t i) { return g_ScopePalette.GetColor(i); }

TEST(ScopeBitmap, AResourceLoadsInThePaletteColoursOfItsIndexes) {
  gui_test::PaletteGuard guard;
  // Set before the load, because loading translates the indexes into the colours the palette holds
  // at that moment.
  g_ScopePalette.SetColor(32, MakeRgb(1, 2, 3));
  CScopeBitmap b;
  ASSERT_TRUE(b.LoadResource(kChecker));
  EXPECT_EQ(b.Source(), kChecker);
  EXPECT_EQ(b.LoadKind(), CScopeBitmap::kLoadTranslated);
  EXPECT_EQ(b.GetSize().cx, 8);
  EXPECT_EQ(b.Pixels()->GetPixel(0, 0), RGB(1, 2, 3));
  EXPECT_EQ(b.Pixels()->GetPixel(1, 0), Palette(41));
  EXPECT_EQ(b.Pixels()->GetPixel(1, 1), RGB(1, 2, 3));
  // Goes through the whole index range, so a wrongly reported extra colour fails as surely as a
  // missing one.
  for (int32_t i = 0; i < CScopeBitmap::kIndexCount; ++i)
    EXPECT_EQ(b.UsesIndex(i), i == 32 || i == 41) << i;
  CScopeBitmap other;
  ASSERT_TRUE(other.LoadResource(267));
  EXPECT_EQ(other.Pixels()->GetPixel(0, 0), Palette(41));
  EXPECT_EQ(other.Pixels()->GetPixel(1, 0), Palette(20));
}

TEST(ScopeBitmap, ReservedAndUnknownResourceIdsFailUnloaded) {
  for (uint32_t id : {0u, 1u, 2u, 3u, 99999u}) {
    CScopeBitmap b;
    // A good load comes first, so the failing one has to clear existing contents and not merely
    // leave an empty object empty.
    ASSERT_TRUE(b.LoadResource(kChecker));
    EXPECT_FALSE(b.LoadResource(id)) << id;
    EXPECT_FALSE(b.IsLoaded()) << id;
    EXPECT_EQ(b.Source(), CScopeBitmap::kSourceNone) << id;
  }
}

TEST(ScopeBitmap, OnlyAChangeOfAUsedTrackedColourReloads) {
  gui_test::PaletteGuard guard;
  gfx::Surface target = *gfx::Surface::Create(20, 20);
  gfx::Canvas dc(target);
  CScopeBitmap b;
  ASSERT_TRUE(b.LoadResource(kMarker));
  ASSERT_TRUE(b.UsesIndex(115));
  // Counts are compared relative to this first load.
  const uint32_t loads = b.LoadCount();
  struct Case {
    int32_t index;
    // Colour 50 is not in the bitmap, 115 is used but not tracked, and 40 is both used and
    // tracked. The expected count therefore rises by one, at the last case.
    bool reloads;
  } cases[] = {{50, false}, {115, false}, {40, true}};
  uint32_t expected = loads;
  for (const Case& c : cases) {
    // The index goes into the blue component, so colour 40 becomes (9, 9, 40), which the pixel
    // check after the loop recognises.
    g_ScopePalette.SetColor(c.index, MakeRgb(9, 9, static_cast<uint8_t>(c.index)));
    // Drawing is what notices a palette change; no explicit reload is asked for here.
    ASSERT_TRUE(b.Draw(dc, 0, 0));
    expected += c.reloads ? 1 : 0;
    EXPECT_EQ(b.LoadCount(), expected) << c.index;
  }
  EXPECT_EQ(target.GetPixel(1, 1), RGB(9, 9, 40));  // drawn in the new colour 40
  // A forced reload after a change of an unused colour loads again.
  g_ScopePalette.SetColor(60, MakeRgb(7, 7, 7));
  EXPECT_TRUE(b.Reload(false, true));
  EXPECT_EQ(b.LoadCount(), expected + 1);
  // With nothing changed, neither reloads.
  EXPECT_FALSE(b.Reload(false, true));
  // The forced form above has already taken in the last change, so this call finds nothing new
  // either.
  EXPECT_FALSE(b.Reload(true, false));
  EXPECT_EQ(b.Source(), kMarker);
}

TEST(ScopeBitmap, DrawTransparentKeysOnTheTopLeftPixel) {
  CScopeBitmap b;
  ASSERT_TRUE(b.LoadResource(kChecker));
  gfx::Surface target = *gfx::Surface::Create(10, 10);
  target.Fill(RGB(255, 0, 0));
  gfx::Canvas dc(target);
  // Drawn at (1, 1), the bitmap's key pixel (0, 0) falls on target (1, 1) and leaves the red
  // there, while its pixel (1, 0) falls on (2, 1).
  ASSERT_TRUE(b.DrawTransparent(dc, 1, 1));
  EXPECT_EQ(target.GetPixel(1, 1), RGB(255, 0, 0));  // colour 32: the key
  EXPECT_EQ(target.GetPixel(2, 1), Palette(41));
  EXPECT_EQ(target.GetPixel(0, 0), RGB(255, 0, 0));  // outside
  CScopeBitmap empty;
  EXPECT_FALSE(empty.DrawTransparent(dc, 0, 0));
  EXPECT_FALSE(empty.Draw(dc, 0, 0));
}

// ---- the export

struct sExported {
  std::string file;
  int format = 0, width = 0, height = 0, option = 0;
  // Table and rows are copied because the converter's pointers need be valid only during the call.
  std::vector<RGBQUAD> table;
  std::vector<uint8_t> rows;
};
// Global because the converter is a plain function without a context argument. Each call replaces
// the previous contents.
sExported g_exported;
// Takes the converter's place and keeps its arguments. It reads 256 table entries and `height`
// rows padded to 4 bytes: width 3 gives (24 + 31) / 32 * 4 = 4 bytes a row. The 77 it returns lets
// tests see that Export passes the result on.
int FakeConvert(const char* file, int format, int width, int height, const RGBQUAD* table,
                const uint8_t* rows, int option) {
  // The braces fill the members in their order of declaration, so reordering sExported means
  // reordering this list.
  g_exported = sExported{file, format, width, height, option,
                         std::vector<RGBQUAD>(table, table + 256),
                         std::vector<uint8_t>(rows, rows + ((width * 8 + 31) / 32 * 4) * height)};
  return 77;
}

class ScopeBitmapExport : public ::testing::Test {
 protected:
  void SetUp() override {
    // Export finds the converter by this module name and function name, so both strings must match
    // what it looks up.
    plat::module::Register("GFFLib.dll", {{"ConvertBMP", 0, reinterpret_cast<plat::FARPROC>(&FakeConvert)}});
  }
  void TearDown() override { plat::module::Unregister("GFFLib.dll"); }
  // A 24-bit picture from colours, top row first.
  static bool Make(CScopeBitmap& b, int w, int h, const std::vector<COLORREF>& pixels) {
    // These source rows are padded to 2 bytes, unlike the 4-byte rows handed to the converter:
    // width 3 gives (72 + 15) / 16 * 2 = 10 bytes, 9 of them pixels.
    const size_t row = (static_cast<size_t>(w) * 24 + 15) / 16 * 2;
    std::vector<uint8_t> bits(row * h);
    // `pixels` must hold w * h colours; its size is not checked.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const COLORREF c = pixels[static_cast<size_t>(y) * w + x];
        uint8_t* p = &bits[row * y + 3 * x];
        // 24-bit bitmap pixels are stored blue first.
        p[0] = GetBValue(c);
        p[1] = GetGValue(c);
        p[2] = GetRValue(c);
      }
    return b.CreateFromBits(w, h, 1, 24, bits.data());
  }
};

TEST_F(ScopeBitmapExport, RowsBottomUpAndColoursInOrderOfFirstAppearance) {
  CScopeBitmap b;
  const COLORREF red = RGB(255, 0, 0), green = RGB(0, 255, 0), blue = RGB(0, 0, 255);
  // Entries are numbered from the top row down, giving red 0, green 1 and blue 2, although the
  // rows are written bottom first. Numbering in output order would have made blue 0.
  ASSERT_TRUE(Make(b, 3, 2, {red, green, red, blue, blue, green}));
  EXPECT_EQ(b.Export("shot.gif", 2, 1, false), 77);
  EXPECT_EQ(g_exported.file, "shot.gif");
  EXPECT_EQ(g_exported.format, 2);
  EXPECT_EQ(g_exported.option, 1);
  EXPECT_EQ(g_exported.width, 3);
  EXPECT_EQ(g_exported.height, 2);
  ASSERT_EQ(g_exported.rows.size(), 8u);  // rows of 4 bytes
  // The bottom row first: blue, blue, green; then red, green, red.
  const std::vector<uint8_t> expected = {2, 2, 1, 0, 0, 1, 0, 0};
  EXPECT_EQ(g_exported.rows, expected);
  EXPECT_EQ(g_exported.table[0].rgbRed, 255);
  EXPECT_EQ(g_exported.table[1].rgbGreen, 255);
  EXPECT_EQ(g_exported.table[2].rgbBlue, 255);
  EXPECT_EQ(g_exported.table[3].rgbBlue, 0);
  EXPECT_EQ(plat::module::LoadCount("GFFLib.dll"), 0);  // freed again
}

TEST_F(ScopeBitmapExport, PastTwoHundredFiftySixColoursTheNearestEntryServes) {
  // 256 distinct reds, then two colours near the first ones.
  std::vector<COLORREF> pixels;
  // Red i becomes entry i, which fills the table and makes the nearest entry's number equal to its
  // red value.
  for (int i = 0; i < 256; ++i) pixels.push_back(RGB(i, 0, 0));
  pixels.push_back(RGB(10, 1, 0));   // nearest: (10, 0, 0), entry 10
  pixels.push_back(RGB(200, 0, 3));  // nearest: (200, 0, 0), entry 200
  CScopeBitmap b;
  ASSERT_TRUE(Make(b, 258, 1, pixels));
  ASSERT_EQ(b.Export("x", 0, 0, false), 77);
  // With a single row, the index into `rows` is simply the x position; 256 and 257 are the two
  // colours that found no free entry.
  EXPECT_EQ(g_exported.rows[256], 10);
  EXPECT_EQ(g_exported.rows[257], 200);
}

// Components of at least (248, 252, 248) become white in these cases; with red one lower the
// weights apply and give 250.06, stored as 250. For (10, 20, 30) they give 3 + 11.8 + 3.3 = 18.1,
// stored as 18.
TEST_F(ScopeBitmapExport, GreyTurnsNearWhiteWhiteAndWeighsTheComponents) {
  struct Case {
    COLORREF in;
    uint8_t grey;
  } cases[] = {
      {RGB(255, 255, 255), 255},
      {RGB(248, 252, 248), 255},
      {RGB(247, 252, 248), static_cast<uint8_t>(0.30 * 247 + 0.59 * 252 + 0.11 * 248 + 0.5)},
      {RGB(10, 20, 30), 18},
      {RGB(0, 0, 0), 0},
  };
  for (const Case& c : cases) {
    CScopeBitmap b;
    ASSERT_TRUE(Make(b, 1, 1, {c.in}));
    ASSERT_EQ(b.Export("g", 0, 0, true), 77);
    // Goes through the pixel's own index, so the check does not depend on where Export places the
    // colour in the table.
    const RGBQUAD& q = g_exported.table[g_exported.rows[0]];
    EXPECT_EQ(q.rgbRed, c.grey) << std::hex << c.in;
    EXPECT_EQ(q.rgbGreen, c.grey);
    EXPECT_EQ(q.rgbBlue, c.grey);
  }
}

TEST(ScopeBitmapExportFails, NothingLoadedNoLibraryOrNoFunctionGiveZero) {
  CScopeBitmap b;
  EXPECT_EQ(b.Export("x", 0, 0, false), 0);
  ASSERT_TRUE(b.LoadResource(kChecker));
  // Makes sure the library is absent, so this zero comes from the missing module and not from an
  // empty bitmap.
  plat::module::Unregister("GFFLib.dll");
  EXPECT_EQ(b.Export("x", 0, 0, false), 0);
  // The library is present now, but its function has another name, so the lookup by name has to
  // fail.
  plat::module::Register("GFFLib.dll", {{"Other", 0, reinterpret_cast<plat::FARPROC>(&FakeConvert)}});
  EXPECT_EQ(b.Export("x", 0, 0, false), 0);
  // A library that was loaded but lacked the function must be released again.
  EXPECT_EQ(plat::module::LoadCount("GFFLib.dll"), 0);
  plat::module::Unregister("GFFLib.dll");
}

// ---- BMP files

// An 8-bit file: `colours` table entries (entry i = (i, 255 - i, 7)), the pixels `gap` bytes
// after the table, rows bottom-up.
std::vector<uint8_t> File8(int w, int h, int colours, const std::vector<uint8_t>& topFirst,
                           int gap = 0) {
  // BMP rows are padded to 4 bytes, so a width of 3 takes 4 bytes. The vector starts zeroed, which
  // leaves the padding, the gap and the fourth byte of each table entry at 0.
  const size_t row = (static_cast<size_t>(w) * 8 + 31) / 32 * 4;
  std::vector<uint8_t> out(14 + 40 + 4 * colours + gap + row * h);
  gfx::BITMAPFILEHEADER fh;
  fh.bfSize = static_cast<DWORD>(out.size());
  // Counts from the start of the file past both headers, the table and the gap: 8 colours and a
  // gap of 12 give 14 + 40 + 32 + 12 = 98.
  fh.bfOffBits = static_cast<DWORD>(14 + 40 + 4 * colours + gap);
  BITMAPINFOHEADER ih;
  ih.biWidth = w;
  ih.biHeight = h;
  ih.biBitCount = 8;
  // In an 8-bit BMP a count of 0 means the full table of 256 entries.
  ih.biClrUsed = colours == 256 ? 0 : static_cast<DWORD>(colours);
  std::memcpy(out.data(), &fh, 14);
  std::memcpy(out.data() + 14, &ih, 40);
  for (int i = 0; i < colours; ++i) {
    uint8_t* q = out.data() + 54 + 4 * i;
    q[0] = 7;                            // blue
    q[1] = static_cast<uint8_t>(255 - i);  // green
    q[2] = static_cast<uint8_t>(i);      // red
  }
  // Row y from the top goes to file row h - 1 - y, so `topFirst` can be written as the picture is
  // seen. It must hold w * h indexes.
  for (int y = 0; y < h; ++y)
    std::memcpy(out.data() + fh.bfOffBits + row * (h - 1 - y), &topFirst[static_cast<size_t>(y) * w], w);
  return out;
}

class ScopeBitmapFile : public ::testing::Test {
 protected:
  // The file as C:\b<n>.bmp.
  std::string Write(const std::vector<uint8_t>& bytes) {
    // The counter gives each file of a test its own name, so a later write does not replace an
    // earlier file.
    const std::string name = "b" + std::to_string(++n_) + ".bmp";
    // The folder drives/c under the temporary root serves as drive C:. The view carries an
    // explicit size because the bytes contain zeros.
    root_.WriteFile("drives/c/" + name,
                    std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return "C:\\" + name;
  }
  vantor::testing::TempRoot root_;
  int n_ = 0;
};

TEST_F(ScopeBitmapFile, FilesLoadInTheirOwnColoursWhateverTheirTableAndOffset) {
  const std::vector<uint8_t> pixels = {1, 2, 3, 4, 5, 6};
  struct Case {
    // Even the table of 8 covers the highest index, 6. The gap of 12 fails a reader that expects
    // the pixels straight after the table and ignores the header's offset.
    int colours, gap;
  } cases[] = {{256, 0}, {16, 0}, {8, 12}};
  for (const Case& c : cases) {
    CScopeBitmap b;
    ASSERT_TRUE(b.LoadFile(Write(File8(3, 2, c.colours, pixels, c.gap)), false)) << c.colours;
    EXPECT_EQ(b.Source(), CScopeBitmap::kSourcePixels);
    // Index 1 is table entry (1, 255 - 1, 7), and index 6 at the bottom right is (6, 249, 7).
    EXPECT_EQ(b.Pixels()->GetPixel(0, 0), RGB(1, 254, 7)) << c.colours;
    EXPECT_EQ(b.Pixels()->GetPixel(2, 1), RGB(6, 249, 7)) << c.colours;
    ASSERT_TRUE(b.LoadFile(b.Path(), true));  // upside down
    // Upside down, the lower row 4, 5, 6 comes out on top, so the corner shows index 4.
    EXPECT_EQ(b.Pixels()->GetPixel(0, 0), RGB(4, 251, 7));
  }
}

TEST_F(ScopeBitmapFile, BadFilesAreRefusedAndLeaveTheObjectUnloaded) {
  const std::vector<uint8_t> good = File8(3, 2, 256, {1, 2, 3, 4, 5, 6});
  // Copies the good file and overwrites bytes from `at`, which must stay within the file. The info
  // header starts at 14, with the width at +4, the height at +8, the bit count at +14 and the
  // compression at +16.
  auto with = [&](size_t at, std::vector<uint8_t> bytes) {
    std::vector<uint8_t> f = good;
    std::memcpy(f.data() + at, bytes.data(), bytes.size());
    return f;
  };
  // Copies the host's byte order, which is the file's order on a little-endian machine.
  auto le32 = [](int32_t v) {
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
  };
  struct Case {
    const char* what;
    // Most of these are the good file with one thing wrong, so a refusal points at that one check.
    // The huge height is a special trap: 4-byte rows times 1 << 30 make 2^32 bytes, which is 0 in
    // 32-bit arithmetic.
    std::vector<uint8_t> file;
  } cases[] = {
      {"short", std::vector<uint8_t>(good.begin(), good.begin() + 40)},
      {"not BM", with(0, {'B', 'X'})},
      {"24 bits", with(14 + 14, {24, 0})},
      {"compressed", with(14 + 16, {1, 0, 0, 0})},
      {"table shorter than the indexes", File8(3, 2, 4, {1, 2, 3, 4, 5, 6})},
      {"pixels past the end", std::vector<uint8_t>(good.begin(), good.end() - 3)},
      {"negative width", with(14 + 4, le32(-3))},
      {"huge height", with(14 + 8, le32(1 << 30))},
      {"empty", {}},
  };
  for (const Case& c : cases) {
    CScopeBitmap b;
    // Starts from a loaded bitmap, so a refused file has to clear the pixels, the source and the
    // path.
    ASSERT_TRUE(b.LoadResource(kChecker));
    EXPECT_FALSE(b.LoadFile(Write(c.file), false)) << c.what;
    EXPECT_FALSE(b.IsLoaded()) << c.what;
    EXPECT_EQ(b.Source(), CScopeBitmap::kSourceNone) << c.what;
    EXPECT_TRUE(b.Path().empty()) << c.what;
  }
  CScopeBitmap missing;
  EXPECT_FALSE(missing.LoadFile("C:\\none.bmp", false));
}

}  // namespace
