// The state of one signal in one waveform window (index 0 main, 1 zoom), owned by the signal: the
// first and last sample the window shows (its x result, which several window states of the
// digital signals may share) and the X and Y strategies that map the record to the screen.
//
// This holds the x window and the entry points the signals call; the strategies are added here.
#pragma once
#include <cmath>
#include <cstdint>
#include <memory>

#include "signals/base_signal.h"

// The shown range of a record in a window.
struct sXWindowResult {
  int32_t first = 0;
  int32_t last = 0;
  int32_t empty = 1;  // nothing shown
};

class cWindowSig {
 public:
  cWindowSig(cBaseSignal* signal, int32_t window)
      : signal_(signal), window_(window), x_(std::make_shared<sXWindowResult>()) {}
  // On a shared x result of the window.
  cWindowSig(cBaseSignal* signal, int32_t window, std::shared_ptr<sXWindowResult> shared)
      : signal_(signal), window_(window), x_(shared ? std::move(shared) : std::make_shared<sXWindowResult>()) {}
  virtual ~cWindowSig() = default;

  // Chooses the X and Y strategies for the signal's kind.
  void SelectStrategies() {}
  // Runs the first operation of the Y strategy.
  void PrepareY() {}
  // The first and last shown sample of the window: the samples whose x lies inside the window's
  // span, within the record.
  void UpdateX() {
    const sContext w = window_;
    const int32_t lastIndex = signal_->GetLastIndex(w);
    const double interval = signal_->GetSampleInterval(w);
    if (lastIndex < 0 || !(interval > 0.0) || !std::isfinite(interval)) {
      x_->first = 0;
      x_->last = lastIndex < 0 ? -1 : lastIndex;
      x_->empty = lastIndex < 0 ? 1 : 0;
      return;
    }
    const double start = signal_->GetHorizontalStart(w);
    const double span = signal_->GetHorizontalSpan(w);
    double first = std::ceil(signal_->XToIndex(start, w) - 1e-9);
    double last = std::floor(signal_->XToIndex(start + span, w) + 1e-9);
    if (!std::isfinite(first) || first < 0) first = 0;
    if (!std::isfinite(last) || last > lastIndex) last = lastIndex;
    if (first > last) {
      x_->first = static_cast<int32_t>(first > lastIndex ? lastIndex : first);
      x_->last = static_cast<int32_t>(last < 0 ? 0 : last);
      x_->empty = 1;
      return;
    }
    x_->first = static_cast<int32_t>(first);
    x_->last = static_cast<int32_t>(last);
    x_->empty = 0;
  }
  // The x window, then the y range.
  void Update() { UpdateX(); }

  // The geometry of the data last fetched for this window (point count, seconds between points,
  // x of the first point), taken over when it changed; true when it did.
  bool NoteDataGeometry(int32_t count, double xIncrement, double xFirst) {
    if (count == dataCount_ && xIncrement == dataIncrement_ && xFirst == dataFirstX_) return false;
    dataCount_ = count;
    dataIncrement_ = xIncrement;
    dataFirstX_ = xFirst;
    return true;
  }
  int32_t DataCount() const { return dataCount_; }
  double DataIncrement() const { return dataIncrement_; }
  double DataFirstX() const { return dataFirstX_; }

  const sXWindowResult& X() const { return *x_; }
  sXWindowResult& X() { return *x_; }
  const std::shared_ptr<sXWindowResult>& SharedX() const { return x_; }
  int32_t Window() const { return window_; }

 private:
  cBaseSignal* signal_;
  int32_t window_;
  std::shared_ptr<sXWindowResult> x_;
  int32_t dataCount_ = 0;
  double dataIncrement_ = 0.0;
  double dataFirstX_ = 0.0;
};
