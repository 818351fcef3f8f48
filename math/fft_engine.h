// The FFT engine of the "FFT magnitude" and "FFT phase" functions: one object, made on first use
// and kept until shutdown, that turns the displayed part of a source record into a spectrum held
// by a function signal. A run resamples a sparse source, windows the used samples, centres them
// in a frame of a power-of-two length N, transforms it in the common buffer's work area and writes
// the bins as codes into the function's record (magnitude linear or in dB, phase in degrees),
// with the function's scales and units set up from the source.
//
// It runs on the analyzer thread only; a run starts from the reset state and ends in it.
#pragma once
#include <cstdint>
#include <memory>

#include "math/fft_spectrum.h"
#include "math/fft_transform.h"
#include "signals/analysis_kernels.h"

struct sDerivedDef;
class cScopeSignal;

// The longest transform the engine serves: the smallest power of two not below the deepest
// memory, doubled when channel muxing is enabled.
int64_t FftCapacity(int32_t maxMemoryDepth, bool muxing);

// Key of the common-buffer loan that holds the work area: (owner, bytes, data type).
constexpr int32_t kFftLoanOwner = -1;
constexpr int32_t kFftLoanType = 11;
// Messages: too few points for the FFT, too few measurements for the jitter spectrum.
constexpr int32_t kFftTooFewPointsMessage = 134;
constexpr int32_t kJitterTooFewPointsMessage = 135;
// Sparse sources show the busy notice while the measurement event list is longer than this.
constexpr int32_t kFftBusyEvents = 100000;

class cFftEngine {
 public:
  explicit cFftEngine(int64_t capacity);
  int64_t Capacity() const { return capacity_; }

  // The operator routines' work; non-zero when the output was rescaled.
  int32_t Magnitude(sDerivedDef& d);
  int32_t Phase(sDerivedDef& d);

  // The state of the run in progress (reset between runs).
  const SpectralEngineRecord& RunRecord() const { return run_; }
  // Transforms run since the engine was made (a kept spectrum runs none).
  int64_t TransformsRun() const { return transforms_; }

 private:
  struct sRun;
  bool SetUp(sDerivedDef& d, sRun& r);
  int32_t Compute(sDerivedDef& d, bool phase);
  int32_t MagnitudeAttributes(sDerivedDef& d, const sRun& r);
  int32_t PhaseAttributes(sDerivedDef& d, const sRun& r);
  // The work area for the run's length: re and im of N/2 + 1 floats each; false when the common
  // buffer cannot lend room for it.
  bool WorkArea(int64_t length, float** re, float** im);
  // Fetches the samples, transforms them and writes the codes; false when nothing was written.
  bool Transform(sRun& r, bool phase);
  bool KeepsPreviousSpectrum(const sDerivedDef& d, const sRun& r) const;

  int64_t capacity_;
  cRealFft fft_;
  SpectralEngineRecord run_;
  int32_t loanBytes_ = 0;  // the bytes of the last work-area loan (its key)
  int64_t transforms_ = 0;
  // What the last spectrum of each function was computed from: a later run over the same stays.
  struct sLastRun {
    int32_t source = -1;
    int32_t window = -1;
    int32_t scale = -1;
    int32_t first = -1;
    int32_t points = -1;
    int32_t decimation = 0;
    int32_t phase = -1;
    double increment = 0.0;
    double offset = 0.0;
    double interval = 0.0;
  };
  sLastRun last_[8];
};

// Span and centre of window context 1 of a spectrum: the jitter spectrum's (function number 3)
// are those of the main window, the others follow the display's zoom.
void ApplyFftZoom(cScopeSignal& f, int32_t function);

// The one engine: made on first use with the capacity of the acquisition's deepest memory; null
// only when it cannot be made.
cFftEngine* FftEngine();
void DeleteFftEngine();
