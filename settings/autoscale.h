// Autoscale: finds the signals on the inputs and sets the vertical scale and offset of every
// analog channel that carries one, a trigger source and level, and a horizontal range that shows
// the signal's period. It works only through the control database: it writes controls, runs the
// update pass, takes acquisitions and reads back trigger status or measurements.
//
// `Autoscale` is the body every board family runs for the AutoScale action (the run controls
// bracket it with the undo slot and the presets); `AutoscaleVertical` runs the same search and
// keeps only the vertical settings, trigger levels or measurement thresholds of chosen channels.
// The hardware-assisted search (settings/hw_autoscale.h) shares the source sets, the work values
// and the services declared here.
#pragma once
#include <cstdint>
#include <memory>

#include "core/signal_set.h"

// ---- Source sets

// Refreshed by RefreshAutoscaleSets at the start of every autoscale; kept between runs.
extern sSignalSet gAutoscaleDisplayed;  // the displayed channels (highest id 35)
extern sSignalSet gAutoscaleAnalog;     // the analog channels searched (highest id 35)
extern sSignalSet gAutoscaleKeep;       // channels that stay displayed at the end (highest id 35)
extern sSignalSet gAutoscaleSources;    // the trigger-capable sources (highest id 127)

// Displayed := the displayed channels; analog := {0..3}; keep := empty; with the preference
// "Displayed Channels Only" (18/36 = 1) or `force`: analog := {0..3} ∩ displayed, keep :=
// displayed. Sources := the trigger-capable sources.
void RefreshAutoscaleSets(int32_t force);
sSignalSet GetAutoscaleAnalog();
sSignalSet GetAutoscaleKeep();
sSignalSet GetAutoscaleDisplayed();
sSignalSet GetAutoscaleSources();

// ---- Work values

constexpr int32_t kAutoscaleMaxPasses = 20;
// The range a settled channel gets for its extent: the signal fills 6.5 of the 8 divisions.
constexpr float kAutoscaleFillFactor = 1.2307693f;

// Channel results.
constexpr int32_t kAsNoSignal = 0;     // no signal, or given up
constexpr int32_t kAsSettled = 1;      // signal found and settled
constexpr int32_t kAsNotSettled = 2;   // signal found, not settled

// Extent codes of one extent search.
constexpr int32_t kExtentFound = 0;
constexpr int32_t kExtentClipTop = 20;
constexpr int32_t kExtentClipBottom = 21;
constexpr int32_t kExtentClipBoth = 22;
constexpr int32_t kExtentAcqTimeout = 26;   // the acquisition did not complete in time
constexpr int32_t kExtentAcqNoStart = 27;   // the acquisition could not start

// Period codes of the horizontal search.
constexpr int32_t kPeriodNone = 0, kPeriodFound = 1, kPeriodEdgeB = 2, kPeriodEdgeA = 3;

// TriggerStatus results.
constexpr int32_t TRIG_STATUS_LEVEL_LT = -1;
constexpr int32_t TRIG_STATUS_TRIGGERED = 0;
constexpr int32_t TRIG_STATUS_LEVEL_GT = 1;

// The external trigger input as a source.
constexpr int32_t kExternalTriggerSource = 36;

// The flag of SetChannelsDisplayed for channels the search measures: shown, since a measurement
// refuses a channel that is not switched on for display (an only acquired channel).
constexpr int32_t kShowMeasuredChannels = 1;

struct sAutoscaleChannel {
  float range = 0;         // full-scale range (8 x scale)
  float offset = 0;        // voltage at the screen centre
  float startScale = 0;    // the channel's settings before the autoscale
  float startOffset = 0;
  float savedRange = 0;    // the range written at the start of the current pass
  float offsetLow = 0;     // bracket of the offset bisection
  float offsetHigh = 0;
  int32_t attempts = 0;    // passes made, at most 20
  int32_t result = kAsNoSignal;
  int32_t extentCode = 0;
  double extentMin = 0, extentMax = 0, extentResolution = 0;
  int32_t wantsTrigger = 0;  // 1: may become the trigger source
  float triggerLevel = 0, secondLevel = 0;
  int32_t levelSet = 0;      // 1 once both levels were written
  // Horizontal search.
  int32_t periodCode = kPeriodNone;
  int32_t ladderStep = 0;    // 1-8
  float timeSpan = 0;        // the time the screen must show
  double position = 0;       // the horizontal position to use with this channel
  float amplitude = 0;       // max - min at the found horizontal range (0: not measured)
};

struct sAutoscaleWork {
  sAutoscaleChannel ch[4];
  // The external trigger input.
  int32_t extSource = kExternalTriggerSource;
  int32_t extFound = 0;
  float extLevel = 0, extSecondLevel = 0;
  // The trigger source chosen (-1 none).
  int32_t trigger = -1;
  // The horizontal settings before the search (for the case that no reference channel remains).
  double savedScale = 0, savedPosition = 0;
  // The channels kept displayed at the end (the kept set's analog and digital parts).
  sSignalSet keep = sSignalSet(36);
  // The search runs for AutoscaleVertical: every installed analog channel is searched and the
  // arrangement is left out.
  int32_t verticalOnly = 0;
};

// ---- Entries

// 0 when a signal was found and the instrument set up, 1 when nothing was found (the caller then
// restores the setup).
int32_t Autoscale();
// Runs the search and keeps only the vertical settings of V, the trigger levels of T and the
// measurement thresholds of M (channel sets 0-3); everything else returns to the state before.
void AutoscaleVertical(const sSignalSet& vertical, const sSignalSet& levels, const sSignalSet& thresholds);
// The "Autoscale Vertical" keys (43/26: the displayed channels; 43/27-30: channel 1-4).
void OnAutoscaleVerticalKey(int32_t control);
// The work values of the last autoscale (read by tests and by the hardware-assisted search).
sAutoscaleWork& LastAutoscaleWork();

// ---- Steps (shared with the hardware-assisted search)

// Preparation (sets, acquisition state, edge trigger on channel 1, horizontal remembered and set
// to the shortest range, Run, measurement range mode 0).
void PrepareAutoscale(sAutoscaleWork& w);
// The analog search: external input, vertical passes until the set is empty. Returns the set of
// channels with a signal (result not 0).
sSignalSet SearchAnalogChannels(sAutoscaleWork& w);
// One pass of the vertical search over the channels still worked on; removes finished ones.
void AutoscaleVerticalPass(sSignalSet& set, sAutoscaleWork& w);
void SearchExtentByTriggerStatus(const sSignalSet& set, sAutoscaleWork& w);
void SearchExtentByMeasurement(const sSignalSet& set, sAutoscaleWork& w);
// The external trigger input: fills extLevel, extSecondLevel and extFound.
void SearchExternalTrigger(int32_t source, sAutoscaleWork& w);
// Extents of the external input: {min, max, resolution} in, {bottom, top} out.
void SearchExtentByTriggerLatch(int32_t source, double extent[3]);
void SearchExtentByAcquisition(int32_t source, double extent[3]);
// The trigger choice after the vertical search: the external input, else the highest channel of
// the set that wants a trigger and has its levels set. Sets w.trigger.
void ChooseAutoscaleTrigger(const sSignalSet& set, sAutoscaleWork& w);
void AutoscaleHorizontal(const sSignalSet& set, sAutoscaleWork& w);
int32_t MeasureExtTriggerDelay(int32_t channel, int32_t ladderStep, double* position);
// The final horizontal and trigger; returns the signal set (analog channels with a result).
sSignalSet FinishHorizontalAndTrigger(sAutoscaleWork& w);
void ArrangeChannelsVertically(const sSignalSet& keep, sAutoscaleWork& w, int32_t doubled);
// Completion: the measurement range mode back, the signal set (analog and digital channels)
// displayed, trigger sweep 3/0 := 2, the channels outside the set get their vertical settings
// from before the autoscale back, the hardware-assisted object's active mark cleared. Returns
// `result`.
int32_t CompleteAutoscale(const sSignalSet& signalSet, int32_t result);

int32_t ClampRangeToScale(float* range, int32_t channel);
int32_t FitRangeToOffset(float offset, float* range, int32_t channel);
void ApplyVerticalResults(const sSignalSet& set, const sAutoscaleWork& w);
void ApplyTriggerLevels(const sSignalSet& set, const sAutoscaleWork& w);
void ApplyMeasurementThresholds(const sSignalSet& set, const sAutoscaleWork& w);

// ---- Services

// The acquisition status read until done: 0 triggered, -1 when the source's comparator is set,
// else +1.
int32_t TriggerStatus(int32_t source);
// The primary trigger chip's trigger-seen latch (1 set), and its clear.
int32_t TriggerLatched();
void ClearTriggerLatch();
// Abort, then one memory-controller acquisition.
void DigitizeOnce();
// One acquisition with the digitize cycle, waiting at most 5 s: 0 arrived, 1 not in time,
// 2 could not start.
int32_t AutoscaleDigitize();
// The edge trigger: 3/0 := mode, 3/6 := second, 3/2 := 0, 3/7 := source, and the source's slope
// and level (channels 0-3: 9+n/16 and 9+n/17; 36: 3/103 and 3/104; digital: 13/35).
void SetEdgeTrigger(int32_t source, int32_t slope, double level, int32_t mode = 2, int32_t second = 0);
// which 1: the trigger level (9+n/17 or 3/104); which 0: the second level (9+n/20).
void SetTriggerLevelControl(int32_t source, double level, int32_t which);
// The auto-trigger override of the trigger driver.
void SetAutoTriggerOverride(int32_t type, double seconds);
// Writes a number into a control by the control's kind and subtype (a missing control is
// skipped).
void AutoscaleSetControl(int32_t group, int32_t id, double value, uint16_t flags = 0);
// The update pass over all groups.
void AutoscaleUpdate(int32_t refresh = 0);
// Waits until the settling timers of the sources have run out (bounded).
void WaitSourcesSettled(const sSignalSet& sources);
// The timer set of a source set: 0-3 -> 0-3, up to 11 -> 31, below 20 -> 32, 36 -> 4.
sSignalSet AutoscaleTimerSet(const sSignalSet& sources);
// Level limits {min, max, resolution} of a source's trigger level (or second level) control.
void TriggerLevelLimits(int32_t source, int32_t which, double out[3]);
// Scale control limits of channel n (9+n/3) {min, max, resolution}.
void ScaleLimits(int32_t n, double out[3]);

// What the search needs of the front ends and the waveform display (installed by them; the
// defaults read the channel's offset control limits, the smallest range of its scale control and
// a single grid).
class cAutoscaleNeighbours {
 public:
  virtual ~cAutoscaleNeighbours() = default;
  // Offset limits at the probe tip for a full-scale range: {min, max, resolution}.
  virtual void OffsetLimits(int32_t n, double range, double out[3]);
  // The range the front end needs for an offset.
  virtual double RangeForOffset(int32_t n, double offset);
  // The smallest range of the front end (times the probe factors).
  virtual double MinimumRange(int32_t n);
  // The number of grids of the waveform display (1 a single grid) and the grid of a channel.
  virtual int32_t GridCount() { return 1; }
  virtual int32_t GridOfChannel(int32_t) { return 0; }
  // Switches the digital channels of a set on (no update pass).
  virtual void SetDigitalChannelsOn(const sSignalSet& set);
  // One acquisition with the digitize cycle (RunDigitizePass with 50, 1): 0 arrived, 1 not in
  // time, 2 could not start.
  virtual int32_t Digitize();
};
cAutoscaleNeighbours& AutoscaleNeighbours();                                   // never null
void InstallAutoscaleNeighbours(std::unique_ptr<cAutoscaleNeighbours> impl);  // null: defaults

// The level of a source's level range nearest to 0.
double LevelNearestZero(int32_t source);
// The measurement range mode saved by the preparation (put back at the completion).
int32_t SavedMeasurementRangeMode();

// Rounds x to 6 significant digits (the search's limit arithmetic).
double Round6(double x);
