#include "gui/main_frame.h"

#include <cmath>
#include <iterator>
#include <vector>

#include "core/active_ui_object.h"
#include "core/contract.h"
#include "core/instrument_info.h"
#include "core/options.h"
#include "core/run_state.h"
#include "core/startup_state.h"
#include "core/startup_trace.h"
#include "core/time_stamp.h"
#include "gui/dlg_mgr.h"
#include "gui/exit_notice.h"
#include "gui/frame_bars.h"
#include "gui/meas_bar.h"
#include "gui/scope_ctrl.h"
#include "gui/scope_menu.h"
#include "gui/scope_view.h"
#include "gui/view_commands.h"
#include "gui/scope_wnd.h"
#include "platform/os/process.h"
#include "platform/ui/menu.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "settings/colour_schemes.h"
#include "settings/palette.h"
#include "settings/settings_bracket.h"
#include "display/text_win.h"
#include "platform/ui/controls.h"

std::atomic<int32_t> g_MainWindowMinimised{0};
CMainFrame* g_pMainFrame = nullptr;

namespace {

cContract<cFrameNeighbours> g_neighbours;

constexpr const char* kFrameClass = "ScopeFrame";
// The frame's title: the document string's window title.
constexpr const char* kFrameTitle = "Scope";

// Where the frame is made before it is maximised.
constexpr int kCreateX = 10;
constexpr int kCreateY = 10;
constexpr int kCreateWidth = 644;
constexpr int kCreateHeight = 484;
constexpr DWORD kGraphicalStyle = WS_POPUP | WS_DLGFRAME;
// The frame's moves after a mode change.
constexpr UINT kModeMoveFlags = SWP_NOACTIVATE | SWP_FRAMECHANGED;
// Size limits of the frame.
constexpr LONG kMinTrackWidth = 160;
constexpr LONG kMinTrackHeight = 120;

// The framework toolbar: its strip and buttons (ID_SEPARATOR a gap).
constexpr uint32_t kToolBarBitmap = 121;
constexpr UINT kToolBarButtons[] = {
    32395, 32396, 32397, 32398, 32399, ID_SEPARATOR, ID_SEPARATOR, 32388, 32389, 32390,
    ID_SEPARATOR, ID_SEPARATOR, 32403, 32404, 32405, 32406, 32407, ID_SEPARATOR, ID_SEPARATOR,
    32426, 57671};
// The status bar's one indicator.
constexpr UINT kStatusIndicators[] = {ID_SEPARATOR};

// The system menu keeps only these.
constexpr UINT SC_RESTORE_ITEM = 0xF120;
constexpr UINT SC_CLOSE_ITEM = 0xF060;

// Control queries: wParam is the item id bound to the control (39400..56599).
constexpr LRESULT kNoOneOfN = -1;

// The "Run until" text panel's place in each interface.
constexpr int32_t kRunUntilGraphicalX = 409;
constexpr int32_t kRunUntilFrontPanelX = 439;
constexpr int32_t kRunUntilY = 14;

// Web Control: the user count (group 18, id 28) and the server's notifications.
constexpr int32_t kWebControlUsersId = 28;
constexpr const char* kVncBroadcast = "WinVNC.Server.Broadcast.Message";
constexpr WPARAM kVncUserFirst = 1026;
constexpr WPARAM kVncUserLast = 1028;
constexpr WPARAM kVncAnnounce = 1125;
constexpr WPARAM kVncAnnounceReply = 1124;
constexpr const char* kVncServer = "C:\\program files\\orl\\vnc\\winvnc.exe";
constexpr const char* kVncKill = "-kill";

// The date and time applet.
constexpr const char* kRunDll = "C:\\windows\\system32\\rundll32.exe";
constexpr const char* kDateTimeApplet =
    "C:\\windows\\system32\\shell32.dll,Control_RunDLL C:\\windows\\system32\\timedate.cpl";

RECT g_savedWindowRect{};
bool g_savedWindowRectSet = false;
UINT g_vncMessage = 0;

RECT RowRect(const sFrameLayout& row) {
  return RECT{row.x, row.y, row.x + row.width, row.y + row.height};
}

void MoveFrame(HWND hwnd, const RECT& r, UINT flags) {
  ui::SetWindowPos(hwnd, HWND(), r.left, r.top, r.right - r.left, r.bottom - r.top,
                   flags | kModeMoveFlags | SWP_NOZORDER);
}

void ChangeStyle(HWND hwnd, int index, DWORD remove, DWORD add) {
  if (!hwnd) return;
  const DWORD style = static_cast<DWORD>(ui::GetWindowLong(hwnd, index));
  ui::SetWindowLong(hwnd, index, static_cast<LONG>((style & ~remove) | add));
}

LRESULT FrameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCT*>(lParam);
    ui::SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  auto* frame = reinterpret_cast<CMainFrame*>(ui::GetWindowLongPtr(hwnd, GWLP_USERDATA));
  if (!frame) return ui::DefWindowProc(hwnd, msg, wParam, lParam);
  return CMainFrame::Dispatch(frame, hwnd, msg, wParam, lParam);
}

// The control a query names, or null.
sControl* QueriedControl(WPARAM code) {
  if (code > static_cast<WPARAM>(kBoundItemLast)) return nullptr;
  return FindControlForItem(static_cast<int32_t>(code));
}

// A dialog id of a service message: only registered dialogs count.
bool IsRegisteredDialog(WPARAM id) {
  if (!g_pDlgMgr || id > static_cast<WPARAM>(INT32_MAX)) return false;
  return g_pDlgMgr->GetDialog(static_cast<int32_t>(id)) != nullptr;
}

}  // namespace

cFrameNeighbours& FrameNeighbours() { return g_neighbours.Get(); }
void InstallFrameNeighbours(std::unique_ptr<cFrameNeighbours> impl) {
  g_neighbours.Install(std::move(impl));
}

CMainFrame::CMainFrame() {
  if (g_InstrumentInfo.IsMousePresent() || g_CmdSwitches.internalMode) mode_ = UI_GRAPHICAL;
}

CMainFrame::~CMainFrame() {
  if (g_pMainFrame == this) g_pMainFrame = nullptr;
  if (hwnd_ && ui::IsWindow(hwnd_)) ui::DestroyWindow(hwnd_);
  CloseExitNotice();
}

RECT CMainFrame::SavedWindowRect() { return g_savedWindowRect; }

bool CMainFrame::Create(CScopeView* view, bool minimized) {
  TraceStartupCall("CMainFrame::Create");
  WNDCLASS wc;
  wc.lpszClassName = kFrameClass;
  wc.lpfnWndProc = FrameProc;
  ui::RegisterClass(wc);  // already registered by an earlier frame: fine
  if (!g_vncMessage) g_vncMessage = ui::RegisterWindowMessage(kVncBroadcast);
  const bool graphical = HasUiFlags(UI_GRAPHICAL);
  hwnd_ = ui::CreateWindowEx(0, kFrameClass, kFrameTitle, kGraphicalStyle | WS_SYSMENU, kCreateX,
                             kCreateY, kCreateWidth, kCreateHeight, HWND(), nullptr, nullptr,
                             this);
  if (!hwnd_) return false;
  g_pMainFrame = this;
  if (!CreateBars()) return false;
  // The menu bar: resource 111 with its bitmaps, owner-drawn, with the clock.
  if (!CreateMenuBar()) return false;
  if (!graphical) {
    ui::SetMenu(hwnd_, HMENU());
    ChangeStyle(hwnd_, GWL_STYLE, kGraphicalStyle, 0);
  }
  UpdateClockItem();
  view_ = view;
  if (view_ && !view_->Create(hwnd_, graphical)) return false;
  ui::ShowWindow(hwnd_, minimized ? SW_SHOWMINIMIZED : SW_SHOWMAXIMIZED);
  FitView();
  return true;
}

void CMainFrame::ShowMaximized() { ui::ShowWindow(hwnd_, SW_MAXIMIZE); }

// The three bars, all hidden: a failure fails the frame's creation.
bool CMainFrame::CreateBars() {
  toolBar_ = std::make_unique<CScopeToolBar>();
  if (!toolBar_->Create(hwnd_, kToolBarId, eBarDock::kTop) || !toolBar_->LoadBitmap(kToolBarBitmap) ||
      !toolBar_->SetButtons(kToolBarButtons, static_cast<int32_t>(std::size(kToolBarButtons))))
    return false;
  statusBar_ = std::make_unique<CScopeStatusBar>();
  if (!statusBar_->Create(hwnd_, kStatusBarId) ||
      !statusBar_->SetIndicators(kStatusIndicators,
                                 static_cast<int32_t>(std::size(kStatusIndicators))))
    return false;
  measBar_ = std::make_unique<CMeasBar>();
  if (!measBar_->Create(hwnd_) || !measBar_->LoadBar(kMeasBarBitmap)) return false;
  measBar_->SetPage(0);
  return true;
}

bool CMainFrame::IsMeasBarVisible() const { return measBar_ && measBar_->IsVisible(); }

std::array<CScopeControlBar*, 3> CMainFrame::Bars() const {
  return {toolBar_.get(), statusBar_.get(), measBar_.get()};
}

void CMainFrame::RecolorMeasBar() {
  if (measBar_) measBar_->Recreate();
}

LRESULT CMainFrame::OnQueryNewPalette() {
  // A change of any colour realised last time repaints the screen.
  std::vector<RgbColour> colours(kDisplayColourCount);
  for (int32_t i = 0; i < kDisplayColourCount; ++i) colours[i] = g_ScopePalette.GetColor(i);
  const bool changed = colours != realised_;
  realised_ = std::move(colours);
  if (!changed) return 1;
  if (hwnd_) ui::InvalidateRect(hwnd_, nullptr, TRUE);
  CScopeWnd::RebuildAll();
  RecolorMeasBar();
  return 1;
}

// The shown bars take their edges of the client area; the view fills the rest.
void CMainFrame::FitView() {
  if (!hwnd_) return;
  RECT client;
  ui::GetClientRect(hwnd_, &client);
  for (CScopeControlBar* bar : Bars()) {
    if (!bar || !bar->IsVisible()) continue;
    const LONG depth = bar->Depth();
    RECT r = client;
    switch (bar->Dock()) {
      case eBarDock::kTop:
        r.bottom = r.top + depth;
        client.top = r.bottom;
        break;
      case eBarDock::kBottom:
        r.top = r.bottom - depth;
        client.bottom = r.top;
        break;
      case eBarDock::kLeft:
        r.right = r.left + depth;
        client.left = r.right;
        break;
    }
    ui::SetWindowPos(bar->GetSafeHwnd(), HWND(), r.left, r.top, r.right - r.left,
                     r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (!view_ || !view_->GetSafeHwnd()) return;
  ui::SetWindowPos(view_->GetSafeHwnd(), HWND(), client.left, client.top,
                   client.right - client.left, client.bottom - client.top,
                   SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  view_->UpdateTextSurfaceShifts();
}

void CMainFrame::PlaceRunUntil() {
  sTextWin* runUntil = FindTextWin("Run until");
  if (!runUntil) return;
  const int32_t x = HasUiFlags(UI_GRAPHICAL) ? kRunUntilGraphicalX : kRunUntilFrontPanelX;
  SetTextWinPosition(runUntil, x, kRunUntilY);
  RefreshTextWin(runUntil);
}

uint32_t CMainFrame::SetUiMode(uint32_t mode) {
  mode &= kUiModeMask;
  if (!g_savedWindowRectSet) {
    g_savedWindowRect = RowRect(FrameLayout(mode_ | UI_GRAPHICAL));
    g_savedWindowRectSet = true;
  }
  const uint32_t old = mode_;
  mode_ = mode;
  const HWND view = view_ ? view_->GetSafeHwnd() : HWND();
  const sFrameLayout& row = FrameLayout(mode_);
  if (mode_ & UI_GRAPHICAL) {
    ChangeStyle(hwnd_, GWL_STYLE, 0, kGraphicalStyle);
    ChangeStyle(view, GWL_EXSTYLE, 0, WS_EX_CLIENTEDGE);
    if (currentMenu_) ui::SetMenu(hwnd_, currentMenu_->GetSafeHmenu());
    if (measBar_) measBar_->Show((mode_ & UI_MEAS_BAR) != 0);
    PlaceRunUntil();
    MoveFrame(hwnd_, maximized_ ? RowRect(row) : g_savedWindowRect, row.flags);
    // The bar shows at once, not only at the clock's next minute.
    if (currentMenu_) ui::DrawMenuBar(hwnd_);
  } else {
    if (hwnd_ && (old & UI_GRAPHICAL)) ui::GetWindowRect(hwnd_, &g_savedWindowRect);
    if (g_pDlgMgr) g_pDlgMgr->CloseAllDialogs(0);
    for (CScopeControlBar* bar : Bars())
      if (bar) bar->Show(false);
    if (hwnd_) ui::SetMenu(hwnd_, HMENU());
    ChangeStyle(hwnd_, GWL_STYLE, kGraphicalStyle, 0);
    ChangeStyle(view, GWL_EXSTYLE, WS_EX_CLIENTEDGE, 0);
    PlaceRunUntil();
    MoveFrame(hwnd_, RowRect(row), row.flags);
  }
  FitView();
  if (view_) view_->LayoutPanes();
  FrameNeighbours().RefreshTriggerLevelMarkers();
  return old;
}

void CMainFrame::RunUpdateStep() { TraceStartupCall("CMainFrame::RunUpdateStep"); }

void CMainFrame::TrackContextMenu(int32_t menu, POINT screen) {
  FrameNeighbours().TrackContextMenu(menu, screen);
}

void cFrameNeighbours::TrackContextMenu(int32_t menu, POINT screen) {
  if (CMainFrame* frame = g_pMainFrame) frame->TrackContextMenu(screen.x, screen.y, menu, HWND());
}

void cFrameNeighbours::TrackNamedContextMenu(int32_t menu, const char* title, POINT screen) {
  if (CMainFrame* frame = g_pMainFrame)
    frame->TrackNamedContextMenu(screen.x, screen.y, title, menu, TPM_RIGHTBUTTON);
}

void CMainFrame::OnSize(WPARAM type) {
  g_MainWindowMinimised = type == SIZE_MINIMIZED ? 1 : 0;
  maximized_ = type == SIZE_MAXIMIZED ? 1 : 0;
  FitView();
  // Back from minimised: what the panes could not paint meanwhile is painted now.
  if (type != SIZE_MINIMIZED) CScopeWnd::RunPendingRefresh();
  if (!view_) return;
  if (!maximized_) {
    // Only a maximised frame owns the front-panel keys.
    view_->FrontPanelDisable();
    return;
  }
  if (view_->IsPrinting()) return;
  view_->FrontPanelEnable();
  view_->RefreshWaveformPane();
  if (view_->HasStarted()) CommitSettingChange(0);
  // A colour change held back while the window was minimised reaches the screen now.
  if (ColorChangesPending()) ApplyColorChanges();
}

void CMainFrame::OnClose() {
  if (closing_) return;
  closing_ = true;
  // The shutdown starts here: the waits of the close are bounded from now on.
  g_AppExiting = 1;
  // 1. The exit notice on its own UI thread, so that it shows while this thread works.
  OpenExitNotice();
  // 2. Nothing restarts the acquisition from here on.
  g_AcqEnabled = 0;
  if (g_AcqRunning) PauseAcquisition();
  // 3., 4. The labels, then the dialog manager.
  FrameNeighbours().DestroyAllLabels();
  FrameNeighbours().DeleteDlgMgr();
  // 5. The frame goes, and with it the view and the panes.
  ui::DestroyWindow(hwnd_);
}

LRESULT CMainFrame::OnServiceMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_FRAME_OPEN_DIALOG:
      if (!IsRegisteredDialog(wParam)) return 0;
      FrameNeighbours().WinHelp(static_cast<DWORD>(lParam), kHelpContextCommand);
      return g_pDlgMgr->OpenDialog(static_cast<int32_t>(wParam), 0, cDlgMgr::kModeless, -1, 2);
    case WM_FRAME_CONTROL_QUERY: {
      const sControl* control = QueriedControl(wParam);
      return IsOneOfN(control) ? GetOneOfNValue(control) : kNoOneOfN;
    }
    default:  // WM_FRAME_DIALOG_OPEN, WM_FRAME_DIALOG_OPEN_2
      if (!IsRegisteredDialog(wParam)) return 0;
      return g_pDlgMgr->GetOpenDialog(static_cast<int32_t>(wParam)) ? 1 : 0;
  }
}

namespace {

// Web Control: the server's notifications set the user count.
void OnVncNotification(WPARAM code, LPARAM lParam) {
  if (!g_AcqRunning) g_AcqEnabled = 0;
  bool setCount = code >= kVncUserFirst && code <= kVncUserLast;
  if (code == kVncAnnounce) {
    if (g_StartupInProgress) {
      ui::PostMessage(HWND_BROADCAST, g_vncMessage, kVncAnnounceReply, 0);
    } else {
      setCount = true;
    }
  }
  if (setCount) {
    if (sControl* users = FindControl(kPreferenceGroup, kWebControlUsersId))
      UiSetControlWord(users, static_cast<int32_t>(lParam));
  }
  g_AcqEnabled = 1;
}

// The number of Web Control users (group 18, id 28), rounded.
int32_t WebControlUsers() {
  const sControl* users = FindControl(kPreferenceGroup, kWebControlUsersId);
  if (IsOneOfN(users)) return GetOneOfNValue(users);
  double value = 0.0;
  if (!users || !GetContinuousAsDouble(users, &value)) return 0;
  return static_cast<int32_t>(std::lround(value));
}

}  // namespace

bool InWebRemoteControl() { return WebControlUsers() > 0; }

std::vector<std::string> DateTimeAppletCommand() { return {kRunDll, kDateTimeApplet}; }

LRESULT CMainFrame::Dispatch(CMainFrame* frame, HWND hwnd, UINT msg, WPARAM wParam,
                             LPARAM lParam) {
  if (msg >= WM_FRAME_OPEN_DIALOG && msg <= WM_FRAME_DIALOG_OPEN_2)
    return frame->OnServiceMessage(msg, wParam, lParam);
  if (g_vncMessage && msg == g_vncMessage) {
    OnVncNotification(wParam, lParam);
    return 0;
  }
  if (msg == MakeDialogMessage()) return MakeDialogOnGuiThread(wParam);
  switch (msg) {
    case WM_COMMAND:
      if (frame->OnHelpCommand(LOWORD(wParam))) return 0;
      switch (LOWORD(wParam)) {
        case ID_APP_EXIT:
          frame->OnClose();
          return 0;
        case ID_VIEW_TOOLBAR:
        case ID_VIEW_STATUS_BAR:
          return 0;  // the framework bars never show
        case kMeasBarCommand:
          frame->ToggleUiFlags(UI_MEAS_BAR);
          return 0;
        case kMeasBarNextGroupCommand:
          if (frame->measBar_)
            frame->measBar_->SetPage((frame->measBar_->GetPage() + 1) % CMeasBar::kPageCount);
          return 0;
        case kClockCommand:
          // The date and time applet, when the program map knows it.
          plat::Process::Start(DateTimeAppletCommand());
          return 0;
        default:
          break;
      }
      // Commands the frame does not handle go to the application's own, then to the view.
      if (FrameNeighbours().OnCommand(LOWORD(wParam))) return 0;
      if (RunViewCommand(LOWORD(wParam))) return 0;
      break;
    case WM_INITMENUPOPUP:
      // Every item shows the state of its command's rule.
      UpdateMenuCommands(reinterpret_cast<HMENU>(wParam));
      return 0;
    case WM_CLOSE:
      frame->OnClose();
      return 0;
    case WM_QUERYENDSESSION:
      if (WebControlUsers() > 0) plat::Process::Start(std::vector<std::string>{kVncServer, kVncKill});
      frame->OnClose();
      return TRUE;
    case WM_GETMINMAXINFO: {
      auto* mmi = reinterpret_cast<MINMAXINFO*>(lParam);
      const sFrameLayout& row = FrameLayout(frame->mode_);
      mmi->ptMinTrackSize = POINT{kMinTrackWidth, kMinTrackHeight};
      mmi->ptMaxTrackSize = POINT{row.width, row.height};
      mmi->ptMaxSize = POINT{row.width, row.height};
      mmi->ptMaxPosition = POINT{row.x, row.y};
      return 0;
    }
    case WM_SIZE:
      frame->OnSize(wParam);
      return 0;
    case WM_TIMECHANGE:
      InvalidateTimeStampCache();
      frame->UpdateClockItem();
      return 0;
    case WM_MEASUREITEM: {
      auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
      if (mis && mis->CtlType == ODT_MENU) {
        CScopeMenu::MeasureItem(*mis);
        return TRUE;
      }
      break;
    }
    case WM_DRAWITEM: {
      auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
      if (dis && dis->CtlType == ODT_MENU) {
        if (frame->mainMenu_) frame->mainMenu_->DrawItem(*dis);
        return TRUE;
      }
      break;
    }
    case WM_QUERYNEWPALETTE:
      return frame->OnQueryNewPalette();
    case WM_PALETTECHANGED:
      // Another window's change: ours is realised again.
      if (HWND(static_cast<uint32_t>(wParam)) != hwnd) frame->OnQueryNewPalette();
      return 0;
    case WM_TCARD:
      return 0;
    case WM_MENUCHAR:
      return frame->OnMenuChar(static_cast<char>(LOWORD(wParam)), HMENU(lParam));
    case WM_DESTROY:
      // The main window is gone: the application's message loop ends.
      ui::PostQuitMessage(0);
      break;
    case WM_NCDESTROY:
      frame->hwnd_ = HWND();
      break;
    default:
      break;
  }
  return ui::DefWindowProc(hwnd, msg, wParam, lParam);
}
