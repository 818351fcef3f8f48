// Raw records of one Ostrel converter (or of an interleaved pair) taken through the memory
// controller behind it, beside the normal acquisition, for the converters' calibrations, self
// tests and service controls: the plain 8-bit codes, their mean, or the mean of every slice.
//
// The converter acquires into its own memory and dumps a window of whole 80-sample blocks (one
// sample of each slice) to its memory controller, which stores the dump decimated by 8 and stops
// when the dump is in; the codes are then read out by DMA. A dump reads a window that starts at any
// sample without acquiring anew; a stream takes a short record on the memory controllers' own
// path, with their decimation.
//
// The family's bring-up makes one object of each class. Every operation answers 0 on failure and
// logs nothing; the memory controller's utility reports its own failures.
#pragma once
#include <cstdint>

#include "signals/data_desc.h"

class cOstrelChip;
class cQuillonChip;

struct sOstrelAcqRequest {
  int32_t channel = 0;  // the converter, 0-3
  int32_t points = 0;
  int32_t startOffset = 0;  // samples
  int32_t resetDecimation = 0;
  int32_t interleaved = 0;
};

struct sOstrelStreamRequest {
  int32_t channel = 0;
  int32_t points = 0;
  int32_t decimation = 1;
  double delay = 0.0;  // seconds
};

class cOstrelQuillonAcquire {
 public:
  // The converter's read-out window counts blocks of this many samples.
  static constexpr int32_t kBlockSamples = 80;
  static constexpr int32_t kMinPoints = 2;
  // The memory controller's decimation of a dump.
  static constexpr int32_t kDumpDecimation = 8;
  // The most blocks the converter's window holds (its 14-bit block count).
  static constexpr int32_t kMaxBlocks = 16383;

  cOstrelQuillonAcquire() = default;
  virtual ~cOstrelQuillonAcquire() = default;
  cOstrelQuillonAcquire(const cOstrelQuillonAcquire&) = delete;
  cOstrelQuillonAcquire& operator=(const cOstrelQuillonAcquire&) = delete;

  // Programs the converter (and its partner) and the memory controllers for the request: 1 when
  // ready, 0 when the memory controller cannot be used, the converter or its memory controller is
  // missing, or the request needs more blocks than the window holds. Fewer than 2 points take 2;
  // an interleaved request takes half the points (rounded up) of each converter.
  int32_t Setup(const sOstrelAcqRequest& request);
  // One acquisition, read out and reduced to 8-bit codes in place: *samples then holds the
  // points less `skip` codes (twice that, merged, when interleaved), valid until the next one.
  int32_t Acquire(int16_t** samples, int32_t skip);
  // Acquire, then the mean of the first `points` codes.
  int32_t AcquireMean(float* mean, int32_t skip);
  // Acquire, then the mean of each slice (160 interleaved, else 80) over the first `points`
  // codes, sample i in slice i mod the slice count; -1 for a slice that got none.
  int32_t AcquireSliceMeans(float* means, int32_t skip);

  // Where a dump of `points` stored points begins in a chip's memory, read through port `port`:
  // the stop the chip latched places its end. Negative when the stop lies too early for it.
  static int64_t RecordStart(const cQuillonChip& chip, int32_t port, int64_t points);
  // Whether the converter's window can hold a record of this many samples.
  static bool WindowHolds(int64_t samples);
  // The converter's acquisition control for a record of `points` samples from `startOffset` on
  // (its read-out window and its stop after the trigger), the decimation reset to 1 first when
  // asked. Other raw records through the memory controller (its service tests) take it too.
  static void ProgramRecordWindow(cOstrelChip& adc, int32_t points, int32_t startOffset,
                                  int32_t resetDecimation);

  int32_t Points() const { return points_; }
  int32_t Interleaved() const { return interleaved_; }
  int32_t DecimationInterval() const { return decimation_; }
  cQuillonChip* Chip() const { return chip_; }
  cQuillonChip* PartnerChip() const { return partnerChip_; }
  cOstrelChip* Adc() const { return adc_; }
  cOstrelChip* PartnerAdc() const { return partnerAdc_; }
  // The slice count of the per-slice means.
  int32_t SliceCount() const { return interleaved_ ? 2 * kBlockSamples : kBlockSamples; }
  // The read-out buffers of the chip and its partner.
  sBufferDesc* ChipBuffer() { return &buffer_; }
  sBufferDesc* PartnerBuffer() { return &partnerBuffer_; }

 protected:
  // The converter's acquisition control for `points` samples from `startOffset` on.
  virtual void ProgramAdc(cOstrelChip& adc, int32_t points, int32_t startOffset,
                          int32_t resetDecimation);
  virtual void SetTimeout();
  // The memory controller's channel delays for the converter's post-trigger count.
  virtual void SelectPort(cQuillonChip& chip, cOstrelChip& adc);
  // The memory controller's stop count: the dump's blocks after the converter's count.
  virtual void SetStopCount(cQuillonChip& chip, cOstrelChip& adc);
  // The points each converter delivers.
  virtual void SetDepth(int32_t points, int32_t startOffset);
  // The converter's sample period times its decimation, to 4 significant digits.
  static double SampleTime(const cOstrelChip& adc);
  static void WriteStopCount(cQuillonChip& chip, uint64_t count);

 private:
  bool Program();
  bool ReadChip(cQuillonChip& chip, int32_t port, int32_t count, sBufferDesc& buffer);

  cQuillonChip* chip_ = nullptr;
  cQuillonChip* partnerChip_ = nullptr;
  int32_t port_ = 0;
  int32_t partnerPort_ = 0;
  cOstrelChip* adc_ = nullptr;
  cOstrelChip* partnerAdc_ = nullptr;
  int32_t decimation_ = 1;

 protected:
  int32_t points_ = kMinPoints;
  int32_t interleaved_ = 0;

 private:
  sBufferDesc buffer_;
  sBufferDesc partnerBuffer_;
};

// The mean and the per-slice means have objects of their own.
class cOstrelQuillonAcquireAvg : public cOstrelQuillonAcquire {};
class cOstrelQuillonAcquireAvgAdcSlices : public cOstrelQuillonAcquire {};

// The window of a dump: the converter does not acquire; the window may start at any sample (a
// negative offset reaches back before the record's start block) and covers whole blocks.
class cOstrelQuillonDump : public cOstrelQuillonAcquire {
 protected:
  void ProgramAdc(cOstrelChip& adc, int32_t points, int32_t startOffset,
                  int32_t resetDecimation) override;
  void SetTimeout() override;
  void SelectPort(cQuillonChip& chip, cOstrelChip& adc) override;
  void SetStopCount(cQuillonChip& chip, cOstrelChip& adc) override;
  void SetDepth(int32_t points, int32_t startOffset) override;
};

// A short record of one channel on the memory controllers' path, with their decimation.
class cOstrelQuillonAcquireStream {
 public:
  // A chip of port configuration 1 in port mode 0 read on its own port starts this far in.
  static constexpr int32_t kPortedStart = 32;

  cOstrelQuillonAcquireStream() = default;
  virtual ~cOstrelQuillonAcquireStream() = default;
  cOstrelQuillonAcquireStream(const cOstrelQuillonAcquireStream&) = delete;
  cOstrelQuillonAcquireStream& operator=(const cOstrelQuillonAcquireStream&) = delete;

  // 1 when ready; 0 as cOstrelQuillonAcquire::Setup.
  int32_t Setup(const sOstrelStreamRequest& request);
  int32_t Acquire(int16_t** samples);

  int32_t Points() const { return points_; }
  int32_t SamplesToRead() const { return toRead_; }

 protected:
  virtual void SetupDecimation();
  virtual void SetTimeout();

 private:
  cQuillonChip* chip_ = nullptr;
  cOstrelChip* adc_ = nullptr;
  int32_t decimation_ = 1;
  int32_t points_ = cOstrelQuillonAcquire::kMinPoints;
  int32_t port_ = 0;
  int32_t toRead_ = 0;
  int32_t start_ = 0;
  sBufferDesc buffer_;
};

// The mean of each of `slices` slices (at most 2 x 80) over codes[0 .. count), sample i in slice
// i mod slices; -1 for a slice that got no sample. means holds `slices` entries.
void OstrelSliceMeans(const int16_t* codes, int32_t count, int32_t slices, float* means);

// The objects the family's bring-up made (null until then).
extern cOstrelQuillonAcquireStream* g_pOstrelAcquireStream;
extern cOstrelQuillonAcquire* g_pOstrelAcquire;
extern cOstrelQuillonAcquireAvg* g_pOstrelAcquireAvg;
extern cOstrelQuillonAcquireAvgAdcSlices* g_pOstrelAcquireAvgAdcSlices;
extern cOstrelQuillonDump* g_pOstrelDump;
