// Autoscale: the source sets, the services the searches share and the vertical search of the
// analog channels.
#include "settings/autoscale.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "acquisition/scope_timer.h"
#include "core/contract.h"
#include "core/instrument_info.h"
#include "core/number_format.h"
#include "measure/measure_engine_if.h"
#include "settings/acquisition_settings.h"
#include "settings/channel_groups.h"
#include "settings/channel_sets.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_script.h"
#include "settings/control_values.h"
#include "settings/digital_bulk.h"
#include "settings/hw_autoscale.h"
#include "settings/measure_setup.h"
#include "settings/single_shot.h"
#include "settings/timebase.h"
#include "signals/constant_sets.h"
#include "trigger/trig_driver.h"
#include "trigger/trigger_latch.h"

sSignalSet gAutoscaleDisplayed(36);
sSignalSet gAutoscaleAnalog(36);
sSignalSet gAutoscaleKeep(36);
sSignalSet gAutoscaleSources(128);

namespace {

constexpr int32_t kAutoscalePreferenceId = 36;  // 18/36 "Autoscale"
constexpr int32_t kDisplayedChannelsOnly = 1;
// How far from the screen's centre, in divisions of the channel's scale, the search sets levels.
constexpr double kAutoscaleLevelReachDivisions = 6;

// The longest wait for a settling timer: a timer that never runs out must not hold the search.
constexpr auto kSettleWaitLimit = std::chrono::seconds(2);

sSignalSet Intersect(const sSignalSet& a, const sSignalSet& b, int32_t size) {
  sSignalSet r(size);
  for (int32_t id = 0; id < size; ++id)
    if (a.Contains(id) && b.Contains(id)) r.Add(id);
  return r;
}

cContract<cAutoscaleNeighbours> g_autoscaleNeighbours;

sAutoscaleWork g_lastWork;

}  // namespace

cAutoscaleNeighbours& AutoscaleNeighbours() { return g_autoscaleNeighbours.Get(); }
void InstallAutoscaleNeighbours(std::unique_ptr<cAutoscaleNeighbours> impl) {
  g_autoscaleNeighbours.Install(std::move(impl));
}

// The default front end: the channel's offset control limits, whatever the range.
void cAutoscaleNeighbours::OffsetLimits(int32_t n, double, double out[3]) {
  GetContinuousLimits(FindControl(ChannelGroup(n), kChOffset), out);
}
// The default front end needs its smallest range for any offset (the default's, whatever an
// implementation makes of MinimumRange).
double cAutoscaleNeighbours::RangeForOffset(int32_t n, double) {
  return cAutoscaleNeighbours::MinimumRange(n);
}
// The smallest range the channel's scale control allows.
double cAutoscaleNeighbours::MinimumRange(int32_t n) {
  double l[3] = {0, 0, 0};
  ScaleLimits(n, l);
  return 8 * l[0];
}
void cAutoscaleNeighbours::SetDigitalChannelsOn(const sSignalSet& set) {
  ::SetDigitalChannelsOn(set, 1, 0, 0);
}
int32_t cAutoscaleNeighbours::Digitize() { return RunDigitizePass(50, 1); }

sAutoscaleWork& LastAutoscaleWork() { return g_lastWork; }

// ---- Source sets

void RefreshAutoscaleSets(int32_t force) {
  gAutoscaleDisplayed = Intersect(g_DisplayedChannels, sSignalSet(36, 0, 35), 36);
  gAutoscaleAnalog = sSignalSet(36, 0, 3);
  gAutoscaleKeep = sSignalSet(36);
  if (force || GetControlInt(kGroupPreferences, kAutoscalePreferenceId) == kDisplayedChannelsOnly) {
    gAutoscaleAnalog = Intersect(sSignalSet(36, 0, 3), gAutoscaleDisplayed, 36);
    gAutoscaleKeep = gAutoscaleDisplayed;
  }
  gAutoscaleSources = sSignalSet(128);
  for (int32_t id = 0; id <= 37; ++id)
    if (g_TriggerCapableSources.Contains(id)) gAutoscaleSources.Add(id);
}
sSignalSet GetAutoscaleAnalog() { return gAutoscaleAnalog; }
sSignalSet GetAutoscaleKeep() { return gAutoscaleKeep; }
sSignalSet GetAutoscaleDisplayed() { return gAutoscaleDisplayed; }
sSignalSet GetAutoscaleSources() { return gAutoscaleSources; }

// ---- Services

double Round6(double x) { return RoundToSignificant(x, 6); }

void ScaleLimits(int32_t n, double out[3]) {
  out[0] = out[1] = out[2] = 0;
  GetContinuousLimits(FindControl(ChannelGroup(n), kChScale), out);
}

void TriggerLevelLimits(int32_t source, int32_t which, double out[3]) {
  out[0] = out[1] = out[2] = 0;
  sControl* c = nullptr;
  if (source == kExternalTriggerSource)
    c = FindControl(kGroupTrigger, 104);
  else if (IsAnalogSource(source))
    c = FindControl(ChannelGroup(source), which ? kChLevel : kChSupplLevel);
  if (!c) return;
  GetContinuousLimits(c, out);
  if (!IsAnalogSource(source)) return;
  // The level controls span the largest scale's screen whatever the channel's scale; the
  // comparators reach only so far beyond the screen at the scale the search has set, and a level
  // they cannot reach is parked where the comparator says the opposite of the truth. The levels
  // the search tries stay within that reach.
  const sChannelSettings& rec = ChannelCurrentRecord(source);
  if (!(rec.scale > 0)) return;
  const double centre =
      VerticalSpanOf(rec.scale, rec.offset, rec.offsetReference, rec.referencePosition).centre;
  const double reach = kAutoscaleLevelReachDivisions * rec.scale;
  const double lo = std::max(out[0], centre - reach), hi = std::min(out[1], centre + reach);
  if (lo < hi) {
    out[0] = lo;
    out[1] = hi;
  }
}

void AutoscaleSetControl(int32_t group, int32_t id, double value, uint16_t flags) {
  SetControlNumber(group, id, value, flags);
}

void SetEdgeTrigger(int32_t source, int32_t slope, double level, int32_t mode, int32_t second) {
  SetControlNumber(kGroupTrigger, 0, mode);
  SetControlNumber(kGroupTrigger, 6, second);
  SetControlNumber(kGroupTrigger, 2, 0);
  SetControlNumber(kGroupTrigger, 7, source);
  if (source == kExternalTriggerSource) {
    SetControlNumber(kGroupTrigger, 103, slope);
    SetControlNumber(kGroupTrigger, 104, level);
  } else if (IsAnalogSource(source)) {
    SetControlNumber(ChannelGroup(source), kChSlope, slope);
    SetControlNumber(ChannelGroup(source), kChLevel, level);
  } else if (IsDigitalSource(source)) {
    SetControlNumber(kGroupDigital, 35, slope);
  }
}

void SetTriggerLevelControl(int32_t source, double level, int32_t which) {
  if (source == kExternalTriggerSource) {
    if (which) SetControlNumber(kGroupTrigger, 104, level);
  } else if (IsAnalogSource(source)) {
    SetControlNumber(ChannelGroup(source), which ? kChLevel : kChSupplLevel, level);
  }
}

void SetAutoTriggerOverride(int32_t type, double seconds) {
  SetAutoTrigger(type, static_cast<float>(seconds));
}

void AutoscaleUpdate(int32_t refresh) { UpdateControls(refresh, 44); }

sSignalSet AutoscaleTimerSet(const sSignalSet& sources) {
  sSignalSet timers = TimerSet();
  for (int32_t id = 0; id < 128; ++id) {
    if (!sources.Contains(id)) continue;
    if (id <= 3)
      timers.Add(id);
    else if (id <= 11)
      timers.Add(31);
    else if (id < 20)
      timers.Add(32);
    else if (id == kExternalTriggerSource)
      timers.Add(4);
  }
  return timers;
}

void WaitSourcesSettled(const sSignalSet& sources) {
  const sSignalSet timers = AutoscaleTimerSet(sources);
  const auto until = std::chrono::steady_clock::now() + kSettleWaitLimit;
  while (!g_ScopeTimerTable.AreAllExpired(timers) && std::chrono::steady_clock::now() < until)
    std::this_thread::yield();
}

int32_t TriggerStatus(int32_t source) {
  cSingleShotNeighbours& n = SingleShotNeighbours();
  // A status that never reports done is given up after a bounded number of reads; a record that
  // never completed is no trigger.
  uint32_t status = n.ReadStatus();
  bool done = n.IsDone(status);
  for (int32_t i = 1; !done && i < kStatusReadLimit; ++i) done = n.IsDone(status = n.ReadStatus());
  if (done && n.IsTriggered(status)) return TRIG_STATUS_TRIGGERED;
  return n.ComparatorSet(source, 1) ? TRIG_STATUS_LEVEL_LT : TRIG_STATUS_LEVEL_GT;
}

int32_t TriggerLatched() { return PrimaryTriggerChip().GetChipIF()->IsTriggerLatched() ? 1 : 0; }
void ClearTriggerLatch() { PrimaryTriggerChip().GetChipIF()->ClearTriggerLatch(); }

void DigitizeOnce() {
  cSingleShotNeighbours& n = SingleShotNeighbours();
  n.AbortAcquisition();
  n.RunMemCtlAcquisition(1, 0, nullptr, 1);
}

int32_t AutoscaleDigitize() { return AutoscaleNeighbours().Digitize(); }

// ---- Vertical search

namespace {

double Clamp(double x, double lo, double hi) { return x < lo ? lo : (x > hi ? hi : x); }

void OffsetLimits(int32_t n, double range, double out[3]) {
  out[0] = out[1] = out[2] = 0;
  AutoscaleNeighbours().OffsetLimits(n, range, out);
}
bool OffsetInside(int32_t n, double range, double offset) {
  double l[3];
  OffsetLimits(n, range, l);
  return offset >= l[0] && offset <= l[1];
}
double ClampOffset(int32_t n, double range, double offset) {
  double l[3];
  OffsetLimits(n, range, l);
  return Clamp(offset, l[0], l[1]);
}

struct RangeBounds {
  double minimum, maximum, resolution, frontEndMinimum;
};
RangeBounds BoundsOf(int32_t n) {
  double l[3];
  ScaleLimits(n, l);
  const double fe = AutoscaleNeighbours().MinimumRange(n);
  return {Round6(std::max(8 * l[0], fe)), Round6(8 * l[1]), l[2], fe};
}

// The range the front end needs for the offset, kept within the channel's ranges; the offset is
// then kept within the limits of that range.
void Refit(int32_t n, const RangeBounds& b, double* range, double* offset) {
  *range = Clamp(AutoscaleNeighbours().RangeForOffset(n, *offset), b.minimum, b.maximum);
  *offset = ClampOffset(n, *range, *offset);
}

void WriteChannel(int32_t n, sAutoscaleChannel& c, double range, double offset) {
  c.range = static_cast<float>(range);
  c.offset = static_cast<float>(offset);
  SetChannelScaleOffset(n, 1, c.range, c.offset);
}

// The trigger levels of a channel that may become the trigger source: the centre of the signal
// and a level a tenth of the way up from its bottom.
void SetChannelLevels(int32_t n, sAutoscaleChannel& c, double bottom, double top, double second) {
  double l[3];
  TriggerLevelLimits(n, 1, l);
  c.triggerLevel = static_cast<float>(Clamp((bottom + top) / 2, l[0], l[1]));
  TriggerLevelLimits(n, 0, l);
  c.secondLevel = static_cast<float>(Clamp(second, l[0], l[1]));
  SetTriggerLevelControl(n, c.triggerLevel, 1);
  SetTriggerLevelControl(n, c.secondLevel, 0);
  c.levelSet = 1;
}

// One step of a comparator bisection at `level` on channel n. The slope follows the direction
// of the move (1 down, 0 up). Returns the comparator status.
int32_t ProbeLevel(int32_t n, double level, double* previous, bool* up) {
  *up = level > *previous;
  SetEdgeTrigger(n, *up ? 0 : 1, level);
  AutoscaleUpdate();
  SetAutoTriggerOverride(2, 0.02);
  WaitSourcesSettled(sSignalSet(36, n));
  *previous = level;
  return ProbeTriggerComparator(n, 1);
}

// Bisects [lo, hi] until narrower than `stop`. A status that says the signal lies above the
// level moves the lower bound; below, the upper bound. A trigger moves `onTrigger` (0: stop and
// report it; 1: the lower bound; 2: the upper bound). Returns true when a trigger stopped it.
bool Bisect(int32_t n, double* lo, double* hi, double stop, double* previous, int32_t onTrigger,
            double* triggerLevel) {
  // The bound never shrinks by less than half its width, so this ends; the cap guards against
  // a stop width of 0.
  for (int32_t i = 0; *hi - *lo > stop && i < 64; ++i) {
    const double level = *lo + (*hi - *lo) / 2;
    bool up = false;
    const int32_t st = ProbeLevel(n, level, previous, &up);
    if (st == TRIG_STATUS_TRIGGERED) {
      if (onTrigger == 0) {
        *triggerLevel = level;
        return true;
      }
      (onTrigger == 1 ? *lo : *hi) = level;
    } else if (st == TRIG_STATUS_LEVEL_LT) {
      (up ? *hi : *lo) = level;
    } else {
      (up ? *lo : *hi) = level;
    }
  }
  return false;
}

}  // namespace

void SearchExtentByTriggerStatus(const sSignalSet& set, sAutoscaleWork& w) {
  for (int32_t n = 0; n < 4; ++n) {
    if (!set.Contains(n)) continue;
    sAutoscaleChannel& c = w.ch[n];
    double l[3];
    TriggerLevelLimits(n, 1, l);
    c.extentMin = l[0];
    c.extentMax = l[1];
    c.extentResolution = l[2];
    const double startMin = l[0], startMax = l[1];
    const double margin = c.range / 32.0;
    const double stop = std::max(2 * l[2], 2 * margin);
    double previous = startMin + (startMax - startMin) / 2;
    SetEdgeTrigger(n, 1, previous);
    AutoscaleUpdate();
    SetAutoTriggerOverride(2, 0.02);
    double lo = startMin, hi = startMax, at = 0;
    if (!Bisect(n, &lo, &hi, stop, &previous, 0, &at)) {
      if (hi == startMax) {
        c.extentCode = kExtentClipTop;
      } else if (lo == startMin) {
        c.extentCode = kExtentClipBottom;
      } else {
        // A steady level between lo and hi.
        c.extentCode = kExtentFound;
        c.extentMin = lo - margin;
        c.extentMax = hi + margin;
      }
      continue;
    }
    double topLo = at, top = hi;
    Bisect(n, &topLo, &top, stop, &previous, 1, &at);
    double bottom = lo, bottomHi = at;
    Bisect(n, &bottom, &bottomHi, stop, &previous, 2, &at);
    if (top == startMax && bottom == startMin) {
      c.extentCode = kExtentClipBoth;
    } else if (top == startMax) {
      c.extentCode = kExtentClipTop;
    } else if (bottom == startMin) {
      c.extentCode = kExtentClipBottom;
    } else {
      c.extentCode = kExtentFound;
      c.extentMin = bottom - margin;
      c.extentMax = top + margin;
    }
  }
  AutoscaleSetControl(kGroupTrigger, 0, 2, kReqForce);
  AutoscaleUpdate(1);
}

namespace {
// The extent code of a measurement's two clip statuses.
int32_t ClipCode(int32_t a, int32_t b) {
  int32_t s = 0;
  if (a && b) {
    s = ((a == 21 && b == 20) || (a == 20 && b == 21) || (a == 2 && b == 3) || (a == 3 && b == 2))
            ? kExtentClipBoth
            : a;
  } else {
    s = a ? a : b;
  }
  switch (s) {
    case 2: return kExtentClipBottom;
    case 3: return kExtentClipTop;
    case 1: return kExtentClipBoth;
    default: return s;
  }
}

void MeasurementAcquisitionState(int32_t decimation) {
  SetAcquisitionState(0, 0, 1, 100, 1, 0);
  AutoscaleSetControl(kGroupAcquisition, 6, decimation);
}
}  // namespace

void SearchExtentByMeasurement(const sSignalSet& set, sAutoscaleWork& w) {
  if (set.IsEmpty()) return;
  MeasurementAcquisitionState(1);
  AutoscaleSetControl(kGroupAcquisition, 1, 1);
  AutoscaleSetControl(kGroupAcquisition, 3, 1);
  SetChannelsDisplayed(set, kShowMeasuredChannels);
  SetTimebaseState(1, 0.05, 0);
  AutoscaleUpdate();
  const int32_t r = AutoscaleDigitize();
  if (r != 0) {
    for (int32_t n = 0; n < 4; ++n) {
      if (!set.Contains(n)) continue;
      w.ch[n].extentMin = w.ch[n].extentMax = 0;
      w.ch[n].extentCode = r == 1 ? kExtentAcqTimeout : kExtentAcqNoStart;
    }
    // The acquisition settings of the measurement go back as after a good record, so that a
    // failed acquisition leaves no decimation behind.
    MeasurementAcquisitionState(0);
    AutoscaleUpdate();
    return;
  }
  for (int32_t n = 0; n < 4; ++n) {
    if (!set.Contains(n)) continue;
    const sMeasurementResult m = EvaluateMeasurement(kMeasDefVpp, n);
    const sMeasurementSideResults& side = MeasurementSideResults();
    sAutoscaleChannel& c = w.ch[n];
    (void)m;
    c.extentMin = side.minimum;
    c.extentMax = side.maximum;
    c.extentCode = ClipCode(side.clipMin, side.clipMax);
  }
  MeasurementAcquisitionState(0);
  AutoscaleUpdate();
}

void AutoscaleVerticalPass(sSignalSet& set, sAutoscaleWork& w) {
  for (int32_t n = 0; n < 4; ++n) {
    if (!set.Contains(n)) continue;
    sAutoscaleChannel& c = w.ch[n];
    if (c.attempts < kAutoscaleMaxPasses) {
      ++c.attempts;
      c.savedRange = c.range;
      SetChannelScaleOffset(n, 1, c.range, c.offset);
    } else {
      c.result = kAsNoSignal;
      set.Remove(n);
    }
  }
  AutoscaleUpdate();
  if (set.IsEmpty()) return;
  if (g_InstrumentInfo.GetAutoscaleMethodFlag())
    SearchExtentByMeasurement(set, w);
  else
    SearchExtentByTriggerStatus(set, w);

  for (int32_t n = 0; n < 4; ++n) {
    if (!set.Contains(n)) continue;
    sAutoscaleChannel& c = w.ch[n];
    const RangeBounds b = BoundsOf(n);
    const double V = c.savedRange;
    double R = c.range;
    double offset = c.offset;
    switch (c.extentCode) {
      case kExtentFound:
        R = c.extentMax - c.extentMin;
        offset = c.extentMin + (c.extentMax - c.extentMin) / 2;
        break;
      case kExtentClipTop:
        R = b.maximum;
        c.offsetLow = static_cast<float>(offset);
        offset = ClampOffset(n, R, offset + (c.offsetHigh - offset) / 2);
        break;
      case kExtentClipBottom:
        R = b.maximum;
        c.offsetHigh = static_cast<float>(offset);
        offset = ClampOffset(n, R, c.offsetLow + (offset - c.offsetLow) / 2);
        break;
      case kExtentClipBoth:
        R = b.maximum;
        if (!(R > V)) {
          // Larger than the largest range: nothing more to gain.
          c.result = kAsNoSignal;
          set.Remove(n);
          continue;
        }
        break;
      default:  // the acquisition failed: the channel is dropped
        c.result = kAsNoSignal;
        set.Remove(n);
        continue;
    }
    const double S = b.resolution;
    if ((S + b.minimum >= V && V * 0.25 > R) || (V >= b.maximum - S && V < R)) {
      // The range cannot improve: a level far enough from 0 is kept as an unsettled signal.
      if (std::fabs(offset) > b.frontEndMinimum) {
        Refit(n, b, &R, &offset);
        R = std::max(R, b.frontEndMinimum);
        c.result = kAsNotSettled;
        WriteChannel(n, c, R, offset);
      } else {
        c.result = kAsNoSignal;
      }
      set.Remove(n);
    } else if (c.extentCode == kExtentFound && 0.2 * V <= R && R <= V) {
      R = Clamp(R * kAutoscaleFillFactor, b.minimum, b.maximum);
      if (!OffsetInside(n, R, offset)) {
        const double before = R;
        Refit(n, b, &R, &offset);
        c.result = before >= 0.125 * R ? kAsSettled : kAsNotSettled;
        if (c.result == kAsNotSettled) R = std::max(R, b.frontEndMinimum);
      } else {
        c.result = kAsSettled;
      }
      WriteChannel(n, c, R, offset);
      if (c.wantsTrigger)
        SetChannelLevels(n, c, c.extentMin, c.extentMax,
                         c.extentMin + 0.1 * (c.extentMax - c.extentMin));
      set.Remove(n);
    } else {
      R = Clamp(R, b.minimum, b.maximum);
      if (c.extentCode == kExtentFound && !OffsetInside(n, R, offset)) {
        double r2 = R, o2 = offset;
        Refit(n, b, &r2, &o2);
        if (r2 == V) {
          c.result = kAsNotSettled;
          WriteChannel(n, c, std::max(r2, b.frontEndMinimum), o2);
          set.Remove(n);
          continue;
        }
      }
      // The next pass writes the new range and offset and measures again.
      c.range = static_cast<float>(R);
      c.offset = static_cast<float>(offset);
    }
  }
}

// ---- Preparation and the analog search

namespace {
int32_t g_savedRangeMode = 1;
}

int32_t SavedMeasurementRangeMode() { return g_savedRangeMode; }

double LevelNearestZero(int32_t source) {
  double l[3];
  TriggerLevelLimits(source, 1, l);
  if (l[0] > 0) return l[0];
  if (l[1] < 0) return l[1];
  return 0;
}

void PrepareAutoscale(sAutoscaleWork& w) {
  RefreshAutoscaleSets(w.verticalOnly);
  w.keep = sSignalSet(36);
  for (int32_t id = 0; id < 36; ++id)
    if (gAutoscaleKeep.Contains(id)) w.keep.Add(id);
  for (int32_t n = 0; n < 4; ++n) {
    w.ch[n].startScale = static_cast<float>(GetControlDouble(ChannelGroup(n), kChScale));
    w.ch[n].startOffset = static_cast<float>(GetControlDouble(ChannelGroup(n), kChOffset));
  }
  g_pDigitalAutoscale->SetActive(1);
  g_pDigitalAutoscale->SaveChannelSettings();
  SetAcquisitionState(0, 0, 1, 100, 1, 0);
  SetEdgeTrigger(0, 1, LevelNearestZero(0));
  w.savedScale = GetControlDouble(kGroupTimebase, 9);
  w.savedPosition = GetControlDouble(kGroupTimebase, 10);
  sControl* scale = FindControl(kGroupTimebase, 9);
  double l[3] = {0, 0, 0};
  if (scale) GetContinuousLimits(scale, l);
  SetTimebaseState(1, Round6(10 * l[0] + l[2]), 0);
  PressControlById(kGroupRunActions, 0);
  AutoscaleUpdate();
  g_savedRangeMode = g_MeasurementSettings.rangeMode;
  g_MeasurementSettings.rangeMode = 0;
}

sSignalSet SearchAnalogChannels(sAutoscaleWork& w) {
  sSignalSet set(36);
  for (int32_t n = 0; n < 4; ++n)
    if (g_InstalledChannels.Contains(n) && (w.verticalOnly || gAutoscaleAnalog.Contains(n)))
      set.Add(n);
  w.extSource = g_InstrumentInfo.IsTwoChannel() ? 3 : kExternalTriggerSource;
  SearchExternalTrigger(w.extSource, w);
  const sSignalSet searched = set;
  for (int32_t n = 0; n < 4; ++n) {
    if (!set.Contains(n)) continue;
    sAutoscaleChannel& c = w.ch[n];
    double l[3];
    ScaleLimits(n, l);
    c.offset = static_cast<float>(GetControlDouble(ChannelGroup(n), kChOffset));
    c.range = static_cast<float>(8 * l[1]);
    OffsetLimits(n, c.range, l);
    c.offsetLow = static_cast<float>(l[0]);
    c.offsetHigh = static_cast<float>(l[1]);
    c.attempts = 0;
    c.result = kAsNoSignal;
    c.levelSet = 0;
    c.wantsTrigger = w.extFound ? 0 : 1;
  }
  // Every pass either finishes a channel or counts one of its 20 attempts.
  for (int32_t pass = 0; !set.IsEmpty() && pass <= kAutoscaleMaxPasses; ++pass)
    AutoscaleVerticalPass(set, w);
  sSignalSet found(36);
  for (int32_t n = 0; n < 4; ++n)
    if (searched.Contains(n) && w.ch[n].result != kAsNoSignal) found.Add(n);
  return found;
}
