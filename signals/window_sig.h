// The state of one signal in one waveform window (index 0 main, 1 zoom), owned by the signal:
// which part of the record falls inside the window and where it lands on the screen. The first
// and last visible sample, their columns and the pixels per sample (the x window, which several
// signals may share), and the vertical value range of the window with its value per pixel.
//
// Two singleton strategies compute them, chosen per signal: an X strategy by the record's kind
// (implicit or explicit sampling, XY) and a Y strategy by the signal's category (analog values or
// a digital trace). The screen geometry comes from the waveform display through the neighbours
// below.
#pragma once
#include <cstdint>
#include <memory>

#include "signals/screen_rect.h"

class cScopeSignal;
class cWindowSig;

// X status and y status codes.
constexpr int32_t kWindowValid = 0;
constexpr int32_t kWindowNothingInside = 1;
constexpr int32_t kWindowDataBeyondHigh = 2;  // data above (x: right of) the window
constexpr int32_t kWindowDataBeyondLow = 3;   // data below (x: left of) the window

// One block of x-window results.
struct sXWindowBlock {
  int32_t first = 0;
  int32_t last = 0;
  double xFirst = 0.0;  // pixel columns
  double xLast = 0.0;
  double pixelsPerSample = 0.0;
  double leftEdge = 0.0;  // times (horizontal values)
  double rightEdge = 0.0;
  double leftGuard = 0.0;
  double rightGuard = 0.0;
  double lastSampleTime = 0.0;
  double timePerPixel = 0.0;
};

// The x window: the current block (which a fetch of a reduced record may recompute) and the copy
// taken right after each update from the signal's attributes.
struct sXWindow {
  sXWindowBlock current;
  sXWindowBlock attribute;
  int32_t status = kWindowNothingInside;
  int32_t zoomOverlap = 0;
  int32_t filterWords[2] = {0, 0};
  int32_t measureFirst = 0;
  int32_t measureLast = 0;
  uint8_t codeShift = 0;
  int32_t functionFirst = 0;
  int32_t functionLast = 0;
  double keyInterval = 0.0;
  double keyOrigin = 0.0;
  int32_t keyCount = 0;
  int32_t keyValid = 0;
};

// What the window states need of the waveform display. Installed by the application; the
// defaults are one grid 500 columns wide and 400 rows high, no connect dots, measurements over
// the part of the record the measurement gating names.
class cWindowSigNeighbours {
 public:
  virtual ~cWindowSigNeighbours() = default;
  // The grid the signal occupies in the window.
  virtual sScreenRect GridRect(int32_t /*id*/, int32_t /*window*/);
  // 0 whole record, 1 on screen, 2 between the two horizontal limits: the measurement gating
  // (g_MeasurementGating, signals/measurement_state.h), which the defaults read.
  virtual int32_t MeasurementGating();
  virtual void MeasurementLimits(double* low, double* high);
};
cWindowSigNeighbours& WindowSigNeighbours();                                  // never null
void InstallWindowSigNeighbours(std::unique_ptr<cWindowSigNeighbours> impl);  // null: defaults

class cWindowSigStrategyX {
 public:
  virtual ~cWindowSigStrategyX() = default;
  // Recomputes the current block for a record fetched with the given geometry.
  virtual void UpdateFromData(cWindowSig& /*ws*/, int32_t /*lastIndex*/, double /*interval*/,
                              double /*origin*/) {}
  virtual void Update(cWindowSig& ws) = 0;
};
class cWindowSigStrategyY {
 public:
  virtual ~cWindowSigStrategyY() = default;
  virtual void Update(cWindowSig& ws) = 0;
};

// The strategy singletons (made once, the first time a window state selects them).
void CreateWindowSigStrategies();
void DeleteWindowSigStrategies();

class cWindowSig {
 public:
  cWindowSig(cScopeSignal* signal, int32_t window);
  // On the x window of another signal (a copy sees the same x window).
  cWindowSig(cScopeSignal* signal, int32_t window, std::shared_ptr<sXWindow> shared);
  ~cWindowSig();
  cWindowSig(const cWindowSig&) = delete;
  cWindowSig& operator=(const cWindowSig&) = delete;

  // Chooses the X and Y strategies for the signal's kind and category.
  void SelectStrategies();
  // The x window, then the y range.
  void Update() {
    UpdateX();
    UpdateY();
  }
  void UpdateX();
  void UpdateY();
  // The geometry of a record just fetched for this window (its point count, interval and x of the
  // first point): when it differs from the key, the X strategy maps the fetched record.
  void UpdateFromData(int32_t count, double interval, double xFirst);
  bool KeyDiffers(double interval, double origin, int32_t count) const;
  // Whether the whole record is visible in the window.
  bool IsWholeRecordShown() const;

  // The visible samples of the last update (0 when none lies inside the window).
  int32_t ShownPointCount() const;
  int32_t FirstShown() const { return x_->attribute.first; }

  cScopeSignal* Signal() const { return signal_; }
  int32_t SignalId() const { return id_; }
  int32_t GetWindowIndex() const { return window_; }
  sXWindow& X() { return *x_; }
  const sXWindow& X() const { return *x_; }
  const std::shared_ptr<sXWindow>& SharedX() const { return x_; }
  const cWindowSigStrategyX* StrategyX() const { return strategyX_; }
  const cWindowSigStrategyY* StrategyY() const { return strategyY_; }

  // The key of the last fetched record.
  int32_t DataCount() const { return x_->keyCount; }
  double DataIncrement() const { return x_->keyInterval; }
  double DataFirstX() const { return x_->keyOrigin; }

  // Y results.
  int32_t yStatus = kWindowNothingInside;
  int32_t firstCode = 0;
  int32_t lastCode = 0;
  float rowOfFirstCode = 0.0f;
  float rowOfLastCode = 0.0f;
  float bottomValue = 0.0f;
  float topValue = 0.0f;
  float pixelsPerCode = 0.0f;  // digital signals: the half height of the trace
  float valuePerPixel = 0.0f;  // negative: rows grow downwards
  float logScaleFactor = 0.0f;
  float logOffset = 0.0f;

 private:
  cScopeSignal* signal_;
  int32_t id_;
  int32_t window_;
  std::shared_ptr<sXWindow> x_;
  cWindowSigStrategyX* strategyX_ = nullptr;
  cWindowSigStrategyY* strategyY_ = nullptr;
};
