// What the three histogram kinds share: the bins of the histogram signal, its counters, its first
// set-up, the count axis drawn from its largest bin and the counting of an update.
#pragma once
#include <cstdint>

struct sDerivedDef;
class cScopeSignal;
class cHistogramSignal;

// The 32-bit histogram format: a bin that received nothing, and the count bins stop at.
constexpr int32_t kEmptyBin = 0x7A000000;
constexpr int32_t kLargestBin = 0x78000000;
constexpr uint32_t kSomeBinEmpty = 0x08;
constexpr uint32_t kBinsComputed = 0x10;

// The histogram signal (null before the signal manager exists).
cHistogramSignal* HistogramSignal();
// The bins of the histogram for n bins (null when the memory cannot be had).
int32_t* HistogramBinsFor(cScopeSignal& h, int32_t n);
// The bins the histogram holds now (0 .. last index), n set to their number.
int32_t* HistogramBins(cScopeSignal& h, int32_t* n);
// Record count, records counted and hits to 0, start time now.
void RestartHistogramCounters(sDerivedDef& d, cScopeSignal& h);
// Formats, units (hits), unity count scale and display kind of a new histogram definition.
void InitHistogramSignal(cScopeSignal& h, int32_t operatorKind, int32_t displayKind);
// The largest bin and total hits, and the count axis (vertical span and centre) drawn from them.
void SetHistogramResults(cHistogramSignal& h, double maximum, double total);
// One update counted: record count, start time and the run counters.
void CountHistogramUpdate(sDerivedDef& d, cHistogramSignal& h, double total);
// The decade exponent of a bin width.
int32_t DecadeExponent(double width);
