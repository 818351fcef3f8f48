// The real-time (implicit) loops of the HS layer: one trigger fills the whole record. The
// polling loop and the pass are cHSImplAcqLoop's; its subclasses differ in what one acquisition
// does: plain (Norm), averaging in software with the chip's fractional-delay filter aligning the
// acquisitions (Avg), roll mode read as a sliding window (Roll), and software trigger
// qualification (TrigQual).
#pragma once
#include <cstdint>
#include <vector>

#include "acquisition/hs/hs_inner_loop.h"

class cHSImplAcqLoop : public cHSAcqInnerLoop {
 public:
  int32_t Run(sAcqRecord* record) override;
  void StartPass(sAcqRecord* record) override;
  virtual int32_t OnStopRequest();
  virtual int32_t OnDone();
  virtual int32_t Acquire() = 0;
};

class cHSImplNormAcqLoop : public cHSImplAcqLoop {
 public:
  int32_t GetSumMode(sAcqRecord*) override { return 0; }
  int32_t Acquire() override;
  // The software correction of the trigger time on the trigger channel (seconds, within
  // +-1 ns); 0 unless refinement is on and the window was limited for it, or when the samples
  // it needs lie outside the record.
  double RefineTriggerTime();
  // Samples around the expected trigger that the refinement reads.
  static constexpr int32_t kRefineSamples = 94;
  // The ids stamped by the last pass (tests and the analyzer's staleness check read them).
  uint32_t LastAcquisitionId() const { return acquisitionId_; }
};

class cHSImplAvgAcqLoop : public cHSImplAcqLoop {
 public:
  cHSImplAvgAcqLoop();
  // The plain set-up, then per source filter mode 1 where the window averages in the chip.
  void Prepare(sAcqRecord* record) override;
  int32_t GetSumMode(sAcqRecord* record) override;
  // The counter steps up to the signal's average count and stays there.
  void CountAcquisition(int32_t source) override;
  int32_t Acquire() override;
  // Reads the source's record (reseeded) and averages it into the signal's record (high words,
  // buffer 2, and low words, buffer 3): the record is the average of the acquisitions counted
  // so far, at most the signal's average count. False when the buffers are too small or the
  // chip cannot be read: the pass then neither counts nor marks the source acquired, its signal
  // keeps the average it had, and the first failure of a streak is reported on stderr.
  bool AccumulateRecord(int32_t source);
  // The source's signal carries a change since its last record that invalidates its average: the
  // timebase or the averaging (horizontal change bits 1, 2 of window 0), its vertical setting,
  // or a new record geometry (0x20) or vertical refill (0x88), after which the taken record is
  // emptied: then the next acquisition starts the average again as well.
  bool RestartPending(int32_t source);
  // Without the filter each acquisition goes into the average from its own start address, its
  // own offset from the place asked for (a fraction of a sample, and the whole addresses the
  // chip's granularity adds) left in it: the average lies at the mean of the offsets, counted as
  // the samples are (at most the signal's average count), not at the last acquisition's. Moves
  // the first-sample time there.
  void PlaceAverage(int32_t source);
  static constexpr uint32_t kAverageRestartBits = 0x3;
  static constexpr uint32_t kAverageRestartVertical = 0x1;
  static constexpr uint32_t kAverageRefillBits = 0x20;
  static constexpr uint32_t kAverageRefillVertical = 0x88;
  // Phase 0-15 of the fractional-delay filter for the current sub-sample offset; the source's
  // filter mode 0 means the filter is bypassed (-1).
  int32_t FilterPhase(bool paired) const;
  // The 16 x 8 coefficients (x 32768).
  static const int16_t (&Coefficients())[16][8];
  // Adds (sum mode) or averages (running average over N acquisitions) n new samples into the
  // 32-bit fixed-point record held as high and low 16-bit words.
  static void Accumulate(int32_t n, const int16_t* fresh, int16_t* hi, uint16_t* lo, bool sumMode,
                         int32_t acquisitions);
  // Normalises a summed record of `acquisitions` acquisitions (at most `averageCount`).
  static void Normalise(int32_t n, int16_t* hi, uint16_t* lo, int32_t acquisitions,
                        int32_t averageCount);
  void SetFilterMode(int32_t source, int32_t mode) { filterMode_[source & 3] = mode; }
  // Bypasses the current source's filter (mode 0) or writes the taps of its phase; paired
  // sources write tap i to register 0, 4, 1, 5, 2, 6, 3, 7 of both chips.
  void ProgramFilterPhase();
  // The coefficient table the phase step writes from (a family's chips may need their own).
  using tFilterTable = int16_t[16][8];
  virtual const tFilterTable& FilterCoefficients() const { return Coefficients(); }

 private:
  // Reports a source's failed accumulation, once until one succeeds again.
  void NoteAccumulationFailure(int32_t source);
  int32_t filterMode_[4] = {};
  // Per source: its last record is emptied when it is taken.
  bool refillFollows_[4] = {};
  // Per source: the running mean of the acquisitions' start offsets (addresses).
  double meanOffset_[4] = {};
  // Per source: a failed accumulation has been reported and no record has been averaged since.
  bool failureNoted_[4] = {};
  std::vector<int16_t> scratch_;
};

class cHSImplRollAcqLoop : public cHSImplNormAcqLoop {
 public:
  void Prepare(sAcqRecord* record) override;
  int32_t Acquire() override;
  // A read's pause met while the pass waits for the board: the pass ends with the record the
  // last one left, so that the cycle holds it; any other stop ends the cycle.
  int32_t OnStopRequest() override;
  // The current source's roll window; false when the write address never moved or the stop was
  // requested within the bounded number of reads.
  bool ComputeRollWindow();
  int32_t ValidCount() const { return validCount_; }
  // Bounds of the roll window's re-reads.
  static constexpr int32_t kAddressReads = 65535;
  static constexpr int32_t kRollRepeats = 1000;

 private:
  int32_t filled_[6] = {};
  int32_t shownCount_[6] = {};  // the points the signal's record took at its last pass
  int32_t prevStart_[6] = {};
  uint32_t prevWrite_[6] = {};
  int32_t validCount_ = 0;
  uint32_t passAddress_ = 0;
  bool havePassAddress_ = false;
};

class cHSImplTrigQualAcqLoop : public cHSImplNormAcqLoop {
 public:
  void StartPass(sAcqRecord* record) override;
  int32_t OnStopRequest() override;
  int32_t OnDone() override;
  // One qualifying search over the acquired record: 0 (accepted, the record's own loop then
  // acquires it) or 1 (not accepted: the hardware is re-armed and polling goes on).
  int32_t Acquire() override;
  int32_t Searches() const { return searches_; }
  // Samples of the qualifying read.
  static constexpr int32_t kQualSamples = 4096;
  // The signal the qualifying record is searched in.
  static constexpr int32_t kQualScratchSignal = 55;

 protected:
  // The plain set-up's window, with the record's signals' acquisition words saved first (they go
  // back when a search that ran before the first trigger ends).
  void ApplyWindow() override;

 private:
  static constexpr int32_t kQualChipSlots = 6;
  // When a search ends: before the first trigger the saved acquisition words go back, and the
  // chips' channel-block enables always.
  void RestoreAfterSearch();
  // The qualifying source's record into the scratch signal and the pattern search over it: true
  // when the pattern is there.
  bool Qualify(int32_t source);
  // The chips' read-segment registers around a search (it reads the segment just written).
  void SaveReadSegments();
  void RestoreReadSegments();
  int32_t searches_ = 0;
  int32_t savedReadSegment_[kQualChipSlots] = {};
  int32_t savedChannelEnable_[kQualChipSlots] = {-1, -1, -1, -1, -1, -1};
};

// The forced-accept flag (set by the qualification timer while auto-trigger is on).
extern int32_t g_QualForcedAccept;
// The qualification message shown (positive) or removed (negated).
extern int32_t g_QualMessage;
// The qualification time-out: scope timer 30, restarted with a period of one second at every
// qualified pass.
constexpr int32_t kTimerQualification = 30;
constexpr double kQualificationPeriod = 1.0;
// The messages a search that keeps failing shows: communication trigger, serial search.
constexpr int32_t kMsgSearchingCommTrigger = 9;
constexpr int32_t kMsgSearchingSerialPattern = 91;
// Stops timer 30 and removes the search message it showed.
void StopQualificationTimer();
// Timer 30's callback: with auto trigger on, the next qualified record is accepted as it is;
// otherwise the search's message is shown, once.
void QualTimerProc();

// The seven loop singletons of the layer (the real-time ones here, the equivalent-time ones of
// hs_et_loops.h) and their installation into the family loop table.
void InstallHSLoops();
