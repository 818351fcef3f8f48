// The SPI and I2C bit lists from edge times the test scripts.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "measure/serial_bit_extract.h"
#include "measure/tests/serial_data_fixture.h"

namespace serial_bit_extract_test {

constexpr double kUs = 1e-6;

// Data that is 1 at times in the listed microseconds (rounded), else 0.
tSerialBitAt Ones(std::vector<int> at) {
  return [at](double t, uint8_t* bit) {
    const int us = static_cast<int>(std::lround(t / kUs));
    *bit = 0;
    for (int a : at) *bit |= a == us;
    return 0;
  };
}

std::vector<int32_t> Marks(const std::vector<sSerialBit>& bits) {
  std::vector<int32_t> m;
  for (const sSerialBit& b : bits) m.push_back(b.marker);
  return m;
}

std::vector<double> Times(std::initializer_list<int> us) {
  std::vector<double> t;
  for (int u : us) t.push_back(u * kUs);
  return t;
}

TEST(SerialBitExtract, SpiFramesFollowTheClockGap) {
  struct sCase {
    const char* what;
    std::vector<double> edges;
    double last;  // the record's last sample, us
    std::vector<int32_t> marks;
  } cases[] = {
      {"no pause anywhere", Times({1, 2, 3, 4, 5}), 6, {}},
      {"a pause before the first edge", Times({20, 21, 22, 23}), 24, {1, 0, 0, 0}},
      {"a trailing pause only", Times({1, 2, 3, 4}), 30, {0, 0, 0, 2}},
      {"two frames", Times({20, 21, 22, 40, 41, 42}), 60, {1, 0, 2, 1, 0, 2}},
  };
  for (const sCase& c : cases) {
    std::vector<sSerialBit> bits;
    EXPECT_EQ(ExtractSpiFrames({c.edges, 0.0, c.last * kUs, 10 * kUs}, Ones({21, 41}), &bits), 0)
        << c.what;
    EXPECT_EQ(Marks(bits), c.marks) << c.what;
  }
  std::vector<sSerialBit> bits;
  ExtractSpiFrames({Times({20, 21, 22}), 0.0, 40 * kUs, 10 * kUs}, Ones({21}), &bits);
  ASSERT_EQ(bits.size(), 3u);
  EXPECT_EQ(bits[0].bit, 0);
  EXPECT_EQ(bits[1].bit, 1);
  EXPECT_DOUBLE_EQ(bits[1].time, 21 * kUs);
}

TEST(SerialBitExtract, ASamplerFailureEndsWithNoBits) {
  std::vector<sSerialBit> bits;
  const tSerialBitAt failing = [](double t, uint8_t* bit) {
    *bit = 0;
    return t > 21.5 * kUs ? 21 : 0;
  };
  EXPECT_EQ(ExtractSpiFrames({Times({20, 21, 22}), 0.0, 40 * kUs, 10 * kUs}, failing, &bits), 21);
  EXPECT_TRUE(bits.empty());
}

TEST(SerialBitExtract, SpiWithChipSelect) {
  struct sCase {
    const char* what;
    std::vector<double> opening, closing;
    std::vector<int32_t> marks;
  } cases[] = {
      {"one whole frame", Times({5}), Times({15}), {1, 0, 0, 0, 2}},
      {"the record begins inside a frame", Times({25}), Times({15, 35}),
       {0, 0, 0, 0, 2, 1, 0, 0, 0, 2}},
      {"the record ends inside a frame", Times({5, 25}), Times({15}),
       {1, 0, 0, 0, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  // Clock edges at 10..14, 30..34 and 40..43 us.
  const std::vector<double> clock = Times({10, 11, 12, 13, 14, 30, 31, 32, 33, 34, 40, 41, 42, 43});
  for (const sCase& c : cases) {
    std::vector<sSerialBit> bits;
    EXPECT_EQ(ExtractSpiSelectFrames({clock, c.opening, c.closing, 0.0, 50 * kUs}, Ones({}),
                                     &bits),
              0)
        << c.what;
    EXPECT_EQ(Marks(bits), c.marks) << c.what;
  }
}

TEST(SerialBitExtract, I2cStartsStopsAndRepeatedStarts) {
  // SCL rises at 10, 20, ..., 90 us and is high for 5 us after each rise.
  const std::vector<double> scl = Times({10, 20, 30, 40, 50, 60, 70, 80, 90});
  auto high = [](double t) {
    const double us = t / kUs;
    return std::fmod(us, 10.0) < 5.0 || us < 5.0;
  };
  using E = sI2cEdges::sSdaEdge;
  struct sCase {
    const char* what;
    std::vector<E> sda;
    std::vector<int32_t> marks;
    std::vector<double> times;  // us
  } cases[] = {
      {"a start, four bits, a stop",
       {{2 * kUs, false}, {62 * kUs, true}},
       {1, 0, 0, 0, 2},
       {10, 20, 30, 40, 50}},  // the stop removes the bit of its own clock pulse
      {"a repeated start",
       {{2 * kUs, false}, {28 * kUs, true}, {32 * kUs, false}, {72 * kUs, true}},
       {1, 2, 1, 0, 2},
       {10, 20, 40, 50, 60}},
      {"an SDA edge within one SCL sample of a rise",
       {{2 * kUs, false}, {30.5 * kUs, true}, {52 * kUs, true}},
       {1, 0, 2},
       {10, 20, 40}},
  };
  for (const sCase& c : cases) {
    std::vector<sSerialBit> bits;
    EXPECT_EQ(ExtractI2cFrames({c.sda, scl, 1 * kUs}, high, Ones({}), &bits), 0) << c.what;
    EXPECT_EQ(Marks(bits), c.marks) << c.what;
    std::vector<double> t;
    for (const sSerialBit& b : bits) t.push_back(std::round(b.time / kUs));
    EXPECT_EQ(t, c.times) << c.what;
  }
}

}  // namespace serial_bit_extract_test

namespace serial_bit_extract_test {

// SPI without chip select through the engine's parts: data on channel 0, clock on channel 1.
class SpiParts : public cSerialDataTest {};

TEST_F(SpiParts, TheSecondPartExtractsTheBits) {
  // Clock: 8 rising edges every 20 samples from 90, pauses of 90 and 69 samples around them.
  std::vector<double> clock;
  for (int k = 0; k < 16; ++k) clock.push_back(90.0 + 10.0 * k);
  // Data high over the 3rd and 5th clock rise (samples 130 and 170).
  const std::vector<double> data = {122.0, 138.0, 162.0, 178.0};
  ASSERT_NE(Channel(0, EdgesAt(data, 300, false), 1e-9), nullptr);
  ASSERT_NE(Channel(1, EdgesAt(clock, 300, false), 1e-9), nullptr);
  Shown(0, 0, 299);
  Shown(1, 0, 299);
  sMeasCallerParams d = Block(1, 1, 3), c = Block(1, 1, 3);
  c.words[2] = kSlopeRising;
  const int32_t sources[4] = {0, 1, kMeasSourceNone, kMeasSourceNone};
  ASSERT_GE(AddMeasurement(sources, 0, 186, 1, kMeasOwnedBySlot, 0, 0, -1, 2, 2, 3, nullptr, &d,
                           &c, nullptr),
            0);
  sMeasInstance* dataPart = FindInstanceOnSignal(0, 0, 188);
  sMeasInstance* clockPart = FindInstanceOnSignal(1, 0, 187);
  ASSERT_NE(dataPart, nullptr);
  ASSERT_NE(clockPart, nullptr);
  clockPart->params->words[2] = kSlopeRising;  // bits at the rising clock edges
  SetAuxValue2(*clockPart->params, 50e-9);     // the frame gap
  Measure(0);
  EXPECT_EQ(dataPart->lastStatus, -3);
  Measure(1);
  EXPECT_EQ(clockPart->lastStatus, 0);
  const std::vector<sSerialBit>& bits = SerialResultsOf(dataPart).bits;
  ASSERT_EQ(bits.size(), 8u);
  const std::vector<int> expected = {0, 0, 1, 0, 1, 0, 0, 0};
  for (size_t k = 0; k < bits.size(); ++k) {
    EXPECT_EQ(bits[k].bit, expected[k]) << k;
    // Edges are taken at their stored whole-sample crossing, within a sample of the true one.
    EXPECT_NEAR(bits[k].time, (90.0 + 20.0 * k) * 1e-9, 1.01e-9) << k;
  }
  EXPECT_EQ(bits.front().marker, kFrameFirstBit);
  EXPECT_EQ(bits.back().marker, kFrameLastBit);
  RemoveMeasurementOwner(kMeasOwnedBySlot, 0, nullptr, 0);
}

}  // namespace serial_bit_extract_test
