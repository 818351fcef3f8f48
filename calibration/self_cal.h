// The periodic self-calibration driver. While the instrument acquires, a short family step
// (a restart of the memory controllers' ADC clocks, or the time-interpolator calibration) repeats
// at the family's period: Rearm runs the step and starts software timer 37, whose expiry marks
// the next step due; the acquisition thread asks the acquisition interface to run the step when
// it is due. Each board family derives its own driver; one object lives as long as the board's
// object graph and g_pSelfCal points at it.
#pragma once
#include <cstdint>

class cSelfCal {
 public:
  // The software timer of the repeat period.
  static constexpr int32_t kTimerId = 37;
  // The repeat period of a family that keeps the default, seconds.
  static constexpr double kDefaultRepeatPeriod = 40.0;

  // A new driver's first acquisition pass runs its step, whatever an earlier program of the same
  // process left in the due flag.
  cSelfCal();
  virtual ~cSelfCal() = default;
  // Runs the step once on request and writes a one-line report into `text` (null: none);
  // 1 pass, 0 fail.
  virtual int32_t RunReport(char* text) = 0;
  // The periodic step; non-zero on success.
  virtual int32_t RunStep(int32_t force) = 0;
  virtual double RepeatPeriod() { return kDefaultRepeatPeriod; }

  // Runs the step, clears the due flag and starts the timer again with the repeat period (the
  // timer stays stopped while the acquisition-allowed check is active: the step then runs on
  // every pass). True when the step succeeded.
  bool Rearm(int32_t force);
};

// The timer's expiry: marks the step due unless the acquisition-allowed check is active; answers
// the check's state.
int32_t OnSelfCalTimer();
// The due flag: set when a driver is made (each program start), by the timer and by a forced step; cleared by Rearm.
bool IsSelfCalDue();
void SetSelfCalDue(bool due);

// The family's driver (null while the board has none).
extern cSelfCal* g_pSelfCal;
