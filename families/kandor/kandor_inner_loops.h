// The Kandor family's real-time (implicit) inner loops. They are the HS layer's loops with the
// Kandor board's own steps: the trigger time from the memory controllers' time interpolator
// (start and stop counts, gain, offset and scale of the self-calibration), the first sample placed
// by the start address the chip reports, the family's five dither offsets of 1.2 ps steps and the
// 16-phase interpolation filter of its averaging.
//
// Trigger time (seconds from the trigger clock) of a source:
//   ((start x gain - stop) x scale - offset) + coarse period x coarse count
//     + ADC base period of the source x (trigger delay count - 1)
#pragma once
#include <cstdint>

#include "acquisition/hs/hs_rt_loops.h"
#include "families/kandor/kandor_self_cal.h"

class cHSChip;
struct sWindowRecord;

namespace Kandor {

// The five dither offsets (seconds) taken in turn by consecutive acquisitions.
constexpr double kKandorDither[5] = {-0.6 * 4e-12, -0.3 * 4e-12, 0.0, 0.3 * 4e-12, 0.6 * 4e-12};
// The interpolator's busy and valid polls.
constexpr int32_t kInterpBusyPolls = 65535, kInterpReadTries = 65534;
constexpr uint16_t kInterpInvalid = 0x8000;

// The counts the master chip's trigger block reports for the last acquisition.
struct sInterpCounts {
  uint16_t start = 0, stop = 0;
  uint8_t coarse = 0;
};

// The interpolator part of the trigger time: (start x gain - stop) x scale - offset.
double InterpolatorTime(const sInterpCounts& c, const sInterpConstants& k);

// Where a source's record starts: F = S - (t - T0) / dt x g, split with rounding (nearest, halves
// away from zero; fraction in [-0.5, 0.5)) or without (floor; [0, 1)); the start index is the
// whole part aligned down to g, and the first sample's time is computed from it.
struct sFirstSample {
  int64_t startIndex = 0;
  double fraction = 0;
  double time = 0;
};
sFirstSample ComputeFirstSample(double t, double dt, int32_t g, uint32_t startAddress, double t0,
                                bool rounding);

// The placement of a source's record from the trigger time: its first sample (with the family's
// dither), the offset of the place asked for after the start index and the time per address.
struct sPlacement {
  sFirstSample first;
  double startOffset = 0;
  double addressInterval = 0;
};
sPlacement PlaceRecord(double triggerTime, const sWindowRecord& w, int32_t source,
                       const cHSChip* chip, int32_t startAddress, double t0, bool rounding);

// Reads the master chip's interpolator counts (the busy poll, then start and stop until both are
// valid, then the coarse count); false when the chip is not there.
bool ReadInterpolatorCounts(sInterpCounts* counts);

// The family's dither index (0-4), advanced after each pass: the index every HS loop shares.
int32_t KandorDitherIndex();
void AdvanceKandorDither();

// The segment pointers of the chips as a record's loop takes it up: a chip whose memory is one
// segment reads segment 0. A window of many segments moves the read segment along with the
// records (the pass's segment advance); a later window of one segment would otherwise keep a read
// segment past the chip's only one, from which nothing can be read.
void InitKandorSegmentPointers();

// The Kandor steps every family loop uses: the trigger timing and the first sample.
class cKandorTiming {
 public:
  // The coarse and fine times the HS trigger-time formula takes (coarse - fine).
  static void Read(double* coarse, double* fine);
};

// An HS loop with the family's two steps: the trigger time from the interpolator's counts, and
// the record placed by it with the family's dither.
template <class Base>
class tKandorLoop : public Base {
 public:
  void Prepare(sAcqRecord* record) override {
    Base::Prepare(record);
    InitKandorSegmentPointers();
  }
  void ReadTriggerTiming() override {
    double coarse = 0, fine = 0;
    cKandorTiming::Read(&coarse, &fine);
    this->SetTriggerTimes(coarse, fine);
  }
  void PlaceFirstSample(double t0, bool rounding) override {
    if (!this->window_) return;
    const int32_t s = this->current_;
    const sPlacement p = PlaceRecord(this->ComputeTriggerTime(), *this->window_, s, this->ChipOf(s),
                                     this->memTriggerAddress_, t0, rounding);
    this->SetPlacement(static_cast<int32_t>(p.first.startIndex), p.first.fraction, p.startOffset,
                       p.addressInterval, p.first.time);
  }
};

class cKandorImplNormAcqLoop : public tKandorLoop<cHSImplNormAcqLoop> {
 public:
  int32_t Acquire() override;
};

// The HS averaging pass with the family's placement and filter table.
class cKandorImplAvgAcqLoop : public tKandorLoop<cHSImplAvgAcqLoop> {
 public:
  cKandorImplAvgAcqLoop();
  const tFilterTable& FilterCoefficients() const override { return KandorCoefficients(); }
  // The 16 x 8 coefficients (x 32768): phase 0 passes the sample through (tap 3).
  static const int16_t (&KandorCoefficients())[16][8];
  // The filter phase of a fraction in [0, 1): trunc(fraction x 16) & 15 (x 32 for paired chips).
  static int32_t PhaseOf(double fraction, bool paired);
};

class cKandorImplRollAcqLoop : public tKandorLoop<cHSImplRollAcqLoop> {};

class cKandorImplTrigQualAcqLoop : public tKandorLoop<cHSImplTrigQualAcqLoop> {};

// The six levels the trigger qualifier's pattern search uses, from the qualifier source's vertical
// range and centre and the two qualifier levels: (upper, level, lower) around each, kept inside
// the displayed range (lo = centre - range / 2, hi = centre + range / 2) with a hysteresis of a
// fifth of a division (range x 0.125 x 0.2).
struct sQualifierLevels {
  float level[6];
};
sQualifierLevels QualifierLevels(float range, float centre, float l1, float l2);

// The family's loops into the loop table (at bring-up), and out of it (at exit).
void InstallKandorLoops();
void RemoveKandorLoops();

}  // namespace Kandor
