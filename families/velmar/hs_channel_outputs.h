// What an HS family's front end hands the rest of the instrument for one input: the code-correction
// table into the memory-controller chip that serves the input, and the input signal's volts per
// sample code and value of sample code 0 (the screen centre's volts, less the correction table's
// bias and the vertical dither's).
#pragma once
#include <cstdint>

namespace Velmar {

// The bias of the code-correction table (sample values of mid-scale below 0), and what each step
// of the memory controllers' vertical dither takes off it.
constexpr double kCorrectionBias = 1008;
constexpr double kDitherBiasPerStep = 7.74609375;

// Both tables of the linear corrector of the chip that serves the input (entries past the
// corrector's RAM are left out).
void WriteHsCorrectionTable(int32_t channel, const int16_t* table, int32_t n);
// For the records acquired from now on; the readouts' vertical resolution follows it.
void SetHsSignalIncrement(int32_t channel, double voltsPerCode);
// From the signal's screen centre and increment, with the memory controllers' dither.
void SetHsSignalOffset(int32_t channel, int32_t dither);
double VerticalOffsetOf(double centre, double increment, int32_t dither);

}  // namespace Velmar
