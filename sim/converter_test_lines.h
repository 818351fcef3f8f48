// The test lines of each Ostrel converter that the board's measurement ADC reads: chip n's two
// lines at select codes 8n + 7 (line A) and 8n + 0x27 (line B) sit kTestLineCommonVolts above and
// below by the converter's analog input, so that half their difference (the instrument reads each
// as half its ADC volts) is the input in volts.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>

namespace sim {

constexpr double kTestLineCommonVolts = 2.0;

// The measurement ADC's select code of chip n's line A (0) or B (1).
uint32_t ConverterTestLineSelect(int32_t chip, int32_t line);

// What the measurement ADC sees at a select code, from a chip's converter input in volts (none
// for the other select codes, or where the input is not known).
std::optional<double> ConverterTestLineAdcVolts(
    uint32_t select, const std::function<std::optional<double>(int32_t chip)>& converterInput);

}  // namespace sim
