// The measurement ADC: the multiplexer select code, five conversions each with its convert pulse
// and a 17-bit read highest bit first, and the volts of each input.
#include "acquisition/meas_adc.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "acquisition/hw_reg.h"
#include "acquisition/serial_out.h"
#include "core/instrument_info.h"

namespace meas_adc_test {

// Answers each read with the next result of a list (0 after the list).
class ResultOutput final : public cHWSerialOut {
 public:
  int32_t Receive(uint8_t* buffer, int32_t count, int32_t msbFirst) override {
    reads.push_back({count, msbFirst});
    const uint32_t r = results.empty() ? 0 : results.front();
    if (!results.empty()) results.pop_front();
    for (int32_t i = 0; i < (count + 7) / 8; ++i) buffer[i] = static_cast<uint8_t>(r >> (8 * i));
    return 1;
  }
  std::deque<uint32_t> results;
  std::vector<std::pair<int32_t, int32_t>> reads;
};

struct RecordingLatch : cLatchBits<unsigned int> {
  using cLatchBits<unsigned int>::cLatchBits;
  unsigned int Write(unsigned int v) override {
    values.push_back(v);
    return cLatchBits<unsigned int>::Write(v);
  }
  std::vector<uint32_t> values;
};

class MeasAdcTest : public ::testing::Test {
 protected:
  alignas(4) uint32_t reg = 0;
  uint32_t shadow = 0;
  RecordingLatch select{&reg, &shadow, 0x3F, 0};
  RecordingLatch convert{&reg, &shadow, 0x40, 0};
  ResultOutput output;
  cHSMeasAdc adc{&output, &select, &convert};
};

TEST(MeasAdcSelect, InputsAndTheChannelBits) {
  struct Case {
    int32_t input;
    uint32_t base, code;
  } cases[] = {
      {9, 0, 0x27},   // code 7 with bit 5 set
      {5, 0, 0x23},   // code 3 with bit 5 set
      {0, 0, 0x05},   {1, 0, 0x00}, {7, 0, 0x06}, {8, 0, 0x07},
      {6, 2, 0x14},   // channel 2 in bits 3-4
      {6, 3, 0x1C},   // base bits 0-1 are replaced by the input's code
      {12, 3, 0x1B},  // an input without a code keeps the base with its channel bits
      {4, 0x41, 0x4B},
  };
  for (const Case& c : cases)
    EXPECT_EQ(cHSMeasAdc::SelectCode(c.input, c.base), c.code) << c.input << " " << c.base;
}

TEST_F(MeasAdcTest, FiveConversionsAveraged) {
  // 17-bit results; the volts are ((r >> 1) & 0xFFFF) / 65536 x 4.
  output.results = {0x08000, 0x08000, 0x10000, 0x00000, 0x00002};
  const double volts[] = {1.0, 1.0, 2.0, 0.0, 4.0 / 65536};
  double mean = 0;
  for (double v : volts) mean += v * 0.5;
  EXPECT_DOUBLE_EQ(adc.MeasureAvg(9, 1), mean * 0.2);
  EXPECT_EQ(select.values, std::vector<uint32_t>{0x2F});
  EXPECT_EQ(convert.values.size(), 15u);
  EXPECT_EQ(convert.values[0], 1u);
  EXPECT_EQ(convert.values[1], 0u);
  EXPECT_EQ(convert.values[2], 1u);
  EXPECT_EQ(output.reads, (std::vector<std::pair<int32_t, int32_t>>(5, {17, 1})));
}

// The volts of each input; a negative result shifts its sign bits into the 16-bit value.
TEST(MeasAdcVolts, PerInput) {
  const int32_t r = 0x8000;  // 1 V
  struct Case {
    int32_t input;
    double volts;
  } cases[] = {{0, -4.0}, {1, 0.5}, {2, 3.26}, {4, 0.5}, {5, 0.5}, {6, 1.0}, {7, 0.04},
               {8, 0.5},  {9, 0.5}, {10, 0.0}, {-1, 0.0}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(cHSMeasAdc::ToVolts(c.input, r), c.volts) << c.input;
  EXPECT_DOUBLE_EQ(cHSMeasAdc::ToVolts(6, -2), 4.0 * 0xFFFF / 65536);
}

// Inputs 3 and 7 depend on the family: on the Tolvi board input 7 is the front-end chip's version
// pin, whose 1.3 V (revision 2.1 and later) the other families' scale could never read.
TEST(MeasAdcVolts, InputsThreeAndSevenDependOnTheFamily) {
  struct Case {
    int32_t model, input;
    double volts;
  } cases[] = {{25, 3, 2.0}, {21, 3, 1.6 - 0.04}, {25, 7, 1.0}, {21, 7, 0.04}};
  for (const Case& c : cases) {
    g_InstrumentInfo.SetForcedModelId(c.model);
    g_InstrumentInfo.SelectModel();
    ASSERT_EQ(g_InstrumentInfo.GetModelId(), c.model);
    EXPECT_DOUBLE_EQ(cHSMeasAdc::ToVolts(c.input, 0x8000), c.volts) << c.model << " " << c.input;
  }
}

}  // namespace meas_adc_test
