// Simulated data: the hardware data path imitated in software, for acquired signals while the
// process-wide simulated-data switch is on. From the records already in memory it makes the
// reduced forms the memory controller would deliver for an acquired channel: display codes of
// one sample per interval (picked at random within it, as the hardware's sampler would land),
// min/max pairs, and digital words with the bits that changed within the interval.
//
// It works on the hardware buffer layout: the buffer's first field is the destination. Analog
// data comes from the signal's main record, digital data from the main record of analog channel
// 1 (the timebase reference, where the pods' words are kept).
#pragma once
#include <cstdint>

#include "signals/data_strategy.h"

// Samples per output point for first..last reduced to `count` points (count -2: every sample a
// point). Returns the number of points; 0 for an empty range or a
// count that asks for none.
int32_t SimulatedRatio(int32_t first, int32_t last, int32_t count, int32_t& ratio);

// For each of `points` intervals of `ratio` words from `ref`: {the first word, the bits in which
// at least two of the interval's later words differ from it}.
void ChangedBits(const int16_t* ref, int32_t points, int32_t ratio, int16_t* out);

class cPhakeDataStrategy : public cSWDataStrategy {
 public:
#define VANTOR_TYPED_FETCH(name)                                                                     \
  void name([[maybe_unused]] cScopeSignal* signal, [[maybe_unused]] int32_t first,                    \
            [[maybe_unused]] int32_t last, [[maybe_unused]] int32_t count, [[maybe_unused]] int32_t mode, \
            [[maybe_unused]] const sBufferDesc& buffer, [[maybe_unused]] int32_t keep,               \
            [[maybe_unused]] sSignalDataDesc& out) override
  VANTOR_TYPED_FETCH(FetchScaledLfd);
  VANTOR_TYPED_FETCH(FetchScaledPeak);
  VANTOR_TYPED_FETCH(FetchScaledGlitch);
  VANTOR_TYPED_FETCH(FetchGlitch);
  VANTOR_TYPED_FETCH(FetchScaledTimingSd);
  VANTOR_TYPED_FETCH(FetchTimingSd);
  VANTOR_TYPED_FETCH(FetchKandorWords) {}
  VANTOR_TYPED_FETCH(FetchLfd);
  VANTOR_TYPED_FETCH(FetchPeak) {}
  VANTOR_TYPED_FETCH(FetchSamples);
#undef VANTOR_TYPED_FETCH
  void FetchFullRecord(cScopeSignal* signal, int32_t first, int32_t last, const sBufferDesc& buffer, int32_t mode,
                sSignalDataDesc& out) override;

  // Samples per output point of the last fetch.
  int32_t Ratio() const { return ratio_; }

 protected:
  // The signal whose main record holds the digital words (analog channel 1).
  virtual cScopeSignal* ReferenceSignal() const;
  // A pseudo-random integer 0 .. r - 1 (the run-time's generator).
  virtual int32_t Random(int32_t r);
  // The display-code table of the signal's current window (null: none).
  virtual const sDisplayLookupTable* LookupTable(cScopeSignal& signal) const;

 private:
  struct sRecord {
    const int16_t* data = nullptr;
    int64_t samples = 0;  // how many may be read
  };
  static sRecord MainRecord(const cScopeSignal* signal);
  // The common description of a reduced result; returns the points that fit both the record and
  // the destination (0: nothing to do).
  int32_t Describe(cScopeSignal& signal, int32_t first, int32_t last, int32_t count, const sBufferDesc& buffer,
                   int32_t bytesPerPoint, const sRecord& source, int32_t format, sSignalDataDesc& out);
  void FullResolutionDisplay(cScopeSignal& signal, int32_t first, int32_t last, const sBufferDesc& buffer,
                             int32_t keep, sSignalDataDesc& out);
  void ReferenceFetch(cScopeSignal* signal, int32_t first, int32_t last, int32_t count, const sBufferDesc& buffer,
                      int32_t keep, bool pairs, int32_t format, sSignalDataDesc& out);

  int32_t ratio_ = 1;
};
