// The channels' waveform filters. A filter is a thin holder: a table of strategies keyed by the
// filter mode, and the one the present settings select, to which Apply hands the work. All
// signals but the analog channels keep the shared null filter (signals/base_filter.h).
//
// Keys of a channel filter: 0, 1, 4, 5, 7, 8 the hardware shift strategy; 2 and 6 the full
// interpolation strategy; 3 the unity interpolation strategy. SetMode runs inside the settings
// bracket (acquisition and analysis stopped), Apply on the analyzer thread.
#pragma once
#include <cstdint>
#include <map>

#include "math/correction_filter.h"
#include "math/recon_filter.h"
#include "signals/base_filter.h"

class cFilterStrategy;
class cScopeSignal;

// The filter modes (acquisition control 12's entries) the framework treats apart.
constexpr int32_t kFilterModeEquivalentTime = 2;
constexpr int32_t kFilterModeRealTime = 3;
constexpr int32_t kFilterModeInterpolation = 6;
constexpr int32_t kFilterModeCount = 9;
// A new filter's mode and interpolation setting: the first SetMode is always a change.
constexpr int32_t kFilterModeNew = 9;
constexpr int32_t kInterpNew = 7;
constexpr int32_t kInterpOff = 0;

class cFilter : public cBaseFilter {
 public:
  explicit cFilter(int32_t signalId) : signalId_(signalId) {}
  void Init() override;
  int32_t SignalId() const { return signalId_; }
  cFilterStrategy* CurrentStrategy() const { return current_; }
  cFilterStrategy* StrategyAt(int32_t key) const;

 protected:
  cScopeSignal* Signal() const;
  cFilterStrategy* current_ = nullptr;
  std::map<int32_t, cFilterStrategy*> strategies_;  // not owned
  int32_t signalId_;
};

class cSWFilter : public cFilter {
 public:
  explicit cSWFilter(int32_t signalId);
  void SetMode(int32_t mode, int32_t interp) override;
  int32_t IsModeChange(int32_t mode, int32_t interp) override;
  int32_t Apply(int32_t argument) override;
  void ResetResult() override { result_ = 0; }
  int32_t GetMode() override { return mode_; }
  int32_t GetInterpSetting() override { return interp_; }
  int32_t GetInterpValue() const { return interp_; }
  int32_t GetResult() const { return result_; }

 protected:
  int32_t mode_ = kFilterModeNew;
  int32_t interp_ = kInterpNew;
  int32_t result_ = 0;
};

class cHwFilter final : public cSWFilter {
 public:
  // correctionFamily: the model's front ends have a correction filter (Velmar, Tolvi).
  cHwFilter(int32_t channel, bool correctionFamily);
  void SetMode(int32_t mode, int32_t interp) override;
  bool IsCorrectionFamily() const { return correctionFamily_; }
  // The key SetMode selects for (mode, interp).
  static int32_t KeyFor(int32_t mode, int32_t interp, bool correctionFamily);

 private:
  bool correctionFamily_;
};

// The main reconstruction filter the strategies use; set by the acquisition framework when it
// makes the filters (null before and after).
cReconFilter* MainReconFilter();
void SetMainReconFilter(cReconFilter* filter);
