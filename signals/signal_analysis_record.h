// The measurement engine's per-signal analysis record (one row per signal id): what the windows
// show of the signal, the markers that follow it and the readouts it asks for. The signals read
// and clear these words in their analysis pass.
#pragma once
#include <cstdint>

struct sSignalAnalysisRecord {
  uint32_t displayWord[2] = {0, 0};  // per window: bit 0 shown; bits 0-1 tested as drawn
  uint32_t windowMask = 0;           // bit 0 shown in window 1, bit 1 in window 2, bits 2-3 below
  uint32_t markerFlags = 0;          // marker-tracking routines to run
  uint32_t pendingReadouts = 0;      // handed to the readout dispatcher and cleared
  uint32_t requestWord = 0;          // measurement request kinds the analysis still owes
  uint32_t scaleReadoutRequest = 0;  // bit 1 vertical line, bit 0 horizontal line
  int32_t scaleReadoutRow = -1;      // row of the scale readout, -1 none
  int32_t verticalScaleMode = 0;     // 1 logarithmic (histograms and measurements set it)
  uint8_t displayState = 0;          // bit 0x02 read with window 2's change bit by the drawing
  int32_t fftWindow = 1;             // a function's FFT window (0 rectangular, 1 Hanning, 2 flattop)
  int32_t fftScale = 1;              // a function's FFT vertical scale (0 linear, 1 logarithmic)
};

// Window-mask bit of a signal that others read though no window shows it (the colour-grade
// database under a waveform histogram): it is analysed in window 1, and its dependants evaluated,
// without being drawn.
constexpr uint32_t kAnalysedUnshown = 0x4;
// Window-mask bit of a channel acquired although no window shows it (the operand of a displayed
// function): it is analysed in window 1 so that the signals reading it are evaluated from each of
// its records, without being drawn and without counting as switched on for the measurements.
constexpr uint32_t kAnalysedForReaders = 0x8;

constexpr int32_t kSignalAnalysisRecordCount = 56;
inline sSignalAnalysisRecord g_SignalAnalysis[kSignalAnalysisRecordCount];

// The record of a signal id, or null outside 0-55.
inline sSignalAnalysisRecord* SignalAnalysisRecord(int32_t id) {
  return id >= 0 && id < kSignalAnalysisRecordCount ? &g_SignalAnalysis[id] : nullptr;
}

// Sets or clears the analysed-unshown bit of a signal id.
inline void SetAnalysedUnshown(int32_t id, bool on) {
  if (sSignalAnalysisRecord* r = SignalAnalysisRecord(id))
    r->windowMask = on ? r->windowMask | kAnalysedUnshown : r->windowMask & ~kAnalysedUnshown;
}

// Sets or clears the analysed-for-readers bit of a signal id.
inline void SetAnalysedForReaders(int32_t id, bool on) {
  if (sSignalAnalysisRecord* r = SignalAnalysisRecord(id))
    r->windowMask = on ? r->windowMask | kAnalysedForReaders : r->windowMask & ~kAnalysedForReaders;
}

// Whether the signal is switched on for the measurements: drawn in a window (either display word's
// shown or drawn bits), or analysed in window 1 without being drawn.
inline bool IsMeasurableSignal(int32_t id) {
  const sSignalAnalysisRecord* r = SignalAnalysisRecord(id);
  return r != nullptr && (((r->displayWord[0] | r->displayWord[1]) & 3u) != 0 ||
                          (r->windowMask & kAnalysedUnshown) != 0u);
}
