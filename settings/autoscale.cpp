// Autoscale: the source sets, the services the searches share and the vertical search of the
// analog channels.
#include "settings/autoscale.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "core/instrument_info.h"
#include "core/number_format.h"
#include "core/scope_timer.h"
#include "settings/acquisition_settings.h"
#include "settings/channel_groups.h"
#include "settings/channel_sets.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/single_shot.h"
#include "signals/constant_sets.h"
#include "trigger/trigger_latch.h"

sSignalSet gAutoscaleDisplayed(36);
sSignalSet gAutoscaleAnalog(36);
sSignalSet gAutoscaleKeep(36);
sSignalSet gAutoscaleSources(128);

namespace {

constexpr int32_t kAutoscalePreferenceId = 36;  // 18/36 "Autoscale"
constexpr int32_t kDisplayedChannelsOnly = 1;

// The longest wait for a settling timer: a timer that never runs out must not hold the search.
constexpr auto kSettleWaitLimit = std::chrono::seconds(2);

sSignalSet Intersect(const sSignalSet& a, const sSignalSet& b, int32_t size) {
  sSignalSet r(size);
  for (int32_t id = 0; id < size; ++id)
    if (a.Contains(id) && b.Contains(id)) r.Add(id);
  return r;
}

// Offset limits of the channel's offset control (the default front end).
void DefaultOffsetLimits(int32_t n, double, double out[3]) {
  GetContinuousLimits(FindControl(ChannelGroup(n), kChOffset), out);
}
// The smallest range the channel's scale control allows.
double DefaultMinimumRange(int32_t n) {
  double l[3] = {0, 0, 0};
  ScaleLimits(n, l);
  return 8 * l[0];
}
double DefaultRangeForOffset(int32_t n, double) { return DefaultMinimumRange(n); }
int32_t OneGrid() { return 1; }
int32_t GridZero(int32_t) { return 0; }
void NoDigital(const sSignalSet&) {}

const sAutoscaleNeighbours kDefaults{DefaultOffsetLimits, DefaultRangeForOffset,
                                     DefaultMinimumRange, OneGrid, GridZero, NoDigital};

sAutoscaleNeighbours g_neighbours = kDefaults;

sAutoscaleWork g_lastWork;

}  // namespace

sAutoscaleNeighbours& AutoscaleNeighbours() { return g_neighbours; }
void ResetAutoscaleNeighbours() { g_neighbours = kDefaults; }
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
  if (c) GetContinuousLimits(c, out);
}

namespace {
// Writes a number into a control by its kind and subtype (missing controls are skipped).
void SetNumber(int32_t group, int32_t id, double value, uint16_t flags = 0) {
  sControl* c = FindControl(group, id);
  if (!c) return;
  sControlRequest r{};
  r.flags = flags;
  if (c->kind == kControlContinuous && c->value) {
    switch (c->value->continuous.subtype) {
      case kSubtypeDouble: r.value.d = value; break;
      case kSubtypeFloat: r.value.f = static_cast<float>(value); break;
      case kSubtypeUInt: r.value.u = static_cast<uint32_t>(value); break;
      default: r.value.i = static_cast<int32_t>(std::lround(value)); break;
    }
  } else {
    r.value.i = static_cast<int32_t>(std::lround(value));
  }
  SetControl(c, &r);
}
}  // namespace

void AutoscaleSetControl(int32_t group, int32_t id, double value, uint16_t flags) {
  SetNumber(group, id, value, flags);
}

void SetEdgeTrigger(int32_t source, int32_t slope, double level, int32_t mode, int32_t second) {
  SetNumber(kGroupTrigger, 0, mode);
  SetNumber(kGroupTrigger, 6, second);
  SetNumber(kGroupTrigger, 2, 0);
  SetNumber(kGroupTrigger, 7, source);
  if (source == kExternalTriggerSource) {
    SetNumber(kGroupTrigger, 103, slope);
    SetNumber(kGroupTrigger, 104, level);
  } else if (IsAnalogSource(source)) {
    SetNumber(ChannelGroup(source), kChSlope, slope);
    SetNumber(ChannelGroup(source), kChLevel, level);
  } else if (IsDigitalSource(source)) {
    SetNumber(kGroupDigital, 35, slope);
  }
}

void SetTriggerLevelControl(int32_t source, double level, int32_t which) {
  if (source == kExternalTriggerSource) {
    if (which) SetNumber(kGroupTrigger, 104, level);
  } else if (IsAnalogSource(source)) {
    SetNumber(ChannelGroup(source), which ? kChLevel : kChSupplLevel, level);
  }
}

void SetAutoTriggerOverride(int32_t type, double seconds) {
  TrigDriverServices().setAutoTriggerOverride(type, seconds);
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
  sSingleShotNeighbours& n = SingleShotNeighbours();
  uint32_t status = n.readStatus();
  for (int32_t i = 1; !n.isDone(status) && i < kStatusReadLimit; ++i) status = n.readStatus();
  if (n.isTriggered(status)) return TRIG_STATUS_TRIGGERED;
  return n.comparatorSet(source, 1) ? TRIG_STATUS_LEVEL_LT : TRIG_STATUS_LEVEL_GT;
}

int32_t TriggerLatched() { return PrimaryTriggerChip().GetChipIF()->IsTriggerLatched() ? 1 : 0; }
void ClearTriggerLatch() { PrimaryTriggerChip().GetChipIF()->ClearTriggerLatch(); }

void DigitizeOnce() {
  SingleShotNeighbours().abortAcquisition();
  SingleShotNeighbours().runMemCtlAcquisition();
}

int32_t AutoscaleDigitize() { return RunDigitizePass(50, 1); }
