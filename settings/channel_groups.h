// The control groups of the four analog channels (groups 9-12): their controls, bound to the
// channel settings records, with the coupling and impedance rules against the attached probe,
// the display switch, the trigger-level ordering and the reset of a channel to its defaults.
#pragma once
#include <cstdint>
#include <memory>

#include "settings/channel_vertical.h"

struct sSignalSet;

struct sGroupTag;
struct sControl;
struct sLevelLimitsContext;
struct sOffsetLimits;

// The records of channel n (0-3): current, shadow; the shared default record.
sChannelSettings& ChannelCurrentRecord(int32_t n);
sChannelSettings& ChannelShadowRecord(int32_t n);
sChannelSettings& ChannelDefaultsRecord();

// The descriptor of channel group n (list, after-init, reapply, reset); null outside 0-3.
const sGroupTag* ChannelGroupDescriptor(int32_t n);
// The null-terminated control list of a channel group (9-12), or null for any other group.
sControl* const* GetChannelControlList(int32_t group);
// The control list of the external trigger input (group 12 on two-channel models), in the order
// its front end walks it: the 37 records the group holds of it, then null.
sControl* const* GetExtTrigControlList();
// Input code (coupling + 8 x impedance) of channel n.
int32_t GetChannelInputCode(int32_t n);

// Full-scale range limits at an input (volts).
struct sChannelRangeLimits {
  float minimum, maximum, resolution;
};

// What the probe of input n fixes and how it scales, installed by the probe code (through the
// application); until it does, no probe is attached: nothing is fixed, the factor is 1, there is
// no offset, and only the digital groups have a skew (the digital probe skew of their settings).
class cChannelProbeOps {
 public:
  virtual ~cChannelProbeOps() = default;
  virtual sProbeInputLimits InputLimits(int32_t /*n*/) { return {false, 0, false, 0}; }
  virtual float Factor(int32_t /*n*/) { return 1.0f; }
  // The probe's offset at the tip (0 for a probe without one).
  virtual float Offset(int32_t /*n*/) { return 0.0f; }
  // The probe skew (seconds) of skew source s (0-3 channels, 4 and 5 the digital groups).
  virtual float Skew(int32_t source);
  // The probe setting a setup keeps for input n (kProbeRecord*, and the ratio of a user-defined
  // probe), and its return at a recall. Without probe code there is nothing to keep: right for
  // an instrument whose inputs take no probes.
  virtual int32_t UserProbe(int32_t /*n*/, float* /*ratio*/) { return kProbeRecordNone; }
  virtual void RestoreUserProbe(int32_t /*n*/, int32_t /*record*/, float /*ratio*/) {}
};
// Writes each input's probe setting into its channel record (before a setup image is built), and
// puts the recalled records' probe settings back (before the channel groups are reapplied: the
// recalled scales and offsets are in the units of the recalled probe).
void RecordChannelProbes();
void RestoreChannelProbes();
cChannelProbeOps& ChannelProbeOps();  // never null
void InstallChannelProbeOps(std::unique_ptr<cChannelProbeOps> impl);  // null: defaults

// Programming of input n's front end, installed by the board families (through the
// application); until they do, nothing is programmed (an instrument without hardware keeps its
// settings only).
class cChannelFrontEndOps {
 public:
  virtual ~cChannelFrontEndOps() = default;
  // Takes the vertical span (8 x scale, volts at the probe tip), the volts of the screen's
  // centre at the front-end input (the hardware offset: the input puts them at the converter's
  // mid-scale) and the sampling mode (1 real time, 0 equivalent time), and applies the vertical
  // settings to the hardware.
  virtual void ApplyVertical(int32_t /*n*/, double /*span*/, double /*centre*/,
                             int32_t /*samplingMode*/) {}
  virtual void ProgramInput(int32_t /*n*/, int32_t /*inputCode*/) {}
  virtual void ProgramBandwidthLimit(int32_t /*n*/, int32_t /*limit*/) {}
  // The default is right: the trigger driver programs the front end's levels, which it is
  // handed by SetLevelMode of the channel signal's operations.
  virtual void ApplyTriggerLevels(int32_t /*n*/, float /*hwLevel*/, float /*hwSupplLevel*/) {}
  // Volts at the input. The default is right for the four-input boards, whose fourth input is
  // no external trigger input; the two-input Kandor boards' front end programs it.
  virtual void SetExtTrigRange(int32_t /*n*/, float /*range*/) {}
  // The three external-trigger ranges at the input (default: those at 1 Mohm, 1, 5 and 25 V;
  // right until the two-input Kandor boards' front end answers by its input).
  virtual void ExtTrigRanges(int32_t n, float ranges[3]);
  // The bandwidth (Hz) of a bandwidth-limit setting, the lower bandwidth and the input
  // impedance (ohms) for an input code (default: 50 ohm below code 8, 1 Mohm from it).
  virtual float BandwidthOf(int32_t /*n*/, int32_t /*limit*/) { return 0.0f; }
  virtual float MinimumBandwidth(int32_t /*n*/) { return 0.0f; }
  virtual float InputImpedance(int32_t n, int32_t inputCode);
  // The full-scale range limits at input n (default: 0.008-8 V in steps of 1 mV).
  virtual sChannelRangeLimits RangeLimits(int32_t /*n*/) { return {0.008f, 8.0f, 0.001f}; }
  // Input n's front end: its trigger-level limits at the probe tip and at the input, and its
  // offset limits at the input (defaults: those of a front end without its own); the
  // acquisition interface's skew limits (default: its default).
  virtual void TriggerLevelLimits(int32_t n, const sLevelLimitsContext& c, sOffsetLimits* out);
  virtual void InputTriggerLevelLimits(int32_t n, const sLevelLimitsContext& c,
                                       sOffsetLimits* out);
  virtual void InputOffsetLimits(int32_t n, const sLevelLimitsContext& c, sOffsetLimits* out);
  virtual void SkewLimits(sOffsetLimits* out);
};
cChannelFrontEndOps& ChannelFrontEndOps();  // never null
void InstallChannelFrontEndOps(std::unique_ptr<cChannelFrontEndOps> impl);  // null: defaults

// What the channel groups hand the channel signal and the trigger: its vertical span and centre,
// its label and bandwidth limits, the levels of a trigger source (slope code of control 16),
// and the slope code of a non-channel source for the slope LEDs (-1: none); for the skews, the
// trigger source and the time shift of a source's signal. Installed by the signal and trigger
// code (through the application); until they do, nothing is handed over, no trigger source is
// selected and only the digital groups' channels are shifted (by the digital settings).
class cChannelSignalOps {
 public:
  virtual ~cChannelSignalOps() = default;
  virtual void SetVertical(int32_t /*n*/, double /*span*/, double /*centre*/) {}
  virtual void SetLabel(int32_t /*n*/, const char* /*name*/) {}
  virtual void SetBandwidth(int32_t /*n*/, float /*minimum*/, float /*maximum*/) {}
  virtual void SetInputImpedance(int32_t /*n*/, float /*ohms*/) {}
  // The trigger-level apply of a trigger source, after the pause, in this order: the edge slope
  // (edge trigger mode only), the source's level mode programmed with its levels, [the front end's
  // levels], the trigger-changed bit (64) of the acquired signals (default: raised), the
  // channel's trigger-level markers moved to its levels (default: the marker state's markers on
  // the channel), and the one trigger record that has the channel as its source (the window
  // limits of advanced sub-mode 5, the edge record, or the qualified edge of sub-mode 1).
  virtual void SetEdgeSlope(int32_t /*n*/, int32_t /*slope*/) {}
  virtual void SetLevelMode(int32_t /*n*/, float /*level*/, float /*supplLevel*/) {}
  virtual void RaiseTriggerChanged();
  virtual void MoveTriggerLevelMarkers(int32_t n, float level, float supplLevel);
  virtual void SetTriggerLevelRecord(int32_t /*n*/, int32_t /*slope*/, float /*level*/) {}
  // The trigger-level markers of the trigger's level-marker choice (0-3) shown while the level
  // changes, unless the trigger dialog is open.
  virtual void ShowTriggerLevelMarkers(int32_t /*which*/) {}
  virtual bool TriggerDialogOpen() { return false; }
  // The front-panel knob steps through its alternate step table. The default is right: the
  // knob dispatch never enters an alternate step state.
  virtual bool KnobAlternateStep() { return false; }
  // Default: a digital channel's slope is the digital trigger slope; other sources have none.
  virtual int32_t SourceSlopeCode(int32_t source);
  virtual void CloseOffsetKnobDialog(int32_t /*n*/) {}
  // The trigger-level knob takes the level (0) or the supplemental level (1) of channel n.
  virtual void SelectTriggerLevelKnob(int32_t /*n*/, int32_t /*supplemental*/) {}
  // The trigger coupling code (2 high-frequency reject; -1 unknown).
  virtual int32_t TriggerCoupling() { return -1; }
  // The trigger source the skews are aligned to (-1 none).
  virtual int32_t TriggerSource() { return -1; }
  // Shifts the signal of skew source s (0-5) in time by -delta seconds (default: the channel's
  // signal, or the digital group's channels).
  virtual void ShiftSignalTime(int32_t source, float delta);
};
cChannelSignalOps& ChannelSignalOps();  // never null
void InstallChannelSignalOps(std::unique_ptr<cChannelSignalOps> impl);  // null: defaults

// Coupling (values[0]), impedance (values[1]), skew (values[4]) of channel n, and controls 26 and
// 28 of its probe group from values[2] and values[3]; missing controls are skipped. Calibration
// and self-test steps set up an input with it.
void SetChannelInput(int32_t n, const double values[5]);
// Shows status message 209 with a text of the caller's (at most 87 characters kept).
void ShowCustomStatusMessage(const char* text, uint32_t displayFlags);
// The slope LEDs (board control bits 37 and 38) for the selected trigger source's slope code, in
// the edge trigger mode only.
void UpdateSlopeLeds(int32_t selectedSource);
constexpr int32_t kLedSlopeFalling = 37, kLedSlopeRising = 38;
// Re-evaluates the allowed impedance, coupling and input codes of channel n (front ends call it
// when their capabilities change); `supportedCodes` (may be null) are the front end's input codes:
// when they hold 9 (DC, 1 Mohm) the input code defaults to 9, else to 1.
void RefreshChannelInputChoices(int32_t n, const sSignalSet* supportedCodes);
// The external-trigger input range of the fourth input (control 47 of the external-trigger list).
constexpr int32_t kChExtTrigRange = 47;

// Channel control ids the other settings code names.
constexpr int32_t kChDisplay = 0, kChMagnify = 1, kChScale = 3, kChOffset = 4, kChHwOffset = 6,
                  kChMagnifyScale = 7, kChMagnifyOffset = 8, kChBandwidth = 12, kChInput = 13,
                  kChCoupling = 14, kChImpedance = 15, kChSlope = 16, kChLevel = 17,
                  kChHwLevel = 19, kChSupplLevel = 20, kChHwSupplLevel = 22, kChSkew = 31,
                  kChOffsetReference = 35, kChReferencePosition = 36, kChCouplingToggle = 44,
                  kChImpedanceToggle = 45, kChDisplayToggle = 46, kChLabel = 48,
                  kChSerialOffset = 49;
// The channel's Momentary steps: the name to the signal label, the hardware values after the
// probe-tip values, the vertical, trigger-level and skew applies.
constexpr int32_t kChNameToLabel = 2, kChSetHwOffset = 5, kChSetHwLevel = 18,
                  kChSetHwSupplLevel = 21, kChApplyVertical = 28, kChApplyTriggerLevels = 29,
                  kChApplySkews = 32;

// Applies the pending skew changes of every skew source relative to the trigger source.
void ApplyChannelSkews();
// The effective skew last applied to skew source s (0-5).
float EffectiveSkew(int32_t s);

// Sets channel n's scale to fullScale / 8 and its offset to `offset` given in reference
// `reference` (0 top, 1 middle, 2 bottom), converted to the channel's own reference; in the
// magnify mode the magnify pair takes them. Used by autoscale, default setup and calibration.
void SetChannelScaleOffset(int32_t n, int32_t reference, double fullScale, double offset);
