// A signal that enters one simulated input: a function of the absolute simulated time (seconds on
// the platform clock), so that it runs on unbroken from one record to the next.
//
//   dc      offset
//   sine    offset + vpp/2 sin(2 pi freq t + phase)
//   square  between offset - vpp/2 and offset + vpp/2, high for `duty` of each period from the
//           period's start (moved by `phase`)
//   pulse   the same, from offset up to offset + vpp (a unipolar pulse train)
//   noise   offset, with only the noise
//
// Every kind adds `noise` volts rms of white noise to each sample (never to the trigger's view,
// which the comparators' hysteresis keeps clean). The edges of square and pulse have a 10-90 %
// rise time of `rise` and a time jitter of `jitter` seconds rms per edge.
//
// The input's bandwidth limits the signal analytically: a sine passes a first-order low-pass
// (amplitude and phase); an edge becomes a Gaussian edge whose rise time is the root sum of
// squares of `rise` and 0.35 / bandwidth.
//
// Volts are at the source: a 50 ohm source (`sourceOhms` 50) is specified into a matched load,
// an ideal one (0) at any load; a probe of attenuation `probe` divides what reaches the input and
// delays it by its propagation time `probe_delay` (seconds).
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace sim {

enum class eSignalKind { kDc, kSine, kSquare, kPulse, kNoise };

struct sSignal {
  eSignalKind kind = eSignalKind::kDc;
  double freq = 1e3;      // Hz
  double vpp = 0;         // V
  double offset = 0;      // V
  double phase = 0;       // degrees
  double duty = 0.5;      // 0-1
  double rise = 0;        // s, 10-90 %
  double noise = 0;       // V rms
  double jitter = 0;      // s rms
  int32_t sourceOhms = 0;  // 0 or 50
  double probe = 1;        // attenuation
  double probeDelay = 0;   // s, the probe's propagation time

  // The defaults of the four inputs: a 1 kHz 1 Vpp sine, a 10 MHz 0.8 Vpp square, 0 V, 0 V.
  static sSignal Default(int32_t input);

  // Sets one setting from its text ("kind", "freq", ...); false with `error` saying why (an
  // unknown key or kind, a value that is no number, outside its range).
  bool Set(const std::string& key, const std::string& value, std::string& error);
  // The settings as "key=value" words.
  std::string Describe() const;
};

const char* KindName(eSignalKind kind);

// How a signal reaches an input of the given bandwidth and impedance.
class cInputSignal {
 public:
  static constexpr double kInputOhms = 50;
  cInputSignal(const sSignal& signal, double bandwidthHz, int32_t input);

  // The volts at the input at `t`, without noise.
  double Volts(long double t) const;
  // The noise volts (rms `noise` at the input) of one sample, drawn from `key`.
  double NoiseVolts(uint64_t key) const;
  // The lowest and highest volts the noiseless signal reaches.
  double Low() const;
  double High() const;
  // The first time after `from` at which the noiseless signal crosses `level` rising (or
  // falling); none when it never does (a constant, a level it does not reach).
  std::optional<long double> CrossingAfter(long double from, double level, bool rising) const;

 private:
  // Where the rising (falling) edge of period `cycle` lies.
  long double EdgeAt(int64_t cycle, bool rising) const;
  double Pulse(long double t) const;
  long double Cycles(long double t) const;
  std::optional<long double> SineCrossing(long double from, double level, bool rising) const;
  std::optional<long double> EdgeCrossing(long double from, double level, bool rising) const;

  // The volts at the probe's tip at `t` (before its delay), without noise.
  double TipVolts(long double t) const;
  std::optional<long double> TipCrossingAfter(long double from, double level, bool rising) const;

  sSignal s_;
  int32_t input_;
  double gain_ = 1;    // load and probe
  double low_ = 0, high_ = 0;
  double amplitude_ = 0;  // sine, after the bandwidth
  double lag_ = 0;        // sine phase lag, radians
  double sigma_ = 0;      // Gaussian edge width, s
};

}  // namespace sim
