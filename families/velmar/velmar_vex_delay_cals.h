// The primary trigger chip's timing calibrations: "Vex Delay" measures the delay timer A (the
// clock delay) gives at each of 50 codes and finds, for each, the timer B (data delay) code that
// delays as long; both become the 45-entry tables (0 to 22 ns in 0.5 ns steps) the trigger
// driver interpolates. "Vex. Thresh Delay" measures the threshold path's skew against the edge.
#pragma once
#include <cstdint>
#include <memory>

#include "calibration/cal_step.h"

namespace Velmar {

struct sVelmarCalBlock;

// What the two steps do to the instrument; the tests put a scripted bench in its place.
class cVexDelayBench {
 public:
  virtual ~cVexDelayBench() = default;
  // The progress callback: kCalAborted once the user cancelled.
  virtual int32_t Progress();
  virtual void SetCalibratorMode(int32_t mode);
  // Timer A's code, then the channel's settling.
  virtual void WriteClockCode(int32_t channel, int32_t code);
  virtual void WriteDataCode(int32_t code);
  // A clock point's record: the interpolator's 60 ns screen of 16 averages on the channel's own
  // edge, the chip's edge word taken through timer A.
  virtual void PrepareClockPoint(int32_t channel);
  // The channel's edge time against its trigger: 0 with the seconds, else failed (logged).
  virtual int32_t MeasureTriggerTime(int32_t channel, double* seconds);
  // The data pass's records: a glitch trigger of 5 ns on the channel, plain records of 100000
  // points that wait for their trigger, the chip's timers racing (timer B's delay against timer
  // A's).
  virtual void PrepareDataPass(int32_t channel);
  // The sweep the data pass found, again.
  virtual void EndDataPass();
  // The code of the channel's trigger DAC set for 0 V.
  virtual int32_t ZeroVoltCode(int32_t channel);
  // One record of the data pass: true when it completed.
  virtual bool Acquire();
  // The threshold step's record: the interpolator's 60 ns screen on the first input, timer A at
  // 1.5 ns, the chip's threshold word, the oscillator tune DAC at 0.
  virtual void PrepareThreshold();
  virtual void WriteOscTune(int32_t code);
  virtual sVelmarCalBlock* Block();
};
// The bench the steps use (never null); null puts the instrument's back.
cVexDelayBench& VexDelayBench();
void InstallVexDelayBench(std::unique_ptr<cVexDelayBench> bench);

// "Vex Delay" (channel list, reference pass, board revision 4 and up).
class cMainTrigDelayCal : public cCal {
 public:
  static constexpr int32_t kClockCodes = 50;
  static constexpr int32_t kClockCodeList[kClockCodes] = {
      13400, 12900, 12400, 11900, 10600, 10175, 9910, 9690, 9510, 9360, 9280, 9220, 9160,
      9110,  9075,  9050,  9020,  8995,  8975,  8955, 8940, 8925, 8910, 8898, 8888, 8875,
      8868,  8860,  8851,  8844,  8837,  8830,  8823, 8818, 8810, 8802, 8794, 8786, 8780,
      8776,  8770,  8760,  8750,  8740,  8730,  8720, 8710, 8700, 8690, 8680};
  // The clock pass stops past this delay and needs this many points.
  static constexpr double kLongestClockDelay = 2.3e-8;
  static constexpr int32_t kLeastValidPoints = 35;
  static constexpr int32_t kAttempts = 3;
  // A data point whose search never turned is a failure above this delay (below it the data
  // timer cannot delay that little: the point is left out).
  static constexpr double kShortestDataDelay = 2e-9;
  // The data search: its top code, and its records per trial.
  static constexpr int32_t kDataTopCode = 13000;
  static constexpr int32_t kDataRecords = 3;
  // The fits: a time past every point, and the codes a fit is held to.
  static constexpr double kNoDelayCode = 14000, kLowestFitCode = 8100;
  static constexpr double kTableStep = 5e-10;
  static constexpr int32_t kFitPoints = 5;

  cMainTrigDelayCal() : cCal(1, "Vex Delay") {}
  int32_t Run(int32_t channel) override;
  // Both tables all 0.
  void SetDefaults(int32_t channel) override;
  void NameValues(int32_t /*first*/) override {}
  void RecordValues(int32_t /*first*/) override {}

  // One clock pass: the times of the codes up to the first past 23 ns, and the clock table from
  // them into `table`. kCalPassed, kCalFailed (logged) or the progress callback's answer.
  int32_t ClockPass(int32_t channel, float* table);
  // One data pass over the clock pass's points, the data table into `table`.
  int32_t DataPass(int32_t channel, float* table);
  // The code of each table from the points around a time (see the source).
  double FitClockDelay(double seconds) const;
  double FitDataDelay(double seconds) const;

  // The points as a clock (and data) pass left them: the tests set them.
  void SetPoints(const float* times, const float* dataCodes, int32_t validPoints);
  int32_t ValidPoints() const { return validPoints_; }
  float Time(int32_t i) const { return time_[i]; }
  float DataCode(int32_t i) const { return dataCode_[i]; }

 private:
  // The data pass's searches, its records prepared.
  int32_t SearchDataCodes(int32_t channel, float* table);
  // A cubic through the five points about `seconds` from index `first` on (y: the data codes or
  // the code list), held to the fit's codes.
  double Fit(double seconds, int32_t first, bool data) const;

  float time_[kClockCodes] = {};
  float dataCode_[kClockCodes] = {};
  int32_t validPoints_ = kClockCodes;
};
cMainTrigDelayCal& MainTrigDelayCal();

// "Vex. Thresh Delay" (channel list, reference pass, board revision 4 and up): on the first input
// only, the time of its edge through the threshold path.
class cMainTrigThreshDelayCal : public cCal {
 public:
  static constexpr double kThresholdTimerA = 1.5e-9;
  static constexpr double kLongestSkew = 2e-9;

  cMainTrigThreshDelayCal() : cCal(1, "Vex. Thresh Delay") {}
  int32_t Run(int32_t channel) override;
  void SetDefaults(int32_t channel) override;
  void NameValues(int32_t first) override { SetValueName(first, "Thresh delay"); }
  void RecordValues(int32_t first) override;
};
cMainTrigThreshDelayCal& MainTrigThreshDelayCal();

// The data pass's record length (0: 100000 points); the tests take shorter records.
void SetVexDelayCalRecords(int32_t dataPoints);

}  // namespace Velmar
