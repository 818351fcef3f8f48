// The Kandor board's muxing configuration: the record depth a channel kind can reach, and the
// Sarrow converters' calibration sets that go with a muxing mode.
//
// It is built on the sample-rate model, the deepest analog memory of the acquisition hardware
// variables and the memory controllers' memory size; the base keeps the deepest memory as its
// first value and the memory size as its second, both doubled while channels are paired.
#pragma once
#include <cstdint>

#include "acquisition/muxing_config.h"

namespace Kandor {

class cKandorAcqHwVars;
class cKandorAcqSmplRate;

// The calibration sets the two Sarrow converters take in a muxing mode: mode 0 set 2 on both,
// 1 sets 0 and 0, 2 sets 0 and 1, 3 sets 1 and 0, 4 sets 1 and 1; false for any other mode.
bool KandorAdcCalSets(int32_t mode, int32_t sets[2]);

class cKandorMuxingConfig : public cHwMuxingConfig {
 public:
  cKandorMuxingConfig(cKandorAcqSmplRate* rates, cKandorAcqHwVars* vars, int32_t maxDepth,
                      int32_t depth);

  // The depth of a channel kind: kind 0 the current deepest memory, halved unless `full`; kind 1
  // the hardware variables' reduced analog depth, doubled while channels are paired; any other
  // kind the current deepest memory.
  int32_t GetMaxRecordDepth(int32_t full, int32_t kind, int32_t source, int32_t chipCount) override;
  // The new mode's calibration sets go to the two converters.
  void OnMuxingModeChange(int32_t mode) override;

  cKandorAcqSmplRate* SampleRates() const { return rates_; }
  // The deepest memory the current muxing mode gives (the base's first value).
  int32_t CurrentMaxDepth() const { return GetCurrentRate(); }

 protected:
  // A converter's calibration context takes a set. No Sarrow converter object exists on this
  // board yet (their chip model comes with the converters' own work): default is right until then.
  virtual void ApplyCalSet(int32_t /*converter*/, int32_t /*set*/) {}

 private:
  cKandorAcqSmplRate* rates_;
  cKandorAcqHwVars* kandorVars_;
};

// The family's muxing configuration (null outside bring-up and exit).
extern cKandorMuxingConfig* gKandorMuxingConfig;

}  // namespace Kandor
