// The Kandor family's equivalent-time (explicit) inner loops. Each acquisition delivers a sparse
// set of samples per source; the loop places them into a finer output record at positions
// computed from the trigger time in 16.16 fixed point and marks every filled point in a tag
// record (the averaging loop keeps the per-point count there and averages what lands on a point).
// One Run covers many acquisitions: the loop re-arms the hardware after each pass and ends on a
// stop (after at least one pass) or an abort. At the end of a run short glitches are removed from
// digital records.
//
// The placing steps are free functions over plain buffers; they never write past the record's
// last index nor past the buffer they are given.
#pragma once
#include <cstdint>

#include "acquisition/hs/hs_inner_loop.h"

namespace Kandor {

// A point of an averaging record that no acquisition has filled: its high word.
constexpr int16_t kEtEmptyPoint = 0x7A00;
// The scratch record of a digital source.
constexpr int32_t kEtDigitalScratch = 32768;
// The tag of a filled point of a plain record: bit 0 and the point's 15-bit sub-position.
constexpr uint16_t kEtFilled = 1;

// Where a pass's samples start in the output record: the position of the first sample (output
// points, rounded up by 2^-17) moved forward by whole steps while negative.
struct sEtStart {
  int64_t skipped = 0;  // samples skipped at the start (the read starts that many granules later)
  int32_t position = 0;
  uint16_t fraction = 0;
  int32_t count = 0;  // samples to read for N output points
};
sEtStart EtStartPosition(double position, double step, int32_t points);

// The output cursor: integer position and 16-bit fraction, and the step.
struct sEtCursor {
  int32_t position = 0;
  uint16_t fraction = 0;
  int32_t stepWhole = 1;
  uint16_t stepFraction = 0;
  void Advance();
};

// Plain placing: each sample at the cursor, its tag the fraction with bit 0; stops past `last` or
// at the buffer's end (`capacity` points). Returns the points written.
int32_t PlaceEtSamples(const int16_t* samples, int32_t count, int16_t* out, uint16_t* tag,
                       int32_t last, int32_t capacity, sEtCursor cursor);
// Averaging placing into 32-bit values (high words `hi`, low words `lo`) with the per-point count
// in `counts`: sum mode adds up to `averages` samples, running mode keeps a running average.
int32_t PlaceEtAverage(const int16_t* samples, int32_t count, int16_t* hi, uint16_t* lo,
                       uint16_t* counts, int32_t last, int32_t capacity, sEtCursor cursor,
                       bool sumMode, int32_t averages);
// The finisher of a summed record: every filled point divided by its count (16.16).
void FinishEtAverage(int16_t* hi, uint16_t* lo, const uint16_t* counts, int32_t points);
// Empties an averaging record: high words kEtEmptyPoint, low words and counts 0.
void ClearEtAverage(int16_t* hi, uint16_t* lo, uint16_t* counts, int32_t points);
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
  sEtCursor cursor_;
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
