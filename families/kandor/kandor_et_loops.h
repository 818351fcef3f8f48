// The Kandor family's equivalent-time (explicit) inner loops. Each acquisition delivers a sparse
// set of samples per source; the loop places them into a finer output record at positions
// computed from the trigger time in 16.16 fixed point and marks every filled point in a tag
// record (the averaging loop keeps the per-point count there and averages what lands on a point).
// One Run covers many acquisitions: the loop re-arms the hardware after each pass and ends on a
// stop (after at least one pass) or an abort. At the end of a run short glitches are removed from
// digital records.
//
// Placing, scatter, normalising and clearing are the shared equivalent-time steps over plain
// arrays (acquisition/hs/hs_et_steps.h); this file calls them from one place each. They never
// write past the record's last index nor past the buffer they are given.
#pragma once
#include <cstdint>

#include "acquisition/hs/hs_et_steps.h"
#include "acquisition/hs/hs_inner_loop.h"

namespace Kandor {

// The scratch record of a digital source.
constexpr int32_t kEtDigitalScratch = 32768;
// The tag bit of a filled point of a plain record.
constexpr uint16_t kEtFilled = 1;

// Where a pass's samples go in the output record (the shared equivalent-time placement): the
// first sample's time `firstSampleTime` against the record's origin, at the window's output
// interval and step for the source. False when nothing of the pass falls into the record.
bool PlaceEtPass(double firstSampleTime, double origin, const sWindowRecord& w, int32_t source,
                 int32_t points, sETPlacement* at);

// Removes short pulses of rarely toggling bits from a digital record of `points` points whose
// filled points the tags mark, for a step of `step` output points per sample.
void DeglitchDigital(uint16_t* data, const uint16_t* tag, int32_t points, double step);

class cKandorExplAcqLoop : public cHSAcqInnerLoop {
 public:
  int32_t Run(sAcqRecord* record) override;
  void Prepare(sAcqRecord* record) override;
  void StartPass(sAcqRecord*) override {}
  int32_t GetSumMode(sAcqRecord* record) override;
  void ReadTriggerTiming() override;
  // One pass: reads and places every source, then re-arms. 1 (the run goes on).
  virtual int32_t Acquire();
  // 0 keeps polling; 5 no pass yet; 6 after passes (the sources are finished).
  virtual int32_t OnAbort();
  // 0 before the first pass (ignored); else the sources finished, the acquisition aborted, 1.
  virtual int32_t OnStop();
  virtual void FinishSources(int32_t value);
  virtual void SetupSource(int32_t source);
  virtual int32_t PlaceSamples(int32_t source, const int16_t* samples, int32_t count);
  int32_t Passes() const { return passes_; }
  // A record with a source above 5 reaches no explicit loop: it is refused, and logged.
  static bool RecordAllowed(const sAcqRecord* record);

 protected:
  // The samples of the current source's pass (null when none) and their count.
  const int16_t* ReadSamples(double origin, int32_t points, int32_t* count);
  sETPlacement at_;
  int32_t passes_ = 0;
  int32_t firstPass_ = 0;
  bool refused_ = false;
};

class cKandorExplNormAcqLoop : public cKandorExplAcqLoop {};

class cKandorExplAvgAcqLoop : public cKandorExplAcqLoop {
 public:
  void SetupSource(int32_t source) override;
  int32_t PlaceSamples(int32_t source, const int16_t* samples, int32_t count) override;
  void FinishSources(int32_t value) override;

 private:
  int32_t sourceSum_[4] = {};
};

// The family's explicit loops into the loop table.
void InstallKandorExplicitLoops();

}  // namespace Kandor
