// The inner loops of the HS hardware layer: an inner loop takes the current acquisition record,
// polls the acquisition status until the hardware has finished, works out where in acquisition
// memory each channel's record lies and when its first sample was taken, and marks the channel
// signals freshly acquired (new acquisition and data ids, record words, record geometry) so that
// the analyzer fetches their samples.
//
// cHSAcqInnerLoop holds what every loop of the layer shares; the real-time loops are in
// hs_rt_loops.h. On this layer a record holds analog sources 0-3 only.
#pragma once
#include <cstdint>

#include "acquisition/acq_loop.h"
#include "core/signal_set.h"

class cHSChipSet;
class cHSInterp;
class cHSChip;
class cMuxingConfig;
class cOstrelMgrAccess;
struct sWindowRecord;

// The five horizontal dither offsets (seconds), taken in turn by consecutive acquisitions.
constexpr double kHorzDither[5] = {-3e-13, -1.5e-13, 0.0, 1.5e-13, 3e-13};
constexpr int32_t kPassSources = 4;

// The per-loop view of the board: chips, muxing configuration, converters (set by the family).
struct sHSLoopBoard {
  cHSChipSet* chips = nullptr;
  cMuxingConfig* muxing = nullptr;
  cOstrelMgrAccess* ostrel = nullptr;
  // The timebase interpolator whose trigger time each acquisition reads (none: 0).
  cHSInterp* interp = nullptr;
};
extern sHSLoopBoard g_HSLoopBoard;

// A random non-zero 32-bit id: the product of two draws of the run-time generator, 1 for 0.
uint32_t DrawAcquisitionId();
// The next value of a 32-bit acquisition counter: 0 means "never acquired", so a wrap gives -1.
int32_t StepAcquisitionCounter(int32_t counter);

class cHSAcqInnerLoop : public cHwAcqInnerLoop {
 public:
  void Prepare(sAcqRecord* record) override;
  virtual void StartPass(sAcqRecord* record) = 0;
  virtual int32_t GetSumMode(sAcqRecord* record) = 0;
  // Steps the acquisition counter of a source's signal.
  virtual void CountAcquisition(int32_t source);
  // Steps the counter of an averaging loop's source: up to the signal's average count, where it
  // stays.
  static void CountUpToAverage(int32_t source);
  virtual void ReadTriggerTiming();
  virtual void ReadTriggerAddress();

  double ComputeTriggerTime() const;
  // Places the current source's record: start address, sub-sample offset, first-sample time
  // (a family with its own trigger-time rule places by that).
  virtual void PlaceFirstSample(double t0, bool rounding);
  void ApplyHorizontalDither();
  // count samples of a source from start into dst; false (dst untouched) when its chip cannot be
  // read.
  bool ReadSourceSamples(int32_t source, uint32_t start, uint32_t count, int16_t* dst);
  // count samples of the source's record from start into dst; with reseed the chips' dither
  // sequences get fresh seeds first. A paired source reads its own and its partner's chip and
  // merges them: interleaved halves into full rate (in the hardware's merge order), else added
  // sample by sample; a sub-sample offset of 0.5 or more starts one sample later. False (dst
  // untouched) when a chip cannot be read.
  bool ReadRecordSamples(int32_t source, uint32_t start, uint32_t count, bool reseed, int16_t* dst);
  // The read-out address of a record start of a source: acquisition memory is a ring of the
  // chip's read segment, so a start before the segment (a trigger early in it) or past its end
  // wraps; without a known segment a start before 0 reads from 0.
  uint32_t RecordStart(int32_t source, int64_t start) const;
  void UpdateSegmentPointers(bool readOnly);
  // Programs a chip to read the record as the window stores it: the window's reducer (as the
  // pass's preparation set it) and the source's input unscaled. A display read-out between two
  // acquisitions programs the same chip for its own points.
  void PrepareRecordRead(cHSChip* chip, bool partner) const;
  void PrepareChips(bool reseed, uint32_t seed);
  // Stamps the signal of a source acquired: status bits, record words, geometry; a record of an
  // averaging loop (sumMode) carries the averaged bit.
  void MarkSignalAcquired(int32_t source, int32_t sumMode);
  // Stamps a source's record with the time it was acquired and the processing mode, and its
  // geometry (the window's interval and length, the first sample at `firstSampleTime`) into the
  // record geometry table: the table's window index (0 or 1), -1 without a window or for a
  // source outside the table.
  int32_t StampRecord(int32_t source, double firstSampleTime);
  // A fresh read of the status word, kept as the last status; a trigger seen starts the
  // auto-trigger stopwatch. The status object must exist.
  uint32_t PollStatus();
  // The pass's trigger kind (0 none yet, 1 a real trigger, 2 forced), kept by the loop and
  // written to the status object, where the trigger search and the cycles read it.
  void SetTrigKind(int32_t kind);
  void SetTrigKindFromStatus(uint32_t s);
  // Re-arms the hardware for the next acquisition within the pass. The auto-trigger timer (8) of
  // the last start is stopped first when it is the loop's own or a restart is asked for; with
  // restartAutoTrigger and auto trigger on it starts again for the master chip's trigger
  // time-out + the window's time span + the auto-trigger extra time.
  void FinishPass(bool restartAutoTrigger);
  // Stops timer 8 while auto trigger is on (an acquisition in hand needs no forced trigger).
  static void StopAutoTrigTimer();
  // The loop's own auto-trigger timer is running (FinishPass started it).
  bool AutoTrigPending() const { return autoTrigPending_ != 0; }

  // The record time offset added to every record's x origin (seconds). Each run's set-up clears
  // it, except during a serial-search run, whose decoding sets it.
  static double RecordTimeOffset();
  static void SetRecordTimeOffset(double seconds);

  // The dither index shared by all loops (0-4), advanced once per acquiring pass.
  static int32_t DitherIndex();
  static void AdvanceDither();

  const uint8_t* PassList() const { return passList_; }
  int32_t AnalogCount() const { return analogCount_; }
  int32_t CurrentSource() const { return current_; }
  void SetCurrentSource(int32_t s) { current_ = s; }
  double FirstSampleTime() const { return firstSampleTime_; }
  int32_t StartAddress() const { return startAddress_; }
  double SubSampleOffset() const { return subSample_; }
  int32_t TriggerKind() const { return trigKind_; }
  sWindowRecord* Window() const { return window_; }
  // The record's sources 0-5 as bits.
  uint32_t SourceBits() const { return sourceBits_; }
  void SetWindow(sWindowRecord* w) { window_ = w; }
  // Family access: a placement of the current source's record worked out by the family's own
  // trigger-time rule (what PlaceFirstSample sets).
  void SetPlacement(int32_t startAddress, double subSample, double startOffset,
                    double addressInterval, double firstSampleTime) {
    startAddress_ = startAddress;
    subSample_ = subSample;
    startOffset_ = startOffset;
    addressInterval_ = addressInterval;
    firstSampleTime_ = firstSampleTime;
  }
  // Test and family access to the trigger registers read last.
  void SetTriggerTimes(double coarse, double fine) {
    coarseTime_ = coarse;
    fineTime_ = fine;
  }

 protected:
  cHSChip* ChipOf(int32_t source) const;
  bool OnPartner(int32_t source) const;
  // The set-up's application of the window to the chips and to the sources' record words.
  virtual void ApplyWindow();

  sWindowRecord* window_ = nullptr;
  sAcqRecord* record_ = nullptr;
  int32_t current_ = 0;
  uint8_t passList_[36] = {};
  sSignalSet markSet_{35};
  int32_t analogCount_ = -1;
  uint32_t sourceBits_ = 0;
  uint32_t lastStatus_ = 0;
  int32_t sumMode_ = 0;
  double firstSampleTime_ = 0;
  int32_t startAddress_ = 0;
  int32_t firstValid_ = 0;
  int32_t adcTriggerAddress_ = 0;
  double subSample_ = 0;
  // Where the place asked for lies after the start address, in addresses, and the seconds from
  // one address to the next.
  double startOffset_ = 0;
  double addressInterval_ = 0;
  int32_t autoTrigPending_ = 0;
  double fineTime_ = 0, coarseTime_ = 0;
  int32_t coarseCount_ = 0;
  int32_t memTriggerAddress_ = 0;
  int32_t trigKind_ = 0;
  uint32_t acquisitionId_ = 0;
};
