#include "sim/converter_test_lines.h"

namespace sim {
namespace converter_test_lines {
constexpr uint32_t kLineMux = 7;
constexpr uint32_t kHighBank = 0x20;
constexpr int32_t kChipShift = 3;
constexpr int32_t kChips = 4;
// The test points' multiplexer inputs: the main one (read as half the ADC's volts) and the second.
constexpr uint32_t kPointMuxMain = 0, kPointMuxSecond = 4;
constexpr double kMainShare = 2.0;
// Supplies inside their ranges, grounds near 0 V, and the points read against a reference set so
// that the difference lies inside the range (e.g. point 12 is 0.36 V below point 11).
constexpr double kPointVolts[] = {1.65,  1.65,  1.70, 1.70, 0.05, 0.05, 0.05, 0.05,
                                  3.10,  1.65,  0.05, 1.625, 1.265, 1.625, 1.265, 0.90,
                                  0.90,  1.25,  0.50, 0.50, 1.20, 1.20, 1.05, 1.05,
                                  1.05,  0.50,  0.50, 0.44, 0.23, 0.50, 0.83, 2.15};
constexpr int32_t kPoints = static_cast<int32_t>(sizeof kPointVolts / sizeof kPointVolts[0]);
}  // namespace converter_test_lines

uint32_t ConverterTestLineSelect(int32_t chip, int32_t line) {
  using namespace converter_test_lines;
  return (static_cast<uint32_t>(chip) << kChipShift) | kLineMux | (line != 0 ? kHighBank : 0u);
}

std::optional<double> ConverterTestLineAdcVolts(
    uint32_t select, const std::function<std::optional<double>(int32_t chip)>& converterInput) {
  using namespace converter_test_lines;
  for (int32_t chip = 0; chip < kChips; ++chip)
    for (int32_t line = 0; line < 2; ++line) {
      if (select != ConverterTestLineSelect(chip, line)) continue;
      const std::optional<double> volts = converterInput(chip);
      if (!volts) return std::nullopt;
      return line == 0 ? kTestLineCommonVolts + *volts : kTestLineCommonVolts - *volts;
    }
  return std::nullopt;
}

double ConverterTestPointVolts(int32_t point) {
  using namespace converter_test_lines;
  return point >= 0 && point < kPoints ? kPointVolts[point] : 0.0;
}

std::optional<double> ConverterTestPointAdcVolts(
    uint32_t select, const std::function<int32_t(int32_t chip)>& selectedPoint) {
  using namespace converter_test_lines;
  for (int32_t chip = 0; chip < kChips; ++chip) {
    const uint32_t base = static_cast<uint32_t>(chip) << kChipShift;
    if (select == (base | kPointMuxMain))
      return kMainShare * ConverterTestPointVolts(selectedPoint(chip));
    if (select == (base | kPointMuxSecond)) return ConverterTestPointVolts(selectedPoint(chip));
  }
  return std::nullopt;
}

}  // namespace sim
