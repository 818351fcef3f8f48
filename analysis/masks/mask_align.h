// The mask align command (23, 77) and its passes: the mask test source is acquired, the mask's
// horizontal origin X1 and its two levels are measured from the waveform (and, when the mask
// file's setup was applied, the source's vertical scale and offset and the timebase fitted), then
// the mask is moved step by step to where it meets the fewest hits, midway between the positions
// where hits begin. The instrument the passes measure, acquire and count on is a seam: the
// default reads the source's record; tests script it.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "analysis/masks/mask_align_params.h"

// Messages of the command.
constexpr int32_t kMsgAlignRunning = 144;  // "Mask align is in progress."
constexpr int32_t kMsgAlignWaiting = 2;    // "Mask align is in progress, waiting for more triggers."
inline constexpr const char* kAlignNeedsChannel =
    "Please enable a valid channel before attempting to align.\n";
// Statuses of the measurements (those of the measurement engine): below 4 a value, 30 no eye.
constexpr int32_t kAlignMeasGood = 0, kAlignMeasNone = 4, kAlignMeasNoEye = 30;
// Acquisition outcomes: 0 acquired, 2 timed out or aborted.
constexpr int32_t kAlignAcquired = 0, kAlignAcqTimedOut = 2;

struct sAlignLevels {
  int32_t status = kAlignMeasNone;
  double top = 0.0, base = 0.0, maximum = 0.0, minimum = 0.0;
  int32_t clipVerdict = 0;  // ClipVerdict of the two clip indicators
};
struct sAlignPulse {
  int32_t status = kAlignMeasNone;
  double time = 0.0;               // the peak time (T max / T min)
  double first = 0.0, second = 0.0;  // the two edges the width or period was measured between
};
struct sAlignCrossings {
  int32_t status = kAlignMeasNone;
  std::vector<double> times;
  std::vector<int32_t> columns;  // the crossings' screen columns (0-550)
  double level = 0.0, minimum = 0.0, maximum = 0.0;
};
struct sAlignEyePeak {
  int32_t status = kAlignMeasNone;
  double time = 0.0, amplitude = 0.0, secondPeak = 0.0, centreLevel = 0.0;
};
struct sAlignValue {
  int32_t status = kAlignMeasNone;
  double value = 0.0;
};

// What the passes measure, acquire and count on.
class cMaskAlignInstrument {
 public:
  virtual ~cMaskAlignInstrument() = default;
  // One acquisition of at most `tenths` tenths of a second.
  virtual int32_t Acquire(int32_t tenths);
  // The update pass after settings changed.
  virtual void Update();
  // Waits out a trigger holdoff before an acquisition.
  virtual void Wait(double seconds);
  // Pulses are aligned on equivalent-time records (the board samples them so). The Kandor
  // family's owner answers it when that family's acquisition lands; for the Velmar and Tolvi
  // families, which have no equivalent time, the default is right.
  virtual bool EquivalentTimeForPulses() { return false; }
  // The database's display: whether it is shown, and switched off or on (it is not drawn while
  // an eye's alignment acquisition fills it).
  virtual bool DatabaseShown();
  virtual void ShowDatabase(bool on);
  // Top, base, maximum and minimum of the source, within [from, to] when from < to.
  virtual sAlignLevels Levels(int32_t source, double from, double to);
  // The pulse of the kind's reference (type: PulseMeasurementType).
  virtual sAlignPulse Pulse(int32_t source, int32_t type);
  virtual sAlignCrossings Crossings(int32_t source);
  virtual sAlignValue EyePeriod(int32_t source);
  virtual sAlignEyePeak EyePeak(int32_t source);
  virtual sAlignLevels EyeTopBase(int32_t source);
  // The mask hits of the source's waveform at the scaling now.
  virtual int64_t CountHits(int32_t source);
};
cMaskAlignInstrument& MaskAlignInstrument();  // never null
void InstallMaskAlignInstrument(std::unique_ptr<cMaskAlignInstrument> impl);

// The state of an alignment run.
struct sAlignState {
  int32_t family = kAlignFamilyEye;
  sAlignParams params{};
  sAlignFlags flags{};
  int32_t resultCode = kAlignOk;
  double x1 = 0.0;
  float y1 = 0.0f, y2 = 1.0f;
  double horizontalSpan = 0.0;  // H: the eye's width
  float verticalSpan = 0.0f;    // V: the eye's height
  bool aligning = false;        // an alignment acquisition runs
  bool eyeAligning = false;
  bool reloaded = false;
};
sAlignState& AlignState();

// Arms a run for the current kind (flags, result, stored values from the controls).
void ArmAlignment();
// One pass: 0 when the alignment values were stored, else 1; `repeat` set when the pass changed
// settings and needs another acquisition.
int32_t AlignPass(int32_t* repeat);
// The command: source check, probe check, the passes, the result message and the restore.
void AlignMask();
// Shows (or removes) the result message; a shown result reports remote event 325 or 326.
void ShowAlignResult(bool show);
// The probe recommendation of the mask file, as its warning text ("" when none).
std::string MaskProbeWarning(int32_t source, int32_t probeType, bool impedanceRead,
                             int32_t impedanceCode, int32_t required);
void CheckMaskProbe();

// The after-acquisition hook: 9 once after a run limit flagged a stop, else 2.
void FlagMaskRunStop();
int32_t MaskStopCallback();
