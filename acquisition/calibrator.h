// The built-in calibration-signal source of a board family: a DC level set through a DAC whose
// transfer the family calibrates, and the output modes that route the signal (DC, pulses, the
// trigger paths). One per process: the family's bring-up makes it and installs it here.
#pragma once
#include <cstdint>

class cCalibrator {
 public:
  virtual ~cCalibrator() = default;
  // Selects an output mode (0 is the DC level; the others are the family's).
  virtual void SetMode(int32_t mode) = 0;
  // Sets the DC level and answers the level the DAC code gives.
  virtual double SetLevel(double volts) = 0;
  virtual double CodeToVolts(int32_t code) const = 0;
  virtual int32_t VoltsToCode(double volts) const = 0;
  virtual void WriteLevelCode(int32_t code) = 0;
  virtual int32_t GetLevelCode() const = 0;
};

// The process's calibrator (not owned; null while no family made one).
extern cCalibrator* g_pCalibrator;
