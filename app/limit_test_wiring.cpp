/*
 * Carries out what the run-until check and the limit test ask of the rest of the instrument. A
 * failure runs its actions in a fixed order: waveforms, screen print, summary, status. Finished
 * actions collect in a list under a mutex, and the status comes last because it reports that list.
 * A flag set by a device clear is tested before each action.
 */
#include "app/limit_test_wiring.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "acquisition/acq_cycles.h"
#include "acquisition/acq_if.h"
#include "core/source_names.h"
#include "display/text_win.h"
#include "files/waveform_memories.h"
#include "files/wfm_file_io.h"
#include "files/wfm_text_export.h"
#include "gui/print_pages.h"
#include "gui/scope_view.h"
#include "measure/meas_statistics.h"
#include "platform/os/vfs.h"
#include "remote/device_clear.h"
#include "remote/remote_support.h"
#include "settings/limit_test_reports.h"
#include "settings/limit_test_settings.h"
#include "settings/measure_setup.h"

namespace {

constexpr const char* kRunUntilPanel = "Run until";
// The whole record is saved.
constexpr int32_t kWholeRecord = 0;
// The waveform formats of a save record: the instrument's own file, or text with or without
// its header.
constexpr int32_t kSaveTextVerbose = 0, kSaveInternal = 2;
constexpr int32_t kSaveToMemory = 1, kSaveToDisk = 2;
constexpr int32_t kTextFileType = 1;
constexpr int32_t kAllPoints = -1;
constexpr const char* kSummaryExtension = ".SUM";
constexpr const char* kStatusExtension = ".TXT";
constexpr const char* kWaveformExtension = ".WFM";
constexpr const char* kWaveformTextExtension = ".TXT";
constexpr const char* kSummaryDefaultName = "Summary";
constexpr const char* kStatusDefaultName = "Status";

// The run-until check stops a digitize in place and counts in the status area's panel.
class cAppRunUntilNeighbours final : public cRunUntilNeighbours {
 public:
  // Without an acquisition interface no cycle counts as a digitize.
  bool IsDigitizeCycle() override {
    return g_pAcqIF != nullptr && GetAcqCycle() == g_pAcqIF->GetDigitizeCycle();
  }
  void StopDigitize() override {
    if (g_pAcqIF == nullptr) return;
    g_pAcqIF->StopAcquisition();
    MeasureSetupNeighbours().RefreshResults();
    g_pAcqIF->SetAcqRunning();
  }
  void ShowRunUntilCount(const char* text) override {
    if (sTextWin* panel = FindTextWin(kRunUntilPanel)) PrintTextWinAt(panel, 0, 0, text);
  }
};

// A name without a folder lands in the data folder; one without an extension gets `extension`.
std::string DataFilePath(const std::string& name, const char* fallback, const char* extension) {
  // An empty name with fallback "Summary" and extension ".SUM" becomes "Summary.SUM" in the data
  // folder. The dot is searched only from the last backslash on, so "C:\a.b\run" still gets its
  // extension and becomes "C:\a.b\run.SUM". The folder constant is joined as it stands; no
  // separator is added here.
  std::string file = name.empty() ? fallback : name;
  const size_t leaf = file.find_last_of('\\');
  if (file.find('.', leaf == std::string::npos ? 0 : leaf) == std::string::npos) file += extension;
  return leaf == std::string::npos ? kLimitTestDataFolder + file : file;
}

bool WriteReport(const std::string& path, const std::string& text) {
  return plat::vfs::ReplaceFileContents(path, text);
}

// The failure actions: the settings' waveforms saved, the screen printed when a report goes to
// the printer, the reports written; each one done is listed for the status report. A device
// clear stops the actions not yet begun.
class cAppLimitTestNeighbours final : public cLimitTestNeighbours {
 public:
  void ReportEvent(int32_t event) override { ::ReportEvent(event); }
  void ShowRunStopState(int32_t running) override { ::ShowRunStopState(running); }
  void RunFailureActions() override {
    // Reset before the callback is registered: a clear left from an earlier run must not cancel
    // this one, and one arriving after registration must not be wiped out.
    stop_.store(false);
    void* clear = RegisterDeviceClearCallback(
        [](void* self) { static_cast<cAppLimitTestNeighbours*>(self)->stop_.store(true); }, this);
    {
      // The lock has its own scope because Performed() takes the same non-recursive mutex later in
      // this run; holding it on would deadlock.
      std::lock_guard<std::mutex> hold(lock_);
      performed_.clear();
    }
    // One local copy serves the whole run, so all actions work from the same settings.
    const sLimitTestActionSettings a = LimitTestActionSettings();
    for (int32_t source = 0; source < kLimitTestSignals && !stop_.load(); ++source)
      SaveWaveform(source, a.save[source]);
    // One screen print covers both reports, even when both are directed to the printer.
    if (!stop_.load() && (a.summaryTo == eLimitTestReportTo::kPrinter ||
                          a.statusTo == eLimitTestReportTo::kPrinter)) {
      if (PrintScreenNow() == 0) Performed(kActionScreen, LastPrintResult());
    }
    if (!stop_.load() && a.summaryTo == eLimitTestReportTo::kDisk) {
      const std::string path = DataFilePath(a.summaryName, kSummaryDefaultName, kSummaryExtension);
      if (WriteReport(path, BuildLimitTestSummary())) Performed(kActionText, "summary to " + path);
    }
    // The status report lists the actions before it, itself included.
    if (!stop_.load() && a.statusTo == eLimitTestReportTo::kDisk) {
      const std::string path = DataFilePath(a.statusName, kStatusDefaultName, kStatusExtension);
      // Recorded before the text is built, so that the report can contain its own entry.
      Performed(kActionText, "status to " + path);
      WriteReport(path, BuildLimitTestStatus());
    }
    // The callback holds a pointer to this object, so each registration is paired with this call;
    // an early return added above would skip it.
    UnregisterDeviceClearCallback(clear);
  }
  std::vector<sLimitTestAction> PerformedActions() override {
    // The caller gets a copy made under the lock and can walk it while a run adds entries.
    std::lock_guard<std::mutex> hold(lock_);
    return performed_;
  }

 private:
  static constexpr int32_t kActionText = 0, kActionScreen = 1;
  void Performed(int32_t kind, const std::string& text) {
    std::lock_guard<std::mutex> hold(lock_);
    performed_.push_back({kind, text});
  }
  void SaveWaveform(int32_t source, const sLimitTestSaveRecord& r) {
    const std::string name = GetSourceName(source, nullptr, false);
    if (r.destination == kSaveToMemory) {
      // Memories are numbered from 0 in the record but from 1 in the list: memory 0 is reported as
      // "m1".
      if (StoreToMemory(kWholeRecord, source, r.memory, false) == 0)
        Performed(kActionText, name + " to m" + std::to_string(r.memory + 1));
      return;
    }
    // Any other destination means that this source is not saved.
    if (r.destination != kSaveToDisk) return;
    // The length is bounded by the array, so a name that fills it without a terminating zero is
    // still read correctly.
    const std::string given(r.name, strnlen(r.name, sizeof r.name));
    const bool internal = r.format == kSaveInternal;
    // A record without a name takes the source's name, so each source gets a file of its own.
    const std::string path =
        DataFilePath(given, name.c_str(), internal ? kWaveformExtension : kWaveformTextExtension);
    // Format 2 writes the internal file, 0 text with the header, and any other value text without
    // it. Only a save that reports success is listed.
    const bool saved =
        internal ? SaveWaveformFile(kWholeRecord, source, path, false) == kWfmSaveOk
                 : ExportWaveformText(kWholeRecord, source, r.format == kSaveTextVerbose,
                                      kTextFileType, path, false, kAllPoints,
                                      kAllPoints) == kTextExportOk;
    if (saved) Performed(kActionText, name + " to " + path);
  }

  // Atomic because the device clear callback may set it while the actions are running.
  std::atomic<bool> stop_{false};
  std::mutex lock_;
  std::vector<sLimitTestAction> performed_;
};

}  // namespace

void InstallLimitTestContracts() {
  InstallRunUntilNeighbours(std::make_unique<cAppRunUntilNeighbours>());
  InstallLimitTestNeighbours(std::make_unique<cAppLimitTestNeighbours>());
}
