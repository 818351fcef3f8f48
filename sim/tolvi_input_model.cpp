/*
 * Reads an input's DAC codes and gain bits back into the volts its signal is measured in. The
 * attenuator pairs give the step, the step and gain stages give a full-scale window, and the
 * vernier picks a point within it. Settings that cannot be decoded end early in a fallback that
 * carries the reason.
 */
#include "sim/tolvi_input_model.h"

#include <cmath>
#include <string>

#include "sim/ad5532_ports.h"
#include "sim/pellow_ports.h"

namespace sim {

namespace {

constexpr double kGainAtStep0 = 7, kDbPerStep = 5, kWindowDb = 2.5, kWindowVolts = 0.5;
constexpr double kGain2Db[4] = {2, 3.5, 10, 9.5};
constexpr double kGain3Db[4] = {1, 3, 7, 6};
constexpr double kVernierSpan = 16383;
constexpr int32_t kMidCode = 8192;
constexpr double kCodesPerVolt[8] = {-8565, -4750, -2650, -1450, -820, -460, -250, -150};
constexpr int32_t kHigh = 0x3FFF;
// The attenuator pairs (on, off) by weight 4, 2, 1.
constexpr int32_t kPairs[3][2] = {{1, 0}, {3, 2}, {5, 4}};
constexpr int32_t kPairWeight[3] = {4, 2, 1};
constexpr int32_t kVernierChannel = 10, kOffsetChannel = 11;

}  // namespace

void TolviGainWindow(int32_t atten, int32_t gain2, int32_t gain3, double* low, double* high) {
  // Step 0 with both gain selections 0 makes 7 + 2 + 1 = 10 dB, a window of about 0.119 to 0.211
  // V. The window is 5 dB wide, like an attenuator step, so each step's top is the next step's
  // bottom.
  const double b = kGainAtStep0 - kDbPerStep * (atten & 7) + kGain2Db[gain2 & 3] + kGain3Db[gain3 & 3];
  *low = kWindowVolts / std::pow(10.0, (b + kWindowDb) / 20);
  *high = kWindowVolts / std::pow(10.0, (b - kWindowDb) / 20);
}

sVelmarInput DecodeTolviInput(const cAd5532Ports& dacs, const cPellowPorts& pellow, int32_t input,
                              double modelBandwidthHz, const sFrontEndError& error) {
  sVelmarInput in;
  in.zeroCode = kTolviZeroCode;
  in.error = error;
  in.bandwidthHz = modelBandwidthHz;
  double low = 0, high = 0;
  // Step 7 with the lowest gains makes -25 dB, whose upper end is about 11.9 V.
  auto widest = [&](const std::string& why) {
    TolviGainWindow(7, 0, 0, &low, &high);
    in.programmed = false;
    in.why = why;
    in.fullScale = high;
    in.voltsPerCode = in.fullScale / kTolviCodesPerFullScale;
    in.offset = 0;
    return in;
  };
  if (!pellow.Programmed(input)) return widest("the front-end chip was never programmed");
  int32_t atten = 0;
  for (int32_t p = 0; p < 3; ++p) {
    const int32_t on = dacs.Code(input, kPairs[p][0]), off = dacs.Code(input, kPairs[p][1]);
    // A pair counts only at opposite extremes. Channels 1, 2 and 5 at 0x3FFF with 0, 3 and 4 at 0
    // give step 4 + 1 = 5.
    if (on == kHigh && off == 0) atten |= kPairWeight[p];
    else if (!(on == 0 && off == kHigh)) return widest("an attenuator pair disagrees with itself");
  }
  TolviGainWindow(atten, pellow.Gain2(input), pellow.Gain3(input), &low, &high);
  int32_t vernier = dacs.Code(input, kVernierChannel);
  if (vernier == cAd5532Ports::kNoCode) vernier = kMidCode;
  int32_t offsetCode = dacs.Code(input, kOffsetChannel);
  if (offsetCode == cAd5532Ports::kNoCode) offsetCode = kMidCode;
  in.programmed = true;
  in.scale = atten;
  in.fullScale = low + vernier * (high - low) / kVernierSpan;
  in.voltsPerCode = in.fullScale / kTolviCodesPerFullScale;
  // The divisors are negative, so a higher code lowers the offset: code 9192 is 1000 / -8565,
  // about -0.117 V, at step 0 and about -6.67 V at step 7. An unwritten channel stands at mid-code
  // and gives 0 V.
  in.offset = (offsetCode - kMidCode) / kCodesPerVolt[atten];
  in.connected = pellow.OutputEnabled(input, 0) || pellow.OutputEnabled(input, 1);
  return in;
}

}  // namespace sim
