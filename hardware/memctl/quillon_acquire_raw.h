// Raw acquisitions: a short record of raw ADC codes of one analog source taken through its
// memory-controller chip (or chip pair) beside the normal acquisition framework, for the ADC
// calibrations and self tests: the plain record, the mean level, a peak pair, and the mean of each
// ADC slice.
//
// An object is prepared once per source (Prepare resets every chip and sets the converters in
// front of them, where the board has any, for the record: the caller saves and restores the chip
// states around it) and then acquired any number of times. Failures carry no text.
#pragma once
#include <cstdint>

#include "signals/data_desc.h"

class cQuillonChip;

class cQuillonAcquireRaw {
 public:
  // The fewest points a request takes.
  static constexpr int32_t kMinPoints = 2;
  // Decimation types of the subclasses: plain, peak detect, high resolution.
  static constexpr int32_t kModePlain = 0, kModePeak = 3, kModeHiRes = 5;

  explicit cQuillonAcquireRaw(int32_t mode = kModePlain);
  virtual ~cQuillonAcquireRaw() = default;
  cQuillonAcquireRaw(const cQuillonAcquireRaw&) = delete;
  cQuillonAcquireRaw& operator=(const cQuillonAcquireRaw&) = delete;

  // Chooses the chips of the source and sets them up for `points` points (at least kMinPoints;
  // halved for a pair) with the compressor interval `depthFactor`. False, the chips cleared, when
  // neither the simulator nor the board is there or a chip cannot deliver raw codes.
  bool Prepare(int32_t source, int32_t points, uint32_t depthFactor);
  // One acquisition; *samples then points at the first chip's samples.
  bool Acquire(int16_t** samples, int32_t cancelable);
  // Acquire, then the mean of the transferred samples in codes (the high byte's scale).
  bool MeasureMean(double* mean, int32_t cancelable);
  // Both chips of a pair read and merged into dst (its total count in the mode word).
  bool AcquireInterleaved(int16_t* dst, uint32_t dstBytes, int32_t cancelable);

  uint32_t RequestedPoints() const { return requested_; }
  // The input samples the stored record spans, its read-out lead included: what the converter in
  // front of the chip must deliver.
  uint64_t InputSamples() const { return inputSamples_; }
  uint32_t TransferCount() const { return transfer_; }
  uint32_t DepthFactor() const { return depthFactor_; }
  int32_t Mode() const { return mode_; }
  cQuillonChip* FirstChip() const { return first_; }
  cQuillonChip* SecondChip() const { return second_; }
  // The compressor interval and the reducer interval the last set-up chose.
  uint32_t CompressorInterval() const { return compressorInterval_; }
  uint32_t ReducerInterval() const { return reducerInterval_; }
  // The read-out buffer the samples arrive in.
  sBufferDesc* ReadoutBuffer() { return &buffer_; }

 protected:
  virtual void SetupDepth();
  // The set-up of the averaging and peak subclasses: two transferred values summarise the record.
  void SetupDecimatedDepth();
  // The read-out start of a chip of a partner value.
  uint32_t StartOf(const cQuillonChip& chip, int32_t partner) const;
  // Where the first chip's record is read from: a plain record a converter dumped into the chip
  // begins where the dump landed.
  uint32_t FirstStart() const;
  bool ReadMean(cQuillonChip& chip, uint32_t start, double* mean, int32_t cancelable);

  cQuillonChip* first_ = nullptr;
  cQuillonChip* second_ = nullptr;
  int32_t chipCount_ = 1;
  uint32_t depthFactor_ = 1;
  uint32_t requested_ = 0;
  int32_t partner_[2] = {0, 0};
  uint32_t transfer_ = 0;
  uint32_t startOffset_ = 0;
  int32_t secondSource_ = 0;
  int32_t firstSource_ = 0;
  sBufferDesc buffer_;
  int32_t mode_;
  uint32_t compressorInterval_ = 1;
  uint32_t reducerInterval_ = 1;
  uint64_t inputSamples_ = 0;
};

class cQuillonAcquireAvg : public cQuillonAcquireRaw {
 public:
  cQuillonAcquireAvg() : cQuillonAcquireRaw(kModeHiRes) {}

 protected:
  void SetupDepth() override { SetupDecimatedDepth(); }
};

class cQuillonAcquirePeak : public cQuillonAcquireRaw {
 public:
  cQuillonAcquirePeak() : cQuillonAcquireRaw(kModePeak) {}
  // Acquire, then the high bytes of the two transferred values.
  bool MeasurePeak(int16_t* high, int16_t* low, int32_t cancelable);

 protected:
  void SetupDepth() override { SetupDecimatedDepth(); }
};

// The ADC slices of a chip pair: each of the 16 compressor delays in turn, the mean of each chip.
class cQuillonAcquireAdcSlices : public cQuillonAcquireRaw {
 public:
  static constexpr uint32_t kNoSlice = 33;
  static constexpr int32_t kDelays = 16, kSliceMeans = 32;

  cQuillonAcquireAdcSlices() = default;
  void SetSlice(int32_t index, uint32_t slice) {
    if (index == 0 || index == 1) slice_[index] = slice;
  }
  // The slice of index 0 or 1 starts the read-out (slice / 2); false, nothing touched, for an
  // index without a slice.
  bool Prepare(int32_t index, int32_t points, int32_t pair);
  // The 32 slice means of the pair: for delay i the first chip's mean goes to means[k + 1] and
  // the second's to means[k], k = 2 (i - start offset) mod 32.
  bool MeasureSlices(float* means, int32_t cancelable);

 protected:
  uint32_t slice_[2] = {kNoSlice, kNoSlice};
};

class cQuillonAcquireAvgAdcSlices : public cQuillonAcquireAdcSlices {
 protected:
  // Both chips decimate by 16 with high resolution; two values summarise the record.
  void SetupDepth() override;
};
