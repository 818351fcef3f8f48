/*
 * Writes pictures as BMP and PNG, reads them back and checks that damaged input gives no surface
 * but an error text naming the cause. Expected pictures are rows of characters, turned into
 * colours and back through one shared legend, so a mismatch prints as a small drawing. The BMP
 * refusals all start from one file already shown to decode, so the reason reported belongs to the
 * damage done to it.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>

#include <zlib.h>

#include "platform/ui/gfx_bmp.h"
#include "platform/ui/gfx_png.h"
#include "platform/ui/testkit/pixel_art.h"

namespace gfx_image_test {

using Art = std::vector<std::string>;
using ui::testkit::FromArt;
using ui::testkit::ToArt;

// The red of 'k' is one step above its green and blue, so swapped red and blue channels would give
// a colour the legend does not have.
const ui::testkit::Legend kLegend = {
    {'.', RGB(255, 255, 255)}, {'#', RGB(0, 0, 0)}, {'r', RGB(255, 0, 0)}, {'k', RGB(10, 9, 9)}};
const Art kScene = {"r.#", "#kr"};

std::unique_ptr<gfx::Surface> Scene() {
  auto s = gfx::Surface::Create(3, 2);
  FromArt(*s, kScene, kLegend);
  return s;
}

// Copies bytes because fields such as the width at offset 18 are not aligned for their type. The
// value goes in with the host's byte order, and the caller must keep `at + sizeof v` inside the
// vector.
template <typename T>
void Store(std::vector<uint8_t>& bytes, size_t at, T v) {
  std::memcpy(bytes.data() + at, &v, sizeof v);
}

TEST(GfxBmp, TwentyFourBitFilesRoundTrip) {
  const std::vector<uint8_t> file = gfx::WriteBmp24(*Scene());
  ASSERT_EQ(file.size(), 54u + 2 * 12);  // rows of 9 bytes padded to 12
  EXPECT_EQ(file[0], 'B');
  EXPECT_EQ(file[1], 'M');
  EXPECT_EQ(file[10], 54);  // pixels right after the headers
  const gfx::BmpImage img = gfx::ReadBmp(file);
  ASSERT_TRUE(img.surface) << img.error;
  EXPECT_EQ(img.bit_count, 24);
  EXPECT_EQ(ToArt(*img.surface, kLegend), kScene);
}

TEST(GfxBmp, PaletteFilesCarryTheirRealColourTable) {
  // RGBQUAD starts with blue, so entry 1 is red and entry 2 is the legend's 'k'.
  const RGBQUAD palette[] = {{255, 255, 255, 0}, {0, 0, 255, 0}, {9, 9, 10, 0}};
  // The top row comes first: 1, 0, 2 is "r.k" and 2, 1, 0 is "kr.".
  const uint8_t indices[] = {1, 0, 2, 2, 1, 0};
  std::string error;
  const std::vector<uint8_t> file = gfx::WriteBmp8(3, 2, indices, palette, &error);
  ASSERT_FALSE(file.empty()) << error;
  EXPECT_EQ(file[10], 54 + 3 * 4);  // the table written in full, pixels after it
  // At one byte a pixel, a row of 3 is padded to 4.
  EXPECT_EQ(file.size(), 54u + 12 + 2 * 4);
  EXPECT_EQ(std::memcmp(file.data() + 54, palette, sizeof palette), 0);
  const gfx::BmpImage img = gfx::ReadBmp(file);
  ASSERT_TRUE(img.surface) << img.error;
  EXPECT_EQ(img.bit_count, 8);
  EXPECT_EQ(img.indices, std::vector<uint8_t>(std::begin(indices), std::end(indices)));
  ASSERT_EQ(img.palette.size(), 3u);
  EXPECT_EQ(ToArt(*img.surface, kLegend), (Art{"r.k", "kr."}));

  // Index 2 needs a third entry, so a table cut to two must be refused.
  EXPECT_TRUE(gfx::WriteBmp8(3, 2, indices, std::span(palette, 2), &error).empty());
  EXPECT_NE(error.find("beyond the colour table"), std::string::npos);
  // A 4x2 picture needs eight indices and only six are given.
  EXPECT_TRUE(gfx::WriteBmp8(4, 2, indices, palette, &error).empty());
}

TEST(GfxBmp, BadFilesAreRefusedWithAReason) {
  const RGBQUAD palette[] = {{255, 255, 255, 0}, {0, 0, 255, 0}};
  const uint8_t indices[] = {1, 0, 1, 0};
  // The file is 70 bytes: 54 of headers, 8 of colour table, then two rows of 2 pixels padded to 4.
  // A pixel offset of 58 therefore leaves room for one table entry, and `size() - 4` is a real
  // pixel, not padding.
  const std::vector<uint8_t> good = gfx::WriteBmp8(2, 2, indices, palette);
  ASSERT_TRUE(gfx::ReadBmp(good).surface);
  // Offsets of the fields in the file.
  constexpr size_t kOffBits = 10, kWidth = 18, kHeight = 22, kBits = 28, kCompression = 30,
                   kClrUsed = 46;
  const struct {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> change;
    const char* reason;
  } cases[] = {
      {"truncated headers", [](auto& f) { f.resize(40); }, "shorter than its headers"},
      {"no signature", [](auto& f) { f[0] = 'X'; }, "signature"},
      {"short colour table", [](auto& f) { Store<uint32_t>(f, kClrUsed, 200); },
       "short colour table"},
      {"table over the pixels", [](auto& f) { Store<uint32_t>(f, kOffBits, 58); },
       "short colour table"},
      {"too many colours", [](auto& f) { Store<uint32_t>(f, kClrUsed, 257); }, "colour table"},
      {"pixel offset past the end", [](auto& f) { Store<uint32_t>(f, kOffBits, 0xFFFFFFF0); },
       "past the end"},
      {"negative width", [](auto& f) { Store<int32_t>(f, kWidth, -2); }, "width"},
      {"zero height", [](auto& f) { Store<int32_t>(f, kHeight, 0); }, "height"},
      {"most negative height", [](auto& f) { Store<int32_t>(f, kHeight, INT_MIN); }, "height"},
      {"huge width", [](auto& f) { Store<int32_t>(f, kWidth, INT_MAX); }, "width"},
      {"size overflow", [](auto& f) {
         // Neither side is refused by itself here; it is their product, 268,435,456 bytes of
         // pixels, that the file cannot hold.
         Store<int32_t>(f, kWidth, 16384);
         Store<int32_t>(f, kHeight, 16384);
       }, "past the end"},
      {"16 bits", [](auto& f) { Store<uint16_t>(f, kBits, 16); }, "not supported"},
      {"compressed", [](auto& f) { Store<uint32_t>(f, kCompression, 1); }, "compressed"},
      {"index beyond the table", [](auto& f) { f[f.size() - 4] = 7; }, "beyond the colour table"},
      {"truncated pixels", [](auto& f) { f.resize(f.size() - 1); }, "past the end"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy for each case keeps the damage from adding up.
    std::vector<uint8_t> bad = good;
    c.change(bad);
    const gfx::BmpImage img = gfx::ReadBmp(bad);
    EXPECT_FALSE(img.surface);
    EXPECT_NE(img.error.find(c.reason), std::string::npos) << img.error;
  }
}

TEST(GfxPng, SurfacesRoundTripAndBadFilesAreRefused) {
  std::string error;
  const std::vector<uint8_t> png = gfx::EncodePng(*Scene(), &error);
  ASSERT_GT(png.size(), 8u) << error;
  EXPECT_EQ(std::memcmp(png.data(), "\x89PNG\r\n\x1a\n", 8), 0);
  auto back = gfx::DecodePng(png, &error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(ToArt(*back, kLegend), kScene);

  const std::vector<uint8_t> garbage = {1, 2, 3, 4, 5};
  EXPECT_FALSE(gfx::DecodePng(garbage, &error));
  EXPECT_NE(error.find("refused"), std::string::npos);
  std::vector<uint8_t> truncated(png.begin(), png.begin() + static_cast<ptrdiff_t>(png.size() / 2));
  EXPECT_FALSE(gfx::DecodePng(truncated, &error));
  // A header claiming a huge picture is refused before anything is allocated for it.
  std::vector<uint8_t> huge = png;
  const uint8_t big[] = {0x00, 0x01, 0x00, 0x00};  // 65536, big-endian, in IHDR's width
  std::memcpy(huge.data() + 16, big, 4);
  std::memcpy(huge.data() + 20, big, 4);
  // The checksum covers 4 bytes of type and 13 of data, offsets 12 to 28, and is stored big-endian
  // at 29. Without a matching one the file could be refused for its checksum and the size limit
  // would go untested.
  const uLong crc = crc32(0, huge.data() + 12, 17);  // chunk type and data of IHDR
  const uint8_t crc_bytes[] = {static_cast<uint8_t>(crc >> 24), static_cast<uint8_t>(crc >> 16),
                               static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc)};
  std::memcpy(huge.data() + 29, crc_bytes, 4);
  EXPECT_FALSE(gfx::DecodePng(huge, &error));
  EXPECT_NE(error.find("65536x65536 is outside"), std::string::npos) << error;
}

}  // namespace gfx_image_test
