// Data strategies: what turns a buffer manager's data request into data. A strategy fills the
// buffer it is given and the sSignalDataDesc that describes the result; the buffer manager owns
// its strategies and picks one per signal.
//
//   cDataStrategy          the interface (one operation per data type of the buffer manager);
//   cSWDataStrategy        base of the strategies that work on the signal's record in memory;
//   cStandardDataStrategy  describes stored samples without reducing them, converts codes to
//                          display codes and packs a digital channel into bits.
//
// In the software layout the buffer's first field (data) is the source, the signal's main record,
// and its second field (physical) carries the destination address (SoftwareDestination).
//
// The reduction kernels below are the software forms of what the memory controller does for
// acquired data; the simulated and the software-reducer strategies use them.
#pragma once
#include <cstdint>

#include "signals/data_desc.h"
#include "signals/display_lookup.h"

class cScopeSignal;

// The destination a software-layout buffer names in its second field.
inline uint8_t* SoftwareDestination(const sBufferDesc& b) { return reinterpret_cast<uint8_t*>(b.physical); }
inline void SetSoftwareDestination(sBufferDesc& b, void* p) { b.physical = reinterpret_cast<uintptr_t>(p); }

class cDataStrategy {
 public:
  virtual ~cDataStrategy() = default;
  // Typed fetches: (signal, first index, last index, count, fetch mode, buffer, keep, out).
#define VANTOR_TYPED_FETCH(name)                                                                     \
  virtual void name([[maybe_unused]] cScopeSignal* signal, [[maybe_unused]] int32_t first,            \
                    [[maybe_unused]] int32_t last, [[maybe_unused]] int32_t count,                   \
                    [[maybe_unused]] int32_t mode, [[maybe_unused]] const sBufferDesc& buffer,       \
                    [[maybe_unused]] int32_t keep, [[maybe_unused]] sSignalDataDesc& out)
  VANTOR_TYPED_FETCH(FetchScaledLfd) = 0;
  VANTOR_TYPED_FETCH(FetchScaledPeak) = 0;
  VANTOR_TYPED_FETCH(FetchScaledGlitch) = 0;
  VANTOR_TYPED_FETCH(FetchGlitch) = 0;
  VANTOR_TYPED_FETCH(FetchScaledTimingSd) = 0;
  VANTOR_TYPED_FETCH(FetchTimingSd) = 0;
  VANTOR_TYPED_FETCH(FetchKandorWords) = 0;
  VANTOR_TYPED_FETCH(FetchScaledKandorWords) {}
  VANTOR_TYPED_FETCH(FetchLfd) = 0;
  VANTOR_TYPED_FETCH(FetchPeak) = 0;
  VANTOR_TYPED_FETCH(FetchSamples) = 0;
#undef VANTOR_TYPED_FETCH
  virtual void FetchFullRecord(cScopeSignal* signal, int32_t first, int32_t last, const sBufferDesc& buffer, int32_t mode,
                        sSignalDataDesc& out) = 0;
  // The data of another signal (the source, not the manager's own) into this manager's memory.
  virtual void FetchPackedBits(cScopeSignal* /*source*/, int32_t /*first*/, int32_t /*last*/, int32_t /*count*/,
                                int32_t /*mode*/, const sBufferDesc& /*buffer*/, sSignalDataDesc& /*out*/) {}
  virtual int32_t BytesPerPoint(cScopeSignal* /*signal*/) { return 2; }
};

class cSWDataStrategy : public cDataStrategy {};

class cStandardDataStrategy : public cSWDataStrategy {
 public:
#define VANTOR_TYPED_FETCH(name)                                                                     \
  void name([[maybe_unused]] cScopeSignal* signal, [[maybe_unused]] int32_t first,                    \
            [[maybe_unused]] int32_t last, [[maybe_unused]] int32_t count, [[maybe_unused]] int32_t mode, \
            [[maybe_unused]] const sBufferDesc& buffer, [[maybe_unused]] int32_t keep,               \
            [[maybe_unused]] sSignalDataDesc& out) override
  VANTOR_TYPED_FETCH(FetchScaledLfd);
  VANTOR_TYPED_FETCH(FetchScaledPeak) {}
  VANTOR_TYPED_FETCH(FetchScaledGlitch);
  VANTOR_TYPED_FETCH(FetchGlitch);
  VANTOR_TYPED_FETCH(FetchScaledTimingSd);
  VANTOR_TYPED_FETCH(FetchTimingSd);
  VANTOR_TYPED_FETCH(FetchKandorWords) {}
  VANTOR_TYPED_FETCH(FetchLfd);
  VANTOR_TYPED_FETCH(FetchPeak);
  VANTOR_TYPED_FETCH(FetchSamples);
#undef VANTOR_TYPED_FETCH
  void FetchFullRecord(cScopeSignal* signal, int32_t first, int32_t last, const sBufferDesc& buffer, int32_t mode,
                sSignalDataDesc& out) override;
  // Packs the digital channel `source` (ids 4-35) into bits: 16 points per word, first point in
  // bit 0; format 12.
  void FetchPackedBits(cScopeSignal* source, int32_t first, int32_t last, int32_t count, int32_t mode,
                        const sBufferDesc& buffer, sSignalDataDesc& out) override;
};

// The description every software strategy gives of first..last of the signal's record: count,
// sample interval and x of the first point of the current context, the format, not reduced, and
// the derivation record of a derived signal (zeros otherwise). `data` is left alone.
void DescribeRecord(const cScopeSignal& signal, int32_t first, int32_t last, int32_t format, sSignalDataDesc& out);

// ---- kernels (16-bit samples; counts of output points) ----

// Codes to screen rows through the window's look-up table (CodeToY); -999 stays a 16-bit -999.
void ConvertToDisplayCodes(const sDisplayLookupTable& table, const int16_t* in, int32_t n, int16_t* out);

// Bit `bit` (0-15) of `count` samples from `samples`, 16 per output word, first in bit 0; samples
// whose valid flag (bit 0 of `valid`, null: all valid) is clear repeat the last valid value.
// Returns the words written ((count + 15) / 16).
int32_t PackDigitalBits(const int16_t* samples, const int16_t* valid, int32_t count, int32_t bit, uint16_t* out);

// out[i] = in[i x ratio x stride].
void Subsample(const int16_t* in, int32_t points, int32_t ratio, int32_t stride, int16_t* out);
// {min, max} of each interval of `ratio` samples; with `overlap` the first sample of the next
// interval counts too (except for the last point).
void MinMax(const int16_t* in, int32_t points, int32_t ratio, bool overlap, int16_t* out);
// Blocks of `stride` words with a minimum at word 2 and a maximum at word 3: {smallest, largest}
// over `ratio` blocks per point.
void MinMaxOfPairs(const int16_t* in, int32_t points, int32_t ratio, int32_t stride, int16_t* out);
// Mean of each interval, truncated toward zero.
void Average(const int16_t* in, int32_t points, int32_t ratio, int16_t* out);
// {first sample, bits that changed at least twice} of each interval; the step into the next
// interval's first sample counts, except after the last interval.
void GlitchFromSamples(const int16_t* in, int32_t points, int32_t ratio, int16_t* out);
// Input pairs {value, glitch word} `stride` words apart: {first value, glitch} per interval.
void GlitchFromPairs(const int16_t* in, int32_t points, int32_t ratio, int32_t stride, int16_t* out);

// The software reduction of a stored record that keeps the acquisition memory's layout, by the
// kind of record it was made from and the output kind asked for (the memory controller's own
// choice of kernel). `in` holds `inCount` 16-bit words; `n` output words are wanted, in points of
// `outputDivisor` words.
struct sStoredReduction {
  int32_t sourceKind = 1;
  int32_t outputKind = 1;
  int32_t reductionMode = 0;
  int32_t ratio = 1;          // stored samples per output point
  int32_t stride = 1;         // 16-bit words per stored sample
  int32_t outputDivisor = 1;
  const int16_t* in = nullptr;
  int64_t inCount = 0;
  int32_t n = 0;
  int16_t* out = nullptr;
};
enum : int32_t {
  kReduceNone = 0,         // no software kernel for these kinds: nothing written
  kReduceDone = 1,         // the points are in `out`
  kReducePassThrough = 2,  // one sample per point: the input itself is the answer
};
// Points written are limited to what the input holds.
int32_t ReduceStoredRecord(const sStoredReduction& r, int32_t* points = nullptr);
