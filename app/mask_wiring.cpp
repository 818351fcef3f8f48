#include "app/mask_wiring.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/acq_cycles.h"
#include "acquisition/acq_loop.h"
#include "analysis/masks/mask_drawing.h"
#include "analysis/masks/mask_engine.h"
#include "analysis/masks/mask_file_reader.h"
#include "analysis/masks/mask_file_writer.h"
#include "analysis/masks/mask_group_owner.h"
#include "analysis/masks/mask_neighbours.h"
#include "analysis/masks/mask_results.h"
#include "analysis/masks/mask_scaling.h"
#include "analysis/masks/mask_settings_ids.h"
#include "core/analysis_requests.h"
#include "core/instrument_info.h"
#include "core/run_state.h"
#include "display/marker_objects.h"
#include "display/mask_folding.h"
#include "display/text_win.h"
#include "gui/cancel_dialogs.h"
#include "gui/horizontal_readouts.h"
#include "gui/mask_test_dlg.h"
#include "gui/waveform_wnd.h"
#include "gui/zoom_history.h"
#include "measure/meas_instances.h"
#include "measure/meas_result_fields.h"
#include "measure/serial_results.h"
#include "platform/ui/beep.h"
#include "platform/ui/message_box.h"
#include "remote/commands/mask_test_link.h"
#include "remote/gui_execute.h"
#include "remote/remote_support.h"
#include "settings/control_db.h"
#include "settings/control.h"
#include "settings/control_values.h"
#include "settings/mask_group.h"
#include "settings/serial_settings.h"
#include "settings/settings_bracket.h"
#include "trigger/model/trig_locked_acquisition.h"

namespace mask_wiring {

constexpr const char* kResultsPanel = "Mask Test";
constexpr const char* kBoxCaption = "Lumetra";
constexpr int32_t kNoInternalSession = -56;
constexpr DWORD kBeepFrequency = 1000, kBeepMs = 100;

UINT BoxStyle(int32_t buttons) {
  switch (buttons) {
    case kMaskBoxOkCancel: return MB_OKCANCEL;
    case kMaskBoxYesNo: return MB_YESNO;
    default: return MB_OK;
  }
}

class cAppMaskNeighbours final : public cMaskNeighbours {
 public:
  int32_t MessageBox(const std::string& text, int32_t buttons) override {
    return ui::MessageBox(nullptr, text.c_str(), kBoxCaption, BoxStyle(buttons));
  }
  std::string ExecuteCommand(const std::string& command) override {
    if (command.size() >= static_cast<size_t>(kInternalCommandSize)) return {};
    char reply[kInternalCommandSize] = {};
    ExecuteInternalCommand(command.c_str(), reply);
    return reply;
  }
  bool RemoteInterfaceAvailable() override {
    char reply[kInternalCommandSize] = {};
    return ExecuteCommandString(":SYST:HEAD?", reply) != kNoInternalSession;
  }
  void QueueRemoteError(int32_t number, const std::string&) override { ReportCodeToSessions(number); }
  void ReportRemoteEvent(int32_t code) override { ReportEvent(code); }
  bool FamilyWithoutAcquisitionMode() override { return cInstrumentInfo::IsVelmarOrTolviModel(); }
  void ResetAnalyzer() override {
    ::ResetAnalyzer(false);
    UpdateControls(0, kLastGroupForMask);
  }
  void ShowResultsPanel(bool show) override {
    if (sTextWin* w = FindTextWin(kResultsPanel)) show ? ShowTextWin(w) : HideTextWin(w);
  }
  void ClearResultsRow(int32_t row, int32_t fromColumn) override {
    ClearTextWinToEnd(FindTextWin(kResultsPanel), row, fromColumn);
  }
  void WriteResults(int32_t row, int32_t column, const std::string& text) override {
    PrintTextWinAt(FindTextWin(kResultsPanel), row, column, text.c_str());
  }
  void SetResultsColours(int32_t foreground, int32_t) override {
    SetTextWinColor(FindTextWin(kResultsPanel), foreground);
  }
  void Beep() override { ui::Beep(kBeepFrequency, kBeepMs); }
  // The counter cell of the horizontal readouts shows the run's waveforms (drawn on the GUI
  // thread, posted there from the others); at rest it goes back to the acquisition's own count
  // mode, off unless that is on.
  void PostMaskCounter(uint32_t count, bool active) override {
    const uint32_t shown = std::min<uint32_t>(count, std::numeric_limits<int32_t>::max());
    if (active)
      ::ShowAcquisitionCounter(1, static_cast<int32_t>(shown));
    else
      ::ShowAcquisitionCounter(GetInstantCountMode(), 0);
  }
  void RefreshMaskDialogs() override { RefreshMaskTestDialogs(); }
  // The failure navigation zooms through the zoom history, without the question about the
  // display's data.
  void ZoomOnto(int32_t target, double scale, double centre) override {
    ::ZoomDisplay(kZoomMainWindow, target, nullptr, nullptr, scale, centre, kNoQuestion);
  }
  bool FunctionHasOwnHorizontalScale(int32_t function) override {
    return ::FuncHasOwnHorizScale(function) != 0;
  }

 private:
  static constexpr int32_t kLastGroupForMask = 44;
  static constexpr int32_t kZoomMainWindow = 0, kNoQuestion = 1;
};

// The mask plane shows the picture of the mask the mask test made.
class cAppMaskPlaneNeighbours final : public cMarkerNeighbours {
 public:
  // A trigger-level line's glyph in the waveform window's ground strip (indicator numbers
  // follow the trigger markers: their slot + 8).
  void EdgeIndicator(int32_t number, int32_t window, bool show, int32_t position) override {
    if (g_pWaveformWnd) g_pWaveformWnd->SetEdgeIndicator(number - kTriggerMarkerSources, window, show, position);
  }
  const uint16_t* MaskRegionMap(int32_t* stride, int32_t* rows) override {
    return MaskPlaneMap(stride, rows);
  }
};

// The command set's mask files and counters.
class cAppMaskTestLink final : public cMaskTestNeighbours {
 public:
  bool IsRunning() override { return MaskEngineState().running; }
  void OpenMaskFile(const std::string& path) override {
    ReadMaskFile(true, path, true, true, true);
  }
  void SaveMaskFile(const std::string& path) override { ::SaveMaskFile(true, path, true); }
  std::string QueryMaskCounter(int32_t type) override { return FormatMaskResult(type); }
};

// The real-time eye: the mask test's folding switch, and the unit intervals of the clock that
// the clock recovery measurement found on a source.
class cAppMaskFolding final : public cMaskFoldingNeighbours {
 public:
  // The eye's analysis runs while the eye is on, so that the PCI Express bits chosen for the
  // real-time eye (23/82, as the mask display keeps them) pick the unit intervals that fold: the
  // de-emphasis bits are those without a transition. The selection word is the jitter
  // measurement's slot (35/115).
  int32_t JitterAnalysisState() override { return MaskFoldingOn() ? kJitterStateRunning : 0; }
  int32_t JitterSelection() override {
    return FindControl(kGroupMeasureSetup, serial_id::kJitterSlot) != nullptr
               ? GetControlInt(kGroupMeasureSetup, serial_id::kJitterSlot)
               : kUnsetSource;
  }
  int32_t JitterEdgeSelection() override {
    switch (MaskEngineState().eyeBits) {
      case kEyeBitsDeemphasis: return kFoldNoTransition;
      case kEyeBitsTransition: return kFoldTransition;
      default: return kFoldAll;
    }
  }
  // The fold runs on the analyzer thread: the progress dialog opens only once the work passes
  // the threshold, and its texts and bar reach it through the view.
  void ProgressOpen(const char* message, const char* title, double threshold) override {
    message_ = message ? message : "";
    title_ = title ? title : "";
    threshold_ = threshold;
    shown_ = false;
  }
  bool ProgressUpdate(int32_t, double work, double percent) override {
    if (!shown_) {
      if (!(work > threshold_)) return false;
      BeginAnalysisProgress(kFoldOperation, message_.c_str(), title_.c_str(), TurnOffTheEye);
      shown_ = true;
    }
    return AdvanceAnalysisProgress(static_cast<int32_t>(percent));
  }
  void ProgressClose() override {
    if (shown_) EndAnalysisProgress();
    shown_ = false;
  }
  // A signal folded on another's clock is analysed and drawn with that signal: both join the
  // changed-data set and the analysis of the set is asked for.
  void RequestRedraw(int32_t signal, int32_t source) override {
    for (const int32_t id : {signal, source})
      if (id >= 0 && id < kSignalCount) g_AnalysisRequests.changedData.Add(id);
    if (sControl* analyze = FindControl(kGroupRunActions, kRunCtlAnalyzeSet))
      MarkControlRefresh(analyze);
  }
  bool MaskFoldingOn() override {
    return FindControl(kMaskGroup, kMaskFoldingId) != nullptr &&
           GetControlInt(kMaskGroup, kMaskFoldingId) != 0;
  }
  bool FindClockRecovery(int32_t source, sClockRecoveryView* out) override {
    const sMeasInstance* clock = FindClockRecoveryInstance(source);
    if (clock == nullptr || out == nullptr) return false;
    const std::vector<double>& edges = SerialResultsOf(clock).edges;
    if (edges.empty()) return false;
    out->signal = clock->source;
    // The level the recovery took its crossings at (kept beside its frequency).
    out->level = clock->params != nullptr ? AuxValue2(*clock->params) : 0.0;
    out->times = edges.data();
    out->count = static_cast<int32_t>(edges.size());
    return true;
  }

 private:
  // The progress dialog's operation number of the fold.
  static constexpr int32_t kFoldOperation = 211;
  // A cancelled fold turns the real-time eye off, as the dialog's message says (otherwise the
  // next record would fold, and ask, again).
  static void TurnOffTheEye() { UiSetControlById(kMaskGroup, kMaskFoldingId, 0); }
  std::string message_, title_;
  double threshold_ = 0.0;
  bool shown_ = false;
};

// The acquisition follows a communication trigger through the mask scaling's rule.
class cAppTrigLockedAcq final : public cTrigLockedAcqNeighbours {
 public:
  void ApplyTriggerLockedAcquisition() override { ::ApplyTriggerLockedAcquisition(); }
};

}  // namespace mask_wiring

void InstallMaskContracts() {
  InstallMaskNeighbours(std::make_unique<mask_wiring::cAppMaskNeighbours>());
  InstallMaskGroupNeighbours(MakeMaskGroupOwner());
  InstallMaskTestNeighbours(std::make_unique<mask_wiring::cAppMaskTestLink>());
  InstallMarkerNeighbours(std::make_unique<mask_wiring::cAppMaskPlaneNeighbours>());
  InstallTrigLockedAcqNeighbours(std::make_unique<mask_wiring::cAppTrigLockedAcq>());
  InstallMaskFoldingNeighbours(std::make_unique<mask_wiring::cAppMaskFolding>());
}
