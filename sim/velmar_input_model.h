// What the analog front end of one Velmar input does, read back from the codes its AD5532 chip
// (chip n serves input n) was given: the gain stages and the gain DAC give the volts per ADC code
// and the volts per division, the user offset DAC the volts at mid-scale, the bandwidth DAC the
// bandwidth, and the path-0 threshold DAC the trigger level. The decode is the exact inverse of
// the nominal programming with the default calibration block, so an uncalibrated instrument
// measures the volts the signals carry:
//
//   chip volts        -10 V + 0.0012816 V x code (the default transfer)
//   scale             from the 20 dB pad (channels 0/1), the 15 dB attenuator mode (2-5) and the
//                     4 dB stage (12): the seven combinations of the seven scales, 10 mV/div ...
//                     1 V/div nominal (full scale 0.08 ... 8 V over eight divisions); the 4 dB
//                     stage switched on with the pad or the attenuator (no scale does that; a
//                     stage stuck on does) adds to that scale the stage's own share of the two
//                     smallest scales (half the full scale, 0.0005 / 0.00062 the volts per code)
//   expansion         (gain DAC code (9) - 4096) / 8192: the default range curve 4096 + 8192 e/N;
//                     the gain DAC drives the 6 dB stage, at its highest gain (expansion 0.5)
//                     from code 8192 down to code 1; code 0 switches the stage out, 6 dB less
//                     gain than its highest (expansion 1)
//   volts per code    the scale's default linearity slope x expansion, over the 1 dB stage (11,
//                     x 10^(1/20) when on) and the vernier (10, 10^(3/20 (code - 8192)/8192))
//   offset            (user offset code (7) - 8192) / the scale's default codes per volt
//   comparators       paths 0 and 1 (channels 19, 23, 24 and 13, 17, 18): the level is
//                     offset + (8192 - threshold code) x full scale x expansion / 5344; the
//                     hysteresis (channels 21, 22 and 15, 16) when switched on (its control at
//                     0 V) opens a band of (2048 - code) / 6000 divisions (none from code 2048
//                     up, the default) centred on the level, the comparator switching at its
//                     far edge; the slope
//                     control at 0 V (set) takes the falling edge of the input (the front end
//                     inverts), at the off level the rising one; the bypass control at the off
//                     level lets the comparator feed the trigger (on), at 0 V bypasses it
//   bandwidth         the model's bandwidth at codes from 4096 up, proportionally less below
//
// The ADC code of input volts V is 127.5 + (V - offset) / (volts per code x (1 + gain error)) +
// offset error: the errors are the input's own (sFrontEndError, seeded by the simulated profile,
// none unless seeded), which the decode does not know and the instrument's vertical calibration
// finds and cancels. The null offset DAC
// (6) holds the input bias at its calibrated code and moves nothing here. Switches that
// disagree with themselves (the pad's two, an attenuator pair) or an attenuator mode no scale uses
// are undecodable: the input then behaves as the top scale with no offset, and the decode says
// why.
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace sim {

class cAd5532Ports;

// An input's own errors: its volts per code are (1 + gain) times the decoded ones, and every
// sample carries `offsetCodes` more ADC codes. Its AD5532 chip's outputs carry `dacOffsetVolts`
// more and `dacGain` more volts per code (seen at the front-end node, sim/front_end_dac_node.h).
// With a `gainTop` the gain DAC has a top: above code 15200 its control folds back, the range
// narrowing as fast as it widened below, up to the top, and widens again past it, so that the
// top is the code of the least range among the gain DAC's last codes (0: no top, the range rises
// up to 16383).
//
// Every input has a bias current, which the null DAC (channel 6) cancels at the code `biasNull`:
// an open input sits 10.6 uV per null code away from it (biasVolts), one on the Aux Out cable a
// tenth of that, a shorted one none. The nominal board's inputs are nulled at the instrument's
// default null code, so that they read no bias before a calibration as after it (0: no bias, the
// null DAC moves nothing).
//
// Faults planted for the self test (sim-control's "fault"): the test DAC's line bends
// `testDacBendVolts` down above mid-code; a `testDacStuckCode` (from 0) holds the test DAC's
// output at that code whatever it is given; a `stuck4dB` (0 off, 1 on; -1 none) holds the 4 dB
// stage whatever its control says.
struct sFrontEndError {
  double gain = 0;
  double offsetCodes = 0;
  double dacOffsetVolts = 0;
  double dacGain = 0;
  int32_t gainTop = 0;
  static constexpr int32_t kNominalBiasNull = 8608;
  int32_t biasNull = kNominalBiasNull;
  double testDacBendVolts = 0;
  int32_t testDacStuckCode = -1;
  int32_t stuck4dB = -1;
  // The input's trigger comparators see it stuck low (far below every level they reach),
  // whatever it carries: the trigger latch's comparators of the input stay off for the rising
  // edge and on for the falling one.
  bool triggerStuckLow = false;
  // Output bits of the input's converter that read 1 on the chip's own dumps (a stuck line of
  // its output ports).
  uint8_t stuckOutputBits = 0;
  // The input's converter (sim/ostrel_slice_model.h) carries the board's seeded slice errors.
  bool converterErrors = false;
  // The trigger comparators' levels lie `trigOffset` full scales higher and their span around
  // the centre code is (1 + trigGain) times the nominal one; their hysteresis is (1 + hystGain)
  // times as wide. The trigger-level calibrations find and cancel them.
  double trigOffset = 0;
  double trigGain = 0;
  double hystGain = 0;
  // The input's samples show the signal `analogSkewNs` late; a trigger on the input comes
  // `trigSkewNs` after the signal's crossing. The skew calibrations find and cancel them.
  double analogSkewNs = 0;
  double trigSkewNs = 0;
};

// The volts an input's bias puts on it: its share of the input's full bias (1 open, 0 shorted),
// at the null DAC's code (none without a bias or a code).
double BiasVolts(const sFrontEndError& error, int32_t nullCode, double share);

// The expansion the gain DAC's code gives the input (the 6 dB stage, above), for a code written
// with a top (0: none).
double GainDacExpansion(int32_t code, int32_t top);

struct sVelmarComparatorState {
  bool on = false;
  bool falling = false;
  int32_t levelCode = 8192;
  bool hysteresisOn = false;
  int32_t hysteresisCode = 8192;
};

struct sVelmarInput {
  bool programmed = false;  // every stage decodable
  std::string why;          // what was not
  int32_t scale = 6;
  double expansion = 1;
  double fullScale = 8;  // volts over the eight divisions
  double voltsPerCode = 0.03;
  double offset = 0;
  double bandwidthHz = 0;
  std::array<sVelmarComparatorState, 2> comparators;  // paths 0 and 1
  sFrontEndError error;
  int32_t nullCode = -1;  // the null DAC's code (-1: never written)
  double biasVolts = 0;   // what the input's bias adds, as its termination stands
  bool connected = true;  // the front end's output reaches the converter (else mid-scale)
  double zeroCode = 127.5;  // the code of 0 V at the input (mid-scale on this board)

  double VoltsPerDivision() const { return fullScale / 8; }
  // The ADC code, unclamped and unrounded, of volts at the input.
  double CodeOf(double volts) const {
    if (!connected) return 127.5 + error.offsetCodes;
    return zeroCode + (volts + biasVolts - offset) / (voltsPerCode * (1 + error.gain)) +
           error.offsetCodes;
  }
  // The volts at the input at the centre of a path's comparator band.
  double TriggerLevel(int32_t path = 0) const;
  // The width in volts of a path's hysteresis band (0 while the hysteresis is off).
  double HysteresisVolts(int32_t path = 0) const;
  // The volts at which a path's comparator switches on for the edge it is set for: the band's
  // top for the rising edge, its bottom for the falling one.
  double TripLevel(int32_t path = 0) const;
};

// The output of a comparator with hysteresis at `volts`: on past the band's edge in the direction
// it is set for, off past the other edge, `previous` inside the band.
bool VelmarComparatorOutput(double volts, double centre, double width, bool falling, bool previous);

// The input `input` (0-3) of a board whose model has `modelBandwidthHz`.
// The input's own errors shape the gain DAC's range (its top).
sVelmarInput DecodeVelmarInput(const cAd5532Ports& dacs, int32_t input, double modelBandwidthHz,
                               const sFrontEndError& error = {});

// The simulated model's bandwidth (models 21-24; others: the model 21's).
double VelmarModelBandwidth(int32_t model);

}  // namespace sim
