// Which simulated instrument the platform offers: the `sim.*` keys of platform.conf. Without
// `sim.board` there is no simulated scope device and the instrument finds no hardware.
//
//   sim.board    = velmar        the board family: velmar, kandor, or tolvi (its board has the
//                                velmar board's models, its id 27 and the TolviAcq driver's
//                                interface)
//   sim.model    = 21            the model of the family (21 to 24; kandor 5 to 20, 11 by
//                                default; tolvi: 25)
//   sim.revision = 6             the acquisition board's revision (0 to 15; kandor 1 by default)
//   sim.board_id = 26            the acquisition board's id, which tells the instrument its model
//                                (24 to 28 but 27, the Tolvi board's; default the model's own:
//                                the model + 3, and 28 for model 24); ids 25, 26 and 28 take the
//                                50 ohm cable in the calibration's prompts
//   sim.serial   = SIM0000001    the instrument's serial number (1 to 10 letters and digits)
//   sim.ch<n>.gain_error   = 0.04   input n's (1-4) gain error: its volts per code are 4 % more
//                                   than nominal (-0.3 to 0.3; default 0)
//   sim.ch<n>.offset_error = -2.5   input n's offset error in ADC codes (-40 to 40; default 0)
//   sim.ch<n>.dac_offset   = 0.1    input n's DAC chip's outputs are 0.1 V high (-0.5 to 0.5)
//   sim.ch<n>.dac_gain     = 0.01   its volts per code are 1 % more than nominal (-0.05 to 0.05)
//   sim.ch<n>.gain_top     = 15800  input n's gain DAC has its top at this code (15360 to
//                                   16383; default none, sim/velmar_input_model.h)
//   sim.ch<n>.bias_null    = 9000   input n's bias current is cancelled by its null DAC at this
//                                   code (1000 to 15000; default 8608, the instrument's default
//                                   null code, so that an uncalibrated input reads no bias)
//   sim.ch<n>.ostrel_errors = 1    input n's converter slices carry gain, offset, weight and
//                                   timing errors drawn from the serial number (0 or 1; default 0)
//   sim.ch<n>.trig_offset  = 0.02   input n's trigger comparators switch 2 % of full scale higher
//                                   than their codes say (-0.05 to 0.05; default 0)
//   sim.ch<n>.trig_gain    = 0.03   their levels span 3 % more per code (-0.1 to 0.1)
//   sim.ch<n>.hyst_gain    = 0.2    their hysteresis bands are 20 % wider (-0.3 to 0.3)
//   sim.ch<n>.analog_skew  = 30     input n's samples come 30 ps late (-200 to 200; default 0)
//   sim.ch<n>.trig_skew    = -20    a trigger on input n comes 20 ps early (-200 to 200)
//   sim.auxtrig.offset     = 0.05   the aux trigger input switches 0.05 V above the volts its
//                                   level code gives nominally (-0.2 to 0.2; default 0)
//   sim.interp.hesitation  = 120    the interpolator reads its most negative fine counts at this
//                                   hesitation code (16 to 239; default 108)
//   sim.interp.gain_error  = 0.03   the interpolator's fine counts are 3 % longer than the
//                                   default 0.32 ps (-0.1 to 0.1; default 0)
//   sim.auxout.zero_code   = 32700  Aux Out's level DAC gives 0 V at this code (32660 to 32876;
//                                   default 32768, the instrument's default line)
//   sim.auxout.amplitude_error = 0.1  Aux Out's pulses are 10 % higher than their amplitude
//                                   code gives nominally (-0.3 to 0.3; default 0)
//   sim.auxout.duty_error  = 0.015  their duty cycle is 1.5 % of the period more (-0.02 to 0.02)
//   sim.pellow.revision    = 1      the Tolvi board's Pellow front-end chips' revision (0 to 2;
//                                   default 2, revision 2.1 and later), on their version pins
#pragma once
#include <cstdint>
#include <optional>
#include <array>
#include <string>

#include "sim/signals_conf.h"
#include "sim/velmar_input_model.h"

namespace sim {

constexpr int32_t kDefaultInterpHesitation = 108;
constexpr int32_t kDefaultAuxOutZeroCode = 32768;
constexpr int32_t kDefaultPellowRevision = 2;

struct sSimConfig {
  std::string board;
  int32_t model = 0;
  int32_t revision = 0;
  std::string serial;
  std::array<sFrontEndError, kSimInputs> errors{};
  double auxTrigOffset = 0;
  int32_t interpHesitation = kDefaultInterpHesitation;
  double interpGainError = 0;
  // The 10 MHz reference's error at the reference DAC's nominal code, in ppm.
  double refClockErrorPpm = 0;
  // The logic trigger oscillator's error at its tune DAC's nominal code, a share of 100 MHz.
  double logicOscError = 0;
  // The logic trigger delay line's error, in ns, on every delay it gives.
  double logicDelayErrorNs = 0;
  int32_t auxOutZeroCode = kDefaultAuxOutZeroCode;
  double auxOutAmplitudeError = 0;
  double auxOutDutyError = 0;
  int32_t boardId = 0;  // 0: the model's own
  int32_t pellowRevision = kDefaultPellowRevision;
};

struct sSimConfigResult {
  std::optional<sSimConfig> config;  // set when the keys describe a simulated instrument
  std::string error;                 // a clear message when they are present but wrong
};

// Reads the keys. Neither config nor error: no simulated instrument was asked for.
sSimConfigResult ReadSimConfig();

// The acquisition board's id: the configured one, else the model's own (model 21's, 24, for a
// model outside the family).
int32_t SimBoardId(const sSimConfig& config);

}  // namespace sim
