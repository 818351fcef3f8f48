// The effective bits of an Ostrel capture of a pure sine (the whole capture, or one of its 80
// slices) with the report c:\scope\temp\EffBits.txt: the harmonic table, the figure and the
// largest residual. The per-slice dump is called for slices 0-79 in turn: slice 0 starts the file,
// the others append.
#pragma once
#include <cstdint>

class cOstrelAcqRec;

constexpr const char* kOstrelEffBitsPath = "c:\\scope\\temp\\EffBits.txt";

// 1 with *enob and *maxNoise set; 0 (both 0, no report) when the capture holds no figure (fewer
// than four samples, no fundamental or no noise).
int32_t OstrelEffectiveBits(cOstrelAcqRec& capture, double frequency, float* enob,
                            float* maxNoise);
// 1 when slice `slice` (0-79) had a figure and its section was written; 0 otherwise.
int32_t OstrelSliceEffectiveBitsDump(cOstrelAcqRec& capture, double frequency, int32_t slice);
