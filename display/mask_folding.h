// The real-time eye: a signal under mask folding is drawn by folding its record at every unit
// interval that clock recovery found, each interval drawn onto the one window with the ordinary
// analog or digital strategy. The clock recovery, the jitter analysis and the progress display
// belong to the analysis above the display; it reaches them through the neighbours below.
#pragma once
#include <cstdint>
#include <memory>

#include "display/analog_strategies.h"

class cScopeSignal;

// The clock recovery that serves a signal: the signal it recovers the clock of, the level its
// crossings were taken at, and the unit-interval times it found (seconds, ascending).
struct sClockRecoveryView {
  int32_t signal = -1;
  double level = 0.0;
  const double* times = nullptr;
  int32_t count = 0;
};

// Jitter analysis selection word that asks every source to be redrawn with the analysis.
constexpr int32_t kJitterSelectAll = -3;
constexpr int32_t kJitterStateRunning = 1;
constexpr int32_t kJitterStateOwnSource = 6;
// Which unit intervals fold: 1 those where the signal stays on one side of the level (no
// transition), 2 those with a transition, 3 all.
constexpr int32_t kFoldNoTransition = 1;
constexpr int32_t kFoldTransition = 2;
constexpr int32_t kFoldAll = 3;
// Above this much work (intervals times visible samples) the progress display opens.
constexpr double kFoldProgressThreshold = 14000000.0;

class cMaskFoldingNeighbours {
 public:
  virtual ~cMaskFoldingNeighbours() = default;
  // The global mask-folding switch (the real-time eye is on).
  virtual bool MaskFoldingOn() { return false; }
  // The clock recovery of a signal's current window; false when there is none.
  virtual bool FindClockRecovery(int32_t /*source*/, sClockRecoveryView* /*out*/) { return false; }
  // The jitter analysis state, its selection and the edges it selects.
  virtual int32_t JitterAnalysisState() { return 0; }
  virtual int32_t JitterSelection() { return 0; }
  virtual int32_t JitterEdgeSelection() { return kFoldAll; }
  // Whether the signal stays on one side of the level between two times (over its samples).
  virtual bool IsSignalOneSidedOfLevel(cScopeSignal* signal, double from, double to, double level);
  // The signal and the recovery's source are to be analysed and redrawn together.
  virtual void RequestRedraw(int32_t /*signal*/, int32_t /*source*/) {}
  // The cancellable progress display: opened once, updated with the estimated work and the
  // percentage done (true: the user cancelled), closed at the end.
  virtual void ProgressOpen(const char* /*message*/, const char* /*title*/, double /*threshold*/) {}
  virtual bool ProgressUpdate(int32_t /*signal*/, double /*work*/, double /*percent*/) {
    return false;
  }
  virtual void ProgressClose() {}
};
cMaskFoldingNeighbours& MaskFoldingNeighbours();                                  // never null
void InstallMaskFoldingNeighbours(std::unique_ptr<cMaskFoldingNeighbours> impl);  // null: defaults

class cDispMaskFolding final : public cDisplayStrategy {
 public:
  using cDisplayStrategy::cDisplayStrategy;
  void Draw(int32_t incremental) override;
  bool IsDigitalStyle() const override;

 private:
  // Draws the record once a unit interval, centred on it, with the plain strategy of its kind.
  void FoldIntervals(const sClockRecoveryView& view);
};
