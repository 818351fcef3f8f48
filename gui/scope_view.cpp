#include "gui/scope_view.h"

#include <memory>

#include "acquisition/acq_if.h"
#include "core/contract.h"
#include "core/startup_trace.h"
#include "core/system_action.h"
#include "core/user_messages.h"
#include "display/text_win.h"
#include "display/text_win_canvas.h"
#include "gui/app_start_dlg.h"
#include "gui/decoration_wnd.h"
#include "gui/dlg_interface.h"
#include "gui/frame_layout.h"
#include "gui/main_frame.h"
#include "gui/scope_wnd.h"
#include "gui/text_pane.h"
#include "gui/waveform_wnd.h"
#include "platform/ui/message.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"
#include "remote/gui_execute.h"
#include "services/email_service.h"
#include "settings/palette.h"
#include "settings/settings_bracket.h"

CScopeView* g_pScopeView = nullptr;
std::atomic<int32_t> g_PendingPanelWords{0};

static_assert(WM_SYSTEM_ACTION == kSystemActionMessage);
static_assert(WM_REMOTE_COMMAND == kRemoteUnitMessage);

namespace {

cContract<cViewNeighbours> g_neighbours;

constexpr const char* kViewClass = "ScopeView";
std::atomic<int32_t> g_shownRunState{0};

// The panes' fill (a palette index).
constexpr int32_t kPaneFillColour = kPaneColour;
// The view's child-window id.
constexpr UINT kViewId = 0xE900;

// The text surfaces: pane, offsets, background colour, background mode; surface 3's x offset
// is 0 in the graphical interface.
struct sSurfacePlace {
  int32_t pane;
  int32_t x;
  int32_t y;
  int32_t colour;
  int32_t bkMode;
};
constexpr sSurfacePlace kSurfaces[kTextSurfaceCount] = {
    {kPaneMeasurement, 3, -1, 39, OPAQUE},
    {kPaneWaveform, 6, 32, 32, OPAQUE},
    {kPaneStatus, 0, 0, 39, OPAQUE},
    {kPaneStatus, 27, 0, 39, OPAQUE},
};
constexpr int32_t kStatusSurface = 3;
constexpr int32_t kStatusSurfaceGraphicalX = 0;

// A surface's x offset in an interface.
int32_t SurfaceX(int32_t surface, bool graphical) {
  return surface == kStatusSurface && graphical ? kStatusSurfaceGraphicalX : kSurfaces[surface].x;
}

// The text surfaces' shifts from their front-panel places (written on the GUI thread).
std::atomic<int32_t> g_surfaceShiftX[kTextSurfaceCount];
std::atomic<int32_t> g_surfaceShiftY[kTextSurfaceCount];
// The text panels' visible rows in each interface.
constexpr const char* kRowPanels[] = {"Scales", "Measurements", "Marker Meas"};
constexpr int32_t kPanelRowsGraphical = 5;
constexpr int32_t kPanelRowsFrontPanel = 6;

RECT ToScreen(HWND hwnd, const RECT& r) {
  POINT a{r.left, r.top}, b{r.right, r.bottom};
  ui::ClientToScreen(hwnd, &a);
  ui::ClientToScreen(hwnd, &b);
  return RECT{a.x, a.y, b.x, b.y};
}

uint32_t FrameMode() {
  const CMainFrame* frame = g_pMainFrame;
  return frame ? frame->GetUiMode() : 0;
}

COLORREF PaletteColour(int32_t index) {
  const RgbColour c = g_ScopePalette.GetColor(index);
  return RGB(RgbRed(c), RgbGreen(c), RgbBlue(c));
}

// What lies outside the pane windows: the pane fill and the text windows over it (the waveform
// pane paints its own part, text included).
void PaintPanes(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC dc = ui::BeginPaint(hwnd, &ps);
  if (!dc) return;
  RECT client;
  ui::GetClientRect(hwnd, &client);
  dc->FillSolidRect(client, PaletteColour(kPaneFillColour));
  POINT origin{0, 0};
  ui::ScreenToClient(hwnd, &origin);
  cCanvasTextOutput out(*dc, origin, PaletteColour);
  PaintTextWins(out);
  ui::EndPaint(hwnd, &ps);
}

// The actions of the front-panel keys and of the system events the acquisition posts. A key
// press clears the message line and runs the key's binding; a silent press (a system event)
// keeps the message line.
void KeyPress(uint32_t code) { DispatchPanelCode(static_cast<int32_t>(code), 1); }
void SilentPress(uint32_t code) { DispatchPanelCode(static_cast<int32_t>(code), 0); }
// The menu bar's clock shows the time read afresh.
void ClockTick(uint32_t) {
  if (CMainFrame* frame = g_pMainFrame) frame->UpdateClockItem();
}

struct sActionEntry {
  uint32_t code;
  CScopeView::Action action;
};
constexpr sActionEntry kActionList[] = {
    {48, KeyPress},      // Run
    {49, KeyPress},      // Stop / Single
    {50, KeyPress},      // Clear Display
    {400, SilentPress},  // a single acquisition has completed
    {425, ClockTick},    // the timer service's minute tick
    {428, ClockTick},    // the clock asked for again
    {434, SilentPress},  // both trigger actions off (their count was reached)
    {443, SilentPress},  // deep stop at the trigger, and stop after the trigger actions
    {455, SilentPress},  // stop
};

void RegisterViewClass() {
  WNDCLASS wc;
  wc.lpszClassName = kViewClass;
  wc.lpfnWndProc = [](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (msg == WM_NCCREATE) {
      auto* cs = reinterpret_cast<CREATESTRUCT*>(lParam);
      ui::SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* view = reinterpret_cast<CScopeView*>(ui::GetWindowLongPtr(hwnd, GWLP_USERDATA));
    if (!view) return ui::DefWindowProc(hwnd, msg, wParam, lParam);
    return CScopeView::Dispatch(view, hwnd, msg, wParam, lParam);
  };
  ui::RegisterClass(wc);  // already registered by an earlier view: fine
}

}  // namespace

cViewNeighbours& ViewNeighbours() { return g_neighbours.Get(); }
void InstallViewNeighbours(std::unique_ptr<cViewNeighbours> impl) {
  g_neighbours.Install(std::move(impl));
}

CScopeView::CScopeView() {
  for (const sActionEntry& e : kActionList) SetAction(e.code, e.action);
}

CScopeView::~CScopeView() {
  if (g_pScopeView == this) g_pScopeView = nullptr;
  if (g_pWaveformWnd == waveformWnd_) g_pWaveformWnd = nullptr;
  if (hwnd_ && ui::IsWindow(hwnd_)) ui::DestroyWindow(hwnd_);
}

bool CScopeView::Create(HWND parent, bool graphical) {
  RegisterViewClass();
  RECT client;
  ui::GetClientRect(parent, &client);
  hwnd_ = ui::CreateWindowEx(graphical ? WS_EX_CLIENTEDGE : 0, kViewClass, "",
                             WS_CHILD | WS_VISIBLE, 0, 0, client.right - client.left,
                             client.bottom - client.top, parent, ui::ChildId(kViewId), nullptr,
                             this);
  if (!hwnd_) return false;
  g_pScopeView = this;
  SetSystemActionWindow(hwnd_);
  // The five panes, in table order, with their index as window id.
  auto waveform = std::make_unique<CWaveformWnd>();
  waveformWnd_ = waveform.get();
  panes_[kPaneStatus] = std::make_unique<CTextPane>();
  panes_[kPaneLeftDecoration] = std::make_unique<CLeftDecorationWnd>();
  panes_[kPaneWaveform] = std::move(waveform);
  panes_[kPaneRightDecoration] = std::make_unique<CRightDecorationWnd>();
  panes_[kPaneMeasurement] = std::make_unique<CTextPane>();
  const uint32_t mode = FrameMode();
  for (int32_t i = 0; i < kPaneCount; ++i)
    if (!panes_[i]->Create(hwnd_, PaneRect(i, mode), i, PaneLayout(i)->name)) return false;
  waveformPane_ = ToScreen(hwnd_, PaneRect(kPaneWaveform, mode));
  waveformWnd_->SetRect(waveformPane_);
  g_pWaveformWnd = waveformWnd_;
  return true;
}

CScopeWnd* CScopeView::GetPane(int32_t index) const {
  return index >= 0 && index < kPaneCount ? panes_[index].get() : nullptr;
}

void CScopeView::RefreshWaveformPane() {
  if (waveformWnd_) waveformWnd_->Redraw();
}

void CScopeView::OnInitialUpdate() {
  TraceStartupCall("CScopeView::OnInitialUpdate");
  started_ = true;
  ViewNeighbours().RunSystemStartup();
}

void CScopeView::LayoutPanes() {
  TraceStartupCall("CScopeView::LayoutPanes");
  // The text windows; the status line is their "Msg" window.
  if (!textWinsMade_) {
    textWinsMade_ = true;
    InitTextWins();
  }
  const uint32_t mode = FrameMode();
  for (int32_t i = 0; i < kPaneCount; ++i) {
    if (!panes_[i] || !panes_[i]->GetSafeHwnd()) continue;
    const RECT r = PaneRect(i, mode);
    ui::SetWindowPos(panes_[i]->GetSafeHwnd(), HWND(), r.left, r.top, r.right - r.left,
                     r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  PlaceOverlays(false);
  for (auto& pane : panes_)
    if (pane && pane->GetSafeHwnd()) pane->Refresh();
}

void CScopeView::PlaceOverlays(bool skipPanels) {
  const uint32_t mode = FrameMode();
  const bool graphical = (mode & UI_GRAPHICAL) != 0;
  // The waveform pane follows its rectangle in screen coordinates, and its grid follows it.
  if (waveformWnd_ && hwnd_) {
    waveformPane_ = ToScreen(hwnd_, PaneRect(kPaneWaveform, mode));
    waveformWnd_->SetRect(waveformPane_);
    waveformWnd_->Layout();
  }
  if (!skipPanels) {
    for (const char* name : kRowPanels)
      if (sTextWin* panel = FindTextWin(name))
        SetTextWinVisibleRows(panel, graphical ? kPanelRowsGraphical : kPanelRowsFrontPanel);
  }
  for (int32_t i = 0; i < kTextSurfaceCount; ++i) {
    const sSurfacePlace& s = kSurfaces[i];
    CScopeWnd::SetTextSurface(i, panes_[s.pane].get(), SurfaceX(i, graphical), s.y, s.colour,
                              s.bkMode);
  }
  UpdateTextSurfaceShifts();
}

void CScopeView::UpdateTextSurfaceShifts() {
  const bool graphical = (FrameMode() & UI_GRAPHICAL) != 0;
  for (int32_t i = 0; i < kTextSurfaceCount; ++i) {
    const sSurfacePlace& s = kSurfaces[i];
    const HWND pane = panes_[s.pane] ? panes_[s.pane]->GetSafeHwnd() : HWND();
    RECT now{};
    if (!pane || !ui::GetWindowRect(pane, &now)) continue;
    const RECT frontPanel = PaneRect(s.pane, 0);
    g_surfaceShiftX[i] = now.left - frontPanel.left + SurfaceX(i, graphical) - SurfaceX(i, false);
    g_surfaceShiftY[i] = now.top - frontPanel.top;
  }
}

POINT TextSurfaceShift(int32_t surface) {
  if (surface < 0 || surface >= kTextSurfaceCount) return POINT{0, 0};
  return POINT{g_surfaceShiftX[surface], g_surfaceShiftY[surface]};
}

void CScopeView::OnPanelWord(uint32_t word, int64_t micros) {
  constexpr uint32_t kKnobRelease = 53, kPollCode = 433;
  constexpr uint32_t kKnobCodeBits = 0x2F0, kStepBits = 0xF;
  const uint32_t code = word & 0xFFFF;
  cAcqIF* acq = g_pAcqIF;
  if (acq && acq->IsValidPanelCode(code)) {
    // A knob word: the family maps it to the knob's code and the signed four-bit step count,
    // and the knob's binding steps its control by that count.
    const uint32_t event = acq->MapPanelCode(code);
    const int32_t steps = static_cast<int32_t>(event & kStepBits);
    knobDelta_ = steps >= 8 ? steps - 16 : steps;
    g_KnobElapsedMicros = micros;
    DispatchPanelCode(static_cast<int32_t>(event & kKnobCodeBits), 0);
    knobDelta_ = 0;
    return;
  }
  if (code == kKnobRelease) {
    RestartKnobSequence();
    return;
  }
  // Every other word is a key or system code: it runs its binding (the poll code keeps the
  // message line).
  DispatchPanelCode(static_cast<int32_t>(code), code == kPollCode ? 0 : 1);
}

bool CScopeView::ForwardMouseWheel(uint32_t keyFlags, int32_t delta, int32_t x, int32_t y) {
  // The dialog under the pointer first, while the pointer lies in it.
  if (CDlgInterface* dialog = CDlgInterface::DialogUnderPointer(); dialog && dialog->Hwnd()) {
    RECT r{};
    ui::GetWindowRect(dialog->Hwnd(), &r);
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
      return dialog->OnWheel(keyFlags, delta, x, y);
  }
  CScopeWnd* pane = CScopeWnd::GetPaneUnderMouse();
  if (!pane || !pane->GetSafeHwnd()) return false;
  RECT r{};
  ui::GetWindowRect(pane->GetSafeHwnd(), &r);
  if (x < r.left || x >= r.right || y < r.top || y >= r.bottom) return false;
  return pane->OnPaneWheel(keyFlags, delta, x, y);
}

void CScopeView::SetAction(uint32_t code, Action action) {
  if (code < kActionCount) actions_[code] = action;
}

bool CScopeView::RunAction(uint32_t code) {
  if (code >= kActionCount || !actions_[code]) return false;
  actions_[code](code);
  return true;
}

LRESULT CScopeView::Dispatch(CScopeView* view, HWND hwnd, UINT msg, WPARAM wParam,
                             LPARAM lParam) {
  switch (msg) {
    case WM_PANEL_WORD: {
      int32_t pending = g_PendingPanelWords.load();
      while (pending > 0 && !g_PendingPanelWords.compare_exchange_weak(pending, pending - 1)) {
      }
      view->OnPanelWord(static_cast<uint32_t>(wParam), static_cast<int64_t>(lParam));
      return 0;
    }
    case WM_SYSTEM_ACTION:
      view->RunAction(static_cast<uint32_t>(wParam));
      return 0;
    case WM_MESSAGE_EXPIRED:
      ExpireUserMessage(static_cast<int32_t>(wParam));
      return 0;
    case WM_DEFERRED_COMMIT:
      CommitSettingChange(static_cast<int32_t>(wParam));
      return 0;
    case WM_REMOTE_COMMAND:
      // A remote command brings a main window that is not maximised into view (a minimised one
      // back to its size), without taking the focus from the user.
      if (CMainFrame* frame = g_pMainFrame) {
        const HWND main = frame->GetSafeHwnd();
        if (main && !ui::IsZoomed(main))
          ui::ShowWindow(main, ui::IsIconic(main) ? SW_RESTORE : SW_SHOWNOACTIVATE);
      }
      return RunRemoteUnit(wParam, lParam);
    case WM_TRIGGER_ACTIONS:
      EmailService().RunPendingTriggerActions();
      return 0;
    case WM_COMMAND:
      if (LOWORD(wParam) != kSendEmailCommand) break;
      ui::SetTimer(hwnd, kSendEmailTimer, kSendEmailDelayMs, nullptr);
      return 0;
    case WM_TIMER:
      if (wParam != kSendEmailTimer) break;
      ui::KillTimer(hwnd, kSendEmailTimer);
      EmailService().SendScopeMail(false);
      return 0;
    case WM_PAINT:
      PaintPanes(hwnd);
      return 0;
    case WM_SETFOCUS:
      // The start-up dialog has done its work once the user can use the view.
      CloseStartupDialog();
      break;
    case WM_NCDESTROY:
      if (GetSystemActionWindow() == hwnd) SetSystemActionWindow(HWND());
      view->hwnd_ = HWND();
      if (g_pScopeView == view) g_pScopeView = nullptr;
      break;
    default:
      break;
  }
  return ui::DefWindowProc(hwnd, msg, wParam, lParam);
}

HWND GetScopeViewWindow() {
  CScopeView* view = g_pScopeView;
  return view ? view->GetSafeHwnd() : HWND();
}

void ShowRunStopState(int32_t running) {
  TraceStartupCall("ShowRunStopState");
  g_shownRunState = running ? 1 : 0;
}

int32_t GetShownRunStopState() { return g_shownRunState; }
