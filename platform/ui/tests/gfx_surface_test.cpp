#include "platform/ui/gfx_surface.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/os/touched_pages.h"

namespace gfx_surface_test {

TEST(GfxSurface, RowsAreBottomUpAndPaddedToFourBytes) {
  auto s = gfx::Surface::Create(5, 3);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->Stride(), 16);  // 15 bytes of pixels, padded
  EXPECT_EQ(s->SizeBytes(), 48u);
  ASSERT_TRUE(s->SetPixel(1, 0, RGB(10, 20, 30)));
  // The top row is the last one in memory; bytes run B, G, R.
  const uint8_t* p = s->Bits() + 2 * 16 + 3;
  EXPECT_EQ(p[0], 30);
  EXPECT_EQ(p[1], 20);
  EXPECT_EQ(p[2], 10);
  EXPECT_EQ(s->PixelAddress(1, 0), p);
  EXPECT_EQ(s->GetPixel(1, 0), RGB(10, 20, 30));
  const BITMAPINFOHEADER h = s->Header();
  EXPECT_EQ(h.biWidth, 5);
  EXPECT_EQ(h.biHeight, 3);
  EXPECT_EQ(h.biBitCount, 24);
}

TEST(GfxSurface, PixelAddressingRefusesEverythingOutside) {
  auto s = gfx::Surface::Create(4, 4);
  ASSERT_TRUE(s);
  const struct {
    int x, y;
  } outside[] = {{4, 0}, {0, 4}, {-1, 0}, {0, -1}, {INT32_MIN, 0}, {INT32_MAX, INT32_MAX}};
  for (const auto& p : outside) {
    SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
    EXPECT_EQ(s->PixelAddress(p.x, p.y), nullptr);
    EXPECT_EQ(s->GetPixel(p.x, p.y), CLR_INVALID);
    EXPECT_FALSE(s->SetPixel(p.x, p.y, RGB(1, 2, 3)));
  }
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(s->GetPixel(x, y), RGB(0, 0, 0));
}

TEST(GfxSurface, RefusesSizesOutsideTheLimits) {
  const struct {
    int w, h;
  } bad[] = {{0, 1}, {1, 0}, {-5, 5}, {gfx::kMaxSurfaceSide + 1, 1}, {INT32_MAX, INT32_MAX}};
  for (const auto& b : bad) {
    std::string error;
    EXPECT_EQ(gfx::Surface::Create(b.w, b.h, &error), nullptr);
    EXPECT_NE(error.find("outside"), std::string::npos) << error;
  }
}

TEST(GfxSurface, DibSectionsAreTwentyFourBitBottomUpOnly) {
  BITMAPINFOHEADER h;
  h.biWidth = 8;
  h.biHeight = 2;
  h.biBitCount = 24;
  auto ok = gfx::Surface::CreateDibSection(h);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->Width(), 8);

  struct Case {
    const char* what;
    void (*change)(BITMAPINFOHEADER&);
  };
  const Case cases[] = {
      {"top-down", [](BITMAPINFOHEADER& b) { b.biHeight = -2; }},
      {"8-bit", [](BITMAPINFOHEADER& b) { b.biBitCount = 8; }},
      {"compressed", [](BITMAPINFOHEADER& b) { b.biCompression = 1; }},
      {"core header", [](BITMAPINFOHEADER& b) { b.biSize = 12; }},
      {"negative width", [](BITMAPINFOHEADER& b) { b.biWidth = -8; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BITMAPINFOHEADER bad = h;
    c.change(bad);
    std::string error;
    EXPECT_EQ(gfx::Surface::CreateDibSection(bad, &error), nullptr);
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace gfx_surface_test

namespace gfx_surface_test {

// Small surfaces live on the heap, large ones in pages of their own: either way a new surface is
// black (or its fill colour), and a copy or an assignment has the same pixels in memory of its own.
TEST(GfxSurface, NewCopiedAndAssignedSurfacesHoldTheirOwnPixels) {
  const struct {
    int w, h;
  } sizes[] = {{3, 2}, {640, 480}, {1, 40000 / 3}};
  for (const auto& z : sizes) {
    SCOPED_TRACE(std::to_string(z.w) + "x" + std::to_string(z.h));
    auto black = gfx::Surface::Create(z.w, z.h);
    ASSERT_TRUE(black);
    EXPECT_EQ(black->GetPixel(z.w - 1, z.h - 1), RGB(0, 0, 0));
    auto grey = gfx::Surface::CreateFilled(z.w, z.h, RGB(7, 7, 7));
    auto blue = gfx::Surface::CreateFilled(z.w, z.h, RGB(0, 0, 200));
    ASSERT_TRUE(grey && blue);
    EXPECT_EQ(grey->GetPixel(0, z.h - 1), RGB(7, 7, 7));
    EXPECT_EQ(blue->GetPixel(z.w - 1, 0), RGB(0, 0, 200));
    ASSERT_TRUE(black->SetPixel(0, 0, RGB(1, 2, 3)));
    gfx::Surface copy(*black);
    EXPECT_NE(copy.Bits(), black->Bits());
    EXPECT_EQ(copy.GetPixel(0, 0), RGB(1, 2, 3));
    black->SetPixel(0, 0, RGB(9, 9, 9));
    EXPECT_EQ(copy.GetPixel(0, 0), RGB(1, 2, 3));
    copy = *blue;
    EXPECT_EQ(copy.GetPixel(0, 0), RGB(0, 0, 200));
    EXPECT_EQ(copy.SizeBytes(), blue->SizeBytes());
  }
}

}  // namespace gfx_surface_test

namespace gfx_surface_test {

// A copy of a large surface that is black but for one pixel takes one page of memory (counted
// before anything reads the copy), and shows the same pixels.
TEST(GfxSurface, ACopyTakesOnlyThePagesThatHoldColour) {
  auto mostlyBlack = gfx::Surface::Create(640, 480);
  ASSERT_TRUE(mostlyBlack);
  ASSERT_TRUE(mostlyBlack->SetPixel(320, 240, RGB(1, 2, 3)));
  gfx::Surface copy(*mostlyBlack);
  size_t count = 0;
  for (bool touched : plat::TouchedPages(copy.Bits(), copy.SizeBytes())) count += touched;
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(std::memcmp(copy.Bits(), mostlyBlack->Bits(), copy.SizeBytes()), 0);
}

}  // namespace gfx_surface_test
