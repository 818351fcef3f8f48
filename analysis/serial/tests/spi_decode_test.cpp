// SPI frames into words: short last words, frames that began before the record, word formats and
// sizes, and the reading of bits.
#include "analysis/serial/spi_decode.h"

#include <cmath>
#include <limits>

#include "analysis/serial/tests/decode_test_support.h"

namespace spi_decode_test {

using namespace serial_test;

class SpiDecodeTest : public DecodeTest {
 protected:
  void SetUp() override {
    DecodeTest::SetUp();
    g_SPIDecode.UseGraphics(&graphics);
  }
  void TearDown() override {
    g_SPIDecode.UseGraphics(nullptr);
    DecodeTest::TearDown();
  }
  void Run(const std::vector<sSerialBit>& bits) {
    g_SPIDecode.DecodeAll(bits.data(), static_cast<int32_t>(bits.size()), 0);
  }
};

TEST_F(SpiDecodeTest, AShortLastWordFallsBackToShorterTexts) {
  // 0xA5, 0x3C, then 0101: the short word's span is four bit intervals wide.
  const std::string digits = Binary(0xA5, 8) + Binary(0x3C, 8) + "0101";
  struct Case {
    double pixelsPerBit;
    const char* last;
  } cases[] = {{21, "5 (4 bits)"}, {10, "5?"}, {3, "5"}};
  for (const Case& c : cases) {
    UseScreen(kAreaRight, c.pixelsPerBit);
    Drawn().Clear();
    Run(Frame(digits, 1.0, 1.0));
    EXPECT_EQ(Drawn().Texts(), (std::vector<std::string>{"A5", "3C", c.last})) << c.pixelsPerBit;
  }
}

TEST_F(SpiDecodeTest, AFrameThatBeganBeforeTheRecordHasItsWordsAlignedToItsEnd) {
  SerialAnalysisParams().wordSize = 12;
  std::string words;
  for (uint32_t k = 0; k < 25; ++k) words += Binary(0x100 + k, 12);
  struct Case {
    std::string digits;
    std::vector<std::string> first;
  } cases[] = {{words, {"100", "101"}}, {"1" + words, {"1?", "100"}}};
  for (const Case& c : cases) {
    // 20 columns a bit; the record's first bit at column 40.
    UseScreen(kAreaRight, 20.0, -2.0);
    Drawn().Clear();
    const std::vector<sSerialBit> bits = Frame(c.digits, 0.0, 1.0, false, true);
    Run(bits);
    const std::vector<std::string> texts = Drawn().Texts();
    ASSERT_GE(texts.size(), 2u) << c.digits.size();
    EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 2), c.first)
        << c.digits.size();
    // At the end of the record the last whole word ends on the end marker.
    UseScreen(kAreaRight, 20.0, static_cast<double>(bits.size()) - 20.0);
    Drawn().Clear();
    Run(bits);
    ASSERT_FALSE(Drawn().Texts().empty());
    EXPECT_EQ(Drawn().Texts().back(), "118") << c.digits.size();
  }
}

TEST_F(SpiDecodeTest, AListWithoutStartOrEndMarkerDrawsNothing) {
  Run(Frame(Binary(0xA5, 8) + Binary(0x3C, 8), 1.0, 10.0, false, false));
  EXPECT_TRUE(Drawn().pixels.empty());
  EXPECT_TRUE(Drawn().texts.empty());
}

TEST_F(SpiDecodeTest, WordFormatsAndSizes) {
  struct Case {
    int32_t format;
    int32_t size;
    std::string digits;
    std::vector<std::string> texts;
    double pixelsPerBit;
  } cases[] = {
      {kWordFormatHex,
       32,
       Binary(0xDEADBEEF, 32) + Binary(0x12345678, 32),
       {"DEADBEEF", "12345678"},
       4},
      {kWordFormatDecimal, 32, Binary(0xFFFFFFFF, 32), {"4294967295"}, 4},
      {kWordFormatDecimal, 8, Binary(200, 8), {"200"}, 4},
      {7, 8, Binary(0xC3, 8), {"C3"}, 4},  // any other format is hexadecimal
      // Binary goes bit by bit through the binary layout; a trailing short group is not shown.
      {kWordFormatBinary,
       8,
       Binary(0xA5, 8) + Binary(0x3C, 8) + "0101",
       {"10100101", "00111100"},
       10},
      {kWordFormatBinary, 4, "10010", {"1001"}, 10},
  };
  for (const Case& c : cases) {
    SerialAnalysisParams().wordFormat = c.format;
    SerialAnalysisParams().wordSize = c.size;
    UseScreen(kAreaRight, c.pixelsPerBit);
    Drawn().Clear();
    Run(Frame(c.digits, 1.0, 1.0));
    EXPECT_EQ(Drawn().Texts(), c.texts) << c.format << " " << c.digits;
  }
}

TEST_F(SpiDecodeTest, FormatWordByFormat) {
  struct Case {
    int32_t format;
    uint32_t value;
    int32_t bits;
    const char* text;
  } cases[] = {
      {kWordFormatDecimal, 0xFFFFFFFFu, 32, "4294967295"},
      {kWordFormatDecimal, 7, 4, "7"},
      {kWordFormatBinary, 5, 4, "0101"},
      {kWordFormatBinary, 1, 1, "1"},
      {kWordFormatHex, 0xABC, 12, "ABC"},
      {kWordFormatHex, 0, 8, "0"},
  };
  for (const Case& c : cases) {
    SerialAnalysisParams().wordFormat = c.format;
    EXPECT_EQ(g_SPIDecode.FormatWord(c.value, c.bits), c.text) << c.format << " " << c.value;
  }
}

// A decoder that reads with ReadBits during a pass instead of annotating.
class cReader : public cSPIDecode {
 public:
  struct sRead {
    int32_t asked;
    int32_t result;
    int32_t count;
    uint32_t value;
  };
  std::vector<int32_t> asks;
  std::vector<sRead> reads;

 protected:
  int32_t Decode() override {
    for (int32_t ask : asks) {
      uint32_t value = 0xFFFF;
      int32_t count = ask;
      const int32_t result = ReadBits(&value, &count);
      reads.push_back({ask, result, count, value});
    }
    return 0;
  }
};

TEST_F(SpiDecodeTest, ReadBitsReadsAtMost32BitsOfTheFrame) {
  cReader reader;
  reader.UseGraphics(&graphics);
  reader.asks = {33, 32, -1, 8, 8, 1};
  const std::vector<sSerialBit> bits =
      Frame(Binary(0xCAFEF00D, 32) + Binary(0x5A, 8) + "101", 1.0, 1.0);
  reader.DecodeAll(bits.data(), static_cast<int32_t>(bits.size()), 0);
  ASSERT_EQ(reader.reads.size(), 6u);
  const cReader::sRead expected[] = {
      {33, 0, 0, 0},            // nothing read
      {32, 1, 32, 0xCAFEF00D},  // the first 32 bits, as if nothing had been asked before
      {-1, 0, 0, 0},
      {8, 1, 8, 0x5A},
      {8, 0, 3, 0b101},  // the frame ends after three
      {1, 0, 0, 0},
  };
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(reader.reads[i].result, expected[i].result) << i;
    EXPECT_EQ(reader.reads[i].count, expected[i].count) << i;
    EXPECT_EQ(reader.reads[i].value, expected[i].value) << i;
  }
}

TEST_F(SpiDecodeTest, BadListsAndWindowsDrawNothing) {
  const std::vector<sSerialBit> bits = Frame(Binary(0xA5, 8), 1.0, 10.0);
  g_SPIDecode.DecodeAll(nullptr, 8, 0);
  g_SPIDecode.DecodeAll(bits.data(), 0, 0);
  g_SPIDecode.DecodeAll(bits.data(), -3, 0);
  g_SPIDecode.DecodeAll(bits.data(), 8, 99);  // no such signal
  EXPECT_TRUE(Drawn().pixels.empty());
  for (double tpp : {0.0, -1e-6, std::nan(""), std::numeric_limits<double>::infinity()}) {
    SetWindow(0.0, 500e-6, tpp);
    Run(bits);
    EXPECT_TRUE(Drawn().pixels.empty()) << tpp;
  }
  // A window whose times are not numbers draws no text and stays on the area.
  SetWindow(std::nan(""), std::nan(""), 1e-6);
  Run(bits);
  EXPECT_TRUE(Drawn().texts.empty());
  for (const auto& [x, y] : Drawn().pixels) {
    EXPECT_GE(x, 0);
    EXPECT_LE(x, kAreaRight);
  }
}

TEST_F(SpiDecodeTest, EveryPrimitivesUseEnds) {
  Run(Frame(Binary(0xA5, 8) + Binary(0x3C, 8) + "01", 1.0, 10.0));
  EXPECT_GT(Drawn().starts, 0);
  EXPECT_EQ(Drawn().starts, Drawn().ends);
}

}  // namespace spi_decode_test
