// The operator of a user calibration on the simulated Velmar board: does what a prompt asks with
// the Aux Out cable, the inputs' shorting caps and their signals.
#pragma once

#include <cstdint>
#include <string>

#include "sim/aux_out.h"
#include "sim/scope_device.h"
#include "sim/signal_sample_source.h"
#include "sim/signal_source.h"

namespace vantor::testing {

// The number after the last "Channel " of a prompt, 0 when there is none.
inline int32_t PromptChannel(const std::string& text) {
  const size_t at = text.rfind("Channel ");
  if (at == std::string::npos || at + 8 >= text.size()) return 0;
  const char digit = text[at + 8];
  return digit >= '1' && digit <= '4' ? digit - '0' : 0;
}

// The source the time scale's calibration asks for.
constexpr double kTimeScaleSourceHz = 10e6, kTimeScaleSourceVpp = 1.0;

inline void DoAsCalibrationPromptAsks(sim::ScopeDevice& device, const std::string& text) {
  constexpr int32_t kInputs = 4;
  sim::cAuxOut& aux = *device.VelmarRegisters().auxOut;
  const int32_t channel = PromptChannel(text);
  if (text.find("Disconnect everything") != std::string::npos) {
    aux.Connect(0);
    aux.Cap(0);
    for (int32_t n = 0; n < kInputs; ++n) device.Signals().SetSignal(n, sim::sSignal{});
  } else if (text.find("10MHz source") != std::string::npos && channel) {
    // The time scale's calibration: an accurate 10 MHz sine in place of the cable.
    aux.Connect(aux.Connected() & ~(1u << (channel - 1)));
    sim::sSignal source;
    source.kind = sim::eSignalKind::kSine;
    source.freq = kTimeScaleSourceHz;
    source.vpp = kTimeScaleSourceVpp;
    device.Signals().SetSignal(channel - 1, source);
  } else if (text.find("Aux Trig In") != std::string::npos) {
    aux.Connect(sim::cAuxOut::kAuxTrigIn);
    aux.Cap(0);
  } else if (text.find("shorting cap") != std::string::npos && channel) {
    aux.Cap(1u << (channel - 1));
  } else if ((text.find("Aux Out") != std::string::npos ||
              text.find("cable") != std::string::npos) &&
             channel) {
    aux.Cap(0);
    aux.Connect(1u << (channel - 1));
  }
}

}  // namespace vantor::testing
