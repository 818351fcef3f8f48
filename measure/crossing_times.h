// Crossing times of edges. An edge in the tables carries whole-sample positions of its three
// threshold crossings; the time measurements turn them into fractional positions here: the two
// usable samples that bracket the crossing are found (passing over holes, stopping at clip
// codes), the crossing is interpolated linearly between them and, where the source offers an
// interpolation filter and the edge is short, refined on the upsampled waveform. The result is
// cached in the edge's crossing record (refinedMask), so each crossing is computed once a pass.
//
// Statuses: 1 taken at a sample point (one side unusable), 4 bad level or slope, 5 no such edge,
// 20 clipped high, 21 clipped low or mixed, 24 outside the data, 30 no eye data, 37 refinement
// found no crossing or a crossing not after the previous edge's; a threshold status of 4 or more
// is passed on.
#pragma once
#include <cstdint>

struct sSignalDataDesc;
struct sMeasInstance;

// Levels of a crossing.
constexpr int32_t kLevelLower = 2;
constexpr int32_t kLevelMiddle = 3;
constexpr int32_t kLevelUpper = 4;
constexpr int32_t kLevelEye = 7;

constexpr int32_t kCrossingAtSample = 1;
constexpr int32_t kCrossingBadLevel = 4;
constexpr int32_t kCrossingNoEdge = 5;
constexpr int32_t kCrossingClippedHigh = 20;
constexpr int32_t kCrossingClippedLow = 21;
constexpr int32_t kCrossingOutside = 24;
constexpr int32_t kCrossingNoEye = 30;
constexpr int32_t kCrossingRefineFailed = 37;

// The first half-width of the bracketing window, in samples; it grows tenfold until the window
// covers the record.
constexpr int32_t kBracketHalfWidth = 100;
// Edges spanning fewer samples than this are refined (when the source allows it).
constexpr int32_t kRefineSpanLimit = 10;

// The bracketing samples of a crossing: positions (with the time fraction of sources that keep
// one) and codes.
struct sBracket {
  double pBefore = 0.0, pAfter = 0.0;
  double cBefore = 0.0, cAfter = 0.0;
};

// The search status u of a bracketing search: 0 both sides found; 1-5 the earlier side unusable,
// 6-10 the later one; 12 both outside the window, 13 both clipped high, others above 10 mixed.
// Searches first..last of the source (desc: the whole record when the caller holds it) around
// `position`, widening the window until both sides are found or it covers the record.
int32_t BracketCrossing(int32_t source, double position, int32_t first, int32_t last,
                        const sSignalDataDesc* desc, sBracket* out);
// The position a bracketing search gives: interpolated when u is 0, one side otherwise; returns
// the crossing status (0, 1, 20, 21, 24).
int32_t CrossingFromBracket(int32_t u, const sBracket& b, double level, double* position);
// Linear interpolation at `level`; the midpoint for equal codes or a result outside the pair.
double InterpolateCrossing(const sBracket& b, double level);

// The interpolation factor of a source from its flags and rate flags: 1, 2, 4, 8 or 16.
int32_t InterpolationFactor(uint32_t flags, uint32_t rateFlags);

// What refinement needs of the math functions: whether a source has interpolation data and
// filters for its context, its rate flags, and the upsampled search near whole sample b (slope 2
// rising, 3 falling) that narrows the bracket to the output pair around `level`; returns 0 or 37.
// The search runs on the record the edge positions count in: `record` (`count` samples, the
// caller's whole record, e.g. the kept full record of jitter mode), or the source's own record
// when it is null. With nothing installed no source is refinable.
struct sCrossingRefiner {
  bool (*hasFilter)(int32_t source) = nullptr;
  uint32_t (*rateFlags)(int32_t source) = nullptr;
  int32_t (*refine)(int32_t source, const int16_t* record, int32_t count, int32_t slope,
                    double level, int32_t b, sBracket* out) = nullptr;
};
void InstallCrossingRefiner(const sCrossingRefiner& refiner);  // all null: none

// The copy of the jitter-interpolation setting (the settings model writes it when the setting
// changes); on from the start, as the setting is.
inline int32_t g_JitterInterpolation = 1;
// Whether an instance's crossings are refined: the jitter-interpolation setting is on, the
// instance measures every edge and its source carries the refinable flag.
bool UseCrossingRefinement(const sMeasInstance* instance);

// The crossing of `level` on edge `edgeNumber` of `slope` (1 both, 2 rising, 3 falling), or on
// the edge requested at `timeKey`; group 2 selects table group 1. Returns 0.
int32_t FindCrossing(int32_t source, int32_t type, int32_t updateFlags, uint32_t edgeNumber,
                     int32_t level, int32_t slope, double timeKey, bool fromReference,
                     int32_t groupSelector, bool refine, int32_t* status, double* position,
                     double* levelOut, const sSignalDataDesc* desc);
int32_t AnalogCrossingTime(int32_t source, int32_t type, int32_t updateFlags, uint32_t edgeNumber,
                           int32_t level, int32_t slope, double timeKey, bool fromReference,
                           int32_t groupSelector, bool refine, int32_t* status, double* position,
                           double* levelOut, const sSignalDataDesc* desc);
void DigitalEdgeTime(int32_t source, uint32_t edgeNumber, int32_t level, int32_t slope,
                     double timeKey, bool fromReference, int32_t groupSelector, int32_t* status,
                     double* position, double* levelOut);
// The stored crossing position without refinement.
int32_t RawCrossingPosition(int32_t source, uint32_t edgeNumber, int32_t level, int32_t slope,
                            double timeKey, bool fromReference, int32_t* status, double* position);
// The descriptor of the source's whole current record (every point), or null.
const sSignalDataDesc* GetFullRecordDescriptor(int32_t source);
// The crossing of `level` near `position` within [low, high]; returns the status.
int32_t CrossingNear(int32_t source, double position, int32_t low, int32_t high, double level,
                     double* out, const sSignalDataDesc* desc);
