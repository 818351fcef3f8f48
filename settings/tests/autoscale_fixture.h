// A scripted instrument for the autoscale tests: signals on the four channels and the external
// trigger input, answered through the real control database by a trigger comparator, a trigger
// latch, acquisitions and a measurement engine that look at the controls as the hardware would
// (the channel's range and offset window, the trigger source, level and slope, the horizontal
// range).
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "acquisition/acq_factory.h"
#include "acquisition/front_end.h"
#include "app/run_control.h"
#include "core/instrument_info.h"
#include "core/user_messages.h"
#include "measure/measure_engine_if.h"
#include "platform/os/sync.h"
#include "settings/acquisition_settings.h"
#include "settings/autoscale.h"
#include "settings/channel_groups.h"
#include "settings/channel_sets.h"
#include "settings/control_groups.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/measure_setup.h"
#include "settings/settings_bracket.h"
#include "settings/setup_slots.h"
#include "settings/single_shot.h"
#include "settings/tests/control_test_kit.h"
#include "settings/tests/setup_slots_fixture.h"
#include "signals/constant_sets.h"
#include "testing/temp_root.h"
#include "trigger/trig_driver.h"
#include "trigger/trigger_latch.h"

namespace autoscale_test {

using namespace settings_test;

// One input's signal.
struct Signal {
  bool present = false;
  double lo = 0, hi = 0;    // its minimum and maximum (equal: a DC level)
  double period = 0;        // > 0: a periodic signal
  double width = 0;         // > 0: a single pulse of this width
  int32_t pulseStatus = -2; // what "Period++" reports for the pulse
  double edgeTime = 0;      // time of its first edge after the trigger
  bool vppFails = false;  // "V p-p" never gives a result
  bool dc() const { return present && lo == hi; }
  bool crosses(double level) const { return present && !dc() && lo < level && level < hi; }
  double centre() const { return present ? (lo + hi) / 2 : 0; }
};

struct Scope {
  Signal ch[4];
  Signal ext;
  // Results of the digitize passes, in order (then 0).
  std::vector<int32_t> digitizeResults;
  int32_t digitizes = 0;
  int32_t vppEvaluations[4] = {0, 0, 0, 0};
  // A channel whose measured extent never lets the search settle.
  int32_t restless = -1;
};
inline Scope& S() {
  static Scope s;
  return s;
}

inline int32_t TriggerSource() { return GetControlInt(kGroupTrigger, 7); }
inline double ChannelWindowLo(int32_t n) {
  const double range = 8 * GetControlDouble(ChannelGroup(n), kChScale);
  return GetControlDouble(ChannelGroup(n), kChOffset) - range / 2;
}
inline double ChannelWindowHi(int32_t n) {
  const double range = 8 * GetControlDouble(ChannelGroup(n), kChScale);
  return GetControlDouble(ChannelGroup(n), kChOffset) + range / 2;
}
inline double RecordTime() { return 10 * GetControlDouble(kGroupTimebase, 9); }

// The trigger of the last acquisition: the source's signal crosses its level.
inline bool Triggered() {
  const int32_t s = TriggerSource();
  if (s >= 0 && s <= 3) return S().ch[s].crosses(GetControlDouble(ChannelGroup(s), kChLevel));
  if (s == kExternalTriggerSource) return S().ext.crosses(GetControlDouble(kGroupTrigger, 104));
  return false;
}

// The primary trigger chip: its latch sees the external input cross its level.
class ScriptedLatch : public cVexIIIF {
 public:
  int32_t IsTriggerLatched() override {
    return S().ext.crosses(GetControlDouble(kGroupTrigger, 104)) ? 1 : 0;
  }
  void ClearTriggerLatch() override { ++clears; }
  int32_t clears = 0;
};

// A measurement refuses a channel that is not switched on for display, as the engine does.
constexpr int32_t kRefusedSource = 18;

inline void Evaluate(int32_t definition, int32_t n, const sMeasureEvalSettings* settings,
                     sMeasurementResult* r, sMeasurementSideResults* side) {
  *r = sMeasurementResult{};
  *side = sMeasurementSideResults{};
  if (n < 0 || n > 3) return;
  if (GetControlInt(ChannelGroup(n), kChDisplay) == 0) {
    r->status = kRefusedSource;
    return;
  }
  const Signal& sig = S().ch[n];
  const double wlo = ChannelWindowLo(n), whi = ChannelWindowHi(n);
  double lo = sig.present ? sig.lo : 0, hi = sig.present ? sig.hi : 0;
  if (S().restless == n) {
    static int flip = 0;
    const double range = whi - wlo;
    // Alternately a tenth of the range (narrow the range) and clipped at the top (widen it
    // again): every pass undoes the one before.
    lo = (wlo + whi) / 2 - 0.05 * range;
    hi = (flip++ % 2) ? lo + 0.1 * range : whi + range;
  }
  side->clipMin = lo < wlo ? 2 : 0;
  side->clipMax = hi > whi ? 3 : 0;
  side->minimum = side->minimum2 = std::clamp(lo, wlo, whi);
  side->maximum = side->maximum2 = std::clamp(hi, wlo, whi);
  const bool clipped = side->clipMin || side->clipMax;
  switch (definition) {
    case kMeasDefVpp:
      ++S().vppEvaluations[n];
      if (!clipped && !sig.vppFails) *r = {side->maximum - side->minimum, 0};
      break;
    case kMeasDefPeriodPlus:
      if (sig.period > 0 && RecordTime() >= sig.period) *r = {sig.period, 0};
      if (sig.width > 0 && RecordTime() >= sig.width) {
        *r = {sig.width, sig.pulseStatus};
        side->edgeTime = sig.edgeTime;
      }
      break;
    case kMeasDefPeriodWide:
      if (sig.period > 0) *r = {sig.period, 0};
      break;
    case kMeasDefTEdge:
      if (sig.period > 0 || sig.width > 0) {
        const double second = sig.width > 0 ? sig.width : sig.period / 2;
        *r = {sig.edgeTime + (settings && settings->edge == 3 ? second : 0), 0};
      }
      break;
    default: break;
  }
}

// The measurement engine of the scripted signals.
class ScriptedMeasureEngine : public cMeasureEngineIF {
 public:
  void EvaluateMeasurement(int32_t definition, int32_t n, const sMeasureEvalSettings* settings,
                           sMeasurementResult* r, sMeasurementSideResults* side) override {
    Evaluate(definition, n, settings, r, side);
  }
};

// The digitize passes give the scripted results in order.
class ScriptedDigitize : public cAutoscaleNeighbours {
 public:
  int32_t Digitize() override {
    ++S().digitizes;
    if (S().digitizeResults.empty()) return 0;
    const int32_t r = S().digitizeResults.front();
    S().digitizeResults.erase(S().digitizeResults.begin());
    return r;
  }
};

// Every acquisition is done at once and triggered when the trigger source's signal crosses its
// level; a channel's comparator is set on the far side of its level for the slope.
class ScriptedSingleShot : public cSingleShotNeighbours {
 public:
  uint32_t ReadStatus() override { return 1u; }
  bool IsDone(uint32_t) override { return true; }
  bool IsTriggered(uint32_t) override { return Triggered(); }
  bool ComparatorSet(int32_t source, int32_t) override {
    if (source < 0 || source > 3) return false;
    const double level = GetControlDouble(ChannelGroup(source), kChLevel);
    const double c = S().ch[source].centre();
    // The far side of the level for the slope: above on the rising slope, below on the falling.
    return GetControlInt(ChannelGroup(source), kChSlope) == 1 ? c > level : c < level;
  }
};

class ScriptedScope : public vantor::testing::TempRootTest {
 protected:
  void SetUp() override {
    // Autoscale writes the per-source measurement thresholds, which no database start puts back.
    measureSetup_.emplace(GetGroupSettingsBlock(kGroupMeasureSetup));
    Start(cInstrumentInfo::kNoHardwareModelId);
  }

  // A fresh instrument of the model with its signals scripted.
  void Start(int32_t model) {
    S() = Scope{};
    InitUserMessages();
    InitSettingsBracket();
    // No acquisition loop runs: a pause has nothing to wait for.
    g_AcqIdleEvent.reset();
    InstallRunControlNeighbours(nullptr);
    InstallSetupSlotNeighbours(std::make_unique<cSlotsWithRunControls>());
    InstallBracketNeighbours(std::make_unique<cBracketSavingSetups>());
    ResetSetupSlots();
    InstallAutoscaleNeighbours(nullptr);
    InstallMeasureEngineIF(nullptr);
    AutoTriggerOverrideState() = sAutoTriggerOverride{};
    PrimaryTriggerChip().SetChipIF(nullptr);
    InstallSingleShotNeighbours(nullptr);
    SetRunState(0);
    g_InstrumentInfo.SetForcedModelId(model);
    StartDatabase();
    CreateFrontEnds();
    BuildChannelSets();
    TestSettingsNeighbours().showUserMessages = true;
    // The trigger group's controls that autoscale writes.
    std::vector<int32_t> sources;
    for (int32_t s = 0; s <= 37; ++s) sources.push_back(s);
    // The kit of an earlier start stays alive until the new one has replaced its controls.
    auto fresh = std::make_unique<Kit>();
    Kit& kit = *fresh;
    kit.OneOfN(kGroupTrigger, 0, {0, 1, 2}, 0, 0);
    kit.OneOfN(kGroupTrigger, 2, {0, 1, 2}, 0, 0);
    kit.Double(kGroupTrigger, 4, 0, 10, 1e-9, 1);
    kit.OneOfN(kGroupTrigger, 6, {0, 1}, 0, 0);
    kit.OneOfN(kGroupTrigger, 7, sources, 0, 0);
    kit.OneOfN(kGroupTrigger, 102, {0, 1}, 0, 0);
    kit.OneOfN(kGroupTrigger, 103, {1, 0, 2}, 1, 1);
    kit.Double(kGroupTrigger, 104, -8, 8, 0.001, 0);
    kit.Install();
    kit_ = std::move(fresh);
    for (int32_t n = 0; n < 4; ++n) ResetGroup(ChannelGroup(n), 0);
    UpdateControls(1, 44);
    std::filesystem::create_directories(root.Host("drives/c/scope/setups"));

    // Acquisitions and the trigger.
    g_DigitizeDoneEvent = plat::Event::Create(true, true);
    g_DigitizeResult = 400;
    InstallAutoscaleNeighbours(std::make_unique<ScriptedDigitize>());
    InstallSingleShotNeighbours(std::make_unique<ScriptedSingleShot>());
    PrimaryTriggerChip().SetChipIF(&latch);
    InstallMeasureEngineIF(std::make_unique<ScriptedMeasureEngine>());
    Messages().clear();
  }

  void TearDown() override {
    InstallRunControlNeighbours(nullptr);
    InstallBracketNeighbours(nullptr);
    InstallSetupSlotNeighbours(nullptr);
    PrimaryTriggerChip().SetChipIF(nullptr);
    InstallSingleShotNeighbours(nullptr);
    InstallAutoscaleNeighbours(nullptr);
    InstallMeasureEngineIF(nullptr);
    measureSetup_.reset();
    DeleteFrontEnds();
    g_DigitizeDoneEvent.reset();
    g_InstrumentInfo.SetForcedModelId(0);
    g_InstrumentInfo.SelectModel();
    ForgetChannelSets();  // built for the model above: the next test starts before any build
  }

  static void SetChannel(int32_t n, double scale, double offset) {
    SetChannelScaleOffset(n, 1, 8 * scale, offset);
    UpdateControls(0, 44);
  }
  static double Scale(int32_t n) { return GetControlDouble(ChannelGroup(n), kChScale); }
  static double Offset(int32_t n) { return GetControlDouble(ChannelGroup(n), kChOffset); }
  static double Level(int32_t n) { return GetControlDouble(ChannelGroup(n), kChLevel); }
  static double TimeScale() { return GetControlDouble(kGroupTimebase, 9); }
  static double TimePosition() { return GetControlDouble(kGroupTimebase, 10); }

  std::unique_ptr<Kit> kit_;
  std::optional<SettingsBlockKeeper> measureSetup_;
  ScriptedLatch latch;
};

}  // namespace autoscale_test
