// VANTOR_ROOT/sim/signals.conf: the signals at the simulated inputs, one setting a line:
//
//   # channel 1: a 1 kHz sine of 1 Vpp
//   ch1.kind = sine
//   ch1.freq = 1e3
//   ch1.vpp  = 1
//
// Inputs ch1 to ch4; settings and their ranges as sSignal::Set takes them (sim/signal_source.h),
// numbers in plain SI units. Each read starts every input from its default and applies its lines
// in order. A line that does not parse (no "=", an unknown input or setting, a value out of range)
// gives a message naming the line, and its input keeps the source it had before the read.
#pragma once
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "sim/signal_source.h"

namespace sim {

constexpr int32_t kSimInputs = 4;
using SignalSet = std::array<sSignal, kSimInputs>;

// The defaults of the four inputs.
SignalSet DefaultSignals();

// The signals of the file's text; `previous` are the inputs' sources before the read; one message
// per bad line is added to `errors` ("signals.conf line N: ...").
SignalSet ParseSignalsConf(std::string_view text, const SignalSet& previous,
                           std::vector<std::string>& errors);

// "ch1".."ch4" (or "1".."4") as an input index 0-3; -1 for anything else.
int32_t InputOfName(std::string_view name);

}  // namespace sim
