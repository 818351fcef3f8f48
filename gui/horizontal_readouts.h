// The horizontal readouts over the waveform area: the sample rate (or sample time) and memory
// depth of the current acquisition, the acquisition counter, the indicator panel and the note
// that the reconstruction filter reduced or raised the bandwidth. The acquisition thread and the
// acquisition cycles feed them; every drawing happens on the GUI thread (a draw asked for on
// another thread is posted to the view as WM_USER + 25 or + 26). The values are shared between
// the threads and kept atomic; a draw always uses the newest ones.
#pragma once
#include <cstdint>
#include <string>

// A rate or depth of this value in an update leaves the stored one as it is.
constexpr float kReadoutUnchanged = -2.0f;
// Units of the rate readout.
constexpr int32_t kSampleUnitsRate = 0;  // Sa/s
constexpr int32_t kSampleUnitsTime = 1;  // s/Sa
// The counter's digits are padded to this width behind its caption.
constexpr int32_t kCounterWidth = 5;

// The view's commands that choose the rate readout's units.
constexpr uint32_t kCmdSampleRateUnits = 32651;
constexpr uint32_t kCmdSampleTimeUnits = 32652;

void SetHorizontalReadouts(float rate, float depth, int32_t digits, int32_t signal,
                           int32_t indicator);
void ResetHorizontalReadouts();
void ShowAcquisitionCounter(int32_t on, int32_t count);
void SetSampleUnits(int32_t units);
int32_t GetSampleUnits();
// The counter's caption (written once, when the counter is switched on).
void SetAcquisitionCounterCaption(const std::string& caption);
// Bandwidths in Hz.
void ShowBandwidthAnnotation(float bandwidth, float nominal);
void HideBandwidthAnnotation();
void EnableBandwidthAnnotation(int32_t flag);
// The drawing routines (the view runs them for WM_USER + 25 and + 26).
void DrawHorizontalReadouts();
void DrawAcquisitionCounter(int32_t redrawCaption);
// Back to the start state (tests).
void ResetHorizontalReadoutState();
