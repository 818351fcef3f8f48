// What the analog front end of one Tolvi input does, read back from its Pellow chip's registers
// and its AD5532 chip's channels (chip n serves input n). The decode is the exact inverse of the
// nominal programming with the default calibration block, so that an uncalibrated instrument
// measures the volts the signals carry:
//
//   attenuator step   the complementary pairs of channels 1/0 (20 dB), 3/2 (10 dB), 5/4 (5 dB)
//   gain              7 - 5 dB x step, plus Gain2 {2, 3.5, 10, 9.5} and Gain3 {1, 3, 7, 6} dB
//                     (control register bits 0-1, 2-3): the setting's window runs from
//                     Min = 0.5 V / 10^((gain + 2.5) / 20) to Max = 0.5 V / 10^((gain - 2.5) / 20)
//   full scale        Min + vernier (channel 10) x (Max - Min) / 16383
//   volts per code    full scale / 245
//   0 V               code 128, half a code above mid-scale: the default linearity spreads
//                     codes 0-256 over the correction table, so code 128 is the table's centre
//   offset            (main offset code (channel 11) - 8192) / the step's default codes per volt
//                     (-8565, -4750, -2650, -1450, -820, -460, -250, -150)
//
// An input whose two outputs are both off (control bits 4 and 5) reaches no converter: its
// codes sit at mid-scale. An input whose pairs disagree with themselves, or that was never
// programmed, runs at the top of the widest setting with no offset, and the decode says why.
#pragma once
#include <cstdint>

#include "sim/velmar_input_model.h"

namespace sim {

class cAd5532Ports;
class cPellowPorts;

constexpr double kTolviCodesPerFullScale = 245;
constexpr double kTolviZeroCode = 128;

// The full-scale window of an attenuator step and gain stages (Min, Max).
void TolviGainWindow(int32_t atten, int32_t gain2, int32_t gain3, double* low, double* high);

sVelmarInput DecodeTolviInput(const cAd5532Ports& dacs, const cPellowPorts& pellow, int32_t input,
                              double modelBandwidthHz, const sFrontEndError& error = {});

}  // namespace sim
