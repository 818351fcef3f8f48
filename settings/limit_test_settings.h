// The limit test's settings, control group 22: the test's switch, the limits of the selected
// measurement slot (upper, lower, when it fails, what a missing measurement counts as), how long
// it runs (forever, a number of failures or of acquisitions), where its summary and status
// reports go and which waveforms are saved on a failure. The handlers hand each slot's limits to
// the measurement engine's limit test, evaluate it after every acquisition and stop the run when
// the set number of failures or acquisitions is reached. They run on the GUI thread in the control
// update pass, except the after-acquisition hook, which only hands the evaluation to it.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/signal_set.h"
#include "settings/control_groups.h"

struct sGroupTag;

namespace limit_test_item {
constexpr int32_t kTest = 0, kSlot = 1, kUpper = 2, kLower = 3, kFail = 4, kNotFound = 5,
                  kRunUntil = 6, kFailures = 7, kWaveforms = 8, kSummaryDestination = 9,
                  kSummaryName = 10, kStatusDestination = 14, kStatusName = 15, kSaveSource = 19,
                  kSaveDestination = 20, kSaveMemory = 21, kSaveFormat = 22, kSaveName = 23,
                  kEvaluate = 24;
// "mode": run forever, or until a number of failures (kRunUntilFailures) or of acquisitions
// (kRunUntilWaveforms), the measurement engine's run-until bits.
constexpr int32_t kRunForever = 1;
// "meas not found": a missing measurement fails, is ignored or passes.
constexpr int32_t kMissingFails = 1, kMissingIgnored = 2, kMissingPasses = 3;
}  // namespace limit_test_item

// The front-panel key that evaluates the test, and the events the remote interface reports.
constexpr int32_t kLimitTestKey = 413;
constexpr int32_t kLimitTestFailureEvent = 303;
constexpr int32_t kLimitTestStoppedEvent = 304;
// "Limit Test" is the text of message 124 when the run stops at its limit.
constexpr int32_t kLimitTestStoppedMessage = 124;

// What a waveform saved on a failure goes to, per signal.
constexpr int32_t kLimitTestSaveNameSize = 8;
struct sLimitTestSaveRecord {
  int32_t destination;  // 0 off, 1 memory, 2 disk
  int32_t memory;       // 0-3: m1-m4
  int32_t format;       // 2 internal, 0 text verbose, 1 text Y values
  char name[kLimitTestSaveNameSize];
};
static_assert(sizeof(sLimitTestSaveRecord) == 20);

constexpr int32_t kLimitTestSignals = 56;
constexpr int32_t kLimitTestBlockSize = 1148;
// The group's block in a setup: the values kept for the whole group, then one save record per
// signal.
struct sLimitTestBlock {
  int32_t test;
  int32_t runUntil;
  int32_t failures;
  int32_t waveforms;
  int32_t summaryDestination;
  int32_t statusDestination;
  int32_t statisticsReport;  // 1: the status report carries the statistics of each measurement
  sLimitTestSaveRecord save[kLimitTestSignals];
};
static_assert(sizeof(sLimitTestBlock) == kLimitTestBlockSize);

// One entry of the list of failure actions performed (kind 0: its own text, 1: the screen).
struct sLimitTestAction {
  int32_t kind;
  std::string text;
};

// Where a report goes on a failure.
enum class eLimitTestReportTo { kOff, kPrinter, kDisk };
// What the failure actions are asked to do: the two reports' destinations and files, and each
// signal's save record.
struct sLimitTestActionSettings {
  eLimitTestReportTo summaryTo = eLimitTestReportTo::kOff;
  eLimitTestReportTo statusTo = eLimitTestReportTo::kOff;
  std::string summaryName, statusName;
  sLimitTestSaveRecord save[kLimitTestSignals] = {};
};
sLimitTestActionSettings LimitTestActionSettings();
// The folder a report or waveform file name without a folder goes to.
constexpr const char* kLimitTestDataFolder = "C:\\scope\\data\\";

// What the limit test needs of the modules above the settings. The defaults: no remote events,
// no failure actions, the results left as they are.
class cLimitTestNeighbours {
 public:
  virtual ~cLimitTestNeighbours() = default;
  virtual void ReportEvent(int32_t /*event*/) {}
  // Prints or saves the reports, the screen and the waveforms the settings ask for.
  virtual void RunFailureActions() {}
  // The failure actions performed, for the status report.
  virtual std::vector<sLimitTestAction> PerformedActions() { return {}; }
  // Refreshes the measurement results before the summary is written: the measurement setup's
  // results refresh (its text windows drawn again).
  virtual void RefreshMeasurementResults();
  virtual void ShowRunStopState(int32_t /*running*/) {}
  // Hands the evaluation to the GUI thread (the front-panel key of the evaluate control).
  virtual void PostEvaluation();
};
cLimitTestNeighbours& LimitTestNeighbours();                                  // never null
void InstallLimitTestNeighbours(std::unique_ptr<cLimitTestNeighbours> impl);  // null: defaults

// The group's descriptor over its value block.
const sGroupTag* LimitTestGroupDescriptor(sSettingsBlock block);

// The mode a slot's missing measurements count in (0 while the test is off).
int32_t LimitTestNotFoundMode(int32_t slot);
// True while the test is on.
bool IsLimitTestOn();
// The signals the test measures.
sSignalSet LimitTestSources();
// Whether the status report carries the statistics (test on and the setting asks for them).
bool LimitTestStatisticsReport();
// Evaluates the test now (the evaluate control and the after-acquisition hand-over).
void EvaluateLimitTest();
// The after-acquisition hook while the test is on: hands the evaluation to the GUI thread when
// a new failure or the run's limit is there.
int32_t LimitTestAcqHook();
