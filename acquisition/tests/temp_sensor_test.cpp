#include "acquisition/temp_sensor.h"

#include <gtest/gtest.h>

#include <vector>

#include "acquisition/acq_if.h"
#include "acquisition/serial_out.h"
#include "core/options.h"

namespace temp_sensor_test {

TEST(TempSensor, RawReadingsInDegrees) {
  struct Case {
    uint32_t raw;
    double celsius;
  };
  const Case cases[] = {
      {0x800, -128.0}, {0x190, 25.0}, {0x000, 0.0}, {0xFF0, -1.0}, {0x7FF, 127.9375}};
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(cHSTempSensor::RawToCelsius(c.raw), c.celsius) << c.raw;
}

// A serial output that records what is sent and answers the two read commands.
class FakeLink final : public cHWSerialOut {
 public:
  int32_t Send(const uint8_t* data, int32_t count, int32_t msbFirst) override {
    sent.push_back({count, msbFirst, data[0] | (count > 8 ? data[1] << 8 : 0)});
    last = data[0];
    return 1;
  }
  int32_t Receive(uint8_t* buffer, int32_t count, int32_t) override {
    received.push_back(count);
    buffer[0] = last == 1 ? low : high;
    return 1;
  }
  struct Sent {
    int32_t count;
    int32_t msbFirst;
    int word;
    bool operator==(const Sent&) const = default;
  };
  std::vector<Sent> sent;
  std::vector<int32_t> received;
  uint8_t last = 0;
  uint8_t low = 0;
  uint8_t high = 0;
};

class TempSensorRead : public ::testing::Test {
 protected:
  // Without hardware the conversion timer counts as expired at once.
  void SetUp() override { saved = g_HwPresent.exchange(0); }
  void TearDown() override { g_HwPresent = saved; }
  int32_t saved = 0;
  FakeLink link;
  cHSTempSensor sensor{&link};
};

TEST_F(TempSensorRead, TwelveBitsReadBothBytes) {
  link.low = 0x00;  // 25 degrees: raw 0x190
  link.high = 0x19;
  EXPECT_DOUBLE_EQ(sensor.ReadTemperature(12), 25.0);
  // Configuration: start bit, resolution 12 & 7 = 4 in bits 1-3, 15 in bits 4-7, 128 above.
  const std::vector<FakeLink::Sent> expected = {{16, 1, 0x80F9}, {8, 1, 1}, {8, 1, 2}};
  EXPECT_EQ(link.sent, expected);
  EXPECT_EQ(link.received, (std::vector<int32_t>{8, 8}));
}

TEST_F(TempSensorRead, EightBitsReadOnlyTheHighByte) {
  link.low = 0xF0;  // not asked for
  link.high = 0x80;
  EXPECT_DOUBLE_EQ(sensor.ReadTemperature(8), -128.0);
  ASSERT_EQ(link.sent.size(), 2u);
  EXPECT_EQ(link.sent[1].word, 2);
}

TEST_F(TempSensorRead, ResolutionsOutsideEightToTwelveTouchNothing) {
  for (int32_t r : {13, 7, 0, -1}) EXPECT_EQ(sensor.ReadTemperature(r), 0.0) << r;
  EXPECT_TRUE(link.sent.empty());
  EXPECT_DOUBLE_EQ(cHSTempSensor::ConversionTime(8), 0.076);
  EXPECT_DOUBLE_EQ(cHSTempSensor::ConversionTime(12), 1.201);
}

// The hardware object answers the board temperature with the sensor its bring-up gave it, read at
// 8 bits; without one, room temperature.
TEST_F(TempSensorRead, TheHardwareObjectAnswersWithItsSensor) {
  cHwObj hw;
  EXPECT_DOUBLE_EQ(hw.ReadTemperature(), 25.0);
  EXPECT_TRUE(link.sent.empty());
  hw.SetTemperatureSensor(&sensor);
  link.high = 0x19;
  EXPECT_DOUBLE_EQ(hw.ReadTemperature(), 25.0);
  link.high = 0x80;
  EXPECT_DOUBLE_EQ(hw.ReadTemperature(), -128.0);
  ASSERT_EQ(link.sent.size(), 4u);
  EXPECT_EQ(link.sent[0], (FakeLink::Sent{16, 1, 0x80F1})) << "resolution 8: 8 & 7 = 0";
  hw.SetTemperatureSensor(nullptr);
  EXPECT_DOUBLE_EQ(hw.ReadTemperature(), 25.0);
}

}  // namespace temp_sensor_test
