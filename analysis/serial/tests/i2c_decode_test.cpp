// I2C transfers: seven- and ten-bit addresses, acknowledges, data bytes and the binary layout.
#include "analysis/serial/i2c_decode.h"

#include "analysis/serial/tests/decode_test_support.h"

namespace i2c_decode_test {

using namespace serial_test;

class I2cDecodeTest : public DecodeTest {
 protected:
  void SetUp() override {
    DecodeTest::SetUp();
    g_I2CDecode.UseGraphics(&graphics);
  }
  void TearDown() override {
    g_I2CDecode.UseGraphics(nullptr);
    DecodeTest::TearDown();
  }
  std::vector<std::string> Decode(const std::string& digits, double pixelsPerBit,
                                  double startMicro = 0.0) {
    UseScreen(kAreaRight, pixelsPerBit, startMicro);
    Drawn().Clear();
    const std::vector<sSerialBit> bits = Frame(digits, 1.0, 1.0);
    g_I2CDecode.DecodeAll(bits.data(), static_cast<int32_t>(bits.size()), 0);
    return Drawn().Texts();
  }
};

TEST_F(I2cDecodeTest, AddressesAndData) {
  struct Case {
    const char* what;
    std::string digits;
    double pixelsPerBit;
    std::vector<std::string> texts;
  } cases[] = {
      {"seven-bit write", "10100000 0 00111100 0", 20, {"ADDR:50 - Write", "A", "3C", "A"}},
      {"seven-bit read", "10100001 0 11110000 1", 20, {"ADDR:50 - Read", "A", "F0", "NA"}},
      // The address text falls back as the span narrows.
      {"narrower", "10100000 0", 13, {"50 - Wr", "A"}},
      {"narrower still", "10100000 0", 7, {"50Wr"}},
      {"narrowest", "10100000 0", 4, {"50"}},
      // 11110 starts a ten-bit address: bits 9-8 from the first byte, 7-0 from the second.
      {"ten-bit read, 00", "11110001 0 01011010 0", 10, {"ADDR:5A - Read", "A"}},
      {"ten-bit write, 10", "11110100 0 01011010 0", 10, {"ADDR:25A - Write", "A"}},
      {"ten-bit, second byte short", "11110001 0 0101", 10, {}},
      // Without a bit after the address the transfer ends there.
      {"no acknowledge", "10100000", 20, {"ADDR:50 - Write"}},
      {"data byte short", "10100000 0 0011", 30, {"ADDR:50 - Write", "Ack", "3 (4 bits)"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.digits, c.pixelsPerBit), c.texts) << c.what;
}

TEST_F(I2cDecodeTest, AcknowledgesFallBackByWidth) {
  struct Case {
    char ack;
    double pixelsPerBit;
    const char* text;
  } cases[] = {{'1', 100, "Missing Ack"}, {'1', 50, "NoAck"}, {'1', 30, "NA"},  {'1', 15, nullptr},
               {'0', 30, "Ack"},          {'0', 20, "A"},     {'0', 8, nullptr}};
  for (const Case& c : cases) {
    // The acknowledge (bit 8, at 9 us) two bits from the screen's left edge.
    const std::vector<std::string> texts =
        Decode(std::string("10100000") + c.ack, c.pixelsPerBit, 7.0);
    std::vector<std::string> acks;
    for (const std::string& t : texts)
      if (t == "Missing Ack" || t == "NoAck" || t == "NA" || t == "Ack" || t == "A")
        acks.push_back(t);
    EXPECT_EQ(acks, c.text ? std::vector<std::string>{c.text} : std::vector<std::string>{})
        << c.ack << " " << c.pixelsPerBit;
  }
}

TEST_F(I2cDecodeTest, AFrameShorterThanAByteDrawsOnlyItsBoundaries) {
  EXPECT_TRUE(Decode("10100", 10).empty());
  // First bit at 10, last at 50: boundary lines half a bit outside, from the band's top to the
  // base line.
  const int32_t bandTop = kBaseRow - 5 - 8;
  EXPECT_EQ(Drawn().CountInColumn(5, bandTop, kBaseRow), kBaseRow - bandTop + 1);
  EXPECT_EQ(Drawn().CountInColumn(55, bandTop, kBaseRow), kBaseRow - bandTop + 1);
}

TEST_F(I2cDecodeTest, TheBinaryLayout) {
  SerialAnalysisParams().wordFormat = kWordFormatBinary;
  EXPECT_EQ(Decode("10100000 0 00111100 1", 26),
            (std::vector<std::string>{"1", "0", "1", "0", "0", "0", "0", "W", "A", "0", "0", "1",
                                      "1", "1", "1", "0", "0"}));
  EXPECT_EQ(Decode("1010000", 26), (std::vector<std::string>{"1", "0", "1", "0", "0", "0", "0"}));
  EXPECT_EQ(
      Decode("10100001 0 0011", 26),
      (std::vector<std::string>{"1", "0", "1", "0", "0", "0", "0", "R", "A", "0", "0", "1", "1"}));
}

}  // namespace i2c_decode_test

namespace i2c_decode_test {

// The frame end as TrimFrameEnd leaves it, for each frame of a pass.
class cTrimmer : public cI2CDecode {
 public:
  std::vector<std::pair<int32_t, int32_t>> frames;  // first, last after trimming

 protected:
  int32_t Decode() override {
    TrimFrameEnd();
    frames.push_back({frameFirst_, frameLast_});
    return 0;
  }
};

TEST_F(I2cDecodeTest, TrimmingDropsTheLastBitOfAFrameOfMoreThanOne) {
  cTrimmer trimmer;
  trimmer.UseGraphics(&graphics);
  std::vector<sSerialBit> bits = Frame("1010", 1.0, 10.0);
  // A lone bit ends the list; the trimmed bit of the first frame becomes a frame of its own.
  std::vector<sSerialBit> lone = Frame("1", 50.0, 10.0, false, false);
  bits.insert(bits.end(), lone.begin(), lone.end());
  trimmer.DecodeAll(bits.data(), static_cast<int32_t>(bits.size()), 0);
  EXPECT_EQ(trimmer.frames, (std::vector<std::pair<int32_t, int32_t>>{{0, 2}, {3, 3}, {4, 4}}));
}

}  // namespace i2c_decode_test
