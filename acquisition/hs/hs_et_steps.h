// The steps of equivalent-time acquisition that any board family's loops share: where one
// acquisition's samples fall in the output record, and how they are scattered into it.
//
// The output record has a finer time step than the hardware's sample interval. Each trigger
// delivers samples at the hardware rate; the trigger's measured time places the first of them at
// a position of the output record, and each further sample lies `step + stepFraction / 65536`
// bins after the one before. Positions are 16.16 fixed point: the fraction (the phase) carries
// into the whole bins. Many acquisitions at their own trigger phases together fill the record.
//
// Each bin has a 16-bit tag: 0 is an empty bin; the normal scatter stores the phase with bit 0
// set, the averaging scatter the bin's hit count. An empty bin of an averaged record reads
// kETEmptyBin in its high word.
//
// The steps work on plain arrays and never write outside [0, bins) of them.
#pragma once
#include <cstdint>

// The high word of a bin the averaging scatter never wrote.
constexpr int16_t kETEmptyBin = 0x7A00;
// The output positions' fixed point: 1/65536 of a bin.
constexpr double kETPhaseUnit = 1.0 / 65536;
// Added to the exact first position before it is cut into bin and phase, so that a position
// lying a rounding error below a whole bin takes that bin.
constexpr double kETPositionBias = 1.0 / 131072;

// Where one acquisition's samples go.
struct sETPlacement {
  int32_t position = 0;      // output bin of the first sample read
  uint16_t phase = 0;        // its fraction of a bin, 1/65536
  int32_t step = 1;          // whole bins from one hardware sample to the next
  uint16_t stepFraction = 0;  // and the fraction, 1/65536
  double positionExact = 0;  // the first sample's position, in bins
  double stepExact = 1;
  // Hardware samples skipped at the start so that the first one read falls at bin 0 or later.
  int32_t skipped = 0;
  // Hardware samples to read to cover the record from `position` on.
  int32_t readCount = 0;
};

// Places an acquisition whose first hardware sample was taken at `firstSampleTime` into a
// record of `bins` bins starting at `origin` with bins `outInterval` apart. A first position
// before the record moves the read start on by whole hardware samples (`skipped`) until its
// first sample lies at bin 0 or later. False (nothing to read) when the interval or the step is
// not positive or the acquisition lies wholly outside the record.
bool PlaceETAcquisition(double firstSampleTime, double origin, double outInterval, int32_t step,
                        uint16_t stepFraction, int32_t bins, sETPlacement* out);

// The normal scatter: each sample replaces the bin it falls into, whose tag becomes the phase
// with bit 0 set. Returns the samples written.
int32_t ScatterETNormal(const sETPlacement& at, const int16_t* samples, int32_t count,
                        int16_t* record, uint16_t* tags, int32_t bins);

// The averaging scatter (`averages` = N, the tag = the bin's hit count c, the record held as
// high and low words of a 16.16 accumulator):
// - with `perBinSum`, a bin below N hits adds the sample to its sum (an empty bin counts as 0)
//   and counts it; a bin at N drops the sample;
// - without, an empty bin takes the sample with 1 hit, any other moves its running average
//   1/min(c + 1, N) of the way to the sample.
// Returns the samples written.
int32_t ScatterETAverage(const sETPlacement& at, const int16_t* samples, int32_t count,
                         int16_t* high, uint16_t* low, uint16_t* tags, int32_t bins,
                         int32_t averages, bool perBinSum);

// Turns per-bin sums into averages: each bin with hits and a written high word becomes its sum
// divided by its hits, in 16.16.
void NormaliseETBins(int16_t* high, uint16_t* low, const uint16_t* tags, int32_t bins);

// Empties a record: every high word kETEmptyBin, low words and tags 0 (null arrays are skipped).
void ClearETRecord(int16_t* high, uint16_t* low, uint16_t* tags, int32_t bins);
