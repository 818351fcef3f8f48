// The histogram's settings, control group 21: on and off, waveform or measurement mode, the axis,
// the window (its source and limits Ax, Bx, Ay, By), the count axis (linear or logarithmic, its
// scales and offsets, the histogram size), the run limits, smoothing and the position. Their
// notifications define the histogram (definition 8) and the colour-grade database it sums
// (definition 9), hand the window to the accumulation and compute the count-axis factors. They
// run on the GUI and remote threads inside the settings bracket.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "settings/control_groups.h"
#include "settings/control_store.h"

struct sGroupTag;

namespace histogram_item {
constexpr int32_t kOn = 0, kMode = 1, kAxis = 2, kRefreshRate = 3, kWindowSource = 4, kAx = 5,
                  kBx = 6, kAy = 7, kBy = 8, kScaleType = 9, kLinearScaleMode = 10,
                  kLogScaleMode = 11, kVerticalScale = 12, kVerticalOffset = 13,
                  kVerticalLogScale = 14, kVerticalLogOffset = 15, kScale = 16, kOffset = 17,
                  kLogScale = 18, kLogOffset = 19, kRunMode = 20, kRunWaveforms = 21,
                  kRunSamples = 22, kRunHits = 23, kRunSeconds = 24, kSmoothing = 25,
                  kDefaultWindow = 26, kSize = 27, kPositionMode = 28, kHorizontalPosition = 29,
                  kVerticalPosition = 30;
constexpr int32_t kModeMeasurement = 0, kModeWaveform = 1;
constexpr int32_t kAxisVertical = 0, kAxisHorizontal = 1;
constexpr int32_t kScaleLinear = 0, kScaleLogarithmic = 1;
}  // namespace histogram_item

// What the histogram settings need of the modules above them: the measurement that feeds a
// measurement histogram and its sources, whether the colour grade or the mask test keeps the
// database, and the user messages. The defaults: no measurement slot, the choice of the
// measurement mode left open, no colour grade, no mask test.
class cHistogramSettingsNeighbours {
 public:
  virtual ~cHistogramSettingsNeighbours() = default;
  // The measurement slot the measurement histogram follows (-1: none) and its sources (the second
  // the first for a one-source measurement).
  virtual int32_t MeasurementSlot() { return -1; }
  // Whether a measurement is selected for the histogram ("measurement" is refused without one);
  // true until the measurement setup answers.
  virtual bool MeasurementSelected() { return true; }
  virtual void SlotSources(int32_t /*slot*/, int32_t* first, int32_t* second) {
    *first = *second = -1;
  }
  virtual bool DatabaseUsedElsewhere() { return false; }
  // The name of the measurement in a slot as its readouts show it ("Period(1)"); "" unknown.
  virtual std::string MeasurementName(int32_t /*slot*/) { return {}; }
  virtual void ShowMessage(int32_t number);
};
cHistogramSettingsNeighbours& HistogramSettingsNeighbours();
void InstallHistogramSettingsNeighbours(std::unique_ptr<cHistogramSettingsNeighbours> impl);

// The group's descriptor over its 128-byte value block.
const sGroupTag* HistogramGroupDescriptor(sSettingsBlock block);

// The count-axis factors of the current settings: a (offset) and b (scale).
void HistogramCountFactors(double* a, double* b);
// The limits of "size" for the current scale type, mode and axis.
void HistogramSizeLimits(float* minimum, float* maximum);
// The six-entry run-limit block (waveforms, failures twice, samples, hits, seconds) of the
// run-until mode bits, from the run-limit controls.
void FillHistogramRunLimits(uint32_t modeBits, int32_t limits[6]);
// A measurement histogram that is on follows a changed jitter selection: it is defined anew on
// the measurement now selected, with its title. Nothing while off, in waveform mode, with no
// measurement selected or with the same one.
void HistogramFollowJitterSelection();
