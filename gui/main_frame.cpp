#include "gui/main_frame.h"

#include "core/contract.h"
#include "core/startup_trace.h"
#include "gui/scope_view.h"
#include "gui/scope_wnd.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"

std::atomic<int32_t> g_MainWindowMinimised{0};
CMainFrame* g_pMainFrame = nullptr;

namespace {

cContract<cFrameNeighbours> g_neighbours;

constexpr const char* kFrameClass = "ScopeFrame";
// The frame's title: the document string's window title.
constexpr const char* kFrameTitle = "Scope";

LRESULT FrameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCT*>(lParam);
    ui::SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  auto* frame = reinterpret_cast<CMainFrame*>(ui::GetWindowLongPtr(hwnd, GWLP_USERDATA));
  if (!frame) return ui::DefWindowProc(hwnd, msg, wParam, lParam);
  return CMainFrame::Dispatch(frame, hwnd, msg, wParam, lParam);
}

}  // namespace

cFrameNeighbours& FrameNeighbours() { return g_neighbours.Get(); }
void InstallFrameNeighbours(std::unique_ptr<cFrameNeighbours> impl) {
  g_neighbours.Install(std::move(impl));
}

CMainFrame::CMainFrame() = default;

CMainFrame::~CMainFrame() {
  if (g_pMainFrame == this) g_pMainFrame = nullptr;
  if (hwnd_ && ui::IsWindow(hwnd_)) ui::DestroyWindow(hwnd_);
}

bool CMainFrame::Create(CScopeView* view, bool minimized) {
  TraceStartupCall("CMainFrame::Create");
  WNDCLASS wc;
  wc.lpszClassName = kFrameClass;
  wc.lpfnWndProc = FrameProc;
  ui::RegisterClass(wc);  // already registered by an earlier frame: fine
  hwnd_ = ui::CreateWindowEx(0, kFrameClass, kFrameTitle, WS_POPUP, 0, 0, ui::kScreenWidth,
                             ui::kScreenHeight, HWND(), nullptr, nullptr, this);
  if (!hwnd_) return false;
  g_pMainFrame = this;
  view_ = view;
  if (view_ && !view_->Create(hwnd_)) return false;
  ui::ShowWindow(hwnd_, minimized ? SW_SHOWMINIMIZED : SW_SHOWNORMAL);
  return true;
}

void CMainFrame::PruneMenus() { TraceStartupCall("CMainFrame::PruneMenus"); }

void CMainFrame::RunUpdateStep() { TraceStartupCall("CMainFrame::RunUpdateStep"); }

void CMainFrame::TrackContextMenu(int32_t menu, POINT screen) {
  FrameNeighbours().TrackContextMenu(menu, screen);
}

LRESULT CMainFrame::Dispatch(CMainFrame* frame, HWND hwnd, UINT msg, WPARAM wParam,
                             LPARAM lParam) {
  switch (msg) {
    case WM_COMMAND:
      // Commands the frame does not handle go to the application.
      if (FrameNeighbours().OnCommand(LOWORD(wParam))) return 0;
      break;
    case WM_SIZE:
      g_MainWindowMinimised = wParam == SIZE_MINIMIZED ? 1 : 0;
      // Back from minimised: what the panes could not paint meanwhile is painted now.
      if (wParam != SIZE_MINIMIZED) CScopeWnd::RunPendingRefresh();
      break;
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
