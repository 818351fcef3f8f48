// What the simulated acquisition memory samples: the signal at each ADC input, as 8-bit ADC codes
// (centre 127.5; below 2 and above 253 count as clipped), and, when the signal crosses the
// trigger, when it does. The acquisition board asks the source only for the samples a read-out
// touches, so a record is never materialised whole (a chip keeps the codes it was given for its
// last record while the source's stamp stays the same). What a completed record holds never
// changes: the source is told when one completes.
//
// Here: fixed patterns and ramps (tests of the boards); the simulated signals behind the Velmar
// front end are sim/signal_sample_source.h.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>

namespace sim {

// Where a sample lies: sample `index` of acquisition `acquisition` (index 0 is the trigger
// point), `seconds` its time from the trigger, `clockSeconds` its time on the platform clock.
struct sSampleAt {
  uint64_t acquisition = 0;
  int64_t index = 0;
  double seconds = 0;
  long double clockSeconds = 0;
  // Which converter sample of the record it is (the converter's slices take them in turn,
  // sim/ostrel_slice_model.h), and, in a converter's own dump, its place in the dump (-1 on the
  // memory controllers' path): the dump's words of 80 samples start on slice 0.
  int64_t converterSample = 0;
  int64_t dumpPosition = -1;
};

class cSampleSource {
 public:
  virtual ~cSampleSource() = default;
  // The code of input `channel` (0-3) at a sample.
  virtual uint8_t Code(int32_t channel, const sSampleAt& at) const = 0;
  // The codes of `n` samples at once, each the one Code gives (a source that holds a lock or
  // looks up its state per sample does it once here).
  virtual void Codes(int32_t channel, const sSampleAt* at, size_t n, uint8_t* out) const;
  // Nanoseconds from the moment the run takes a trigger (`filledNs` on the platform clock: the
  // pre-trigger samples are in and the pre-trigger delay is over) until the signal triggers;
  // none: it never does (only a forced trigger, or the time-out of a raw run, completes the
  // record).
  virtual std::optional<double> TriggerDelayNs(uint64_t /*acquisition*/,
                                               uint64_t /*filledNs*/) const {
    return std::nullopt;
  }
  // A number that changes whenever the codes the source gives for samples it gave before may
  // change (its signals or its front end); 0 for a source that never changes them.
  virtual uint64_t Stamp() const { return 0; }
  // The acquisition has completed: from now on its samples keep the codes they have now, as an
  // acquisition memory keeps what it stored whatever the front end or the signals do after.
  virtual void RecordCompleted(uint64_t /*acquisition*/) {}
  // Peak amplitude, in codes, of the noise added to every sample (0: none).
  virtual int32_t NoiseCodes() const { return 0; }
};

// A constant code or a ramp (code = first + index x step, modulo 256) on every channel, each
// channel offset by `channelStep` codes; an optional trigger delay and noise.
class cPatternSource final : public cSampleSource {
 public:
  struct sPattern {
    uint8_t first = 128;
    int32_t step = 0;  // 0: constant
    int32_t channelStep = 0;
    std::optional<uint64_t> triggerDelayNs;
    int32_t noiseCodes = 0;
  };
  cPatternSource() = default;
  explicit cPatternSource(const sPattern& p) : p_(p) {}
  static sPattern Constant(uint8_t code) {
    sPattern p;
    p.first = code;
    return p;
  }
  static sPattern Ramp(uint8_t first, int32_t step) {
    sPattern p;
    p.first = first;
    p.step = step;
    return p;
  }

  uint8_t Code(int32_t channel, const sSampleAt& at) const override;
  std::optional<double> TriggerDelayNs(uint64_t, uint64_t) const override {
    if (!p_.triggerDelayNs) return std::nullopt;
    return static_cast<double>(*p_.triggerDelayNs);
  }
  int32_t NoiseCodes() const override { return p_.noiseCodes; }

 private:
  sPattern p_;
};

}  // namespace sim
