// Calibration steps of the secondary trigger chip: its four duration counts (the single edge
// delay at which a short pattern first triggers, by oscillator and clock) and the alignment of
// its clock and data paths. Each step drives the instrument through ordinary settings, tests for
// a trigger with one acquisition at a time, and writes its words of the chip's calibration block
// only when it passes. On an instrument without the chip's register port every step passes at
// once and changes nothing.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "calibration/cal_step.h"

class cDac;
class cKrnSecondaryTrigger;
class cVexKrnTrigger;
struct sKrnCalConstants;

// What the steps need of the instrument: the log, the calibrator, the trigger set-ups and the
// one-acquisition trigger test. The defaults: the calibration log, no calibrator, the set-ups
// through the trigger settings and WaitAcquisitionIdle.
class cKrnCalNeighbours {
 public:
  virtual ~cKrnCalNeighbours() = default;
  virtual void Log(const std::string& line);
  // Sets the calibrator's output mode and waits until it settled.
  virtual void SetCalibratorMode(int32_t /*mode*/) {}
  // The shared set-up of the duration steps: an automatic edge trigger on the channel, then the
  // pattern trigger with every source "don't care".
  virtual void PrepareOscDuration(int32_t channel);
  // The pattern trigger of a duration step: the channel's pattern value, qualifier, the "<"
  // time and the pattern exit (-1 keeps the exit).
  virtual void SetupPatternTrigger(int32_t channel, int32_t value, int32_t qualifier,
                                   double seconds, int32_t exit);
  // The state trigger on the channel's rising edge of the alignment step.
  virtual void PrepareClockAlignment(int32_t channel);
  // Resets the memory-controller chips.
  virtual void ResetChips() {}
  // One acquisition: true when a real trigger (not the automatic one) ended it.
  virtual bool AcquireTriggered();
  // Tunes an oscillator on the calibrator output over a DAC range: 0 with *code the code found,
  // 1 failed (logged). The default is the shared tuning routine.
  virtual int32_t TuneOscillator(int32_t channel, float frequency, float sampleRate,
                                 int32_t cycles, float scale, float offset, int32_t low,
                                 int32_t high, int32_t step, uint16_t* code);

  // What the edge-timing steps (krn_edge_cal.h) need.
  // One acquisition and the edge-time measurement: 0 with the time in seconds, 1 when the
  // acquisition failed, 2 when the measurement was invalid (*state and *raw then say why).
  virtual int32_t MeasureEdgeTime(int32_t channel, float* seconds, int32_t* state, float* raw);
  // The second oscillator's tuning DAC; null on a board without it.
  virtual cDac* Osc2Dac() { return nullptr; }
  // The second oscillator's set-up: the channel alone on the calibrator with averaged records,
  // a pattern trigger on the channel present longer than `greaterTime`, the trigger hold-off.
  virtual void PrepareOsc2Timing(int32_t channel, double range, double position,
                                 double greaterTime, double holdoff);
  // Moves the window and the pattern's "present longer than" time, then an update pass.
  virtual void MoveGreaterTime(double range, double position, double greaterTime);
  // The single edge delay resolution's set-up: as the oscillator's, the pattern only present
  // longer than `greaterTime` and no hold-off.
  virtual void PrepareSedResolution(int32_t channel, double range, double position,
                                    double greaterTime);
  // The digital skew step: whether the board carries the chip and digital channels.
  virtual bool HasKrnTrigger();
  virtual bool IsMixedSignal();
  // Its source: digital channel D0 at `threshold` on a mixed-signal model (analog channels off),
  // else the analog channel with an automatic edge trigger.
  virtual void PrepareDigitalSkew(int32_t source, bool mixedSignal, double threshold);
  // One stage of the skew measurement: the window, plain records (`manualRate` as given), on a
  // model without digital channels the short pattern trigger on the source, an update pass.
  virtual void PrepareSkewStage(int32_t source, double range, double position,
                                int32_t manualRate, bool patternTrigger);
  // "Digital Probe Skew": false when the setting does not exist.
  virtual bool GetDigitalProbeSkew(double* value);
  virtual void SetDigitalProbeSkew(double value);
  // An update pass of every group.
  virtual void UpdatePass();
};
cKrnCalNeighbours& KrnCalNeighbours();                                  // never null
void InstallKrnCalNeighbours(std::unique_ptr<cKrnCalNeighbours> impl);  // null: defaults

// The chip the steps work on: the secondary-chip driver and its model, null without the chip
// (no register port, or a driver without the secondary chip).
cVexKrnTrigger* KrnCalDriver();
// That chip's calibration block (null without the chip).
sKrnCalConstants* KrnCalBlock();
// A formatted line into the neighbours' log.
void KrnCalLogf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The searches shared by the steps.
// The first single edge delay (0-63) of qualifier 1 that triggers; 64 when none does.
int32_t FindFirstTriggeringSed(cKrnSecondaryTrigger& chip);
// 1 (after logging) when `n` is outside 1-63: "Failed <label> - no trigger found" above 63,
// "... - triggers on all single edge delays" at 0 or below.
int32_t CheckSedCount(const char* label, int32_t n);
// The last coarse data-path delay (0-11) that triggers before the first that does not: -1 when
// 0 does not, 12 when every one does.
int32_t FindLastTriggeringCoarse(cKrnSecondaryTrigger& chip);
// The same over fine 0-8 at coarse `coarse`: 8 when every one triggers.
int32_t FindLastTriggeringFine(cKrnSecondaryTrigger& chip, int32_t coarse);
// Puts the stored clock and data path alignment into the chip's image (no write of its own).
void ApplyClockAlignment();

// The duration steps: one class, a row of the table per step.
class cKrnOscDurCal : public cCal {
 public:
  enum eKind { kIntOscVexClk, kIntOscKrnClk, kExtOscVexClk, kExtOscKrnClk };
  cKrnOscDurCal(eKind kind, const char* name);
  int32_t Run(int32_t channel) override;
  void SetDefaults(int32_t channel) override;
  void NameValues(int32_t first) override;
  void RecordValues(int32_t first) override;

 private:
  eKind kind_;
};

class cKrnOscDurIntOscVexClkCal : public cKrnOscDurCal {
 public:
  cKrnOscDurIntOscVexClkCal() : cKrnOscDurCal(kIntOscVexClk, "IntOscDurVex") {}
};
class cKrnOscDurIntOscKrnClkCal : public cKrnOscDurCal {
 public:
  cKrnOscDurIntOscKrnClkCal() : cKrnOscDurCal(kIntOscKrnClk, "IntOscDurKrn") {}
};
class cKrnOscDurExtOscVexClkCal : public cKrnOscDurCal {
 public:
  cKrnOscDurExtOscVexClkCal() : cKrnOscDurCal(kExtOscVexClk, "ExtOscDurVex") {}
};
class cKrnOscDurExtOscKrnClkCal : public cKrnOscDurCal {
 public:
  cKrnOscDurExtOscKrnClkCal() : cKrnOscDurCal(kExtOscKrnClk, "ExtOscDurKrn") {}
};

// The first oscillator's tuning DAC: the oscillator tuned to 200 MHz over the family's DAC range.
class cKrnOsc1TuneCal : public cCal {
 public:
  cKrnOsc1TuneCal() : cCal(1, "KrnOsc1TuneCal") {}
  int32_t Run(int32_t channel) override;
  void SetDefaults(int32_t channel) override;
  void NameValues(int32_t first) override;
  void RecordValues(int32_t first) override;
};

class cKrnClockAlignmentCal : public cCal {
 public:
  cKrnClockAlignmentCal() : cCal(6, "ClkAlignCal") {}
  int32_t Run(int32_t channel) override;
  void SetDefaults(int32_t channel) override;
  void NameValues(int32_t first) override;
  void RecordValues(int32_t first) override;
};
