// Autoscale: the search of the external trigger input, the trigger choice and the horizontal
// search over a ladder of horizontal ranges.
#include <algorithm>
#include <cmath>

#include "acquisition/scope_timer.h"
#include "core/instrument_info.h"
#include "core/number_format.h"
#include "core/step_sequences.h"
#include "measure/measure_engine_if.h"
#include "settings/autoscale.h"
#include "settings/channel_groups.h"
#include "settings/channel_sets.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "settings/timebase.h"
#include "signals/constant_sets.h"

namespace {

// Full-screen horizontal ranges, step 8 the shortest; step 0 serves only the external-trigger
// delay search.
constexpr float kLadder[9] = {0.1f, 0.05f, 5e-3f, 5e-4f, 5e-5f, 5e-6f, 5e-7f, 5e-8f, 5e-9f};

// A signal must span more than this part of the range for its period to count (1.3 divisions).
constexpr float kMinimumSpan = 0.1625f;

double AutoscaleHorizontalClamp(double x, double lo, double hi) {
  return x < lo ? lo : (x > hi ? hi : x);
}

// Both passes of the latch search wait this long for a trigger at the new level.
constexpr double kLatchWait = 0.02;

// The level must have reached the hardware and settled before the latch is cleared or read,
// otherwise the latch would answer for the previous level.
void WriteLevelAndWait(int32_t source, double level) {
  SetTriggerLevelControl(source, level, 1);
  AutoscaleUpdate();
  WaitSourcesSettled(sSignalSet(128, source));
}

// The level of a trigger source (its own for a channel, the external input's otherwise).
double LevelOf(const sAutoscaleWork& w, int32_t source) {
  // A channel that was searched as the external source has its level in extLevel, so it is
  // excluded here.
  if (source >= 0 && source <= 3 && source != w.extSource) return w.ch[source].triggerLevel;
  return w.extLevel;
}

}  // namespace

// Finds the lowest and highest level the signal reaches and puts the trigger level midway and the
// second level a tenth of the way up. An extent of -1 to 1 gives 0 and -0.8. Without a usable
// signal extFound stays 0 and ChooseAutoscaleTrigger() turns to the channels.
void SearchExternalTrigger(int32_t source, sAutoscaleWork& w) {
  w.extFound = 0;
  w.extSource = source;
  SetChannelsDisplayed(sSignalSet(36, 0), 0);
  double extent[3];
  TriggerLevelLimits(source, 1, extent);
  const double span = extent[1] - extent[0];
  // The extent goes in as the level limits with their resolution and comes back as the signal's
  // bottom and top.
  if (g_InstrumentInfo.IsKandorModel() && g_InstrumentInfo.HasExtTriggerChannel())
    SearchExtentByAcquisition(source, extent);
  else
    SearchExtentByTriggerLatch(source, extent);
  const double bottom = extent[0], top = extent[1];
  // The signal must cover at least 1 percent of the adjustable span: 0.1 for limits of -5 and 5.
  // The second test refuses the 0, 0 that the searches return for no signal, even if the span is
  // zero.
  if (top - bottom >= 0.01 * span && top - bottom > 0) {
    w.extLevel = static_cast<float>(bottom + (top - bottom) / 2);
    SetTriggerLevelControl(source, w.extLevel, 1);
    w.extSecondLevel = static_cast<float>(bottom + 0.1 * (top - bottom));
    SetTriggerLevelControl(source, w.extSecondLevel, 0);
    w.extFound = 1;
    AutoscaleUpdate();
  }
}

// Narrows down the top and then the bottom of the signal by moving the trigger level and looking
// at the latch. Both come back as 0 when the extent is below 3 percent of the level range for the
// external input, or 1 percent for a channel.
void SearchExtentByTriggerLatch(int32_t source, double extent[3]) {
  const double min = extent[0], max = extent[1], res = extent[2];
  const bool external = source == kExternalTriggerSource;
  // The floor of 1e-12 keeps the stop width above zero when the resolution is zero; the limit of
  // 200 rounds ends the loops in any case.
  const double stop = std::max((external ? 10 : 2) * res, 1e-12);
  const double tooSmall = (external ? 0.03 : 0.01) * (max - min);
  SetEdgeTrigger(source, 1, 0, 0, 0);
  AutoscaleUpdate();
  // Top: from above, a level the signal reaches sets the latch.
  double lo = min, hi = max;
  for (int32_t i = 0; hi - lo > stop && i < 200; ++i) {
    // The probe sits at two thirds of the interval, not the middle. From -5 to 5 it is 1.67: a
    // trigger leaves 1.67 to 5, no trigger leaves -5 to 1.67.
    const double mid = lo + (hi - lo) * 2 / 3;
    // The level is parked at the upper bound before the latch is cleared, so what the latch shows
    // later comes from the move to the probe level.
    WriteLevelAndWait(source, hi);
    ClearTriggerLatch();
    WriteLevelAndWait(source, mid);
    g_ScopeTimerTable.Delay(kLatchWait);
    (TriggerLatched() ? lo : hi) = mid;
  }
  // hi is the lowest level tried without a trigger, or the upper limit if there was none.
  const double top = hi;
  // Bottom: on the falling slope, from below.
  SetEdgeTrigger(source, 0, 0, 0, 0);
  lo = min;
  // The bottom cannot lie above the top just found, so the second search starts from there.
  hi = top;
  for (int32_t i = 0; hi - lo > stop && i < 200; ++i) {
    const double mid = lo + (hi - lo) * 2 / 3;
    WriteLevelAndWait(source, lo);
    ClearTriggerLatch();
    WriteLevelAndWait(source, mid);
    g_ScopeTimerTable.Delay(kLatchWait);
    (TriggerLatched() ? hi : lo) = mid;
  }
  double bottom = lo, t = top;
  if (t - bottom < tooSmall) bottom = t = 0;
  SetEdgeTrigger(source, 1, (bottom + t) / 2);
  AutoscaleUpdate();
  extent[0] = bottom;
  extent[1] = t;
}

// Does the same job as the latch search, but decides each level by a real acquisition and halves
// the interval each time. Both ends come back as 0 when they lie closer together than the stop
// width.
void SearchExtentByAcquisition(int32_t source, double extent[3]) {
  const double min = extent[0], max = extent[1];
  const double stop = std::max(2 * extent[2], 1e-12);
  SetEdgeTrigger(source, 1, min + (max - min) / 2);
  AutoscaleUpdate();
  SetAutoTriggerOverride(2, 0.02);
  // Parks the level at the outer limit, moves it to the probe level and acquires once. True means
  // that the source itself triggered, not the automatic trigger. The override is set again after
  // each update so that it holds for the acquisition.
  auto step = [&](double park, double mid) {
    SetTriggerLevelControl(source, park, 1);
    AutoscaleUpdate();
    SetAutoTriggerOverride(2, 0.02);
    WaitSourcesSettled(sSignalSet(128, source));
    SetTriggerLevelControl(source, mid, 1);
    AutoscaleUpdate();
    SetAutoTriggerOverride(2, 0.02);
    WaitSourcesSettled(sSignalSet(128, source));
    DigitizeOnce();
    return TriggerStatus(source) == TRIG_STATUS_TRIGGERED;
  };
  double lo = min, hi = max;
  for (int32_t i = 0; hi - lo > stop && i < 200; ++i) {
    const double mid = lo + (hi - lo) / 2;
    (step(max, mid) ? lo : hi) = mid;
  }
  const double top = hi;
  // Only lo is reset; hi still holds the top and bounds the search for the bottom.
  lo = min;
  SetEdgeTrigger(source, 0, lo + (hi - lo) / 2);
  for (int32_t i = 0; hi - lo > stop && i < 200; ++i) {
    const double mid = lo + (hi - lo) / 2;
    (step(min, mid) ? hi : lo) = mid;
  }
  double bottom = lo, t = top;
  if (t - bottom < stop) bottom = t = 0;
  SetEdgeTrigger(source, 1, bottom + (t - bottom) / 2);
  AutoscaleSetControl(kGroupTrigger, 0, 2, kReqForce);
  AutoscaleUpdate(1);
  extent[0] = bottom;
  extent[1] = t;
}

// A found external trigger wins over the channels. A channel qualifies only if it wants the
// trigger and its level has been set; if none does, w.trigger stays -1 and
// FinishHorizontalAndTrigger() falls back to channel id 0.
void ChooseAutoscaleTrigger(const sSignalSet& set, sAutoscaleWork& w) {
  w.trigger = -1;
  if (w.extFound) {
    SetEdgeTrigger(w.extSource, 1, w.extLevel);
    w.trigger = w.extSource;
    return;
  }
  // The highest channel first: channel 4 is preferred over channel 1.
  for (int32_t n = 3; n >= 0; --n) {
    if (set.Contains(n) && w.ch[n].wantsTrigger && w.ch[n].levelSet) {
      w.trigger = n;
      SetEdgeTrigger(n, 1, w.ch[n].triggerLevel);
      return;
    }
  }
}

namespace {

// The amplitude of channel n at the found horizontal range: the range and offset that make the
// signal fill 6.5 divisions, and its trigger levels. False when an acquisition failed.
bool MeasureAmplitude(int32_t n, sAutoscaleWork& w) {
  sAutoscaleChannel& c = w.ch[n];
  double l[3];
  ScaleLimits(n, l);
  const double maxRange = 8 * l[1];
  for (;;) {
    if (AutoscaleDigitize() != 0) return false;
    const sMeasurementResult m = EvaluateMeasurement(kMeasDefVpp, n);
    // The side results are those of the measurement just evaluated, so they are read before
    // another one runs.
    const sMeasurementSideResults side = MeasurementSideResults();
    if (!IsMeasurementValid(m.status)) {
      // Perhaps clipped: a larger range and once more, up to the largest range.
      c.result = kAsNoSignal;
      // The channel counts as having no signal until a later pass succeeds. The doubling makes the
      // loop end at the largest range.
      c.range *= 2;
      SetChannelScaleOffset(n, 1, c.range, c.offset);
      AutoscaleUpdate();
      if (c.range < maxRange) continue;
      return true;
    }
    const double fe = AutoscaleNeighbours().MinimumRange(n);
    const double amplitude = side.maximum - side.minimum;
    // Less than a fifth of the minimum range, 1.6 of 8 divisions at the finest setting, is not
    // taken for a signal. The return value is still true, because false is kept for a failed
    // acquisition, on which the caller drops the whole set.
    if (amplitude < 0.2 * fe) {
      c.result = kAsNoSignal;
      return true;
    }
    c.amplitude = static_cast<float>(amplitude);
    double range = kAutoscaleFillFactor * amplitude;
    double offset = side.minimum + amplitude / 2;
    // When this control is set, the callers skip ArrangeChannelsVertically(), which otherwise does
    // the snapping, so the 1-2-5 step is applied here.
    if (GetControlInt(kGroupBoardService, 13)) range = 8 * SnapTo125(range / 8, 3);
    float r = static_cast<float>(range);
    ClampRangeToScale(&r, n);
    // The offset limits depend on the range, so they are read after the clamp. The offset is then
    // rounded to its resolution, and the range is fitted to the rounded value last.
    double ol[3] = {0, 0, 0};
    AutoscaleNeighbours().OffsetLimits(n, r, ol);
    if (ol[2] > 0) {
      int digits = 6;
      offset = RoundToResolution(offset, ol[2], digits);
    }
    FitRangeToOffset(static_cast<float>(offset), &r, n);
    c.range = r;
    c.offset = static_cast<float>(offset);
    c.result = kAsSettled;
    if (c.wantsTrigger) {
      TriggerLevelLimits(n, 1, l);
      c.triggerLevel = static_cast<float>(
          AutoscaleHorizontalClamp((side.minimum + side.maximum) / 2, l[0], l[1]));
      TriggerLevelLimits(n, 0, l);
      c.secondLevel = static_cast<float>(AutoscaleHorizontalClamp(
          side.minimum + 0.1 * (side.maximum - side.minimum2), l[0], l[1]));
      SetTriggerLevelControl(n, c.triggerLevel, 1);
      SetTriggerLevelControl(n, c.secondLevel, 0);
      // From now on ChooseAutoscaleTrigger() may pick this channel.
      c.levelSet = 1;
    }
    return true;
  }
}

// Half the time between the first and the second edge, or false when either is not valid.
bool EdgeCentre(int32_t n, double* position) {
  sMeasureEvalSettings s;
  s.edge = 2;
  const sMeasurementResult first = EvaluateMeasurement(kMeasDefTEdge, n, &s);
  s.edge = 3;
  const sMeasurementResult second = EvaluateMeasurement(kMeasDefTEdge, n, &s);
  // On false the position is not written, and the caller keeps the one from the ladder search.
  if (first.status != 0 || second.status != 0) return false;
  *position = (second.value - first.value) / 2;
  return true;
}

void ClearPeriodCodes(sAutoscaleWork& w) {
  for (sAutoscaleChannel& c : w.ch) c.periodCode = kPeriodNone;
}

}  // namespace

// Works in two stages. The first goes from the shortest range to longer ones until each settled
// channel has shown a period or a lone pulse; the second sets the time base for one channel after
// another and measures its amplitude there. The period codes left behind tell
// FinishHorizontalAndTrigger() which channel can set the time base.
void AutoscaleHorizontal(const sSignalSet& set, sAutoscaleWork& w) {
  bool any = false;
  for (int32_t n = 0; n < 4; ++n) any = any || (set.Contains(n) && w.ch[n].result == kAsSettled);
  if (!any) return;
  ClearPeriodCodes(w);
  for (int32_t step = 8; step >= 1; --step) {
    SetTimebaseState(1, kLadder[step], 0);
    SetChannelsDisplayed(set, kShowMeasuredChannels);
    AutoscaleUpdate();
    if (AutoscaleDigitize() != 0) {
      ClearPeriodCodes(w);
      return;
    }
    const double points = GetControlDouble(kGroupAcquisition, 2);
    bool waiting = false;
    for (int32_t n = 0; n < 4; ++n) {
      sAutoscaleChannel& c = w.ch[n];
      // A channel keeps the first step that suited it, which is the shortest range and so the
      // finest time resolution.
      if (!set.Contains(n) || c.result != kAsSettled || c.periodCode != kPeriodNone) continue;
      const sMeasurementResult m = EvaluateMeasurement(kMeasDefPeriodPlus, n);
      const sMeasurementSideResults& side = MeasurementSideResults();
      const bool spans = c.range * kMinimumSpan < side.maximum - side.minimum;
      if (m.status == kMeasStatusEdgeOnlyA || m.status == kMeasStatusEdgeOnlyB) {
        if (spans) {
          c.ladderStep = step;
          // With edges but no full period, the time span is 2.5 times the measured value. A value
          // of 1 us gives 2.5 us, and the second stage then shows 5 us.
          c.timeSpan = static_cast<float>(2.5 * m.value);
          c.position = 0.5 * m.value + side.edgeTime;
          if (m.status == kMeasStatusEdgeOnlyA) {
            c.position = -c.position;
            c.periodCode = kPeriodEdgeA;
          } else {
            c.periodCode = kPeriodEdgeB;
          }
        }
      } else if (IsMeasurementValid(m.status)) {
        // At least 1.5 periods on the screen and at least 4 samples per period.
        if (spans && kLadder[step] * 0.6666667f > m.value && points > 0 &&
            4 * kLadder[step] / points < m.value) {
          // On the 5 us step with 1000 points, periods between 0.02 us and 3.33 us are accepted; a
          // longer one waits for a later step.
          c.periodCode = kPeriodFound;
          c.ladderStep = step;
          c.timeSpan = static_cast<float>(m.value);
          c.position = 0;
        }
      }
      if (c.periodCode == kPeriodNone) waiting = true;
    }
    if (!waiting) break;
  }
  for (int32_t n = 0; n < 4; ++n) {
    sAutoscaleChannel& c = w.ch[n];
    if (!set.Contains(n) || c.periodCode == kPeriodNone) continue;
    // Each channel triggers on itself while it is measured, whichever trigger was chosen; the
    // final trigger is set again in FinishHorizontalAndTrigger().
    SetEdgeTrigger(n, 1, c.triggerLevel);
    // The screen has 10 divisions of a fifth of the time span each, so a period of 1 ms gives 0.2
    // ms per division and two periods on the screen. Time spans below 0.5 us share a fixed 50 ns
    // per division.
    const double span = c.timeSpan < 5e-7f ? 10 * SnapTo125(5e-8, 2) : 10 * SnapTo125(0.2 * c.timeSpan, 2);
    SetTimebaseState(1, span, c.position);
    AutoscaleSetControl(kGroupAcquisition, 1, 1);
    AutoscaleUpdate();
    if (!MeasureAmplitude(n, w)) {
      // A failed acquisition ends the search; the channels are dropped.
      for (int32_t k = 0; k < 4; ++k) {
        if (!set.Contains(k)) continue;
        w.ch[k].periodCode = kPeriodNone;
        w.ch[k].result = kAsNoSignal;
      }
      return;
    }
    if ((c.periodCode == kPeriodEdgeB || c.periodCode == kPeriodEdgeA) && c.result != kAsNoSignal) {
      double position = 0;
      if (EdgeCentre(n, &position)) c.position = position;
    }
    // Clearing the code keeps a channel without a signal from setting the time base later.
    if (c.result == kAsNoSignal) c.periodCode = kPeriodNone;
  }
}

// Tries longer and longer ranges from the given step until an edge of the channel is seen, then
// adds its time from the trigger to the position. Returns 0, with the position untouched, when an
// acquisition fails or no edge turns up.
int32_t MeasureExtTriggerDelay(int32_t channel, int32_t ladderStep, double* position) {
  AutoscaleSetControl(kGroupAcquisition, 1, 1);
  AutoscaleSetControl(kGroupAcquisition, 3, 1);
  double e = 0;
  bool found = false;
  for (int32_t step = std::clamp(ladderStep, 0, 8); step >= 0 && !found; --step) {
    SetTimebaseState(1, kLadder[step], 0);
    AutoscaleUpdate();
    if (AutoscaleDigitize() != 0) return 0;
    const sMeasurementResult m = EvaluateMeasurement(kMeasDefTEdge, channel);
    if (m.status < kMeasStatusInvalid) {
      e = m.value;
      found = true;
    }
  }
  if (!found) return 0;
  const sMeasurementResult p = EvaluateMeasurement(kMeasDefPeriodWide, channel);
  const double period = p.value;
  if (IsMeasurementValid(p.status) && period > 0) {
    // The edge nearest the trigger: whole periods off first.
    if (e >= 0) {
      // An edge at 7.5 with a period of 2 first loses three periods and becomes 1.5; the neighbour
      // one period earlier, at -0.5, is nearer and is taken. The loop after it catches what
      // rounding leaves over.
      if (period < e) e -= std::ceil(e / period - 1) * period;
      while (period < e) e -= period;
      *position += (period - e < e) ? e - period : e;
    } else {
      // The mirror image for an edge before the trigger: -7.5 becomes -1.5, and +0.5 is taken.
      if (period < -e) e += std::ceil(-e / period - 1) * period;
      while (period < -e) e += period;
      *position += (period + e < -e) ? period + e : e;
    }
  } else {
    *position += e;
  }
  return 1;
}

// Settles the time base and the trigger once the amplitudes are known, and returns the channels
// that still have a signal. It must run after AutoscaleHorizontal(), whose period codes and
// positions it uses.
sSignalSet FinishHorizontalAndTrigger(sAutoscaleWork& w) {
  sSignalSet final(36);
  for (int32_t n = 0; n < 4; ++n)
    if ((g_InstalledChannels.Contains(n) && (w.verticalOnly || gAutoscaleAnalog.Contains(n))) ||
        w.keep.Contains(n))
      final.Add(n);
  sSignalSet signals(36);
  bool anySettled = false;
  for (const sAutoscaleChannel& c : w.ch) anySettled = anySettled || c.result == kAsSettled;
  bool lost = false;
  int32_t h = -1;
  for (int32_t n = 3; n >= 0; --n) {
    if (!final.Contains(n)) continue;
    sAutoscaleChannel& c = w.ch[n];
    if (c.result != kAsNoSignal) {
      signals.Add(n);
    } else {
      // A channel without a signal goes back to the scale and offset it started with.
      SetChannelScaleOffset(n, 1, 8.0 * c.startScale, c.startOffset);
      // The trigger was chosen before the horizontal search, which can still drop that channel.
      if (w.trigger == n) {
        w.trigger = -1;
        lost = true;
      }
    }
    // The loop runs downwards, so the highest channel with a period sets the time base.
    if (anySettled && h < 0 && c.periodCode != kPeriodNone) h = n;
  }
  // A lost trigger is chosen again among the channels that kept their signal.
  if (lost) ChooseAutoscaleTrigger(signals, w);
  if (h >= 0) {
    sAutoscaleChannel& c = w.ch[h];
    if (w.trigger >= 0 && w.trigger != h) {
      SetEdgeTrigger(w.trigger, 1, LevelOf(w, w.trigger));
      final.Add(h);
      SetChannelsDisplayed(final, kShowMeasuredChannels);
      // The position was measured with the channel triggering on itself and does not hold for
      // another source. It becomes 0 for a channel trigger and is measured anew for an external
      // one.
      if (w.trigger < kExternalTriggerSource) {
        c.position = 0;
      } else {
        double position = c.position;
        c.position = MeasureExtTriggerDelay(h, c.ladderStep, &position) ? position : 0;
      }
    }
    SetTimebaseState(1, 10 * SnapTo125(0.2 * c.timeSpan, 2), c.position);
  } else {
    // No channel has a period, so the earlier time base returns; the saved scale is per division,
    // hence the factor 10.
    SetTimebaseState(1, 10 * w.savedScale, w.savedPosition);
  }
  if (w.trigger < 0) {
    AutoscaleUpdate();
    SetEdgeTrigger(0, 1, LevelNearestZero(0));
  } else {
    SetEdgeTrigger(w.trigger, 1, LevelOf(w, w.trigger));
  }
  return signals;
}
