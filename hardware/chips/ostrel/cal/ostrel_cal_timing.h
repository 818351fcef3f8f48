// The timing-vernier step of a chip (or of an interleaved pair): a long record of the timing
// signal, its exact frequency found from the record itself, a sum of sines at that frequency and
// its harmonics fitted to every slice's samples, the phases turned into each slice's time error,
// and the verniers moved so that every slice samples at its nominal instant: a few passes on the
// major verniers (one per four slices), then passes on the minor ones. A pair is first aligned
// chip against chip. The peaking step reuses the measurement.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "hardware/chips/ostrel/cal/ostrel_cal_step.h"

class cOstrelAcqRec;
struct sOstrelSampleEntry;

// The settings of the timing steps, one set for the program; only the sample rate and the
// alignment mode change while a step runs.
struct sOstrelTimingSettings {
  double nominalFrequency = 456.35e6;
  int32_t majorPasses = 3;
  int32_t minorPasses = 3;
  double majorStep = 66e-12 / 64.0;  // seconds per major vernier step
  double minorStep = 13e-12 / 64.0;  // seconds per minor vernier step
  int32_t measurements = 1;
  double sampleRate = 20e9;
  bool spacingCheck = true;
  bool alignMode = false;
};
extern sOstrelTimingSettings g_OstrelTimingSettings;

// The result of a vernier solve.
struct sOstrelVernierSolve {
  int32_t excursion = 0;
  double midpoint = 0.0;
  double spread = 0.0;  // seconds (major solve only)
  bool outOfRange = false;
};

class cOstrelTimingCalStep : public cOstrelCalStep {
 public:
  static constexpr int32_t kRecordRounds = 10000;
  static constexpr int32_t kMaxHarmonic = 20;
  static constexpr int32_t kMostVernier = 31;
  static constexpr int32_t kLeastVernier = -32;
  static constexpr int32_t kChipTimeCentre = 127;
  static constexpr int32_t kMostChipAdjust = 127;

  explicit cOstrelTimingCalStep(const sOstrelStepSetup& setup);
  ~cOstrelTimingCalStep() override;
  int32_t Run() override;
  virtual void Prepare();

  // Fills the slice times (centred) and the fit table; *spread the half range of the times.
  int32_t MeasureSliceTimes(double* spread);

  // The harmonics the board's timing signal is fitted with.
  static std::vector<uint32_t> HarmonicsForBoard(int32_t boardId);
  // The frequency of the signal in `count` entries (every second one from `first` with `stride`
  // 2), or 0 when it cannot be found ("Failed to Find Frequency" is the caller's).
  static double FindFrequency(const sOstrelSampleEntry* entries, int32_t count, int32_t first,
                              int32_t stride, const sOstrelTimingSettings& settings);
  // The new verniers for the measured times: the major solve by groups of four slices.
  static sOstrelVernierSolve SolveMajor(const double* times, int32_t slices, int32_t groups,
                                        double step, int32_t* verniers);
  static sOstrelVernierSolve SolveMinor(const double* times, int32_t slices, double step,
                                        int32_t* verniers);

  // The time DAC adjustment of a pair for an offset error of `error` seconds: false when it is
  // beyond +-127.
  static bool ChipAdjustment(double error, int32_t* adjust);

  double GetFrequency() const { return frequency_; }
  const double* GetSliceTimes() const { return sliceTimes_; }
  double GetAmplitude(int32_t slice, int32_t harmonic) const;
  double GetPhaseTime(int32_t slice, int32_t harmonic) const;
  const std::vector<uint32_t>& Harmonics() const { return harmonics_; }
  void SetHarmonics(std::vector<uint32_t> list) { harmonics_ = std::move(list); }
  int32_t GetMinorAdjustSum() const { return minorAdjustSum_; }
  double GetSecondResult() const { return secondResult_; }
  cOstrelAcqRec* Record() const { return record_.get(); }

 protected:
  // Weights every round of the record (whole periods, a multiple of the slices) by the window.
  void Window();
  // The sine fit of every slice at the found frequency: false on a singular system.
  bool FitSlices();
  void Unwrap();
  double SliceTimesFromPhases();
  // The alignment of a pair: both chips' time DACs for a target offset of `target` seconds.
  int32_t AdjustChips(double target, int32_t* first, int32_t* second);
  int32_t AlignChips();
  int32_t Pass(bool major, int32_t pass, double* harmonicSum);

  double frequency_ = 0.0;
  double sliceTimes_[kOstrelPairSlices] = {};
  std::unique_ptr<cOstrelAcqRec> record_;
  std::vector<double> amplitude_;  // [slice * H + j]
  std::vector<double> phase_;      // [slice * H + j]
  std::vector<uint32_t> harmonics_;
  int32_t minorAdjustSum_ = 0;
  double secondResult_ = 0.0;
};
