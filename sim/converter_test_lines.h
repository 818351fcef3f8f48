// The test lines of each Ostrel converter that the board's measurement ADC reads: chip n's two
// lines at select codes 8n + 7 (line A) and 8n + 0x27 (line B) sit kTestLineCommonVolts above and
// below by the converter's analog input, so that half their difference (the instrument reads each
// as half its ADC volts) is the input in volts.
//
// Each chip's voltage test points, which its VOLT_TEST chain selects (points 0-31), reach the
// measurement ADC at select codes 8n (read as half its volts) and 8n + 4 (read as they stand):
// both carry the selected point's nominal volts, each point inside the range the chip's report
// allows it, directly or against its reference point.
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

// What the measurement ADC sees at a select code of a chip's voltage test points, from the point
// each chip's VOLT_TEST selects (none for the other select codes).
std::optional<double> ConverterTestPointAdcVolts(
    uint32_t select, const std::function<int32_t(int32_t chip)>& selectedPoint);
// The nominal volts of point 0-31 (0 for any other).
double ConverterTestPointVolts(int32_t point);

}  // namespace sim
