// The horizontal settings (control group 4): the main timebase (scale per division, position,
// reference), the delayed (zoom) timebase and its switch, the same values as full-screen ranges in
// the horizontal unit, the external 10 MHz reference and the jitter-free switch. The screen is 10
// divisions wide.
//
// The horizontal apply turns the settings into the acquisition window: the reference signal's
// time axis, the window template of the board family and, in the automatic modes, the sample
// rate and memory depth of the acquisition settings.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "settings/control_db.h"

// Control ids of group 4.
constexpr int32_t kTbUnits = 0;
constexpr int32_t kTbBitRate = 1;
constexpr int32_t kTbDelayedSweep = 2;
constexpr int32_t kTbReference = 3;
constexpr int32_t kTbDelayedScale = 4;
constexpr int32_t kTbDelayedPosition = 5;
constexpr int32_t kTbDelayedRange = 6;
constexpr int32_t kTbDelayedPositionUnit = 7;
constexpr int32_t kTbDelayedApply = 8;
constexpr int32_t kTbScale = 9;
constexpr int32_t kTbPosition = 10;
constexpr int32_t kTbRange = 11;
constexpr int32_t kTbPositionUnit = 12;
constexpr int32_t kTbMainApply = 13;
constexpr int32_t kTbTimeOffsets = 15;
constexpr int32_t kTbMode = 16;
constexpr int32_t kTbToggleDelayed = 17;
constexpr int32_t kTbExternalReference = 18;
constexpr int32_t kTbJitterFree = 19;

// Pixels across the waveform area (knob steps of the positions).
constexpr int32_t kScreenWidthPixels = 500;

// The descriptor of group 4.
const sGroupTag* TimebaseGroupDescriptor();

// The arguments of the window template's configure operation.
struct sWindowConfig {
  int32_t window;        // 0 main, 1 delayed
  int32_t samplingMode;  // 1 real time
  int32_t deepStop;
  int32_t rollMode;
  int32_t triggerMode1;  // trigger control 3/0 equal to 1
  int32_t depthMode;
  int32_t automatic;
  int32_t reference;
  int32_t averagingMode;
  int32_t decimationMode;
  int32_t enhancedBandwidth;  // the enhanced-bandwidth mode is not "standard"
};

// What the horizontal settings need of the acquisition framework, the trigger, the display, the
// front panel's screen and the measurements. The application installs their implementation at
// start-up; until it does, the defaults do nothing, answer "nothing to do" or read the controls
// that say it.
class cTimebaseNeighbours {
 public:
  virtual ~cTimebaseNeighbours() = default;
  // Acquisition is running (roll mode's limits apply only then). Default: the run state.
  virtual bool AcquisitionRunning();
  // The window template: computes the acquisition window and may change the depth and rate the
  // hardware will use; *maxDepth stays INT32_MAX when there is no limit. True: the per-source
  // refresh controls must be marked. Default: a board without a family of its own.
  virtual bool ConfigureWindow(const sWindowConfig& config, int32_t* depth, float* rate,
                               int32_t* maxDepth);
  // The zoom marks of the display (shown or removed).
  virtual void UpdateZoomMarks(int32_t /*show*/) {}
  // Told last when the delayed sweep has been switched over (the view follows the new layout);
  // `changed` is set when the value differs from the one before outside a settings recall.
  // This default is right: the view has followed already, through the display layout control,
  // the zoom marks, the graticule bars and the signals moved into the zoom window before it.
  virtual void DelayedSweepSwitched(int32_t /*on*/, int32_t /*changed*/) {}
  // An analysis runs that excludes the delayed sweep (histogram, mask test, color grade and other
  // persistence modes, eye or jitter analysis, serial decode acquisition).
  virtual bool DelayedSweepExcluded();
  // The mask test holds the reference at the centre (read from its pending copy during a
  // settings recall).
  virtual bool MaskTestLocksReference();

  // ---- The delayed sweep's switch-over
  // The trigger's per-source refresh.
  virtual void RefreshTriggerSources() {}
  // Board control bits (bit 27 lights the delayed-sweep key).
  virtual void SetControlBit(int32_t /*bit*/, int32_t /*on*/) {}
  // The display recomputes which windows it shows. The default is right: the display reads the
  // delayed sweep's state itself whenever it lays out its grids, and the layout control follows.
  virtual void RecomputeWindowFlags() {}
  // Which window (0 main, 1 zoom) the acquired data serve.
  virtual void SetAcqWindowSelector(int32_t /*window*/) {}
  // The graticule bar of the main (0) or zoom (1) state.
  virtual void ShowGraticuleBarState(int32_t /*zoom*/) {}
  // Re-bases a signal's horizontal record of the window from the acquisition record.
  virtual int32_t RebaseSignalWindow(int32_t /*window*/, int32_t /*signal*/) { return 0; }
  // Marks a signal's change word.
  virtual void MarkChangeWord(int32_t /*signal*/, uint32_t /*bits*/) {}
  // Moves a signal into (1) or out of (0) the zoom window.
  virtual void SetSignalInZoom(int32_t /*signal*/, int32_t /*on*/) {}
  // The window a signal's analysis runs in (1 main, 3 zoom).
  virtual void SetAnalysisWindow(int32_t /*signal*/, int32_t /*window*/) {}
  // The zoom history of the screen, and the stored label positions of a window (1 the zoom).
  virtual void ClearZoomHistory() {}
  virtual void ResetLabelPositions(int32_t /*window*/) {}
  // The serial decoding follows the new window (default: the serial settings' decode switch).
  virtual void UpdateSerialDecode();

  // ---- The horizontal applies
  // Releases a signal's common buffer (the default does it through the signal manager).
  virtual void ReleaseBuffers(int32_t signal);
  // A signal's category (0 analog ... 6 database) and record kind (0-8); -1 for no such signal.
  virtual int32_t SignalCategory(int32_t signal);
  virtual int32_t SignalKind(int32_t signal);
  // The advanced trigger's stepped-holdoff mode (sub-mode 5): true while it is selected, with its
  // step (seconds), index and count of steps.
  virtual bool SteppedTrigger(double* /*step*/, int32_t* /*index*/, int32_t* /*count*/) {
    return false;
  }
  // The trigger settings recompute the step for a window of `width` seconds; returns the new step
  // (0: the step stays). This default is right: the step is the serial trigger's bit period, the
  // user's own setting, which a short record must not change; the window takes the span of the
  // steps instead.
  virtual double RecomputeTriggerStep(double /*width*/) { return 0; }
};
cTimebaseNeighbours& TimebaseNeighbours();  // never null
void InstallTimebaseNeighbours(std::unique_ptr<cTimebaseNeighbours> impl);  // null: defaults

// The left edge and span of the main window for a reference (0 left, 1 centre, 2 right), a
// position and a scale per division: span = 10 x scale, left edge = position, position - span/2
// or position - span.
void ComputeMainWindow(int32_t reference, double position, double scale, double* start,
                       double* span);
// The last window handed to the run loop (window 0 main, 1 delayed).
void GetWindowTimeRange(int32_t window, double* start, double* span);

// The zoom geometry the display reads.
struct sZoomGeometry {
  int32_t reference;
  double ratio;  // delayed scale / main scale
  double start;  // start of the zoom window as a fraction of the main screen
};
const sZoomGeometry& GetZoomGeometry();
// Recomputes the zoom window's start fraction from the current settings.
void ComputeZoomWindow();

// Delayed sweep off, reference, scale = range / 10 (resolution 1e-12, 6 digits), position; used
// by autoscale, the default setup and calibration steps.
void SetTimebaseState(int32_t reference, double range, double position);

// The horizontal entry of the setup summary ("Timebase:" line, scale, position and reference,
// and the delayed values when the delayed sweep is on). Returns the end of the text.
char* FormatHorizontalSummary(char* buffer, size_t size);

// The window for the advanced trigger sub-mode 5: the asked window [start, start + span] moved and
// widened to cover [low, high] within the minimum width; gives its width and centre.
void ComputeWindowTriggerSpan(double span, double start, double low, double high, double minWidth,
                              double* width, double* centre);
// The same with the stepped-holdoff trigger's own window: low = -(step x (index - 0.5)),
// high = low + step x count, and the minimum width the memory depth over the sample rate in real
// time (step / 4 x 1450 in equivalent time). False (nothing written) while the mode is not
// selected.
bool ComputeWindowTriggerSpan(double span, double start, double* width, double* centre);

// The acquisition's jitter-free flag (control 19), read by the acquisition loop.
int32_t GetJitterFreeFlag();
// The total time offset of a skew source (0-3 the channels, 4 and 5 the digital groups): the
// acquisition's own channel time offset plus the source's effective skew, as the last "channel
// time offsets" pass (control 15) left it.
double GetTotalTimeOffset(int32_t skewSource);
// Set by the acquisition debug dialog: the window template's maximum depth is applied even when
// it gives none.
extern std::atomic<int32_t> g_AcqDepthOverride;
