// The settings tests run many to a process. Besides the control values (which the test kit gives
// back at every build of the database), the settings read process-wide words that a test may set
// on its way: the channel and input sets, the run flags, the bracket's and the digitize events,
// the completion count, the identity's hardware presence (a board family's start marks its chips
// present: a later start without a board must not find them). This listener takes them as every
// test starts and puts them back when it ends, so each test finds them as a fresh process has them.
// It also gives the test kit the controls' values as the process starts, before a program that a
// test starts and closes leaves its own in them.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "acquisition/acq_events.h"
#include "core/analysis_requests.h"
#include "core/instrument_info.h"
#include "core/run_state.h"
#include "core/signal_set.h"
#include "settings/acquisition_settings.h"
#include "settings/channel_sets.h"
#include "settings/tests/control_test_kit.h"
#include "signals/constant_sets.h"

namespace settings_state_keeper {

class ProcessStateKeeper : public ::testing::EmptyTestEventListener {
 public:
  // The controls' first values are taken before any test can change them.
  void OnTestProgramStart(const ::testing::UnitTest&) override {
    settings_test::FirstControlValues().RecordProcessStart();
  }
  void OnTestStart(const ::testing::TestInfo&) override {
    sets_.clear();
    for (sSignalSet* s : Sets()) sets_.push_back(*s);
    flags_.clear();
    for (std::atomic<int32_t>* f : Flags()) flags_.push_back(f->load());
    runState_ = GetRunState();
    idle_ = g_AcqIdleEvent;
    resume_ = g_AcqResumeEvent;
    digitizeDone_ = g_DigitizeDoneEvent;
    for (int32_t n = 0; n <= cInstrumentInfo::kAllHwPresent; ++n)
      present_[n] = g_InstrumentInfo.GetHwPresentFlag(n);
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    size_t i = 0;
    for (sSignalSet* s : Sets()) *s = sets_[i++];
    i = 0;
    for (std::atomic<int32_t>* f : Flags()) f->store(flags_[i++]);
    SetRunState(runState_);
    g_AcqIdleEvent = idle_;
    g_AcqResumeEvent = resume_;
    g_DigitizeDoneEvent = digitizeDone_;
    // Any single flag clears the all-present one: that one goes last.
    g_InstrumentInfo.ClearHwPresent();
    for (int32_t n = 0; n <= cInstrumentInfo::kAllHwPresent; ++n)
      if (present_[n]) g_InstrumentInfo.SetHwPresent(n);
  }

 private:
  static std::vector<sSignalSet*> Sets() {
    return {&g_DisplayedChannels,      &g_NotInstalledScratch,  &g_ModelAnalogInputs,
            &g_ModelAnalogInputsCopy,  &g_InstalledChannelsCopy, &g_SkewSources,
            &g_VerticalChangedChannels, &g_ActiveInputs,         &g_TriggerOnlyInputs,
            &g_PresentInputs,          &g_DisplayableSources,   &g_TriggerCapableSources,
            &g_ExistingSources,        &g_ChannelSetPods,       &g_EverInstalledChannels,
            &g_InstalledChannels,      &g_ChannelsInUse};
  }
  static std::vector<std::atomic<int32_t>*> Flags() {
    return {&g_SingleArmed,      &g_DeepStopArmed,      &g_TimebaseReapply,
            &g_CurrentCycleIsSingle, &g_AutoscaleSucceeded, &g_GiveUpAllowed,
            &g_CalRunning,       &g_CalInProgress,      &g_AcqEnabled,
            &g_AcqRunning,       &g_AnalyzerRunning,    &g_CompletionCounter,
            &g_DigitizeResult};
  }

  std::vector<sSignalSet> sets_;
  std::vector<int32_t> flags_;
  int32_t runState_ = 0;
  std::shared_ptr<plat::Event> idle_, resume_, digitizeDone_;
  int32_t present_[cInstrumentInfo::kAllHwPresent + 1] = {};
};

// Registered before main runs the tests.
const bool g_kept = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new ProcessStateKeeper);
  return true;
}();

}  // namespace settings_state_keeper
