// The user calibration and the debug runs of the calibration manager.
#include <cstdint>

#include "acquisition/acq_if.h"
#include "acquisition/nvram.h"
#include "calibration/cal_mgr.h"
#include "calibration/cal_neighbours.h"
#include "calibration/cal_step.h"
#include "core/instrument_info.h"
#include "core/run_state.h"
#include "core/user_messages.h"
#include "display/text_win.h"
#include "platform/os/clock.h"
#include "platform/ui/message_box.h"
#include "platform/ui/winuser.h"
#include "signals/common_buffer.h"
#include "settings/settings_bracket.h"
#include "settings/setup_slots.h"

namespace {

constexpr int32_t kUserCalSetupSlot = 11;
constexpr int32_t kCalProgressMessage = 16;
constexpr int32_t kProgressPassedStyle = 1;
constexpr int32_t kProgressFailedStyle = 2;
constexpr int32_t kProgressCancelledStyle = 4;
constexpr int32_t kCalNoticeMessage = 4;
constexpr int32_t kFullProgress = 100;
// The cells of every channel (and the cells that have no channel).
constexpr int32_t kAllCells = -1;
constexpr uint8_t kCalDoneMarker = 'Z';
constexpr const char* kCalLogFileName = "CalDebug.txt";
constexpr const char* kCalBoxTitle = "Calibration";
constexpr int32_t kMaxSelectedChannel = 3;
constexpr uint32_t kCalRunsMsPerSecond = 1000;

int32_t CalRunsSecondsNow() {
  return static_cast<int32_t>(plat::GetTickCount() / kCalRunsMsPerSecond);
}

eCalCellState CellState(int32_t passed) {
  return passed ? eCalCellState::kPassed : eCalCellState::kFailed;
}

void ShowBox(const char* text) { ui::MessageBox(nullptr, text, kCalBoxTitle, MB_OK); }

}  // namespace

int32_t cCalMgr::RunUserCalibration() {
  cCalNeighbours& n = CalNeighbours();
  // 1. The settings go aside, the acquisition stops and the flags go up.
  SaveSetup(kUserCalSetupSlot, 0);
  SetRunState(0);
  if (g_AcqRunning.load()) PauseAcquisition();
  g_CalRunning = 1;
  g_CalInProgress = 1;
  n.SetSampleRateCalState(1);
  // The calibration under way is dated now, whether or not the dialog was opened before it.
  RecordTemperature();
  RecordDate();

  // 2. The main pass.
  n.ShowCell(eCalCell::kMain, kAllCells, eCalCellState::kCalibrating);
  n.ShowCell(eCalCell::kVertical, kAllCells, eCalCellState::kClear);
  n.ShowCell(eCalCell::kTrigger, kAllCells, eCalCellState::kClear);
  n.ShowCell(eCalCell::kExternal, kAllCells, eCalCellState::kClear);
  SetLogWindowAndProgress(CalLogTextWin2(), CalProgress);
  const int32_t r1 = RunMainCals();
  n.ShowCell(eCalCell::kMain, kAllCells, CellState(MainPassed()));
  if (r1 != kCalAborted) n.SetProgressPercent(kFullProgress);

  // 3. The channel passes, the first selected channel the reference.
  int32_t r2 = kCalAborted;
  if (r1 == kCalPassed || r1 == kCalFailed) {
    r2 = kCalPassed;
    bool first = true;
    const int32_t installed = g_InstrumentInfo.GetAnalogChannelCount();
    for (int32_t c = 0; c < cCal::kChannels; ++c) {
      if (!((n.SelectedChannels() >> c) & 1u)) continue;
      if (c >= installed) break;
      n.ShowCell(eCalCell::kVertical, c, eCalCellState::kCalibrating);
      n.ShowCell(eCalCell::kTrigger, c, eCalCellState::kCalibrating);
      SetLogWindowAndProgress(CalLogTextWin2(), CalProgress);
      const int32_t r = RunChannelCals(c, first ? 1 : 0);
      first = false;
      if (r != kCalAborted) n.SetProgressPercent(kFullProgress);
      n.ShowCell(eCalCell::kVertical, c, CellState(ChannelVerticalPassed(c)));
      n.ShowCell(eCalCell::kTrigger, c, CellState(ChannelTriggerPassed(c)));
      if (r == kCalAborted) {
        r2 = kCalAborted;
        break;
      }
      if (r == kCalFailed) r2 = kCalFailed;
    }
  }

  // 4. The secondary pass.
  int32_t r3 = kCalAborted;
  if (r2 == kCalPassed || r2 == kCalFailed) {
    n.ShowCell(eCalCell::kExternal, kAllCells, eCalCellState::kCalibrating);
    SetLogWindowAndProgress(CalLogTextWin2(), CalProgress);
    r3 = RunSecondaryCals();
    n.SetProgressPercent(kFullProgress);
    n.ShowCell(eCalCell::kExternal, kAllCells, CellState(SecondaryPassed()));
  }

  // 5. The result.
  int32_t result = kCalFailed;
  if (r1 == kCalAborted || r2 == kCalAborted || r3 == kCalAborted)
    result = kCalAborted;
  else if (r1 == kCalPassed && r2 == kCalPassed && r3 == kCalPassed)
    result = kCalPassed;

  // 6. The passes are over.
  g_CalRunning = 0;
  n.HideCancelBox();
  n.SetSampleRateCalState(0);
  n.SaveTextLog(kCalLogFileName);
  n.Beep();

  // The run's results, for its report after the stored calibration may have come back.
  if (status_) runStatus_ = std::make_unique<sCalStatusBlock>(*status_);

  // 7. Store, or bring the stored calibration back.
  if (result == kCalAborted) {
    ShowProgressMessage(kCalProgressMessage, kProgressCancelledStyle);
    ShowBox("Calibration Cancelled");
    LoadFrameCal();
    if (g_pAcqIF) g_pAcqIF->RestoreHardwareState();
  } else {
    ShowProgressMessage(kCalProgressMessage,
                        result == kCalPassed ? kProgressPassedStyle : kProgressFailedStyle);
    ShowBox(result == kCalPassed ? "Calibration Complete" : "Calibration Failed");
    if (result == kCalFailed && StoredBlockPassed()) {
      // A failed calibration does not replace a stored one that passed: it is kept in the
      // archive only, and the stored one comes back.
      StampHeader();
      WriteArchive();
      CalLogPrintf("Calibration failed: the stored calibration is kept");
      LoadFrameCal();
    } else if (!SaveFrameCal()) {
      LoadFrameCal();
      ShowUserMessage(kSaveFailedMessage);
    }
  }

  // 8. Back to where the user was. The steps' raw records left the converters and the memory
  // controllers set up for them and took loans of the common buffer: the loans go, the board
  // comes back as the acquisition's start leaves it, and every input is programmed again from
  // its settings.
  if (cCommonBufferMgr* buffers = GetCommonBufferMgr()) buffers->Reset();
  if (g_pHwObj) g_pHwObj->ResetBeforeAcquisition();
  if (g_pAcqIF) g_pAcqIF->RestoreHardwareState();
  if (g_pNvStartupMarker) g_pNvStartupMarker->Write(kCalDoneMarker);
  n.ClearDisplayAndUpdate();
  RecallSetup(kUserCalSetupSlot, 1, 0);
  n.EnableProbeEvents();
  n.ActivateCalDialog();
  n.RepaintCalDialogs();
  g_CalInProgress = 0;
  ShowUserMessage(-kCalNoticeMessage);
  return result;
}

int32_t cCalMgr::RunDebugEntry(int32_t entryIndex) {
  BeginCal();
  BeforeDebugRun(entryIndex);
  cCalNeighbours& n = CalNeighbours();
  int32_t channel = n.ChannelSelection();
  if (channel < 0 || channel > kMaxSelectedChannel) channel = 0;
  const int32_t allChannels = channel == 0 ? 1 : 0;
  const int32_t count = n.DebugCount();
  UseCalLogTextWin2();
  int32_t result = kCalFailed;
  if (const sCalLogEntry* entry = GetLogEntry(entryIndex))
    result = DebugRun(*entry, CalLogTextWin2(), CalProgress, channel, allChannels, count);
  AfterDebugRun(entryIndex);
  // A debug run stores its results over a stored calibration; an instrument that has none stays
  // uncalibrated (its notice comes back at the next start): the results go to the archive only.
  if (StoredBlockValid()) {
    SaveFrameCal();
  } else {
    StampHeader();
    WriteArchive();
  }
  n.HideCancelBox();
  EndCal();
  return result;
}

int32_t cCalMgr::DebugRun(const sCalLogEntry& entry, sTextWin* window, CalProgressFn progress,
                          int32_t channel, int32_t allChannels, int32_t count) {
  cCalNeighbours& n = CalNeighbours();
  const int32_t mode = n.IndivResults();
  const bool messages = mode == kCalDebugMode || mode == kCalDbgStatsMode;
  const bool statistics = mode == kCalDbgStatsMode || mode == kCalStatsMode;
  cCal::SetStepsInRun(static_cast<int32_t>(entry.steps.size()));
  if (messages)
    SetCalLogWindow(window);
  else
    SetCalLogWindow(nullptr);
  const int32_t diagnostics = n.Diagnostics();
  if (n.DebugDialogShown() && (diagnostics == kCalDiagOn || diagnostics == kCalDiagExtended))
    ShowTextWin(window);
  else
    SuspendTextWin(window);
  SetTextWinCursor(window, 1, 0);

  for (cCal* step : entry.steps) {
    step->ResetStatistics();
    step->NameValues(0);
  }
  SetTextWinCursor(window, count, 0);
  if (statistics) {
    bool first = true;
    for (cCal* step : entry.steps) {
      step->PrintValueNames(window, first ? 1 : 0);
      first = false;
    }
  }

  int32_t last = kCalPassed;
  bool stop = false;
  for (int32_t i = 1; i <= count && !stop; ++i) {
    bool firstStep = true;
    for (cCal* step : entry.steps) {
      step->SetLastPassed(0);
      if (mode != kCalDebugMode && firstStep) SetTextWinCursor(window, 1, 0);
      if (mode == kCalDebugMode) CalLogPrintf("Starting ---- %s ----", step->GetName());
      n.ShowDebugIteration(i);
      const int32_t t0 = CalRunsSecondsNow();
      const int32_t result = step->Run(channel);
      step->StoreResult(channel, allChannels, result);
      last = result;
      bool endIteration = false;
      if (result == kCalPassed) {
        step->SetPassCount(step->GetPassCount() + 1);
        step->SetLastPassed(1);
        step->RecordValues(0);
        step->PrintSummary(window, " PASSED", i);
        if (mode == kCalStatsMode) step->PrintStatistics(window, firstStep && i == 1 ? 1 : 0);
        if (mode == kCalDebugMode) CalLogPrintf("Finished ---- %s ---- PASSED", step->GetName());
      } else if (result == kCalFailed) {
        step->RecordValues(0);
        step->PrintSummary(window, " FAILED", i);
        if (n.StopOnFailure())
          stop = true;
        else if (mode == kCalDebugMode)
          CalLogPrintf("Finished ---- %s ---- FAILED", step->GetName());
      } else {
        endIteration = true;
      }
      step->AddSeconds(CalRunsSecondsNow() - t0);
      firstStep = false;
      if (progress && progress(0) == kCalAborted) {
        CalLogPrintf("Calibration Cancelled");
        stop = true;
      }
      if (stop || endIteration) break;
    }
  }

  const int32_t row = GetTextWinCursorRow(window);
  SetTextWinCursor(window, 0, 0);
  for (cCal* step : entry.steps) step->PrintSummary(window, "                      ", count);
  if (statistics) {
    // The names under the header, then the statistics beside them, step after step.
    for (size_t i = 0; i < entry.steps.size(); ++i) entry.steps[i]->PrintValueNames(window, i == 0);
    for (size_t i = 0; i < entry.steps.size(); ++i) entry.steps[i]->PrintStatistics(window, i == 0);
  }
  SetTextWinCursor(window, row, 1);
  return last;
}
