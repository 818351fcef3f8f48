// The trigger model's test fixture: the control database with the trigger group over a driver
// that records what the model asks of it, and a front panel that records its lamps.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "core/instrument_info.h"
#include "drivers/scope_device.h"
#include "drivers/scope_ioctl.h"
#include "platform/device/device.h"
#include "settings/channel_sets.h"
#include "settings/control_values.h"
#include "settings/tests/control_test_kit.h"
#include "trigger/model/trig_group.h"
#include "trigger/model/trig_markers.h"
#include "trigger/trig_driver.h"

namespace trigger_model_test {

using namespace settings_test;

// Lamps lit by the LED requests of the scope driver.
class LedPanel : public plat::device::Device {
 public:
  // Holds the bit numbers of the lit lamps. Tests may also insert bits by hand to check that the
  // model switches them off.
  std::set<int32_t> lit;
  DWORD Control(plat::device::File&, DWORD code, std::span<const std::byte> in,
                std::span<std::byte>, DWORD& returned) override {
    returned = 0;
    // A request too short for the bit number is ignored and still returns 0, as do codes other
    // than the two LED ones.
    if (in.size() < 4) return 0;
    int32_t bit = 0;
    // Copied rather than cast, because a byte span need not be aligned for an int32_t.
    std::memcpy(&bit, in.data(), 4);
    if (code == IOCTL_ACQ_SET_LED) lit.insert(bit);
    else if (code == IOCTL_ACQ_CLEAR_LED) lit.erase(bit);
    return 0;
  }
  bool On(int32_t bit) const { return lit.count(bit) != 0; }
};

// Model ids for Start; which sources, sensitivities and lamps a test meets depends on the one
// chosen.
constexpr int32_t kVelmar = 21, kTolvi = 25, kKandorTwoChannel = 5, kKandorFourChannel = 9,
                  kKandorMixed = 17;

// One driver call in a common shape: integer arguments go to a, b and c, the time to x, and unused
// fields stay 0. The order may differ from the call's own, as in SetWidthTime, where upper lands
// in a and the seconds in x.
struct Call {
  std::string op;
  int32_t a = 0, b = 0, c = 0;
  double x = 0;
};

// Records what the trigger model asks of the driver.
class RecordingDriver : public cTrigDriver {
 public:
  // Kept in call order, which Last relies on.
  std::vector<Call> calls;
  int32_t SetAutoTrigger(int32_t sweep, float seconds) override {
    calls.push_back({"SetAutoTrigger", sweep, 0, 0, seconds});
    // The one call that is passed on to the real driver class, since it has a result to return;
    // the others stop at the log.
    return cTrigDriver::SetAutoTrigger(sweep, seconds);
  }
  void SetMode(int32_t mode, int32_t sub, int32_t extra) override {
    calls.push_back({"SetMode", mode, sub, extra});
  }
  void Apply(int32_t mode, int32_t sub) override { calls.push_back({"Apply", mode, sub}); }
  void SelectSingleSource(int32_t s) override { calls.push_back({"SelectSingleSource", s}); }
  void SetWidthTime(double seconds, int32_t upper) override {
    calls.push_back({"SetWidthTime", upper, 0, 0, seconds});
  }
  void SetHoldoffTime(double seconds) override {
    calls.push_back({"SetHoldoffTime", 0, 0, 0, seconds});
  }
  void ClearSources() override { calls.push_back({"ClearSources"}); }
  void SetEdgeSource(int32_t s, int32_t slope) override { calls.push_back({"SetEdgeSource", s, slope}); }
  void SetDelayEvents(int32_t n) override { calls.push_back({"SetDelayEvents", n}); }
  void SetDelayTime(double t) override { calls.push_back({"SetDelayTime", 0, 0, 0, t}); }
  void SetQualSource(int32_t s, int32_t v) override { calls.push_back({"SetQualSource", s, v}); }
  void SetPatternSource(int32_t s, int32_t v) override {
    calls.push_back({"SetPatternSource", s, v});
  }
  void SetQualInput(int32_t s, int32_t v) override { calls.push_back({"SetQualInput", s, v}); }
  void SetLogicInput(int32_t s, int32_t v) override { calls.push_back({"SetLogicInput", s, v}); }
  void SetQualifierTime(int32_t upper, int32_t single, double t) override {
    calls.push_back({"SetQualifierTime", upper, single, 0, t});
  }
  void SetSourcePattern(int32_t s, int32_t v) override {
    calls.push_back({"SetSourcePattern", s, v});
  }
  void SetClockDelay(double t, int32_t mode) override {
    calls.push_back({"SetClockDelay", mode, 0, 0, t});
  }
  void SetDataDelay(double t, int32_t mode) override {
    calls.push_back({"SetDataDelay", mode, 0, 0, t});
  }
  void SetSourceSlope(int32_t s, int32_t slope) override {
    calls.push_back({"SetSourceSlope", s, slope});
  }
  void SetSingleEdgeSource(int32_t s, int32_t slope) override {
    calls.push_back({"SetSingleEdgeSource", s, slope});
  }
  int32_t Count(const std::string& op) const {
    int32_t n = 0;
    for (const Call& c : calls) n += c.op == op;
    return n;
  }
  // Searches from the back and gives null when op was not called. The pointer leads into the
  // vector, so the next recorded call may invalidate it: fetch it again after each Set.
  const Call* Last(const std::string& op) const {
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
      if (it->op == op) return &*it;
    return nullptr;
  }
};

// Start puts a chosen model's database over the recording driver, the setters change one control
// and run the update pass, and TearDown takes the globals back. Start may be called several times
// in one test to go through models.
class TriggerModel : public ::testing::Test {
 protected:
  void Start(int32_t model) {
    // The model and its trigger-capable sources are fixed before the database starts, so that the
    // controls are set up for them.
    g_InstrumentInfo.SetForcedModelId(model);
    g_TriggerCapableSources = sSignalSet(38, 0, 3);
    StartDatabase();
    // The cells outlive a test: the trigger group starts again from its defaults.
    ResetGroupDefaults(kGroupTrigger, 0);
    // The run keys, recorded.
    kit_.Momentary(kGroupRunActions, 0);
    // With key 0 this gives the tests the Run and Stop keys, whose presses are counted through the
    // notifies; both must be added before Install.
    kit_.Momentary(kGroupRunActions, 1);
    kit_.Install();
    g_pTrigDriver = &driver_;
    // The defaults are worked through with the driver in place, and the calls and notifies this
    // causes are dropped right after, so a test sees only what its own settings bring about.
    UpdateControls(0, 44);
    driver_.calls.clear();
    Notifies().clear();
  }
  void TearDown() override {
    // driver_ is a member and dies with the fixture, so the global pointer must not outlast it.
    g_pTrigDriver = nullptr;
    g_InstrumentInfo.SetForcedModelId(0);
    InstallTrigMarkerNeighbours(nullptr);
    if (panel_) {
      // The global handle is cleared before the file is closed, so that it does not keep naming a
      // closed file.
      g_hScopeDevice = nullptr;
      plat::device::Close(panelFile_);
      plat::device::Unregister(kPanelName);
    }
  }
  // The front-panel lamps the trigger switches, on a recording device in place of the scope's.
  LedPanel& Panel() {
    // Created on first use and then kept, also across further calls of Start; TearDown closes the
    // device only if a test asked for it.
    if (!panel_) {
      panel_ = std::make_shared<LedPanel>();
      plat::device::Register(kPanelName, panel_);
      panelFile_ = plat::device::Open(kPanelName);
      g_hScopeDevice = panelFile_;
    }
    return *panel_;
  }
  // Sets a trigger control and runs the update pass; the result of the set.
  static uint16_t Set(int32_t id, int32_t v) {
    // The result is taken before the update pass, which may still change the value, so tests read
    // the control again to learn what was kept.
    const uint16_t r = SetI(TrigControl(id), v);
    UpdateControls(0, 44);
    return r;
  }
  static uint16_t SetTime(int32_t id, double v) {
    const uint16_t r = SetD(TrigControl(id), v);
    UpdateControls(0, 44);
    return r;
  }
  static double Resolution(int32_t id) {
    // The cast is unchecked: id must be a continuous control with limits of type double, such as a
    // time.
    return static_cast<sLimitsDouble*>(TrigControl(id)->value->continuous.limits)->resolution;
  }
  // Finds the entry of a listed value, or null. Being listed does not mean being allowed: the runt
  // type has an entry and is still refused.
  static const sOneOfNEntry* Entry(int32_t id, int32_t value) {
    const sOneOfNValue& v = TrigControl(id)->value->oneofn;
    for (int32_t i = 0; i < v.count; ++i)
      if (v.entries[i].value == value) return &v.entries[i];
    return nullptr;
  }

  RecordingDriver driver_;
  Kit kit_;
  static constexpr const char* kPanelName = "TriggerLedPanel";
  std::shared_ptr<LedPanel> panel_;
  plat::device::FileHandle panelFile_;
};

}  // namespace trigger_model_test
