#include "app/remote_command_wiring.h"

#include <algorithm>
#include <memory>
#include <string>

#include "app/converter_service.h"
#include "app/run_control.h"
#include "app/selftest_wiring.h"
#include "acquisition/acq_if.h"
#include "acquisition/relay_actuations.h"
#include "acquisition/shift_reg.h"
#include "core/instrument_info.h"
#include "core/run_state.h"
#include "core/system_action.h"
#include "calibration/cal_progress.h"
#include "calibration/param_text/param_text_file.h"
#include "acquisition/front_end.h"
#include "families/tolvi/tolvi_front_end.h"
#include "families/tolvi/tolvi_ftend_driver.h"
#include "hardware/chips/ostrel/ostrel_cal_mgr.h"
#include "settings/control_db.h"
#include "hardware/chips/ostrel/ostrel_chip.h"
#include "hardware/chips/ostrel/ostrel_mgr.h"
#include "hardware/memctl/quillon_util.h"
#include "remote/device_clear.h"
#include "settings/settings_bracket.h"
#include "calibration/selftest/selftest_log.h"
#include "calibration/selftest/selftest_mgr.h"
#include "settings/control_kinds.h"
#include "settings/selftest_controls.h"
#include "gui/dlg_mgr.h"
#include "gui/main_frame.h"
#include "gui/print_pages.h"
#include "gui/scope_view.h"
#include "gui/screen_image.h"
#include "gui/view_service.h"
#include "gui/waveform_wnd.h"
#include "platform/ui/message.h"
#include "platform/ui/paint.h"
#include "platform/ui/winuser.h"
#include "remote/commands/acq_service.h"
#include "remote/commands/instrument_neighbours.h"
#include "display/histogram_strategies.h"
#include "display/text_win.h"
#include "math/derived_defs.h"
#include "math/histogram_window.h"
#include "remote/lang/pxl_debug.h"
#include "remote/remote_session.h"
#include "services/debug_log.h"
#include "settings/control_values.h"
#include "settings/utility_controls.h"

namespace {

// The areas of the screen-image commands.
constexpr int32_t kAreaGraticule = 1;
constexpr int32_t kPaletteInverted = 1;
// The File menu's "&Print..." command.
constexpr WPARAM kPrintCommand = 700;

void PauseWhenRunning() {
  if (g_AcqRunning.load() != 0 || g_AnalyzerRunning.load() != 0) PauseAcquisition();
}

// A Tolvi channel's front-end driver with the acquisition paused and the control changes that
// wait for the update pass applied (null, and nothing paused, without one).
Tolvi::cTolviFtEndDriver* TolviDriverAfterPendingChanges(int32_t channel) {
  constexpr int32_t kAllControlGroups = 44;
  auto* fe = dynamic_cast<Tolvi::cTolviFrontEnd*>(GetFrontEnd(channel));
  Tolvi::cTolviFtEndDriver* d = fe ? fe->GetFtEndDriver() : nullptr;
  if (!d) return nullptr;
  PauseAcquisition();
  UpdateControls(0, kAllControlGroups);
  return d;
}

class cAppInstrumentCommandNeighbours final : public cInstrumentCommandNeighbours {
 public:
  // The screen as the user sees it, waveforms included: the whole main window, or the grid, in
  // any of the image formats, the save reported on the message line.
  bool SaveScreenImage(const std::string& path, int32_t format, bool, int32_t area,
                       int32_t palette) override {
    return ::SaveScreenImage(path, format, 0, area == kAreaGraticule, palette == kPaletteInverted, false, true) == 0;
  }
  void ShowRunStateMessage(int32_t code) override { ::ShowRunStateMessage(code); }
  void ShowRunStopState(int32_t running) override { ::ShowRunStopState(running); }
  void Print() override {
    if (!g_pMainFrame || !g_pMainFrame->GetSafeHwnd()) return;
    MarkRemotePrint();
    ui::PostMessage(g_pMainFrame->GetSafeHwnd(), WM_COMMAND, kPrintCommand, 0);
  }
  // The handler runs on the GUI thread: the command is handled before the send returns.
  bool SendMainWindowCommand(uint32_t id) override {
    const CMainFrame* frame = g_pMainFrame;
    if (!frame || !frame->GetSafeHwnd()) return false;
    ui::SendMessage(frame->GetSafeHwnd(), WM_COMMAND, id, 0);
    return true;
  }
  bool RunDialogCommand(int32_t index) override { return ::RunDialogCommand(index); }
  // The self test: whether it runs, its cancel, and the last result the status file holds.
  bool IsSelfTestRunActive() override { return ::IsSelfTestRunActive(); }
  // ":SELFtest:SCOPETEST": the whole scope self test, refused while a run is active. The view
  // presses "Kvib Remote Start" from its message queue, so the command returns at once and its
  // session goes on (a :SELFtest:CANCel reaches the run); the session's next unit that needs the
  // GUI thread, `*OPC?` or :SELFtest:SCOPETEST? among them, is answered when the run has ended.
  bool MayStartSelfTest(int32_t* test) override {
    if (::IsSelfTestRunActive() || !CurrentSelfTestMgr()) return false;
    *test = kSelfTestScope;
    return true;
  }
  void RunSelectedSelfTest() override {
    const HWND view = GetSystemActionWindow();
    if (!view || !ui::PostMessage(view, WM_REMOTE_START, 0, 0))
      PressControlById(kGroupSelfTest, kSelfTestKvibRemoteStart);
  }
  // The blanked user text goes from the grid at the next paint.
  void RepaintWaveformWindow() override {
    if (g_pWaveformWnd && g_pWaveformWnd->GetSafeHwnd())
      ui::InvalidateRect(g_pWaveformWnd->GetSafeHwnd(), nullptr, FALSE);
  }
  // One pass (0): the next run belongs to the user's dialog, which does not loop, whatever the
  // service page's "Loop Select" says; 1 leaves the runs with the page that loops them.
  void SetSelfTestRepeat(int32_t repeat) override {
    cSelfTestMgr* mgr = CurrentSelfTestMgr();
    if (repeat == 0 && mgr && !mgr->IsRunning()) mgr->SetOwnerMode(kOwnerUserDialog);
  }
  void CancelSelfTest() override { AbortSelfTest(); }
  // The attenuator test is the wear count of the input relays: a board that switches relays has
  // it, and each input's row holds its relays' actuation counts (input 3's block serves the
  // external input as well).
  bool HasAttenuatorTest() override {
    sRelayActuations relays;
    return g_pAcqIF && g_pAcqIF->GetRelayActuations(&relays);
  }
  bool AttenuatorTestResults(sAttenuatorTestResults* results) override {
    sRelayActuations relays;
    if (!g_pAcqIF || !g_pAcqIF->GetRelayActuations(&relays)) return false;
    const int32_t perInput = std::clamp(relays.perInput, 0, kRelayBlock);
    *results = {};
    for (int32_t input = 0; input < kRelayInputs; ++input) {
      const uint32_t* block = relays.counts + input * kRelayBlock;
      results->rows[input].assign(block, block + perInput);
    }
    return true;
  }
  bool RunConverterChipReport(int32_t chip, bool* passed) override {
    return ::RunConverterChipReport(chip, passed);
  }
  eRegisterWrite WriteConverterRegister(int32_t chip, int32_t chain,
                                        const std::vector<uint8_t>& bits) override {
    cOstrelChip* c = g_pOstrelMgr ? g_pOstrelMgr->GetChip(chip) : nullptr;
    cOstrelShiftReg* reg = c ? c->GetChain(chain) : nullptr;
    if (!reg) return kNoSuchRegister;
    const int32_t length = static_cast<int32_t>(bits.size());
    if (length > reg->Length()) return kBitsTooLong;
    for (int32_t p = 0; p < length; ++p) reg->SetBit(p, bits[p]);
    reg->Send();
    return kRegisterWritten;
  }
  bool SetFrontEndManualGain(int32_t channel, int32_t atten, int32_t gain2, int32_t gain3,
                             int32_t vernier, int32_t* key) override {
    Tolvi::cTolviFtEndDriver* d = TolviDriverAfterPendingChanges(channel);
    if (!d) return false;
    *key = d->SetManualGain(atten, gain2, gain3, vernier);
    ResumeAcquisition();
    return true;
  }
  bool SetFrontEndPeaking(int32_t channel, int32_t system, int32_t output0, int32_t output1,
                          int32_t second) override {
    Tolvi::cTolviFtEndDriver* d = TolviDriverAfterPendingChanges(channel);
    if (!d) return false;
    d->SetPeaking(system, output0, output1, second);
    ResumeAcquisition();
    return true;
  }
  bool StoreConverterRegisters(int32_t chip, const std::string& path) override {
    cOstrelChip* c = g_pOstrelMgr ? g_pOstrelMgr->GetChip(chip) : nullptr;
    cParamTextFile file;
    return c && file.Open(path.c_str(), true) && c->DumpRegisters(file);
  }
  bool LoadConverterRegisters(int32_t chip, const std::string& path) override {
    cOstrelChip* c = g_pOstrelMgr ? g_pOstrelMgr->GetChip(chip) : nullptr;
    cParamTextFile file;
    return c && file.Open(path.c_str(), false) && c->LoadRegisters(file);
  }
  // The family's acquisition interface reaches the input's front-end chip: only the Tolvi board
  // carries one (the other families' interfaces answer 0 for a file they never touched).
  bool StoreFrontEndRegisters(int32_t channel, const std::string& path) override {
    const char* name = path.c_str();
    return g_InstrumentInfo.IsTolviModel() &&
           AcqWriteFrontEndReg(0, channel, reinterpret_cast<intptr_t>(&name)) == 0;
  }
  bool LoadFrontEndRegisters(int32_t channel, const std::string& path) override {
    const char* name = path.c_str();
    return g_InstrumentInfo.IsTolviModel() &&
           AcqReadFrontEndReg(0, channel, reinterpret_cast<intptr_t>(&name)) == 0;
  }
  bool MeasureConverterBits(int32_t chip, double frequency, float* bits) override {
    cOstrelCalMgr* cal = g_pOstrelMgr ? g_pOstrelMgr->GetCalMgr(chip) : nullptr;
    if (!cal) return false;
    PauseWhenRunning();
    float noise = 0;
    cal->MeasureAt(frequency, bits, &noise);
    return true;
  }
  bool DebugConverterBits(int32_t chip, double frequency) override {
    cOstrelCalMgr* cal = g_pOstrelMgr ? g_pOstrelMgr->GetCalMgr(chip) : nullptr;
    if (!cal) return false;
    PauseWhenRunning();
    cal->MeasureSlices(frequency);
    return true;
  }
  bool RunConverterSliceTest(int32_t chip, bool* passed) override {
    cOstrelCalMgr* cal = g_pOstrelMgr ? g_pOstrelMgr->GetCalMgr(chip) : nullptr;
    if (!cal) return false;
    PauseWhenRunning();
    // A device clear (or the shutdown) cancels the test between its acquisitions.
    CalProgressClock().ClearCancel();
    void* clear = RegisterDeviceClearCallback([](void*) { CalProgressClock().Cancel(); }, nullptr);
    *passed = cal->RunSliceTest(chip) == 0;
    UnregisterDeviceClearCallback(clear);
    const bool cancelled = CalProgressClock().Cancelled();
    CalProgressClock().ClearCancel();
    if (!*passed && !cancelled) cal->SetDefaults(0, 1);
    return true;
  }
  bool PowerConverters(int32_t flag) override { return ::PowerConverters(flag); }
  bool CalibrateConverter(int32_t chip, bool* passed) override {
    return ::CalibrateConverter(chip, passed);
  }
  void InitMemoryControllers() override {
    if (!g_pQuillonUtil) return;
    PauseWhenRunning();
    g_pQuillonUtil->Init();
  }
  void UninitMemoryControllers() override {
    if (!g_pQuillonUtil) return;
    PauseWhenRunning();
    g_pQuillonUtil->UnInit();
  }
  bool LastSelfTestResult(sSelfTestResult* result) override {
    cSelfTestLog* log = CurrentSelfTestLog();
    if (!log) return cInstrumentCommandNeighbours::LastSelfTestResult(result);
    int32_t code = kSelfTestNoDataCode;
    std::string date, name;
    log->GetStatus(&code, &date, &name);
    *result = {code, name, date};
    return true;
  }
  void CloseAllDialogs() override {
    if (g_pDlgMgr) g_pDlgMgr->CloseAllDialogs(0);
  }
  // The seven shown levels 1-7 of the colour grade's count-to-level table, each by its top count;
  // none while no database is defined.
  bool ColourGradeUpperCounts(uint32_t (&upper)[kColourGradeLevels]) override {
    if (!IsDerivedDefined(kDatabaseDefinitionId)) return false;
    const sColorGradeLevels& levels = ColorGradeLevels();
    static_assert(sColorGradeLevels::kLevels == kColourGradeLevels + 1);
    for (int32_t i = 0; i < kColourGradeLevels; ++i) upper[i] = levels.threshold[i + 1];
    return true;
  }
};

// The sessions' trace lines, by the debug output control: the screen's debug window, the file or
// both.
void WriteTraceLines(const char* const* lines, int32_t count, intptr_t) {
  if (!lines) return;
  const int32_t output = GetControlRounded(kGroupUtilities, kUtilDebugOutput);
  const bool toScreen = output == kDebugToScreen || output == kDebugToBoth;
  const bool toFile = output == kDebugToFile || output == kDebugToBoth;
  sTextWin* screen = toScreen ? FindTextWin("Debug") : nullptr;
  for (int32_t i = 0; i < count; ++i) {
    if (!lines[i]) continue;
    if (screen) WriteTextWinLine(screen, lines[i]);
    if (toFile) RemoteDebugLog().WriteLine(lines[i]);
  }
}

}  // namespace

void SetRemoteDebugTrace(bool on) {
  for (int32_t id = 0; id < kRemoteSessionCount; ++id) {
    pxl_stream* debug = RemoteSession(id).debug;
    sPxlDebugState* d = debug ? pxl_debug_state(debug) : nullptr;
    if (!d) continue;
    d->register_function(debug, "FormattedSCPIData",
                         on ? reinterpret_cast<pxl_fn>(WriteTraceLines) : nullptr, 0);
    d->set_mode(debug, on ? PXL_TRACE_ON : PXL_TRACE_OFF);
  }
}

void InstallRemoteCommandContracts() {
  InstallInstrumentCommandNeighbours(std::make_unique<cAppInstrumentCommandNeighbours>());
  InstallAcqServiceRoutines();
}
