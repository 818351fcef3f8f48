// The DIB descriptor: owned top-down bits, borrowed bits, and pixel addresses of bottom-up rows
// that refuse coordinates off the bitmap.
#include "gui/dib.h"

#include <gtest/gtest.h>

#include <vector>

namespace dib_test {

TEST(Dib, CreateMakesTopDownTwentyFourBitOwnedZeroedBits) {
  CDib dib;
  EXPECT_EQ(dib.Header().biWidth, 16);  // the constructor's bitmap
  ASSERT_EQ(dib.Create(5, 3), 1);
  const BITMAPINFOHEADER& h = dib.Header();
  EXPECT_EQ(h.biSize, 40u);
  EXPECT_EQ(h.biWidth, 5);
  EXPECT_EQ(h.biHeight, -3);
  EXPECT_EQ(h.biPlanes, 1);
  EXPECT_EQ(h.biBitCount, 24);
  EXPECT_EQ(h.biCompression, BI_RGB);
  EXPECT_TRUE(dib.OwnsBits());
  const size_t bytes = ((3 * 5 + 9) & ~3) * 3;  // rows of (3 w + 9) & ~3 bytes
  for (size_t i = 0; i < bytes; ++i) ASSERT_EQ(dib.Bits()[i], 0) << i;
  // Sizes that cannot be made leave nothing behind.
  for (auto [w, h2] : {std::pair{0, 3}, {3, -1}, {1 << 20, 1 << 20}}) {
    EXPECT_EQ(dib.Create(w, h2), 0) << w << " x " << h2;
    EXPECT_EQ(dib.Bits(), nullptr);
  }
}

TEST(Dib, AttachBorrowsTheBitsAndAddressesBottomUpRows) {
  constexpr int32_t kW = 5, kH = 3, kStride = (3 * kW + 3) & ~3;  // 16
  std::vector<uint8_t> bits(kStride * kH, 0xAB);
  BITMAPINFOHEADER header;
  header.biWidth = kW;
  header.biHeight = kH;
  header.biBitCount = 24;
  {
    CDib dib;
    EXPECT_EQ(dib.Attach(&header, bits.data()), 1);
    EXPECT_FALSE(dib.OwnsBits());
    // (x, y) from the top: row kH - 1 - y of the buffer.
    EXPECT_EQ(dib.GetPixelAddress(0, 0), bits.data() + 2 * kStride);
    EXPECT_EQ(dib.GetPixelAddress(2, 1), bits.data() + 6 + kStride);
    EXPECT_EQ(dib.GetPixelAddress(4, 2), bits.data() + 12);
    // Off the bitmap: no address (callers skip the pixel).
    struct Case {
      int32_t x, y;
    } off[] = {{kW, 0}, {0, kH}, {-1, 0}, {0, -1}, {1 << 30, 1 << 30}};
    for (const Case& c : off) EXPECT_EQ(dib.GetPixelAddress(c.x, c.y), nullptr) << c.x << "," << c.y;
  }
  // Destroying the descriptor left the borrowed bits alone.
  for (uint8_t b : bits) ASSERT_EQ(b, 0xAB);
}

TEST(Dib, ColourTableLengthByBitCountAndColourCount) {
  struct Case {
    WORD bits;
    DWORD used;
    int32_t length;
  } cases[] = {{1, 0, 2}, {4, 0, 16}, {8, 0, 256}, {8, 20, 20}, {24, 0, 0}, {16, 0, 0}};
  for (const Case& c : cases) {
    BITMAPINFOHEADER h;
    h.biBitCount = c.bits;
    h.biClrUsed = c.used;
    EXPECT_EQ(CDib::ColourTableLength(h), c.length) << c.bits << "/" << c.used;
  }
}

}  // namespace
