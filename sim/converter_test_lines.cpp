#include "sim/converter_test_lines.h"

namespace sim {
namespace converter_test_lines {
constexpr uint32_t kLineMux = 7;
constexpr uint32_t kHighBank = 0x20;
constexpr int32_t kChipShift = 3;
constexpr int32_t kChips = 4;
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

}  // namespace sim
