// The board family's acquisition window template and channel-muxing configuration, one
// process-wide object each (made with the acquisition interface). The horizontal apply hands the
// template the acquisition settings; it computes the acquisition window and answers the memory
// depth and sample rate the hardware will use.
#pragma once
#include <climits>
#include <cstdint>

class cAcqSmplRate;

// The settings the window template works from.
struct sWindowRequest {
  int32_t samplingMode;     // 1 real time, 0 equivalent time
  int32_t deepStop;         // a deep stop is armed
  int32_t rollMode;
  int32_t triggerMode1;     // trigger control 3/0 equal to 1
  int32_t depthMode;        // 1 automatic, 0 manual, 2 under communication
  int32_t automatic;        // the sample rate is chosen automatically
  int32_t reference;        // 0 left, 1 centre, 2 right
  int32_t averagingMode;
  int32_t decimationMode;
  int32_t enhancedBandwidth;  // the enhanced-bandwidth mode is not "standard"
  // The sample rates of the current decimation and averaging modes (none: no rate is chosen).
  const cAcqSmplRate* rateTable = nullptr;
};

// The window record of one waveform window: what an acquisition record needs of the window the
// template computed.
struct sWindowRecord {
  int32_t loopKind = 1;     // 0 explicitly sampled, 1 implicitly sampled
  int32_t rollFlag = 0;     // the window is acquired in roll mode
  double recordTime = 0;    // seconds the record spans
};

class cWindowTemplate {
 public:
  virtual ~cWindowTemplate() = default;
  // The window record of window 0 (main) or 1 (zoom); null for any other index.
  sWindowRecord* GetWindowRecord(int32_t window) {
    return window == 0 || window == 1 ? &records_[window] : nullptr;
  }
  // Computes the acquisition window of `window` (0 main, 1 zoom) and writes the depth and rate
  // the hardware will use, and a maximum depth (left at INT32_MAX when there is none). True when
  // the per-source refresh controls must be marked. The base, for a board without a family of
  // its own: in the automatic rate mode the highest rate of the request's table at which the
  // depth still covers the window's span (the signal manager's span of the window); nothing else
  // changes.
  virtual bool Configure(int32_t& window, const sWindowRequest& request, int32_t* depth,
                         float* rate, int32_t* maxDepth, int32_t reserved);

 private:
  sWindowRecord records_[2];
};

class cMuxingConfig {
 public:
  virtual ~cMuxingConfig() = default;
  // Programs the muxing mode 0..4 (0 none, 1-4 the channel pairings); nothing happens when the
  // mode is already set or out of range. True when it was programmed.
  bool SetMode(int32_t mode);
  int32_t GetMode() const { return mode_; }

 protected:
  // The family's programming of the board; the base has nothing to program.
  virtual void Program(int32_t) {}

 private:
  int32_t mode_ = 0;
};

extern cWindowTemplate* g_pWindowTemplate;
extern cMuxingConfig* g_pMuxingConfig;
