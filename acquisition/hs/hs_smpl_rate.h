// The sample rates the HS acquisition hardware can reach: which rate codes (indices of the rate
// ladder) a channel kind may use in a memory-controller mode, under the two process-wide rate
// flags (double rate: paired converters; full-rate override: calibration on a half-rate model).
// The set is kept in the cAcqSmplRate base, whose finders the timebase and the window template
// use.
#pragma once
#include <cstdint>

#include "signals/sample_rates.h"

// The maximum-rate code that asks the rate object to pick the family maximum.
constexpr int32_t kPickMaxRateCode = 57;
// The memory controller's base rate (Sa/s).
constexpr double kMemCtlBaseRate = 2e9;

// Process-wide rate flags (acquisition thread and the settings bracket; no lock).
extern int32_t g_DoubleRateFlag;
extern int32_t g_FullRateOverride;

class cHwAcqSmplRate : public cAcqSmplRate {
 public:
  ~cHwAcqSmplRate() override = default;
  virtual double GetMaxRate() const = 0;
  // Calibration and self test switch it on for their run (analog rate objects only).
  virtual void SetFullRateOverride(int32_t on);
  // Acquisition mode 1 -> memory-controller mode 6, 2 -> 5, other -> 1.
  virtual void SelectAcqMode(int32_t code, int32_t mode);
  virtual void SetDoubleRateMode(int32_t on);
  // Rebuilds the allowed set for a maximum-rate code (57: pick) and a memory-controller mode.
  virtual void Rebuild(int32_t code, int32_t mode) = 0;
  // The base rate over `rate`; 0 when the rate cannot be reached.
  virtual double GetDecimationRatio(double rate) const = 0;
  virtual bool IsRateAllowed(double rate, bool doubled) const;

  int32_t ChannelKind() const { return kind_; }
  int32_t MemCtlMode() const { return memCtlMode_; }
  int32_t MaxRateCode() const { return maxRateCode_; }

 protected:
  explicit cHwAcqSmplRate(int32_t kind) : kind_(kind) {}
  int32_t kind_;
  int32_t memCtlMode_ = 0;
  int32_t maxRateCode_ = 0;
};

class cHSAcqSmplRate : public cHwAcqSmplRate {
 public:
  // kind 0 analog, 1 digital.
  explicit cHSAcqSmplRate(int32_t kind);
  double GetMaxRate() const override { return kMemCtlBaseRate; }
  void Rebuild(int32_t code, int32_t mode) override;
  double GetDecimationRatio(double rate) const override;
};

// The maximum-rate code the rate objects pick for a kind and double-rate setting.
int32_t PickMaxRateCode(int32_t kind, int32_t doubleRate);
// The model runs at half rate and the full-rate override is off.
bool IsHalfRateActive();
