// The interpolation strategies of the channel filters (filter modes 2, 3 and 6): choose an
// interpolation factor N (1, 2, 4, 8 or 16 points per raw sample, or none) from the
// interpolation setting, the points the screen needs and the memory, and hand the record to the
// reconstruction strategy of that factor. The plain real-time reconstruction fixes only the
// window and the geometry (the hardware data strategy interpolates the samples when they are
// read); the averaged one interpolates the averaged record at once. Factor "none" is the
// no-filter strategy.
#pragma once
#include <cstdint>
#include <map>
#include <memory>

#include "math/filter_strategy.h"

// Key offset of the averaged strategies.
constexpr int32_t kAveragedKey = 256;
// Factor settings of the two shared interpolation strategies.
constexpr int32_t kFullInterpolation = 31;
constexpr int32_t kUnityInterpolation = 1;

// The factor rule of automatic and capped interpolation.
struct sFactorInputs {
  int32_t status = 0;          // window 1's x-window status
  int32_t interp = 0;          // the interpolation setting m
  int64_t recordPoints = 0;    // last index of the raw record + 1
  int64_t spanPoints = 0;      // the points the window spans
  bool roll = false;           // roll mode: the span is not clipped to the record
  bool wholeRecord = false;    // the filter argument asks for the whole record
  bool correctionLimits = false;  // the larger limits of an active correction filter apply
  int32_t memoryLimit = 0;     // the largest memory depth
};
int32_t ChooseSwFactor(const sFactorInputs& in);
// Horizontal span / sample interval + 1 of the current context, capped at INT32_MAX.
int64_t SpanPoints(const cScopeSignal& signal);

// The raw window a reconstruction prepares.
struct sReconWindowInputs {
  int32_t pad = 0;        // record pad of the raw record
  int32_t lastRaw = 0;    // last index of the raw record
  int32_t length = 0;     // points the filter consumes: 2 (H + n / 2) - 2
  bool wholeRecord = false;
  int32_t firstVisible = 0;
  int32_t lastVisible = 0;
};
struct sReconWindow {
  int32_t first = 0, last = 0, count = 0;
};
sReconWindow ComputeReconWindow(const sReconWindowInputs& in);

// The raw window (first, last) the plain real-time strategy last prepared for a channel (0-3);
// the hardware data strategy reads its samples.
struct sRawWindow {
  int32_t first = 0, last = -1;
};
sRawWindow& ReconstructionWindow(int32_t channel);

// A reconstruction strategy with ratio N; averaged ones interpolate at once and own a scaling
// stage.
class cReconStrategy final : public cFilterStrategy {
 public:
  cReconStrategy(int32_t ratio, bool averaged) : ratio_(ratio), averaged_(averaged) {}
  int32_t Filter(cScopeSignal* signal, int32_t argument, int32_t interp, int32_t result) override;
  int32_t Ratio() const { return ratio_; }
  bool IsAveraged() const { return averaged_; }

 private:
  void Finish(cScopeSignal& s, const sReconWindow& w, bool reuse, int32_t length, int32_t n,
              int32_t delay);
  // Whether the signal still holds this strategy's reconstruction of its present raw record's
  // geometry (the last window lies inside the record, the interval is the raw one / N).
  bool HoldsReconstruction(const cScopeSignal& s) const;
  void KeepPreviousOrRaw(cScopeSignal& s);
  int32_t ratio_;
  bool averaged_;
};

class cHwInterpStrategy final : public cFilterStrategy {
 public:
  explicit cHwInterpStrategy(int32_t factorSetting);
  void Init() override;
  int32_t Filter(cScopeSignal* signal, int32_t argument, int32_t interp, int32_t result) override;
  // The key of the reconstruction for the signal: N, 0 for none, + 256 when averaged.
  int32_t ChooseFactor(cScopeSignal& signal, int32_t status, int32_t interp, int32_t argument);
  int32_t FactorSetting() const { return factorSetting_; }
  cFilterStrategy* Strategy(int32_t key) const;
  // The key the last Filter call used (tests).
  int32_t LastKey() const { return lastKey_; }

  static cHwInterpStrategy& Full();
  static cHwInterpStrategy& Unity();

 private:
  int32_t factorSetting_;
  std::map<int32_t, std::unique_ptr<cFilterStrategy>> map_;
  int32_t lastKey_ = -1;
};
