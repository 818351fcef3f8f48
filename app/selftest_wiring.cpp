#include "app/selftest_wiring.h"

#include "app/calibration_wiring.h"

#include <memory>
#include <string>
#include <vector>

#include "acquisition/acq_if.h"
#include "acquisition/board_clock.h"
#include "acquisition/board_id.h"
#include "acquisition/hs/hs_smpl_rate.h"
#include "acquisition/hs/hs_window_template.h"
#include "acquisition/nvram.h"
#include "calibration/selftest/monol_diagnostics.h"
#include "calibration/selftest/monol_io_board.h"
#include "calibration/selftest/selftest_log.h"
#include "calibration/selftest/selftest_mgr.h"
#include "calibration/selftest/selftest_neighbours.h"
#include "core/instrument_info.h"
#include "core/options.h"
#include "display/monolite_graphics.h"
#include "families/velmar/selftest/velmar_board_time.h"
#include "families/velmar/selftest/velmar_panel_test.h"
#include "families/velmar/selftest/velmar_selftest_board.h"
#include "families/velmar/selftest/velmar_selftest_tree.h"
#include "families/velmar/velmar_hw_obj.h"
#include "families/velmar/velmar_ostrel_mgr.h"
#include "hardware/chips/ostrel/ostrel_chip.h"
#include "families/velmar/velmar_selftest_hooks.h"
#include "gui/atten_set_dlg.h"
#include "gui/cancel_dialogs.h"
#include "gui/dlg_mgr.h"
#include "gui/knob_key_test_dlg.h"
#include "gui/led_test_dlg.h"
#include "gui/report_printing.h"
#include "gui/selftest_dlg.h"
#include "gui/service_sheet_access.h"
#include "gui/service_test_page.h"
#include "hardware/memctl/quillon_util.h"
#include "platform/os/vfs.h"
#include "platform/ui/input.h"
#include "platform/ui/message_box.h"
#include "probes/probe_blocks.h"
#include "probes/probe_chip.h"
#include "sim/scope_device.h"
#include "probes/probe.h"
#include "probes/probe_globals.h"
#include "probes/probe_manager.h"
#include "probes/probe_settings.h"
#include "remote/commands/instrument_neighbours.h"
#include "remote/device_clear.h"
#include "remote/gui_execute.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/selftest_controls.h"
#include "settings/selftest_group.h"
#include "settings/settings_bracket.h"
#include "settings/setup_slots.h"
#include "signals/common_buffer.h"

namespace selftest_wiring {

constexpr int32_t kStopId = 1;
constexpr int32_t kFirstResetGroup = 1, kLastResetGroup = 43;
constexpr int32_t kKeptGroups[] = {18, 24, kGroupSelfTest};
constexpr int32_t kDefaultPlace = -1;
constexpr int32_t kChannels = 4;
constexpr int32_t kAuxInput = 36, kLineInput = 37;
// What of the memory controllers' state is put aside for a run: all of it.
constexpr int32_t kWholeChipState = 2;
// The display board's start-up marker: cleared while a run drives the hardware, the clean mark
// again once the instrument is back.
constexpr uint32_t kRunMarker = 0, kCleanMarker = 0x5A;
// A converter's memory self tests as at power-up: the self test and the pattern test.
constexpr int32_t kBistAndPtestKind = 2;

bool Kept(int32_t group) {
  for (int32_t g : kKeptGroups)
    if (g == group) return true;
  return false;
}

// The display board under its diagnostics: the graphics' board, made with the self-test objects
// or, when the graphics came later, at the start of a run.
std::unique_ptr<cMonolIoBoard> g_monolBoard;

void UseGraphicsBoard() {
  if (g_monolBoard || !g_pMonoliteGraphics) return;
  g_monolBoard = std::make_unique<cMonolIoBoard>(g_pMonoliteGraphics->Io());
  SetCurrentMonolBoard(g_monolBoard.get());
}

// The user's dialog while its window is up (also while it initialises, before the manager marks a
// modeless dialog open).
CSelfTestDlg* OpenUserDialog() {
  // A dialog not made yet is not up: the question makes none.
  auto* dlg = g_pDlgMgr && g_pDlgMgr->IsDialogMade(kSelfTestDialogId)
                  ? dynamic_cast<CSelfTestDlg*>(g_pDlgMgr->GetDialog(kSelfTestDialogId))
                  : nullptr;
  return dlg && dlg->IsOpen() ? dlg : nullptr;
}

void WriteStartupMarker(uint32_t value) {
  if (g_pNvStartupMarker) g_pNvStartupMarker->Write(value);
}

// The mouse pointer where the user left it when a test was started: a run moves it (the cancel
// box puts it over its button) and puts it back at its end.
struct sSavedPointer {
  bool saved = false;
  POINT at{};
};
sSavedPointer g_pointer;

void SavePointer() {
  POINT at{};
  if (ui::GetCursorPos(&at)) g_pointer = {true, at};
}

void RestorePointer() {
  if (!g_pointer.saved) return;
  ui::input::MouseMove(g_pointer.at);
  g_pointer = {};
}

// The acquisition's analog rate object in its calibration and self-test state for a run (a
// half-rate model reaches its full rate) and back; the attenuator relays' initial count is kept as
// it stood before the switch back.
void SetRateSelfTestState(int32_t on) {
  if (!g_pHSWindowTemplate || !g_pHSWindowTemplate->st.kind[0].rate) return;
  const int32_t attenInit = GetControlInt(kGroupSelfTest, kSelfTestAttenInitCount);
  SetSampleRateCalibrationState(on);
  if (!on && GetControlInt(kGroupSelfTest, kSelfTestAttenInitCount) != attenInit)
    SetControlValueById(kGroupSelfTest, kSelfTestAttenInitCount, attenInit);
}

// The probes for a run: no probe events, every input's probe at none, so that the run's settings
// read the inputs themselves. Afterwards each input's probe is identified again from what is
// plugged in, a user-defined probe (which has no id to read) is put back as it was, the user's
// probe records and files stay untouched, and the events come back.
int32_t g_typesBefore[kProbeInputs] = {};

void SetProbesAsideForRun() {
  if (g_pProbeInterface) g_pProbeInterface->DisableProbeEvents();
  if (!g_ProbeManager) return;
  for (int32_t c = 0; c < kProbeInputs; ++c) {
    const cProbe* p = g_ProbeManager->GetProbe(c);
    g_typesBefore[c] = p ? p->GetType() : kProbeNone;
    if (!IsProbeInputPresent(c) || g_typesBefore[c] == kProbeNone) continue;
    g_ProbeManager->SetProbeType(c, kProbeNone);
    ProbeManagerNeighbours().ReinitProbeSettings(c, true);
  }
}

void BringProbesBack() {
  if (!g_ProbeManager) return;
  for (int32_t c = 0; c < kProbeInputs; ++c) {
    if (!IsProbeInputPresent(c)) continue;
    if (g_typesBefore[c] != kProbeUser) {
      g_ProbeManager->IdentifyInput(c);
    } else if (g_ProbeManager->SetProbeType(c, kProbeUser) == cProbeManager::kIdentified) {
      ProbeManagerNeighbours().ReinitProbeSettings(c, true);
    }
  }
}

// The run environment: the user's setup aside in slot 17 and back, the settings at their
// defaults for the run, the probes and their events, the display board's start-up marker, the
// cancel box and the remote abort, the self-test controls' values.
class cAppSelfTestNeighbours final : public cSelfTestNeighbours {
  static CSelfTestDlg* UserDialog(int32_t dialog) {
    return dialog == kSelfTestDialogId ? OpenUserDialog() : nullptr;
  }
  static CServiceTestDlg* ServicePage(int32_t dialog) {
    return dialog == kServiceTestPageDialog ? GetOpenServiceTestPage() : nullptr;
  }

 public:
  void PrepareRun() override {
    UseGraphicsBoard();
    SaveSetup(kSelfTestSetupSlot, 0);
    SetRateSelfTestState(1);
    PressControlById(kGroupRunActions, kStopId);
    PauseAcquisition();
    WriteStartupMarker(kRunMarker);
    // The routines' raw records set the memory controllers up for themselves (their correction
    // tables bypassed among it): the chips' whole state goes aside until the run ends.
    if (g_pQuillonUtil) g_pQuillonUtil->SaveChipStates(kWholeChipState);
    for (int32_t g = kFirstResetGroup; g <= kLastResetGroup; ++g)
      if (!Kept(g)) ResetGroupDefaults(g, 0);
    SetProbesAsideForRun();
    if (Velmar::cVelmarPanelTest* t = Velmar::VelmarPanelTest()) t->ResetPanelTestState();
  }
  // The routines' raw records left the converters and the memory controllers set up for them and
  // took loans of the common buffer, and drove the front ends: the loans go, the board comes back
  // as the acquisition's start leaves it and every input is programmed again from its settings,
  // before the user's setup (whose values may equal the settings and then reach no hardware).
  void FinishRun() override {
    RestorePointer();
    SetRateSelfTestState(0);
    if (cCommonBufferMgr* buffers = GetCommonBufferMgr()) buffers->Reset();
    if (g_pHwObj) g_pHwObj->ResetBeforeAcquisition();
    if (g_pQuillonUtil) g_pQuillonUtil->RestoreChipStates(kWholeChipState);
    if (g_pAcqIF) g_pAcqIF->RestoreHardwareState();
    if (Velmar::g_pVelmarHwObj)
      for (int32_t c = 0; c < kChannels; ++c) Velmar::VelmarSelfTestBoard().RestoreChannel(c);
    BringProbesBack();
    RecallSetup(kSelfTestSetupSlot, 1, 0);
    CommitSettingChange(0);
    if (g_pProbeInterface) g_pProbeInterface->EnableProbeEvents();
    WriteStartupMarker(kCleanMarker);
  }
  void ShowCancelBox() override { ShowCancelDlg(kDefaultPlace, kDefaultPlace); }
  void HideCancelBox() override { HideCancelDlg(HWND()); }
  bool CancelRequested() override { return IsCancelRequested() != 0; }
  bool RemoteAbortRequested() override { return IsSelfTestCancelRequested(); }
  void ClearRemoteAbort() override { ClearSelfTestCancel(); }
  sSelfTestSettings Settings() override {
    const sSelfTestGroupRecord r = SelfTestControlValues();
    return {r.loopSelect, r.loopCount, r.loggingOff, r.showInstructions, r.channel};
  }
  // The owner's window shows the log and the status line: the user's dialog, or the service page
  // of the open "Service Menus" sheet. The status and progress of a run go to the service page
  // while it is on top, else to the user's dialog.
  void ClearWindow(int32_t dialog) override {
    if (CSelfTestDlg* d = UserDialog(dialog)) d->ClearLog();
    if (CServiceTestDlg* p = ServicePage(dialog)) p->ClearLog();
  }
  void AppendToWindow(int32_t dialog, const std::string& line) override {
    if (CSelfTestDlg* d = UserDialog(dialog)) d->AppendLog(line);
    if (CServiceTestDlg* p = ServicePage(dialog)) p->AppendLog(line);
  }
  void SetStatusLine(int32_t dialog, const std::string& text) override {
    if (CSelfTestDlg* d = UserDialog(dialog)) d->SetStatusText(text);
    if (CServiceTestDlg* p = ServicePage(dialog)) p->SetStatusText(text);
  }
  void SetLoopStatus(int32_t dialog, const std::string& text) override {
    if (CServiceTestDlg* p = ServicePage(dialog)) p->SetLoopStatus(text);
  }
  void ShowRunning(bool running, const std::string& name) override {
    if (CServiceTestDlg* p = GetOpenServiceTestPage())
      p->ShowStatus(running, name);
    else if (CSelfTestDlg* d = OpenUserDialog())
      d->ShowStatus(running, name);
  }
  void SetProgressRange(int32_t units) override {
    if (CServiceTestDlg* p = GetOpenServiceTestPage())
      p->StartProgressBar(units);
    else if (CSelfTestDlg* d = OpenUserDialog())
      d->StartProgressBar(units);
  }
  void AdvanceProgress(int32_t units) override {
    if (CServiceTestDlg* p = GetOpenServiceTestPage())
      p->AdvanceProgressBar(units);
    else if (CSelfTestDlg* d = OpenUserDialog())
      d->AdvanceProgressBar(units);
  }
  void HideProgress() override {
    if (CServiceTestDlg* p = GetOpenServiceTestPage())
      p->HideProgressBar();
    else if (CSelfTestDlg* d = OpenUserDialog())
      d->HideProgressBar();
  }
  bool ServiceSheetOpen() override { return GetOpenServiceSheet() != nullptr; }
  bool ServiceMode() override { return g_CmdSwitches.serviceMode != 0; }
  bool InternalMode() override { return g_CmdSwitches.internalMode != 0; }
  int32_t BoardId() override { return GetAcqBoardId(); }
  bool IsTwoChannelModel() override { return g_InstrumentInfo.IsTwoChannel(); }
  uint64_t SelfTestChannels() override {
    uint64_t set = 0;
    const int32_t count = g_InstrumentInfo.IsTwoChannel() ? 2 : kChannels;
    for (int32_t c = 0; c < count; ++c) set |= 1ull << c;
    return set;
  }
  uint64_t PresentInputs() override {
    uint64_t set = SelfTestChannels() | 1ull << kAuxInput | 1ull << kLineInput;
    if (g_InstrumentInfo.HasExtTriggerChannel()) set |= 1ull << (kChannels - 1);
    return set;
  }
};

// The node "SelfTest Select" names: the keyboard test, the LED test or the whole scope test.
sSelfTestPath* SelectedPath(cSelfTestMgr& mgr) {
  switch (SelfTestControlValues().select) {
    case kSelfTestKeyboard: return &mgr.GetKeyTestSelection();
    case kSelfTestLed: return &mgr.GetLedTestSelection();
    default: return &mgr.GetDefaultSelection();
  }
}

int32_t g_lastResult = kSelfTestRefused;

// The owner of the self-test controls.
class cAppSelfTestGroup final : public cSelfTestGroupNeighbours {
 public:
  void StartSelfTest() override {
    cSelfTestMgr* mgr = CurrentSelfTestMgr();
    if (!mgr || mgr->IsRunning()) return;
    SavePointer();
    if (!mgr->GetSelection()) mgr->SetSelection(SelectedPath(*mgr));
    // A test with an instruction dialog starts from that dialog's OK; here only from the open
    // service sheet with the instructions switched off.
    const cSelfTestGroup* node = mgr->CurrentNode();
    const bool instructed = node && !mgr->IsInteractive() && node->Desc().instructionDialog != 0;
    const bool fromSheet = SelfTestNeighbours().ServiceSheetOpen() &&
                           SelfTestControlValues().showInstructions == 0;
    if (instructed && !fromSheet) return;
    g_lastResult = mgr->RunAll();
  }
  void RemoteStartSelfTest() override {
    cSelfTestMgr* mgr = CurrentSelfTestMgr();
    g_lastResult = kSelfTestRefused;
    if (!mgr || mgr->IsRunning()) return;
    SavePointer();
    SetControlValueById(kGroupSelfTest, kSelfTestSelect, kSelfTestScope);
    mgr->SetOwnerMode(kOwnerUserDialog);
    mgr->SetSelection(&mgr->ResetDefaultSelection());
    // A device clear ends the run as :SELFtest:CANCel does, and so does the departure of the
    // client that asked for it: nobody is left to read its answer, and the next client would
    // wait for the whole run.
    void* clear = RegisterDeviceClearCallback([](void*) { RequestSelfTestCancel(); }, nullptr);
    g_lastResult = mgr->RunAll();
    UnregisterDeviceClearCallback(clear);
  }
  void KvibRemoteStartSelfTest() override { RemoteStartSelfTest(); }
  // The customer's log from the user's dialog; from the service pages the service log, when it
  // exists (the printing says when there is no printer).
  void PrintLog() override {
    const cSelfTestMgr* mgr = CurrentSelfTestMgr();
    const bool customer = !mgr || mgr->GetOwnerMode() == kOwnerUserDialog;
    const std::string path =
        cSelfTestLog::LogPath(customer ? cSelfTestLog::kCustomerLog : cSelfTestLog::kServiceLog);
    if (!customer && !plat::vfs::Exists(path)) return;
    PrintSelftestResults(path);
  }
  void ClearAllLogs() override {
    if (cSelfTestLog* log = CurrentSelfTestLog()) log->ClearAllLogs();
  }
  bool InRemoteCommand() override { return IsRemoteCommandExecuting(); }
  void SetAttenCount(int32_t channel, int32_t count) override {
    if (g_pAcqIF && count >= 0) g_pAcqIF->SetRelayActuations(channel, static_cast<uint32_t>(count));
  }
  void ShowAttenCount() override { AttenSetRefresh(); }
};


class cVelmarHooks final : public Velmar::cVelmarSelfTestHooks {
 public:
  void CreateObjects() override {
    Velmar::CreateVelmarSelfTestObjects();
    SetCurrentMonolBoard(nullptr);
    g_monolBoard.reset();
    UseGraphicsBoard();
  }
  void DeleteObjects() override {
    SetCurrentMonolBoard(nullptr);
    g_monolBoard.reset();
    Velmar::DeleteVelmarSelfTestObjects();
  }
  void ResetPanelTestState() override {
    if (Velmar::cVelmarPanelTest* t = Velmar::VelmarPanelTest()) t->ResetPanelTestState();
  }
  bool IsPanelTestDone() override {
    const Velmar::cVelmarPanelTest* t = Velmar::VelmarPanelTest();
    return t && t->InvalidCodeSeen();
  }
};

}  // namespace selftest_wiring

// The families' front-panel test handlers reach the open knob and key and LED dialogs.
class cOpenPanelTestDialogs final : public cPanelTestDialogs {
 public:
  void MarkKey(int32_t item) override {
    if (CFrontPanelTestDlg* d = KnobKey()) d->MarkItemVerified(item);
  }
  void HandleKey(int32_t item, int32_t state) override {
    if (CFrontPanelTestDlg* d = KnobKey()) d->HandleKey(item, state);
  }
  void AllKeysSeen(int32_t show) override {
    if (CFrontPanelTestDlg* d = KnobKey()) d->CountVerified(show == 1);
  }
  void AllLedsOff() override {
    if (Leds()) ClearAllPanelLeds();
  }
  void HandleLed(int32_t button, int32_t on) override {
    if (CFrontPanelLEDTestDlg* d = Leds()) d->HandleLed(button, on);
  }
  void LightLed(int32_t led) override {
    if (CFrontPanelLEDTestDlg* d = Leds()) d->LightLed(led);
  }
  int32_t ShowMessageBox(int32_t owner, const std::string& text, const std::string& title) override {
    CDlgInterface* d = g_pDlgMgr ? g_pDlgMgr->GetOpenDialog(owner) : nullptr;
    return ui::MessageBox(d ? d->Hwnd() : HWND(), text.c_str(), title.c_str(), MB_OKCANCEL) == IDOK
               ? 1
               : 2;
  }

 private:
  // Open from the start of its initialisation (the test's routine runs there).
  template <typename Dlg>
  static Dlg* Open(int32_t id) {
    auto* d = g_pDlgMgr && g_pDlgMgr->IsDialogMade(id) ? dynamic_cast<Dlg*>(g_pDlgMgr->GetDialog(id))
                                                        : nullptr;
    return d && d->IsOpen() ? d : nullptr;
  }
  static CFrontPanelTestDlg* KnobKey() { return Open<CFrontPanelTestDlg>(kKnobKeyTestDialogId); }
  static CFrontPanelLEDTestDlg* Leds() { return Open<CFrontPanelLEDTestDlg>(kLedTestDialogId); }
};

namespace selftest_wiring_board_time {

constexpr double kNsPerSecond = 1e9;
constexpr uint64_t kNsPerMs = 1'000'000;

class cSimulatedBoardTime final : public Velmar::cVelmarBoardTime {
 public:
  explicit cSimulatedBoardTime(std::weak_ptr<sim::ScopeDevice> board) : board_(std::move(board)) {}
  void LetPass(double seconds) override {
    if (seconds <= 0) return;
    if (const std::shared_ptr<sim::ScopeDevice> board = board_.lock())
      board->LetBoardTimePass(static_cast<uint64_t>(seconds * kNsPerSecond));
  }

 private:
  std::weak_ptr<sim::ScopeDevice> board_;
};

// The simulated board's counter runs out when a settle wait asks it to, and the time the host
// leaves it alone passes on its own clock at once.
class cSimulatedBoardClock final : public cBoardClockNeighbours {
 public:
  explicit cSimulatedBoardClock(std::weak_ptr<sim::ScopeDevice> board) : board_(std::move(board)) {}
  void RunCounterOut() override {
    if (const std::shared_ptr<sim::ScopeDevice> board = board_.lock()) board->RunBoardTimerOut();
  }
  void LeaveAlone(uint32_t ms) override {
    if (const std::shared_ptr<sim::ScopeDevice> board = board_.lock())
      board->LetBoardTimePass(static_cast<uint64_t>(ms) * kNsPerMs);
  }

 private:
  std::weak_ptr<sim::ScopeDevice> board_;
};

}  // namespace selftest_wiring_board_time

void InstallSimulatedBoardTime(const std::shared_ptr<sim::ScopeDevice>& board) {
  Velmar::InstallVelmarBoardTime(
      board ? std::make_unique<selftest_wiring_board_time::cSimulatedBoardTime>(board) : nullptr);
  InstallBoardClockNeighbours(
      board ? std::make_unique<selftest_wiring_board_time::cSimulatedBoardClock>(board) : nullptr);
}

void InstallSelfTestContracts() {
  InstallPanelTestDialogs(std::make_unique<cOpenPanelTestDialogs>());
  using namespace selftest_wiring;
  InstallSelfTestNeighbours(std::make_unique<cAppSelfTestNeighbours>());
  InstallSelfTestGroupNeighbours(std::make_unique<cAppSelfTestGroup>());
  Velmar::InstallVelmarSelfTestHooks(std::make_unique<cVelmarHooks>());
}

bool RunRemoteSelfTest(bool* passed) {
  cSelfTestMgr* mgr = CurrentSelfTestMgr();
  if (!mgr || mgr->IsRunning()) return false;
  PressControlById(kGroupSelfTest, kSelfTestIeeeRemoteStart);
  if (selftest_wiring::g_lastResult == kSelfTestRefused) return false;
  int32_t code = kSelfTestNoDataCode;
  std::string date, name;
  cSelfTestLog* log = CurrentSelfTestLog();
  if (log) log->GetStatus(&code, &date, &name);
  *passed = code == kSelfTestPassed;
  return true;
}

bool IsSelfTestRunActive() {
  const cSelfTestMgr* mgr = CurrentSelfTestMgr();
  return mgr && mgr->IsRunning();
}

void AbortSelfTest() { RequestSelfTestCancel(); }

bool RunConverterChipReport(int32_t chip, bool* passed) {
  using namespace selftest_wiring;
  Velmar::cVelmarHwObj* hw = Velmar::g_pVelmarHwObj;
  cOstrelChip* c = hw ? hw->OstrelChip(chip) : nullptr;
  Velmar::cVelmarOstrelMgr* mgr = hw ? hw->OstrelMgr() : nullptr;
  if (!c || !mgr) return false;
  PauseAcquisition();
  PressControlById(kGroupRunActions, kStopId);
  mgr->PowerUpChips(chip, kBistAndPtestKind);
  *passed = c->WriteTestReport() != 0;
  c->ProgramAll();
  hw->ApplyOstrelCal(chip);
  return true;
}
