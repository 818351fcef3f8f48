// The base of every Ostrel calibration step: the slice geometry of one chip (80 slices) or of an
// interleaved pair (160), the cal block it works on, and the thin operations through which a step
// reaches its chip's interface and calibration manager (both looked up in the Ostrel manager on
// every call). A step is made by the family from a setup, run once and deleted; it returns 0 when
// it passed, 1 when it failed, or the non-zero answer of CalProgress (3: cancelled).
#pragma once
#include <cstdint>

#include "hardware/chips/ostrel/ostrel_cal_block.h"

class cOstrelAcqRec;
class cOstrelCalMgr;
class cOstrelIF;
struct sOstrelRamp;

constexpr int32_t kOstrelStepPassed = 0;
constexpr int32_t kOstrelStepFailed = 1;

struct sOstrelStepSetup {
  sOstrelCalBlock* block = nullptr;
  sOstrelPairCalBlock* pairBlock = nullptr;  // null when not interleaved
  int32_t chip = 0;                          // 0-3
  int32_t interleaved = 0;
  int32_t inverted = 0;
};

// Computed DAC steps round by adding 0.499 (subtracting below 0) and truncating toward zero.
int32_t OstrelRoundStep(double value);

// True on the Tolvi model for chips 0 and 2: they see the input inverted.
bool IsInvertedChip(int32_t chip);

class cOstrelCalStep {
 public:
  explicit cOstrelCalStep(const sOstrelStepSetup& setup);
  virtual ~cOstrelCalStep() = default;
  cOstrelCalStep(const cOstrelCalStep&) = delete;
  cOstrelCalStep& operator=(const cOstrelCalStep&) = delete;

  virtual int32_t Run() = 0;

  int32_t Interleaved() const { return interleaved_; }
  int32_t Inverted() const { return inverted_; }
  int32_t Slices() const { return slices_; }
  int32_t Groups() const { return groups_; }
  int32_t Chips() const { return chips_; }
  int32_t MajorVerniers() const { return majors_; }
  int32_t Chip() const { return chip_; }

  // Fields of the pair block when interleaved, else of the one-chip block.
  void* GetBlock() const;
  int32_t* GroupGains() const;
  int32_t* ChipGains() const;
  int32_t (*SlicePairs() const)[2];
  sOstrelRadixRecord* RadixRecords() const;
  int32_t* MajorVernierValues() const;
  int32_t* MinorVernierValues() const;
  void SetRadixMode(int32_t mode);

  // The chip's interface and calibration manager (null without them).
  cOstrelIF* Interface() const;
  cOstrelCalMgr* Manager() const;

  void ApplyCalData();
  void SetCalDefaults(int32_t full);
  void SetInputMode(int32_t mode);
  void SetInputLevel(double volts, double* actual);
  double SetCalibratorRaw(double value);
  void SetCalOffset(float offset);
  void SetCalGain(float gain);
  void ResetCalEquation();
  int32_t CenterOffset();
  int32_t Acquire(cOstrelAcqRec& rec, double start, double step);
  int32_t AcquireRamp(sOstrelRamp& ramp, double start, double step);
  int32_t AcquireRecord(cOstrelAcqRec& rec);
  void SetCalFrontEnd();
  void RouteTimingSignal();
  void RestoreFrontEnd();

 protected:
  int32_t interleaved_;
  int32_t inverted_;
  int32_t slices_;
  int32_t groups_;
  int32_t chips_;
  int32_t majors_;
  int32_t chip_;
  sOstrelCalBlock* block_;
  sOstrelPairCalBlock* pairBlock_;
};
