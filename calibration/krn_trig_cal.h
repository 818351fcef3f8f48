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
};
cKrnCalNeighbours& KrnCalNeighbours();                                  // never null
void InstallKrnCalNeighbours(std::unique_ptr<cKrnCalNeighbours> impl);  // null: defaults

// The chip the steps work on: the secondary-chip driver and its model, null without the chip
// (no register port, or a driver without the secondary chip).
cVexKrnTrigger* KrnCalDriver();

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
