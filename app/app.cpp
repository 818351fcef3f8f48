#include "app/app.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "acquisition/acq_if.h"
#include "acquisition/acq_factory.h"
#include "acquisition/front_end.h"
#include "app/automation_wiring.h"
#include "app/app_help.h"
#include "app/app_helpers.h"
#include "app/app_signals.h"
#include "app/startup.h"
#include "app/stuck_shutdown.h"
#include "app/system_threads.h"
#include "app/wiring.h"
#include "core/message_dialog.h"
#include "core/instrument_info.h"
#include "core/options.h"
#include "core/startup_trace.h"
#include "core/thread_control.h"
#include "app/display_wiring.h"
#include "display/monolite_graphics.h"
#include "signals/window_sig.h"
#include "drivers/scope_ioctl.h"
#include "families/tolvi/trigger_cal.h"
#include "gui/adjust_dialog.h"
#include "gui/app_start_dlg.h"
#include "gui/dlg_interface.h"
#include "gui/dlg_mgr.h"
#include "gui/main_frame.h"
#include "gui/scope_doc.h"
#include "gui/scope_view.h"
#include "gui/view_service.h"
#include "gui/view_image_commands.h"
#include "math/derived_defs.h"
#include "math/fft_engine.h"
#include "measure/analysis_tables.h"
#include "platform/os/crt.h"
#include "platform/os/named_mutex.h"
#include "platform/os/registry.h"
#include "platform/os/thread.h"
#include "platform/os/vfs.h"
#include "platform/ui/dialog.h"
#include "platform/ui/input.h"
#include "platform/ui/vkeys.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "remote/remote_if.h"
#include "services/com_intfc.h"
#include "signals/buffer_pool.h"
#include "signals/common_buffer.h"
#include "signals/signal_mgr.h"
#include "trigger/drivers/display_board_regs.h"
#include "trigger/trig_driver.h"
#include "trigger/trigger_registers.h"

namespace {
CScopeApp* g_app = nullptr;
}

CScopeApp* GetScopeApp() { return g_app; }

CScopeApp::CScopeApp(std::string commandLine) : commandLine_(std::move(commandLine)) {
  g_app = this;
}

int CScopeApp::Main() {
  if (!InitInstance()) return 1;
  // What the start-up wrote to the registry is on disk before the instrument says it runs.
  FlushRegistry();
  std::fprintf(stderr, "Vantor is running. SIGINT (Ctrl+C) or SIGTERM shuts it down.\n");
  return Run();
}

BOOL CScopeApp::InitInstance() {
  // 1. The GUI thread's name for the debugger; it writes numbers in the "C" locale whatever the
  // process locale is.
  plat::SetCurrentThreadName("LocalThread");
  plat::crt::InitThreadRuntime();

  // 2.-3. One instance per machine. The lock lives in the root's run folder, which only this
  // user can enter, so nobody else can hold it to keep the instrument from starting.
  instanceMutex_ = plat::NamedMutex::Create(kInstanceMutexName, false);
  const DWORD error = plat::GetLastError();
  if (!instanceMutex_) {
    std::fprintf(stderr, "Vantor cannot start: its instance lock cannot be made (error %u).\n",
                 static_cast<unsigned>(error));
    return FALSE;
  }
  if (error == ERROR_ALREADY_EXISTS) {
    secondInstance_ = 1;
    std::fprintf(stderr,
                 "Vantor is already running; this second start ends without changing "
                 "anything.\n");
    return FALSE;
  }
  ownsInstance_ = true;
  // This instance starts: an earlier one of this process that closed left the exit flag set, and
  // with it the display mirror (among others) would take the new instance for one shutting down.
  g_AppExiting = 0;
  // Every module reaches the ones above it through its contracts: all wired before anything
  // runs through them.
  InstallContracts();
  InstallCloseOnSignal();

  // 4.-6. HTML Help and OLE have nothing to set up here; the framework's registry key. Registry
  // changes made close together go to disk in one write; the shutdown writes what is left.
  helpCookie_ = 0;
  registryKey_ = kAppRegistryKey;
  plat::reg::SetCommitWindow(kRegistryCommitWindow);

  // 7. The single-document template.
  docTemplate_ = kDocTemplateString;

  // 8.-9. The options, then the marker files of the service and internal modes.
  g_CmdSwitches = sCmdSwitches{};
  ParseCmdOptions(commandLine_.data(), &g_CmdSwitches);
  commandLine_.resize(std::strlen(commandLine_.c_str()));
  ApplyMarkerFiles(&g_CmdSwitches);
  ApplyCmdSwitches();

  // 10. Document, frame and view; the view's first update runs the whole start-up.
  if (!OnFileNew()) {
    std::fprintf(stderr, "Vantor cannot start: its main window cannot be made.\n");
    return FALSE;
  }
  SetCloseOnSignalTarget(GetMainWindow());

  // 11. The automation object.
  RegisterComIntfcFactory();
  StartWebPages();

  // 12. Voice control starts inactive.
  ResetSpeakwell();

  // 13. "lock" locks the front panel.
  if (g_CmdSwitches.lock && g_hScopeDevice) {
    DWORD returned = 0;
    plat::device::Control(g_hScopeDevice, IOCTL_ACQ_DISABLE_KEYS, nullptr, 0, nullptr, 0,
                          &returned);
  }

  // 14. The Windows folder names.
  if (GetWindowsVersion() == 5) {
    g_pWindowsDir = "C:\\WINNT";
    g_pSystemDir = "C:\\WINNT\\system32";
  } else {
    g_pWindowsDir = "C:\\windows";
    g_pSystemDir = "C:\\windows\\system32";
  }

  // 15. The help file, then one update step of the frame.
  const std::string help = SelectHelpFile(g_CmdSwitches.serviceMode != 0);
  if (!help.empty()) {
    std::snprintf(helpFilePath_, sizeof(helpFilePath_), "%s", help.c_str());
    plat::vfs::SetCurrentDirectory(g_pWindowsDir);
  }
  if (frame_) frame_->RunUpdateStep();

  // 16. No taskbar shares this screen.
  return TRUE;
}

void CScopeApp::SetHelpFilePath(const char* path) {
  std::snprintf(helpFilePath_, sizeof(helpFilePath_), "%s", path ? path : "");
}

void CScopeApp::ApplyCmdSwitches() {
  const sCmdSwitches& s = g_CmdSwitches;
  g_HwPresent = s.hwPresent;
  g_RemoteGpib = s.remoteGpib;
  g_pIdnText = s.hasIdn ? s.idn : nullptr;
  if (s.hwTraceLevel != 0) {
    g_InstrumentInfo.SetTraceLevel(s.hwTraceLevel);
    SetTriggerRegisterTrace(s.hwTraceLevel);
  }
  if (s.tolvi) g_InstrumentInfo.SetForcedModelId(cInstrumentInfo::kTolviModelId);
  if (s.quillonHwExists && s.hwPresent) g_InstrumentInfo.SetHwPresent(6);
  g_InstrumentInfo.EnableAbortHandshake();
}

bool CScopeApp::OnFileNew() {
  doc_ = std::make_unique<CScopeDoc>();
  view_ = std::make_unique<CScopeView>();
  frame_ = std::make_unique<CMainFrame>();
  if (!frame_->Create(view_.get(), g_CmdSwitches.minimize != 0)) return false;
  view_->OnInitialUpdate();
  // The started frame is the active one and hands its view the focus, which ends the start-up
  // dialog (a minimised frame waits until it is restored).
  if (!g_CmdSwitches.minimize)
    if (const HWND view = GetScopeViewWindow()) ui::SetFocus(view);
  return true;
}

void CScopeApp::ResetSpeakwell() {
  plat::reg::Key key;
  DWORD result = plat::reg::Key::Create(plat::reg::Hive::LocalMachine, kSpeakwellKey,
                                        KEY_ALL_ACCESS, &key);
  if (result == ERROR_SUCCESS) result = key.SetDword(kSpeakwellValue, 0);
  if (result != ERROR_SUCCESS) {
    // The registry names the hive file and the host's reason when a file let it down.
    std::string where = plat::reg::LastFileProblem();
    if (where.empty()) where = plat::reg::HiveFilePath(plat::reg::Hive::LocalMachine);
    std::fprintf(stderr, "Vantor: the voice-control switch could not be reset (error %u): %s.\n",
                 static_cast<unsigned>(result), where.c_str());
  }
}

void CScopeApp::FlushRegistry() {
  if (plat::reg::FlushAll() == ERROR_SUCCESS) return;
  std::fprintf(stderr, "Vantor: registry changes could not be written: %s; the registry keeps "
               "what was written before.\n", plat::reg::LastFileProblem().c_str());
}

HWND CScopeApp::GetMainWindow() const { return frame_ ? frame_->GetSafeHwnd() : HWND(); }

int CScopeApp::Run() {
  MSG msg;
  for (;;) {
    const BOOL got = ui::GetMessage(&msg, HWND(), 0, 0);
    if (got == 0) break;
    if (got < 0) continue;
    if (!PreTranslateMessage(&msg)) {
      ui::TranslateMessage(&msg);
      ui::DispatchMessage(&msg);
    }
  }
  return static_cast<int>(msg.wParam);
}

BOOL CScopeApp::PreTranslateMessage(MSG* msg) {
  // The dialogs' tooltips see the mouse.
  if (!msg) return FALSE;
  CDlgInterface::RelayToolTipMessage(*msg);
  // Ctrl+Print Screen copies the screen to the clipboard (the view's copy command); Alt+Print
  // Screen too, over the instrument's own windows.
  constexpr int kKeyDown = 0x8000;
  if ((msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN) && msg->wParam == VK_SNAPSHOT) {
    POINT cursor{};
    ui::GetCursorPos(&cursor);
    const HWND view = GetScopeViewWindow();
    if (view && PrintScreenCopies((ui::GetKeyState(VK_CONTROL) & kKeyDown) != 0,
                                  (ui::GetKeyState(VK_MENU) & kKeyDown) != 0, cursor, GetMainWindow())) {
      ui::PostMessage(view, WM_COMMAND, kEditCopyCommand, 0);
      return TRUE;
    }
  }
  // The keyboard of a modeless dialog (Escape, Enter, Tab, the mnemonics) is the dialog's, as in
  // its own modal loop.
  if (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST) {
    if (const HWND dialog = ui::TopLevelDialogOf(msg->hwnd)) return ui::IsDialogMessage(dialog, msg);
    if (EscapeClosesAdjustDialog(*msg)) return TRUE;
  }
  return FALSE;
}

// Help is the help folder's pages in the desktop's browser and popups of our own; the finder
// shows the contents.
void CScopeApp::WinHelp(DWORD data, UINT command) {
  if (command == kHelpFinder) command = kHelpIndex;
  POINT cursor{};
  ui::GetCursorPos(&cursor);
  sHelpPopup popup;
  const UINT mapped = MapHelpCommand(data, command, cursor, helpFilePath_[0] != 0, &popup);
  ShowHtmlHelp(helpFilePath_, mapped, data, mapped == kHhTextPopup ? &popup : nullptr);
}

BOOL CScopeApp::OnIdle(LONG count) {
  (void)count;
  return FALSE;
}

BOOL CScopeApp::OnCommand(UINT id) {
  if (!g_pDlgMgr) return FALSE;
  if (id == ID_APP_ABOUT) {
    g_pDlgMgr->OpenDialog(kAboutDialog, 0, cDlgMgr::kModeless, 0, 0);
    return TRUE;
  }
  if (id == ID_HELP_INDEX || id == ID_HELP_FINDER) {
    WinHelp(0, id == ID_HELP_INDEX ? kHelpIndex : kHelpFinder);
    return TRUE;
  }
  if (id == ID_HELP_LANGUAGE) {
    g_pDlgMgr->OpenDialog(kHelpLanguageDialog, 0, cDlgMgr::kModeless, 0, 0);
    return TRUE;
  }
  return FALSE;
}

CScopeApp::~CScopeApp() {
  if (ownsInstance_) {
    TraceStartupCall("CScopeApp::~CScopeApp");
    // 1.-3. The threads, then the remote sessions.
    g_AppExiting = 1;
    StopSystemThreads();
    // A thread that did not stop may still use everything below: nothing is freed then.
    if (SystemThreadsLeftRunning()) EndWithThreadsLeftRunning();
    StopWebPages();
    // No system thread reads the dialog manager any more.
    DeleteDlgMgr();
    DeleteMessageDlg();
    ShutdownRemoteInterface();
    // 4. With the main window still up, the LAN server's console helpers are closed.
    if (HWND main = GetMainWindow(); main && ui::IsWindow(main)) {
      const char* consoleClass = GetWindowsVersion() >= 5 ? "ConsoleWindowClass" : "tty";
      CloseHelperWindow(consoleClass, "portmap");
      CloseHelperWindow(consoleClass, "LAN Server");
    }
    // 5.
    FreeSystemResources();
    RemoveCloseOnSignal();
    FlushRegistry();
  }
  // In every case: the instance lock, the framework's objects, the scope device.
  instanceMutex_.reset();
  view_.reset();
  frame_.reset();
  doc_.reset();
  // The board timer drives the board through the device's window: it goes with the device.
  if (ownsInstance_ && g_hScopeDevice) CloseScopeDevice();
  if (g_app == this) g_app = nullptr;
}

void CScopeApp::FreeSystemResources() {
  TraceStartupCall("CScopeApp::FreeSystemResources");
  if (!g_HwPresent) {
    // The NVRAM lives in the memory that stands in for the board: it is stored, and its objects
    // go, before that memory does.
    if (g_pHwObj) g_pHwObj->DeleteNvRam();
    FreeDeviceStandIns();
  } else {
    // Tell the display board's driver that the application ends, and stop the board.
    if (g_pSharedPage) g_pSharedPage[kSharedPageShutdownOffset] = 1;
    if (g_pBoardWindow) std::memset(g_pBoardWindow, 0, sizeof(uint32_t));
    g_HwPresent = 0;
  }
  // The display-board graphics go in both cases: nothing draws any more.
  StopDisplay();

  DeleteCorrectionFilters();
  DeleteFrontEnds();
  if (g_pAcqIF) g_pAcqIF->DeleteSelfTestObjects();
  if (g_pHwObj) g_pHwObj->Exit();
  DeleteTriggerRegisters();
  DeleteDisplayBoardRegs();
  DeleteAcqObjects();
  FreeAnalysisEngineTables();
  DeleteFftEngine();
  // The signals were built on the acquisition thread; every thread has stopped by now.
  DeleteSignalMgr();
  // The functions' definitions name the signals just deleted: they go with them (the next start
  // defines them again from its settings).
  ResetDerivedDefinitions();
  DeleteWindowSigStrategies();
  DeleteCommonBufferMgr();
  DeleteBufferPool();
  DeleteTriggerDriver();
  Tolvi::DeleteTriggerCalibration();
  // A transient dialog still up (the start-up dialog when the view never got the focus) ends
  // with its thread, which is joined before the object goes.
  if (GetStartupDialog()) {
    TraceStartupCall("cTransientDialog: stop");
    CloseStartupDialog();
  }
}
