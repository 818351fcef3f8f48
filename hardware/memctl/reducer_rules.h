// The reducer's rules over its table (the decimation table of signals/hw_data_strategy.h): the
// row of a (type, mode), interval limits and rounding, and the read-out pipe scale code.
#pragma once
#include <cstdint>

struct sDecimationRow;

// The row of (decimation type 0-11, reducer mode 0-10); null outside the table.
const sDecimationRow* ReducerRow(int32_t type, int32_t mode);
// The row is inside the table and allowed.
bool IsReducerRowValid(int32_t type, int32_t mode);
// The type divisor of a decimation type (the compressor table's delay divisor; 1 outside it).
uint32_t TypeDivisor(int32_t type);
// Modes 0 and 8 count intervals in stored samples; the others in output samples of the type.
bool ModeCountsStoredSamples(int32_t mode);

// Minimum, maximum and step of (type, mode), divided by the type divisor in modes other than 0
// and 8; 1, 1, 1 for a row that is not allowed.
void GetReducerDivisors(int32_t type, int32_t mode, uint32_t* minimum, uint32_t* maximum,
                        uint32_t* step);
// n taken into the limits: the minimum below it, the maximum from it on, else n raised to the
// next multiple of the step.
uint32_t NearestValidInterval(int32_t type, int32_t mode, uint32_t n);
// n in whole blocks of 128 stored samples (at least one).
uint32_t RoundToBlock(int32_t type, uint32_t n);
// The extra shift of an averaging interval n over the shift base.
uint32_t ExtraShift(uint32_t n, uint32_t base);
// The read-out pipe scale code of the factor (a / 2^b) x (c / 2^d).
uint32_t ScaleCode(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
