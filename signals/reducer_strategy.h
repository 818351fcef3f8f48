// The software reducer: the strategy of stored signals whose records keep the acquisition
// memory's layout (memories and functions made from acquired data). It does in software what the
// memory controller does in hardware for acquired data -- sub-sampling, min/max, averaging and
// digital glitch words -- following the signal's derivation record, which says how the stored
// record was made:
//
//   word 0   sequence kind             word 6-8  carried over to the output
//   word 1   sequence parameter        word 9    1: two interleaved values per step
//   word 2   phase of the intervals    word 10   sequence detail, carried over
//   word 3   source kind               word 11   1: the output's derivation record is written
//   word 4   carried over              word 12   ratio: stored samples per output point
//   word 5   stride: 16-bit words per stored sample
#pragma once
#include <cstdint>

#include "signals/hw_data_strategy.h"

class cSWReducerDataStrategy : public cHwDataStrategy {
 public:
  cSWReducerDataStrategy() = default;

  // 2 x the stride of the signal's derivation record.
  int32_t BytesPerPoint(cScopeSignal* signal) override;
  // Stores the request and geometry, then loads the reduction parameters from the derivation.
  void Bind(const sHwFetchRequest& request) override;
  // Position, count, reduction and descriptor of the bound request.
  void Fetch(int32_t keep) override;
  // (ratio - phase mod ratio) mod ratio.
  int32_t StartPhase() override;

  const DecimationSequence& Sequence() const { return sequence_; }

 private:
  void PositionSequence();
  // The n output words into the output (the points are limited to the stored record); the words
  // written.
  int32_t Reduce(int32_t n);
  void WriteOutputDerivation();

  int32_t phase_ = 0;
  int32_t word10_ = 0;
  int32_t word11_ = 0;
  int32_t words_[13] = {};  // the derivation record of the bound signal
  DecimationSequence sequence_;
  const int16_t* input_ = nullptr;
  int64_t inputWords_ = 0;  // 16-bit words of the stored record from the input on
};

// ---- kernels walking the decimation sequence (16-bit words; return the points written, limited
// to reads inside the `inWords` words of the input) ----

// out[i] = in[p + i x ratio x stride], p the sequence's position, one step on after each point.
int32_t SubsampleSequenced(const int16_t* in, int64_t inWords, int32_t points, int32_t ratio, int32_t stride,
                           DecimationSequence& sequence, int16_t* out);
// Without a mask as SubsampleSequenced. With one: in[2p + i x ratio x stride] when bit t of the
// mask's word is set, else the value after it; t counts the points from the mask's starting bit,
// and the mask moves to its next word after bit 31.
int32_t SubsampleAlternating(const int16_t* in, int64_t inWords, int32_t points, int32_t ratio, int32_t stride,
                             DecimationSequence& sequence, sAlternationMask* mask, int16_t* out);
