// Autoscale: the sequence, the arrangement of the channels that carry a signal, the completion,
// and the vertical-only autoscale.
#include <algorithm>
#include <cmath>

#include "core/analysis_requests.h"
#include "core/number_format.h"
#include "core/step_sequences.h"
#include "settings/acquisition_settings.h"
#include "settings/autoscale.h"
#include "settings/channel_groups.h"
#include "settings/channel_sets.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_script.h"
#include "settings/control_values.h"
#include "settings/digital_channels.h"
#include "settings/display_switches.h"
#include "settings/hw_autoscale.h"
#include "settings/measure_setup.h"
#include "settings/setup_slots.h"
#include "signals/constant_sets.h"

namespace {

// Display control 24/7: the stopped display stays frozen.
constexpr int32_t kDisplayCtlStoppedFrozen = 7;

// What the vertical-only search starts from: no expansion, processing mode 6 at level 1, the
// auxiliary definition 0, standard thresholds, roll mode off; after the first function group's
// press, no measurement mode and a display that is not frozen when stopped.
constexpr sControlStep kVerticalOnlyPresets[] = {
    {kGroupAcquisition, kAcqExpandAbout, 0},
    {kGroupAcquisition, kAcqProcessingMode, 6},
    {kGroupAcquisition, kAcqProcessingLevel, 1},
    {kGroupMeasureSetup, kMeasCtlAuxDefinition, 0},
    {kGroupMeasureSetup, kMeasCtlThresholdDefinition, kThresholdStandard},
    {kGroupDisplayConfig, kCfgRollMode, 0},
};
constexpr sControlStep kVerticalOnlyDisplayPresets[] = {
    {kGroupMeasureSetup, kMeasCtlMode, 0},
    {kGroupDisplay, kDisplayCtlStoppedFrozen, 0},
};

// Offset corrections in divisions for a channel clamped to its scale limits, by the number of
// stacked channels (rows) and the channel's place in the stack (columns).
constexpr float kStackCorrection[5][4] = {
    {0, 0, 0, 0}, {0, 0, 0, 0}, {1, -1, 0, 0}, {1, 0, -1, 0}, {1, 3, -3, -1}};

// The offset limits depend on the range, so an offset that passes here has to be tested again once
// the range changes. Both ends count as inside.
bool AutoscaleFinishOffsetInside(int32_t n, double range, double offset) {
  double l[3] = {0, 0, 0};
  AutoscaleNeighbours().OffsetLimits(n, range, l);
  return offset >= l[0] && offset <= l[1];
}

int32_t InstalledAnalogCount() {
  int32_t count = 0;
  for (int32_t n = 0; n < 4; ++n) count += g_InstalledChannels.Contains(n) ? 1 : 0;
  return count;
}

// Signal ids 0 to 3 are the analog channels and 4 to 35 the digital ones. Autoscale() uses this to
// judge the analog search by its analog signals alone.
sSignalSet AnalogPart(const sSignalSet& s) {
  sSignalSet r(36);
  for (int32_t n = 0; n < 4; ++n)
    if (s.Contains(n)) r.Add(n);
  return r;
}

// The work values of the channels the hardware-assisted search found: their settings as it
// left them.
void TakeHardwareResults(sAutoscaleWork& w) {
  for (int32_t n = 0; n < 4; ++n) {
    sAutoscaleChannel& c = w.ch[n];
    // A channel in neither set is skipped and keeps the result it already has in the work values.
    if (!gHwAnalogFound.Contains(n) && !gHwAnalogDc.Contains(n)) continue;
    c.result = kAsSettled;
    // The control holds a scale per division, the work values a range over 8 divisions: a scale of
    // 0.5 becomes a range of 4.
    c.range = static_cast<float>(8 * GetControlDouble(ChannelGroup(n), kChScale));
    c.offset = static_cast<float>(GetControlDouble(ChannelGroup(n), kChOffset));
    c.triggerLevel = static_cast<float>(GetControlDouble(ChannelGroup(n), kChLevel));
    // Zero stands for an unknown amplitude here; ArrangeChannelsVertically() then enlarges the
    // range by the full number of slots.
    c.amplitude = 0;
  }
}

// The hardware-assisted search, with its trigger choice, its horizontal search and, for a full
// autoscale, the arrangement. Returns its result and fills the signal set.
int32_t RunHardwareSearch(sAutoscaleWork& w, sSignalSet* signals) {
  const int32_t r = g_pDigitalAutoscale->Run(w.verticalOnly ? sSignalSet(36) : w.keep);
  // The arrangement below reads result, range and offset from w, so the hardware's settings must
  // be copied before it runs.
  TakeHardwareResults(w);
  if (r == 0 && !w.verticalOnly) {
    SelectTriggerAfterHardwareSearch();
    AutoscaleDigitalTimebase(gHwAnalogFound.IsEmpty() ? gHwDigitalToggling : gHwAnalogFound);
    int32_t digital = 0, analog = 0;
    for (int32_t id = 4; id < 36; ++id) digital += gHwDigitalShown.Contains(id) ? 1 : 0;
    for (int32_t n = 0; n < 4; ++n) analog += gHwAnalogFound.Contains(n) ? 1 : 0;
    // With 1 to 5 digital channels shown and at most 2 analog ones found, the arrangement doubles
    // its slots, which keeps the analog channels in the upper half of a single grid.
    if (GetControlInt(kGroupBoardService, 13) == 0)
      ArrangeChannelsVertically(w.keep, w, digital >= 1 && digital <= 5 && analog <= 2 ? 1 : 0);
  }
  *signals = sSignalSet(36);
  for (int32_t id = 0; id < 36; ++id)
    if (gHwAnalogFound.Contains(id) || gHwAnalogDc.Contains(id) || w.keep.Contains(id))
      signals->Add(id);
  return r;
}

// The analog search with the trigger choice and the horizontal search; for a full autoscale also
// the arrangement and the final horizontal and trigger. Returns the signal set.
sSignalSet RunAnalogSearch(sAutoscaleWork& w) {
  const sSignalSet found = SearchAnalogChannels(w);
  ChooseAutoscaleTrigger(found, w);
  AutoscaleHorizontal(found, w);
  // The vertical-only caller takes its results from w, where the offset must still be the middle
  // of the signal, so the arrangement may not touch it.
  if (w.verticalOnly) return found;
  if (GetControlInt(kGroupBoardService, 13) == 0) ArrangeChannelsVertically(w.keep, w, 0);
  // The set is built anew because a channel can lose its signal during the horizontal search; the
  // loop below then adds the kept channels, with or without a signal.
  sSignalSet signals = FinishHorizontalAndTrigger(w);
  for (int32_t id = 0; id < 36; ++id)
    if (w.keep.Contains(id)) signals.Add(id);
  return signals;
}

}  // namespace

// Returns 1 when the range was already within the limits and 0 when it was changed. With scale
// limits of 0.001 and 5 the range may run from 0.008 to 40, so 50 becomes 40.
int32_t ClampRangeToScale(float* range, int32_t channel) {
  double l[3];
  ScaleLimits(channel, l);
  const float lo = static_cast<float>(8 * l[0]), hi = static_cast<float>(8 * l[1]);
  if (*range < lo) {
    *range = lo;
    return 0;
  }
  if (*range > hi) {
    *range = hi;
    return 0;
  }
  return 1;
}

// Returns 1 and leaves the range alone when the offset is allowed at it, otherwise 0 with a new
// range. The clamp comes last, so the scale limits take precedence over the offset.
int32_t FitRangeToOffset(float offset, float* range, int32_t channel) {
  if (AutoscaleFinishOffsetInside(channel, *range, offset)) return 1;
  *range = static_cast<float>(AutoscaleNeighbours().RangeForOffset(channel, offset));
  ClampRangeToScale(range, channel);
  return 0;
}

// Gives each channel of a grid one of e equal slots, lowest channel on top, by enlarging its range
// and shifting its offset. Two channels of amplitude 3.25 and range 4 both get a range of 8; their
// offsets move by -2 and +2, which puts them 2 divisions above and below the middle.
void ArrangeChannelsVertically(const sSignalSet& keep, sAutoscaleWork& w, int32_t doubled) {
  const int32_t grids = std::max(1, AutoscaleNeighbours().GridCount());
  const int32_t installed = std::max(1, InstalledAnalogCount());
  for (int32_t g = 0; g < grids; ++g) {
    int32_t members[4];
    int32_t e = 0;
    for (int32_t n = 0; n < 4; ++n) {
      if (!g_InstalledChannels.Contains(n) || !gAutoscaleAnalog.Contains(n)) continue;
      // A kept channel takes a slot even without a signal.
      if (!keep.Contains(n) && w.ch[n].result == kAsNoSignal) continue;
      if (grids > 1 && AutoscaleNeighbours().GridOfChannel(n) != g) continue;
      members[e++] = n;
    }
    // From here count is the number of real channels and e the number of slots; they differ when
    // the slots are doubled.
    const int32_t count = e;
    if (grids == 1 && doubled) e *= 2;
    if (e == 0) e = 1;
    const bool stacked = e > 1;
    // f is the distance of a slot's centre from the middle of the screen, in slots. For four slots
    // it runs 1.5, 0.5, -0.5, -1.5, dropping by one per channel.
    double f = stacked ? (e - 1) / 2.0 : 0;
    for (int32_t p = 0; p < count; ++p) {
      const int32_t n = members[p];
      sAutoscaleChannel& c = w.ch[n];
      double k = e;
      // A signal that does not fill its range needs less enlargement. With two slots, amplitude
      // 1.625 in a range of 4 gives 1.625 * 2 * 8 / (4 * 6.5) = 1, so the range stays as it is.
      if (c.amplitude > 0 && e > 1) k = std::min<double>(e, c.amplitude * e * 8 / (c.range * 6.5));
      const double fe = AutoscaleNeighbours().MinimumRange(n);
      // The factor is held at 1 or more, so stacking does not shrink a range, and the result is at
      // least the channel's minimum range.
      float range = static_cast<float>(std::max(std::max(k, 1.0) * c.range, fe));
      const float unclamped = range;
      const int32_t inside = ClampRangeToScale(&range, n);
      const double before = c.offset;
      double offset = before;
      if (!stacked) {
        range = static_cast<float>(8 * SnapTo125(range / 8.0, 3));
        offset -= range * f / e;
      } else {
        range = static_cast<float>(8 * SnapToFineSequence(range / 8.0, 2));
        offset -= range * f / e;
        const float j = (e <= 4 && p < 4) ? kStackCorrection[e][p] : 0.0f;
        if (!inside && std::fabs(j) > 0.01f) {
          // Both branches below reduce kk by the size of ll and apply only a positive remainder,
          // so a correction cannot turn against the sign of its table entry.
          const double kk = unclamped / installed * 0.5;
          const double ll = j / (range / 8.0);
          if (j < 0 && kk + ll > 0) offset -= kk + ll;
          if (j > 0 && kk - ll > 0) offset += kk - ll;
        }
      }
      // When the offset is not allowed, the range is changed first and the shift worked out again
      // from the original offset, because the shift is proportional to the range. This drops the
      // stack correction.
      if (!AutoscaleFinishOffsetInside(n, range, offset)) {
        FitRangeToOffset(static_cast<float>(offset), &range, n);
        offset = before - f * range / e;
      }
      // The offset may have just been recomputed, so it is checked once more against the final
      // range.
      FitRangeToOffset(static_cast<float>(offset), &range, n);
      f -= 1;
      c.range = range;
      c.offset = static_cast<float>(offset);
      SetChannelScaleOffset(n, 1, c.range, c.offset);
    }
  }
  AutoscaleUpdate();
}

// Common end of both search paths; the result is passed through unchanged. The hardware autoscale
// object is used here on either path, so it must exist even when the hardware search is not
// available.
int32_t CompleteAutoscale(const sSignalSet& signalSet, int32_t result) {
  g_MeasurementSettings.rangeMode = SavedMeasurementRangeMode();
  SetChannelsDisplayed(signalSet, 1);
  sSignalSet digital(36);
  for (int32_t id = 4; id < 36; ++id)
    if (signalSet.Contains(id)) digital.Add(id);
  if (!digital.IsEmpty()) AutoscaleNeighbours().SetDigitalChannelsOn(digital);
  AutoscaleSetControl(kGroupTrigger, 0, 2);
  g_pDigitalAutoscale->RestoreUnfoundChannels(signalSet);
  AutoscaleUpdate();
  g_pDigitalAutoscale->SetActive(0);
  return result;
}

// Returns 0 for success and 1 when nothing was found. The work values are reset first, so nothing
// from the previous run is taken for a result of this one.
int32_t Autoscale() {
  sAutoscaleWork& w = LastAutoscaleWork();
  w = sAutoscaleWork{};
  PrepareAutoscale(w);
  sSignalSet signals(36);
  int32_t result = 1;
  if (IsHardwareAutoscaleAvailable()) {
    result = RunHardwareSearch(w, &signals) != 0 ? 1 : 0;
  } else {
    signals = RunAnalogSearch(w);
    // Digital signals alone do not count as success here, while a kept analog channel does.
    result = AnalogPart(signals).IsEmpty() ? 1 : 0;
  }
  return CompleteAutoscale(signals, result);
}

// Runs the whole search on the live settings, recalls the setup saved at the start, and then
// writes back only what the three sets ask for: range and offset, trigger levels, or measurement
// thresholds. The results survive the recall because they are held in the work values.
void AutoscaleVertical(const sSignalSet& vertical, const sSignalSet& levels,
                       const sSignalSet& thresholds) {
  // This has to come before the presets, since the recall at the end can only bring back what the
  // slot holds.
  SaveSetup(kUndoAutoscaleSlot, 0);
  RefreshAutoscaleSets(1);
  RunControlScript(kVerticalOnlyPresets);
  PressControlById(FunctionGroup(0), 15);
  RunControlScript(kVerticalOnlyDisplayPresets);
  // The flag is a counter raised only around this one press, so an outer user's count is
  // preserved.
  ++g_ReapplyFlag;
  PressControlById(kGroupMeasureSetup, 0);
  --g_ReapplyFlag;
  AutoscaleSetControl(kGroupDigital, kDigState, 0);

  sAutoscaleWork& w = LastAutoscaleWork();
  w = sAutoscaleWork{};
  w.verticalOnly = 1;
  PrepareAutoscale(w);
  sSignalSet signals(36);
  if (IsHardwareAutoscaleAvailable())
    RunHardwareSearch(w, &signals);
  else
    signals = RunAnalogSearch(w);

  // Everything goes back to the state before; only the chosen results are applied.
  AutoscaleSetControl(kGroupTrigger, 0, 2);
  g_pDigitalAutoscale->RestoreUnfoundChannels(signals);
  RecallSetup(kUndoAutoscaleSlot, 0, 0);
  g_MeasurementSettings.rangeMode = SavedMeasurementRangeMode();
  if (!vertical.IsEmpty()) ApplyVerticalResults(vertical, w);
  if (!levels.IsEmpty()) ApplyTriggerLevels(levels, w);
  if (!thresholds.IsEmpty()) ApplyMeasurementThresholds(thresholds, w);
  AutoscaleUpdate();
  g_pDigitalAutoscale->SetActive(0);
}

// Control 26 takes the displayed analog channels, 27 to 30 a single one: 28 gives channel id 1.
// With another number the set stays empty and no vertical result is applied.
void OnAutoscaleVerticalKey(int32_t control) {
  sSignalSet vertical(36);
  if (control == 26) {
    for (int32_t n = 0; n < 4; ++n)
      if (g_DisplayedChannels.Contains(n)) vertical.Add(n);
  } else if (control >= 27 && control <= 30) {
    vertical.Add(control - 27);
  }
  AutoscaleVertical(vertical, sSignalSet(36), sSignalSet(36));
}

void ApplyVerticalResults(const sSignalSet& set, const sAutoscaleWork& w) {
  for (int32_t n = 0; n < 4; ++n) {
    const sAutoscaleChannel& c = w.ch[n];
    if (!set.Contains(n) || c.result == kAsNoSignal) continue;
    double l[3];
    ScaleLimits(n, l);
    const float range =
        std::max(c.range, static_cast<float>(AutoscaleNeighbours().MinimumRange(n)));
    int digits = 3;
    // 0.13125 is 1.05 / 8, the scale per division with 5 percent to spare. A range of 4 gives
    // 0.525, rounded to the channel's scale resolution, and so a range of about 4.2.
    const float scale = RoundToResolutionFloat(range * 0.13125f, static_cast<float>(l[2]), digits);
    SetChannelScaleOffset(n, 1, 8.0 * scale, c.offset);
  }
  AutoscaleUpdate();
}

void ApplyTriggerLevels(const sSignalSet& set, const sAutoscaleWork& w) {
  for (int32_t n = 0; n < 4; ++n)
    if (set.Contains(n) && w.ch[n].result != kAsNoSignal)
      SetTriggerLevelControl(n, w.ch[n].triggerLevel, 1);
  AutoscaleUpdate();
}

void ApplyMeasurementThresholds(const sSignalSet& set, const sAutoscaleWork& w) {
  AutoscaleSetControl(kGroupMeasureSetup, 85, 1);
  for (int32_t n = 0; n < 4; ++n) {
    const sAutoscaleChannel& c = w.ch[n];
    if (!set.Contains(n) || c.result == kAsNoSignal) continue;
    // The channel number is written before the other threshold controls, and the limits are read
    // only afterwards, once per channel.
    AutoscaleSetControl(kGroupMeasureSetup, 84, n);
    AutoscaleSetControl(kGroupMeasureSetup, 35, 4);
    // No arrangement has shifted the offset in a vertical-only run, so it serves as the middle
    // level of the signal.
    double level = c.offset;
    // A small offset counts as zero only if the range is large enough for that not to matter:
    // 0.004 becomes 0 at a range of 1, but stays at a range of 0.05.
    if (std::fabs(c.offset) < 0.01 && c.range * 0.1 > 0.01) level = 0;
    double l[3] = {0, 0, 0};
    if (sControl* lc = FindControl(kGroupMeasureSetup, 32)) {
      GetContinuousLimits(lc, l);
      AutoscaleSetControl(kGroupMeasureSetup, 32, std::clamp(level, l[0], l[1]));
    }
    // The threshold distance is a tenth of the range, 0.4 for a range of 4, held within the
    // control's limits. A control that is not found is passed over.
    if (sControl* hc = FindControl(kGroupMeasureSetup, 109)) {
      GetContinuousLimits(hc, l);
      AutoscaleSetControl(kGroupMeasureSetup, 109, std::clamp(c.range * 0.1, l[0], l[1]));
    }
  }
  AutoscaleUpdate();
}
