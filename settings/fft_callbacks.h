// The FFT settings: the window, resolution and vertical-scale controls of each of the eight
// function groups (26-33), the three FFT peak controls of the measurement setup (group 35), and
// the callbacks that keep them in step with the math functions and the measurement engine.
//
// Each function's three FFT values form one 12-byte FFT record inside the function settings
// section (function k's record at section offset 996 + 12k), so they are saved and recalled with
// the function settings. The peak-level control takes its unit and limits from the measurement
// source: dB normally, unit intervals or seconds for a linear FFT, and a wide, fine range while a
// recall re-applies the settings so that a recalled value is accepted as stored.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/units.h"

struct sControl;
struct sControlRequest;

// Control ids.
constexpr int32_t kFftCtlWindow = 19;
constexpr int32_t kFftCtlResolution = 20;
constexpr int32_t kFftCtlScale = 29;
constexpr int32_t kFftCtlPeak1 = 49;
constexpr int32_t kFftCtlPeak2 = 50;
constexpr int32_t kFftCtlPeakLevel = 51;
// The function-group control the vertical scale resets, and the measurement source control.
constexpr int32_t kFunctionCtlScaleFollow = 16;
constexpr int32_t kMeasCtlSource = 5;

// Windows and vertical scales.
constexpr int32_t kFftWindowRectangular = 0;
constexpr int32_t kFftWindowHanning = 1;
constexpr int32_t kFftWindowFlattop = 2;
constexpr int32_t kFftScaleLinear = 0;
constexpr int32_t kFftScaleLogarithmic = 1;
constexpr float kFftFactoryResolution = 2441.406f;
constexpr float kFftFactoryPeakLevel = -40.0f;

// One function's FFT record in the function settings section.
#pragma pack(push, 1)
struct sFftRecord {
  int32_t window;
  float resolution;     // Hz
  int32_t verticalScale;  // 0 linear, 1 logarithmic
};
#pragma pack(pop)
static_assert(sizeof(sFftRecord) == 12);
static_assert(offsetof(sFftRecord, window) == 0);
static_assert(offsetof(sFftRecord, resolution) == 4);
static_assert(offsetof(sFftRecord, verticalScale) == 8);

constexpr size_t kFunctionSectionSize = 1212;
constexpr size_t kFftRecordsOffset = 996;
constexpr size_t FftRecordOffset(int32_t k) { return kFftRecordsOffset + 12u * static_cast<size_t>(k); }

// The factory vertical scale of function k: linear for function 3, logarithmic for the others.
constexpr int32_t FactoryFftScale(int32_t k) { return k == 3 ? kFftScaleLinear : kFftScaleLogarithmic; }

// ---- the controls

// Null-terminated lists: the FFT controls of function k (0-7: window, resolution, vertical
// scale), and the peak controls of group 35 (peak 1, peak 2, peak level). Null for k outside 0-7.
sControl* const* FftFunctionControls(int32_t k);
sControl* const* FftPeakControls();
// One of them by id (null when there is none).
sControl* FftFunctionControl(int32_t k, int32_t id);
sControl* FftPeakControl(int32_t id);
// Puts the FFT records of the function controls into the function settings section (current,
// shadow and factory template) with their factory values, resets the peak controls to their
// factory values and the peak level to dBm, and links the peak controls to "AnalyzeSet" (43/9).
// Start-up, after the control descriptors exist and before the start-up setup is recalled (the
// records are overwritten with the factory values); tests.
void InitFftControls();

// The values of the three peak controls as a setup keeps them.
struct sFftPeakCells {
  int32_t peak1;
  int32_t peak2;
  float level;
};
static_assert(sizeof(sFftPeakCells) == 12);
inline constexpr sFftPeakCells kFftFactoryPeaks{1, 2, kFftFactoryPeakLevel};
// Moves the peak controls' current, shadow and factory cells to the given records (a settings
// block that setups save and recall), carrying their values over.
void BindFftPeakCells(sFftPeakCells* current, sFftPeakCells* shadow, sFftPeakCells* factory);

// ---- the callbacks

// Notify of control 19 of every function group.
void FftWindowChanged(sControl* control, uint32_t requestFlags);
// Notify of control 29 of every function group.
void FftScaleChanged(sControl* control, uint32_t requestFlags);
// After a function group's reset to its defaults: validates the peak level and sets function k's
// live resolution to the factory template's.
void ResetFftResolution(int32_t k);
// Notify of controls 49, 50 and 51 of group 35.
void FftPeakSettingsChanged(sControl* control, uint32_t requestFlags);
// Validate callback of control (35, 51): chooses the peak level's unit and limits (neither
// argument is read) and tells the open dialogs. The value itself is left alone.
void ValidateFftPeakLevel(sControl* control, sControlRequest* request);

// The peak level's current unit and limits.
const sUnits* FftPeakLevelUnits();
void FftPeakLevelLimits(double out[4]);  // min, max, resolution, step A

// What the callbacks need of the math functions, the signal model and the view (installed by
// them; defaults: nothing to hand over, mode word 0, the first source from control 1 of the
// function group, the signal model's answers when it exists, no measurement slot edited).
class cFftNeighbours {
 public:
  virtual ~cFftNeighbours() = default;
  virtual void SetFftWindowParam(int32_t /*definition*/, int32_t /*window*/) {}
  virtual void SetFftScaleParam(int32_t /*definition*/, int32_t /*scale*/) {}
  virtual void TouchDerivedDefinition(int32_t /*definition*/) {}
  virtual int32_t FunctionModeWord(int32_t /*k*/) { return 0; }  // word 10 of function k's record
  virtual int32_t FunctionFirstSource(int32_t k);  // word 12: a signal id or -1
  virtual int32_t SignalCategory(int32_t id);
  virtual int32_t SignalIndexInCategory(int32_t id);
  virtual sUnits SignalVerticalUnits(int32_t id);  // in the current context
  virtual int32_t EditedMeasSlot() { return -1; }  // the view's edited measurement slot, -1 none
};
cFftNeighbours& FftNeighbours();                                   // never null
void InstallFftNeighbours(std::unique_ptr<cFftNeighbours> impl);  // null: defaults
