// Sparse records (measurement trends: a value where an event was measured, no-data codes between)
// are brought onto an even grid before their spectrum is taken: the average spacing f of the valid
// samples is found, and the record is read at every f from its first valid sample, each value
// interpolated linearly between the valid samples around it.
#pragma once
#include <cstdint>

struct sFftResampled {
  int32_t count = 0;       // values written (0: no valid sample)
  double spacing = 0.0;    // f, in source samples (0 with fewer than two valid samples)
  int32_t firstValid = -1;  // index of the first valid sample
};

// The average spacing: from the first valid sample on, each distance d to the next valid sample
// restarts the average (f = d) when f is 0 or d < 0.8 f, joins it when d < 1.2 f, and is a gap
// otherwise.
double SparseSpacing(const int16_t* codes, int32_t count);

// Resamples codes[0 .. count) into out (at most `capacity` values, truncated to codes). No-data
// codes are skipped; over-range codes read as the largest or smallest valid code.
sFftResampled ResampleSparse(const int16_t* codes, int32_t count, int16_t* out, int32_t capacity);
