// A calibration step's measurement set-up: the channels to show, a channel's scale and offset,
// the edge trigger, the timebase and the acquisition record, committed through the settings'
// update pass, then one acquisition and one measurement of the selected kind on the selected
// source. The steps that measure a signal on the screen (the calibrator's pulse steps, the
// front end's interleave and diagnostic steps, the timebase steps) share it.
#pragma once
#include <cstdint>

#include "core/signal_set.h"

class cCalMeasureSetup {
 public:
  // Measurement kinds of the steps.
  static constexpr int32_t kVpp = 34, kDutyCycle = 53, kVAvg = 54;
  static constexpr int32_t kTVolt = 41, kFrequency = 31;
  // The acquisition pass the measurement waits for, in tenths of a second.
  static constexpr int32_t kAcquireTenths = 100;

  cCalMeasureSetup();

  void ClearChannels() { channels_.Clear(); }
  void AddChannel(int32_t channel) { channels_.Add(channel); }
  // Shows exactly the set's channels.
  void ShowChannels();
  // Full-range volts and offset volts of a channel (middle reference).
  void SetChannelScaleOffset(int32_t channel, double range, double offset);
  // The edge trigger on a source: level, slope, the value of trigger control 6, and the flag
  // that selects trigger mode 2 (else 0).
  void SetEdgeTrigger(int32_t source, double level, int32_t slope, int32_t second, int32_t flag);
  void SetTimebase(int32_t points, double range, double sampleRate);
  void SetAveragedTimebase(int32_t points, double range, double sampleRate, int32_t count);
  // The settings to the hardware (the update pass over every group).
  void Commit();
  void SelectMeasurement(int32_t kind, int32_t source) {
    kind_ = kind;
    source_ = source;
  }
  // One whole acquisition pass (a full average when averaging), then the selected measurement:
  // 0 with the value; 1 when the acquisition
  // failed ("Couldn't perform Acquisition acquisition") or the measurement gave no value.
  int32_t Measure(double* value);

 private:
  void SetRecord(int32_t points, double range, double sampleRate, int32_t averaging,
                 int32_t count);
  sSignalSet channels_;
  int32_t kind_ = kVAvg;
  int32_t source_ = 0;
};
