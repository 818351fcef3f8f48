// Calibration steps of the secondary trigger chip that time an edge on the calibrator: the skew of
// its two digital data paths, the second oscillator's tuning and the resolution of the single
// edge delay. Each measures the edge time with one acquisition at a time (through the
// neighbours of krn_trig_cal.h) and writes its words of the chip's calibration block only when it
// passes; on an instrument without the chip every step passes at once and changes nothing.
#pragma once
#include <cstdint>

#include "calibration/krn_trig_cal.h"

// The two data paths' skews: a coarse edge time over 200 ns, then a fine one over 10 ns around
// it, for each path. "Digital Probe Skew" is put back as it was, pass or fail.
class cDigitalSkewCal : public cCal {
 public:
  cDigitalSkewCal() : cCal(2, "DigitalSkewCal") {}
  int32_t Run(int32_t channel) override;
  void SetDefaults(int32_t channel) override;
  void NameValues(int32_t first) override;
  void RecordValues(int32_t first) override;
};

// The second oscillator's tuning DAC: the code at which a pattern present longer than 1.01 us
// triggers where the edge of one present longer than 10 ns says it should.
class cKrnOsc2TuneCal : public cCal {
 public:
  cKrnOsc2TuneCal() : cCal(1, "KrnOsc2TuneCal") {}
  int32_t Run(int32_t channel) override;
  void SetDefaults(int32_t channel) override;
  void NameValues(int32_t first) override;
  void RecordValues(int32_t first) override;
};

// The single edge delay's resolution: the edge time at delay 0 and at the largest delay,
// their difference over the 63 steps.
class cKrnSEDResCal : public cCal {
 public:
  cKrnSEDResCal() : cCal(1, "KrnSEDResCal") {}
  int32_t Run(int32_t channel) override;
  void SetDefaults(int32_t channel) override;
  void NameValues(int32_t first) override;
  void RecordValues(int32_t first) override;
};
