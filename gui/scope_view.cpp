/*
 * Runs the instrument's main window: it creates and places five child panes, and turns messages
 * posted by other threads into work on the GUI thread. Dispatch is the hub; a message either goes
 * to a method of the view, to a free function, or through the replaceable neighbours object to the
 * rest of the application. Run state, trigger source and text shifts are kept in atomics, and
 * automation events in a locked queue, so that a posted message needs to carry little or nothing.
 * Create must come before LayoutPanes, which moves the panes first and then derives the overlays
 * from their new places.
 */
#include "gui/scope_view.h"
#include "gui/view_image_commands.h"

#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>

#include "acquisition/acq_if.h"
#include "core/contract.h"
#include "trigger/trig_driver.h"
#include "settings/colour_schemes.h"
#include "gui/screen_image.h"
#include "core/run_state.h"
#include "core/startup_trace.h"
#include "core/system_action.h"
#include "core/user_messages.h"
#include "display/text_win.h"
#include "display/text_win_canvas.h"
#include "drivers/scope_device.h"
#include "drivers/scope_ioctl.h"
#include "gui/adjust_dialog.h"
#include "gui/app_start_dlg.h"
#include "gui/cancel_dialogs.h"
#include "gui/math_dlg.h"
#include "gui/decoration_wnd.h"
#include "gui/dlg_interface.h"
#include "gui/dlg_mgr.h"
#include "gui/frame_layout.h"
#include "gui/grat_bottom_dlg.h"
#include "gui/horizontal_readouts.h"
#include "gui/main_frame.h"
#include "gui/scope_wnd.h"
#include "gui/status_wnd.h"
#include "gui/results_pane.h"
#include "gui/text_pane.h"
#include "gui/undo_dialogs.h"
#include "gui/view_commands.h"
#include "gui/voice_program.h"
#include "gui/waveform_wnd.h"
#include "platform/ui/input.h"
#include "platform/ui/message.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"
#include "remote/gui_execute.h"
#include "services/email_service.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/neighbours.h"
#include "settings/palette.h"
#include "settings/settings_bracket.h"
#include "settings/setup_slots.h"

CScopeView* g_pScopeView = nullptr;
std::atomic<int32_t> g_PendingPanelWords{0};

// Other modules post these two messages under their own constants. A renumbering on one side would
// land in the wrong case of Dispatch, so it stops the build instead.
static_assert(WM_SYSTEM_ACTION == kSystemActionMessage);
static_assert(WM_REMOTE_COMMAND == kRemoteUnitMessage);

namespace {

cContract<cViewNeighbours> g_scopeViewNeighbours;
// The autoscale's undo box: undo, its second button (the preferences' set-up) and its place.
constexpr UINT kUndoAutoscaleCommand = 32400, kAutoscaleSetupCommand = 32607;
constexpr int32_t kUndoBoxPosition = 5;

constexpr const char* kViewClass = "ScopeView";
// Any thread may store the state here; the posted message carries no value, and the GUI thread
// reads what is newest when it draws.
std::atomic<int32_t> g_shownRunState{0};
// The trigger source the bottom bar shows, with its icon variant in the low bits (source 0,
// variant 0 until the trigger tells).
constexpr int32_t kTriggerVariantShift = 4;
// With a shift of 4 the mask is 15. Source 2 with variant 1 is stored as 2 * 16 + 1 = 33.
constexpr int32_t kTriggerVariantMask = (1 << kTriggerVariantShift) - 1;
std::atomic<int32_t> g_shownTriggerSource{0};
void ShowRunStopStateOnBar();
void ShowTriggerSourceOnBar();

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

// Without a frame the mode is 0, the same mode whose rectangles serve as the front-panel places.
uint32_t FrameMode() {
  const CMainFrame* frame = g_pMainFrame;
  return frame ? frame->GetUiMode() : 0;
}

COLORREF ScopeViewPaletteColour(int32_t index) {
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
  dc->FillSolidRect(client, ScopeViewPaletteColour(kPaneFillColour));
  // The screen's origin in client coordinates is the offset between screen and canvas. With the
  // client area's corner at screen (100, 50) it becomes (-100, -50).
  POINT origin{0, 0};
  ui::ScreenToClient(hwnd, &origin);
  cCanvasTextOutput out(*dc, origin, ScopeViewPaletteColour);
  PaintTextWins(out);
  ui::EndPaint(hwnd, &ps);
}

// The automation interface's front-panel events, waiting for the view (by value).
constexpr size_t kAutomationQueueSize = 64;
struct sQueuedPanelEvent {
  sPanelEvent event;
  bool clearMessage;
};
// Guards the queue below: any thread appends, the GUI thread takes from the front.
std::mutex g_automationLock;
std::deque<sQueuedPanelEvent> g_automationEvents;

// Settings the messages use.
constexpr int32_t kGroupSystemEvents = 43;
constexpr int32_t kAnalyzeSetId = 9;
// Events of the system group with these ids run without saving the undo setup first.
constexpr int32_t kNoUndoIds[] = {18, 6};
constexpr int32_t kGroupRemoteStart = 39, kRemoteStartId = 15;
constexpr int32_t kAtLimitMessage = 23;
constexpr int32_t kModeDialog = 554;
// The knob adjust dialog opens modeless.
// The knob adjust box closes after this many idle seconds; its background stays its own.
constexpr int32_t kAdjustTimeoutSeconds = 5;
constexpr int32_t kAdjustOwnColour = -1;
// The progress actions: 0 the texts, 1 a tick.
constexpr int32_t kProgressTexts = 0;

void RegisterViewClass() {
  WNDCLASS wc;
  wc.lpszClassName = kViewClass;
  wc.lpfnWndProc = [](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
    // CreateWindowEx hands over the view as its last argument. It is stored with the window here,
    // so that later messages find their object; a message that arrives before this has no view and
    // takes the default handling below.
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

cViewNeighbours& ViewNeighbours() { return g_scopeViewNeighbours.Get(); }

void cViewNeighbours::PressKey(int32_t code, int32_t clearMessage) {
  DispatchPanelCode(code, clearMessage);
}
void cViewNeighbours::SaveUndoSetup() { SaveSetup(kScratchSetupSlot, 0); }
bool cViewNeighbours::IsDialogOpen(int32_t id) { return g_pDlgMgr && g_pDlgMgr->IsDialogOpen(id); }
bool cViewNeighbours::DialogExists(int32_t id) { return g_pDlgMgr && g_pDlgMgr->GetDialog(id); }
int32_t cViewNeighbours::OpenDialog(int32_t id, int32_t mode) {
  if (!g_pDlgMgr || !g_pDlgMgr->GetDialog(id)) return 0;
  return g_pDlgMgr->OpenDialog(id, 0, mode, 0, 0);
}
void cViewNeighbours::CloseDialog(int32_t id) {
  if (g_pDlgMgr && g_pDlgMgr->IsDialogOpen(id)) g_pDlgMgr->CloseDialog(id, 0);
}
void cViewNeighbours::CloseAllDialogs() {
  if (g_pDlgMgr) g_pDlgMgr->CloseAllDialogs(0);
}
void cViewNeighbours::OpenKnobAdjust(int32_t group, int32_t id, int32_t colour,
                                     const std::string& title) {
  const sAdjustColours colours{colour, kAdjustOwnColour};
  OpenAdjustDlg(FindControl(group, id), kAdjustTimeoutSeconds, nullptr, &colours, title.c_str());
}
void cViewNeighbours::RefreshMathDialog() { RefreshOpenMathDialog(); }
void cViewNeighbours::UpdateOperationProgress(int32_t which) {
  // The cast gives null when the progress dialog is closed or another class is open under its id,
  // and the update is then dropped.
  auto* dialog = g_pDlgMgr ? dynamic_cast<CCancelProgressMsgDlg*>(
                                 g_pDlgMgr->GetOpenDialog(kProgressDialogId))
                           : nullptr;
  if (!dialog) return;
  if (which == kProgressTexts) {
    dialog->UpdateTexts();
  } else {
    dialog->Tick();
  }
}
void cViewNeighbours::RefreshTriggerLevels() { FrameNeighbours().RefreshTriggerLevelMarkers(); }
bool cViewNeighbours::UserCalibrationRunning() { return g_CalRunning != 0; }
bool cViewNeighbours::LastAutoscaleSucceeded() { return g_AutoscaleSucceeded != 0; }
void cViewNeighbours::OfferAutoscaleUndo() {
  ShowUndoDialog(kUndoAutoscaleCommand, kAutoscaleSetupCommand, "Autoscale", 1, 1, nullptr,
                 "Setup...", kUndoBoxPosition);
}
void cViewNeighbours::BeginCaptureColors() { EnterCaptureColors(); }
void cViewNeighbours::EndCaptureColors() { LeaveCaptureColors(); }
void cViewNeighbours::RecomputeWaveformRegions() {
  if (!g_pWaveformWnd) return;
  g_pWaveformWnd->UpdateGridArea();
  g_pWaveformWnd->ReportLabelRegions();
}
// The leading :: picks the free function; without it the method would call itself endlessly.
void cViewNeighbours::SaveNumberedScreenImage() { ::SaveNumberedScreenImage(); }
void cViewNeighbours::DumpTriggerDriver() {
  if (g_pTrigDriver) g_pTrigDriver->DumpState();
}
void cViewNeighbours::RequestShutdown() {
  // Posted rather than sent, so the handler that asks for the shutdown returns before the frame
  // starts to close.
  if (const CMainFrame* frame = g_pMainFrame) ui::PostMessage(frame->GetSafeHwnd(), WM_CLOSE, 0, 0);
}

bool PostAutomationPanelEvent(const sPanelEvent& event, bool clearMessage) {
  const HWND view = GetScopeViewWindow();
  if (!view) return false;
  {
    std::lock_guard<std::mutex> hold(g_automationLock);
    // With 64 events waiting the next one is refused before any message is posted, and the caller
    // learns it from the answer.
    if (g_automationEvents.size() >= kAutomationQueueSize) return false;
    // The event goes in ahead of its message, because the view may handle the message at once and
    // does nothing when it finds the queue empty.
    g_automationEvents.push_back(sQueuedPanelEvent{event, clearMessage});
  }
  if (ui::PostMessage(view, WM_AUTOMATION_EVENT, clearMessage ? 1 : 0, 0)) return true;
  std::lock_guard<std::mutex> hold(g_automationLock);
  g_automationEvents.pop_back();
  return false;
}
void InstallViewNeighbours(std::unique_ptr<cViewNeighbours> impl) {
  g_scopeViewNeighbours.Install(std::move(impl));
}

CScopeView::CScopeView() { FillActionTable(); }

CScopeView::~CScopeView() {
  StopViewVoiceProgram();
  // The globals are cleared only while they still point at this view and its pane, so that a view
  // created later keeps its own.
  if (g_pScopeView == this) g_pScopeView = nullptr;
  if (g_pWaveformWnd == waveformWnd_) g_pWaveformWnd = nullptr;
  // Destroying the window sends further messages through Dispatch, which still needs this object.
  // The pane objects are members and go after this body, so they outlive their child windows.
  if (hwnd_ && ui::IsWindow(hwnd_)) ui::DestroyWindow(hwnd_);
}

// Makes the window first, since the panes are its children and need its handle. False means that
// the window or a pane could not be made; after a pane's failure the view window stays until the
// destructor removes it.
bool CScopeView::Create(HWND parent, bool graphical) {
  RegisterViewClass();
  RECT client;
  ui::GetClientRect(parent, &client);
  hwnd_ =
      ui::CreateWindowEx(graphical ? WS_EX_CLIENTEDGE : 0, kViewClass, "", WS_CHILD | WS_VISIBLE, 0,
                         0, client.right - client.left, client.bottom - client.top, parent,
                         ui::ChildId(kViewId), nullptr, this);
  if (!hwnd_) return false;
  g_pScopeView = this;
  SetSystemActionWindow(hwnd_);
  // The five panes, in table order, with their index as window id.
  auto waveform = std::make_unique<CWaveformWnd>();
  // A plain pointer of the full type is kept before the ownership moves into panes_, which holds
  // only the base type. It is valid as long as that entry is.
  waveformWnd_ = waveform.get();
  panes_[kPaneStatus] = std::make_unique<CStatusWnd>();
  panes_[kPaneLeftDecoration] = std::make_unique<CLeftDecorationWnd>();
  panes_[kPaneWaveform] = std::move(waveform);
  panes_[kPaneRightDecoration] = std::make_unique<CRightDecorationWnd>();
  panes_[kPaneMeasurement] = std::make_unique<CResultsPane>();
  const uint32_t mode = FrameMode();
  for (int32_t i = 0; i < kPaneCount; ++i)
    if (!panes_[i]->Create(hwnd_, PaneRect(i, mode), i, PaneLayout(i)->name)) return false;
  // The pane was created from a rectangle in the view's client coordinates, while SetRect gets the
  // same rectangle in screen coordinates.
  waveformPane_ = ToScreen(hwnd_, PaneRect(kPaneWaveform, mode));
  waveformWnd_->SetRect(waveformPane_);
  // Published last, so that whoever finds the pane through the global finds it with its window and
  // rectangle set.
  g_pWaveformWnd = waveformWnd_;
  return true;
}

// Null outside 0-4, and for every index until Create has filled the table.
CScopeWnd* CScopeView::GetPane(int32_t index) const {
  return index >= 0 && index < kPaneCount ? panes_[index].get() : nullptr;
}

void CScopeView::RefreshWaveformPane() {
  if (waveformWnd_) waveformWnd_->Redraw();
}

void CScopeView::OnInitialUpdate() {
  TraceStartupCall("CScopeView::OnInitialUpdate");
  // Set before the start-up runs, so HasStarted() already answers true to code called from within
  // it.
  started_ = true;
  ViewNeighbours().RunSystemStartup();
  // The board's keys exist from here on: a frame that is not maximised (started minimised)
  // leaves them to the board until it is.
  if (const CMainFrame* frame = g_pMainFrame; frame && !frame->IsMaximized()) FrontPanelDisable();
}

// Can be called again after each change of mode. The order matters: text windows, panes, overlays,
// and the repaint last.
void CScopeView::LayoutPanes() {
  TraceStartupCall("CScopeView::LayoutPanes");
  // The text windows; the status line is their "Msg" window.
  if (!textWinsMade_) {
    // Marked before the call, so that a layout started from inside it would not make the text
    // windows twice.
    textWinsMade_ = true;
    InitTextWins();
  }
  const uint32_t mode = FrameMode();
  for (int32_t i = 0; i < kPaneCount; ++i) {
    if (!panes_[i] || !panes_[i]->GetSafeHwnd()) continue;
    const RECT r = PaneRect(i, mode);
    // With these flags the empty handle for the stacking place is ignored: the panes keep their
    // order and none is activated.
    ui::SetWindowPos(panes_[i]->GetSafeHwnd(), HWND(), r.left, r.top, r.right - r.left,
                     r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // The overlays read the panes' real window positions, so they must follow the moves above.
  PlaceOverlays(false);
  for (auto& pane : panes_)
    if (pane && pane->GetSafeHwnd()) pane->Refresh();
}

bool MainFrameReducedLayout() { return (FrameMode() & UI_GRAPHICAL) != 0; }
int32_t ResultsPanelVisibleRows() {
  return MainFrameReducedLayout() ? kPanelRowsGraphical : kPanelRowsFrontPanel;
}

// Needs the panes in their final places. The panels' row counts are the only part that
// `skipPanels` leaves out; the grid, the surfaces and the shifts are always done.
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
      if (sTextWin* panel = FindTextWin(name)) SetTextWinVisibleRows(panel, ResultsPanelVisibleRows());
  }
  for (int32_t i = 0; i < kTextSurfaceCount; ++i) {
    const sSurfacePlace& s = kSurfaces[i];
    // The surface gets its pane, which is null before Create, and the x offset of the current
    // interface.
    CScopeWnd::SetTextSurface(i, panes_[s.pane].get(), SurfaceX(i, graphical), s.y, s.colour,
                              s.bkMode);
  }
  UpdateTextSurfaceShifts();
}

// Works from where the panes' windows lie on the screen, not from the layout table, so a moved
// main window counts too.
void CScopeView::UpdateTextSurfaceShifts() {
  const bool graphical = (FrameMode() & UI_GRAPHICAL) != 0;
  for (int32_t i = 0; i < kTextSurfaceCount; ++i) {
    const sSurfacePlace& s = kSurfaces[i];
    const HWND pane = panes_[s.pane] ? panes_[s.pane]->GetSafeHwnd() : HWND();
    RECT now{};
    // A surface whose pane has no window keeps the shift it had.
    if (!pane || !ui::GetWindowRect(pane, &now)) continue;
    // At the front panel the view lies at the screen's origin, so its mode-0 client rectangle can
    // be compared directly with screen coordinates.
    const RECT frontPanel = PaneRect(s.pane, 0);
    // The shift is the pane's move plus the change of the surface's own offset. For surface 3 in
    // the graphical interface that change is 0 - 27 = -27, so a pane 100 pixels right of its
    // front-panel place gives 100 - 27 = 73.
    g_surfaceShiftX[i] = now.left - frontPanel.left + SurfaceX(i, graphical) - SurfaceX(i, false);
    // The y offsets are the same in both interfaces and cancel out, so only the pane's move
    // remains.
    g_surfaceShiftY[i] = now.top - frontPanel.top;
  }
}

POINT TextSurfaceShift(int32_t surface) {
  if (surface < 0 || surface >= kTextSurfaceCount) return POINT{0, 0};
  return POINT{g_surfaceShiftX[surface], g_surfaceShiftY[surface]};
}

// The key interrupt is switched by a request to the driver. Without an open device handle this and
// its counterpart below do nothing.
void CScopeView::FrontPanelEnable() {
  DWORD returned = 0;
  if (g_hScopeDevice)
    plat::device::Control(g_hScopeDevice, IOCTL_ACQ_ENABLE_KEYS, nullptr, 0, nullptr, 0, &returned);
}

void CScopeView::FrontPanelDisable() {
  DWORD returned = 0;
  if (g_hScopeDevice)
    plat::device::Control(g_hScopeDevice, IOCTL_ACQ_DISABLE_KEYS, nullptr, 0, nullptr, 0,
                          &returned);
}

void CScopeView::ToggleInterfaceMode() {
  // The frame decides whether the mode may change; without a frame or its consent the request is
  // dropped.
  if (CMainFrame* frame = g_pMainFrame; frame && frame->CanToggleUi())
    frame->ToggleUiFlags(UI_GRAPHICAL);
}

void CScopeView::OnRedisplayAllSignals() {
  cViewNeighbours& n = ViewNeighbours();
  n.RefreshTriggerLevels();
  n.RedisplayAllSignals();
  MarkControlRefresh(FindControl(kGroupRunActions, kRunActionConstructRing));
  MarkControlRefresh(FindControl(kGroupSystemEvents, kAnalyzeSetId));
  CommitSettingChange(1);
}

// Handles one event for each message, so events run in the order they were queued. The event
// becomes a request to its control in the form that the control's kind expects, followed by one
// commit.
void CScopeView::OnAutomationPanelEvent(bool clearMessage) {
  // The event is copied out and the lock released before anything else runs. The posting threads
  // then do not wait for the settings change, and a handler that posts a new event does not block
  // on its own mutex.
  sQueuedPanelEvent queued{};
  {
    std::lock_guard<std::mutex> hold(g_automationLock);
    if (g_automationEvents.empty()) return;
    queued = g_automationEvents.front();
    g_automationEvents.pop_front();
  }
  // The flag travels in the message and in the queue, and either one is enough. The line is
  // cleared even when the event itself is dropped below.
  if (clearMessage || queued.clearMessage) ShowUserMessage(0);
  cViewNeighbours& n = ViewNeighbours();
  // The event has already left the queue, so during a self test it is lost rather than postponed.
  if (n.SelfTestRunning()) return;
  const sPanelEvent& e = queued.event;
  sControl* control = FindControl(e.group, e.id);
  if (!control) {
    std::fprintf(stderr, "Vantor: automation event for no control (%d, %d): ignored\n", e.group,
                 e.id);
    return;
  }
  // The undo setup must be saved before the change. Only ids 18 and 6 of group 43 are excepted;
  // the same ids in another group are saved as usual.
  if (e.group != kGroupSystemEvents || (e.id != kNoUndoIds[0] && e.id != kNoUndoIds[1]))
    n.SaveUndoSetup();
  sControlRequest r{};
  switch (control->kind) {
    case kControlMomentary: SetControl(control, &r); break;
    case kControlOneOfN:
      // Here the event's value is the choice itself, not a step.
      r.value.i = e.value;
      SetControl(control, &r);
      break;
    case kControlContinuous: {
      if (e.absolute) {
        // The request's value is a union-like field read by the control's own number type, so the
        // double must be converted to match. A control without a value is treated as a double.
        switch (control->value ? control->value->continuous.subtype : kSubtypeDouble) {
          case kSubtypeFloat: r.value.f = static_cast<float>(e.number); break;
          case kSubtypeUInt:
            // The way through 64 bits drops the fraction and lets a negative number wrap instead
            // of being an undefined conversion: 2.7 becomes 2, and -1 becomes 4294967295.
            r.value.u = static_cast<uint32_t>(static_cast<int64_t>(e.number));
            break;
          case kSubtypeInt: r.value.i = static_cast<int32_t>(static_cast<int64_t>(e.number)); break;
          default: r.value.d = e.number; break;
        }
      } else {
        // A relative event carries a signed step count, and the flag tells SetControl to step by
        // it rather than to take it as the new value.
        r.value.i = e.value;
        r.flags = kReqStep;
      }
      // A step that changes nothing is reported as a control at its limit. An absolute number may
      // simply equal the present value, so it gives no message.
      if (SetControl(control, &r) == kResultUnchanged && !e.absolute)
        SettingsNeighbours().ShowMessage(kAtLimitMessage, ControlName(control).c_str());
      break;
    }
    default: break;
  }
  CommitSettingChange(1);
}

// A case that returns has used up the message; one that breaks passes it on to the default window
// procedure at the end.
LRESULT CScopeView::Dispatch(CScopeView* view, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PANEL_WORD:
      view->OnFrontPanelWord(static_cast<uint32_t>(wParam), static_cast<int64_t>(lParam));
      return 0;
    case WM_SYSTEM_ACTION: view->OnSystemAction(static_cast<uint32_t>(wParam)); return 0;
    case WM_MESSAGE_EXPIRED: ExpireUserMessage(static_cast<int32_t>(wParam)); return 0;
    case WM_FOCUS_MODE_DIALOG:
      // The interface mode dialog takes the mouse cursor in the front-panel interface.
      if (const CMainFrame* frame = g_pMainFrame; frame && !frame->HasUiFlags(UI_GRAPHICAL)) {
        const CDlgInterface* dialog = g_pDlgMgr ? g_pDlgMgr->GetOpenDialog(kModeDialog) : nullptr;
        RECT r{};
        // The pointer goes to the middle of the dialog: edges 100 and 300 across, 50 and 150 down
        // give (200, 100).
        if (dialog && dialog->Hwnd() && ui::GetWindowRect(dialog->Hwnd(), &r))
          ui::input::MouseMove(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
      }
      return 0;
    case WM_REDISPLAY_ALL: view->OnRedisplayAllSignals(); return 0;
    case WM_CLOSE_ALL_DIALOGS: ViewNeighbours().CloseAllDialogs(); return 0;
    case WM_AUTOMATION_EVENT: view->OnAutomationPanelEvent(wParam != 0); return 0;
    case WM_MEMORY_BAR:
      // The values are fetched when the message is handled, not carried by it.
      if (CStatusWnd* status = StatusPane()) status->DrawMemoryBar(PostedMemoryBarValues());
      return 0;
    case WM_WAVEFORM_REPAINT: view->RefreshWaveformPane(); return 0;
    case WM_WAVEFORM_LAYOUT:
      if (view->waveformWnd_) view->waveformWnd_->OnLayoutRequest();
      return 0;
    case WM_RUN_STOP_STATE: ShowRunStopStateOnBar(); return 0;
    case WM_TRIGGER_SOURCE: ShowTriggerSourceOnBar(); return 0;
    case WM_HORIZONTAL_UPDATE: DrawHorizontalReadouts(); return 0;
    case WM_HORIZONTAL_UPDATE_ARG: DrawAcquisitionCounter(static_cast<int32_t>(wParam)); return 0;
    case WM_WAVEFORM_REGIONS: ViewNeighbours().RecomputeWaveformRegions(); return 0;
    case WM_REMOTE_START:
      if (sControl* start = FindControl(kGroupRemoteStart, kRemoteStartId)) {
        sControlRequest r{};
        SetControl(start, &r);
      }
      return 0;
    case WM_KEYDOWN:
      if (view->OnKeyDown(static_cast<UINT>(wParam))) return 0;
      break;
    case WM_MOUSEWHEEL:
      // Always answered: what nothing takes is the window system's.
      if (!view->ForwardMouseWheel(LOWORD(wParam), GET_WHEEL_DELTA_WPARAM(wParam),
                                   GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)))
        ui::DefWindowProc(hwnd, msg, wParam, lParam);
      return TRUE;
    case WM_DEFERRED_COMMIT: CommitSettingChange(static_cast<int32_t>(wParam)); return 0;
    case WM_REMOTE_COMMAND:
      // A remote command brings a main window that is not maximised into view (a minimised one
      // back to its size), without taking the focus from the user.
      if (CMainFrame* frame = g_pMainFrame) {
        const HWND main = frame->GetSafeHwnd();
        if (main && !ui::IsZoomed(main))
          ui::ShowWindow(main, ui::IsIconic(main) ? SW_RESTORE : SW_SHOWNOACTIVATE);
      }
      return RunRemoteUnit(wParam, lParam);
    case WM_TRIGGER_ACTIONS: EmailService().RunPendingTriggerActions(); return 0;
    case WM_COMMAND:
      // The zoom commands are asked first, then the view commands. An id that neither takes, and
      // that is not the e-mail command, gets the default handling.
      if (RunZoomCommand(LOWORD(wParam))) return 0;
      if (RunViewCommand(LOWORD(wParam))) return 0;
      if (LOWORD(wParam) != kSendEmailCommand) break;
      // The open dialogs are drawn afresh before the mail's picture is taken.
      if (g_pDlgMgr) g_pDlgMgr->RefreshAllDialogs();
      ArmViewTimer(kEmailTimer);
      return 0;
    case WM_TIMER:
      if (RunViewTimer(wParam)) return 0;
      break;
    case WM_MACRO_LISTING: RefreshMacroListing(); return 0;
    case WM_PAINT: PaintPanes(hwnd); return 0;
    case WM_SETFOCUS:
      // The start-up dialog has done its work once the user can use the view.
      CloseStartupDialog();
      // Leaves the switch rather than returning, so the default focus handling still takes place.
      break;
    // The window goes while the object may live on. Clearing hwnd_ keeps the destructor from
    // destroying it again, and clearing the globals stops other threads from posting to a dead
    // handle. Each global is cleared only if it still refers to this view.
    case WM_NCDESTROY:
      if (GetSystemActionWindow() == hwnd) SetSystemActionWindow(HWND());
      view->hwnd_ = HWND();
      if (g_pScopeView == view) g_pScopeView = nullptr;
      break;
    default: break;
  }
  return ui::DefWindowProc(hwnd, msg, wParam, lParam);
}

HWND GetScopeViewWindow() {
  CScopeView* view = g_pScopeView;
  return view ? view->GetSafeHwnd() : HWND();
}

namespace {

// Null without a dialog manager, while the bar is closed, or when the open dialog is of another
// class. The callers then draw nothing, and the stored state stays for later.
CGratBottomDlg* OpenBottomBar() {
  return g_pDlgMgr ? dynamic_cast<CGratBottomDlg*>(g_pDlgMgr->GetOpenDialog(kGratBottomDialogId))
                   : nullptr;
}

// The bar shows the newest state: a message posted earlier may arrive after a later call.
void ShowRunStopStateOnBar() {
  if (CGratBottomDlg* bar = OpenBottomBar()) bar->ShowRunStopState(g_shownRunState);
}

void ShowTriggerSourceOnBar() {
  if (CGratBottomDlg* bar = OpenBottomBar()) {
    // One read gives a source and variant that belong together; 33 splits into 33 >> 4 = 2 and 33
    // & 15 = 1.
    const int32_t shown = g_shownTriggerSource;
    bar->SetTriggerIcon(shown >> kTriggerVariantShift, shown & kTriggerVariantMask);
  }
}

}  // namespace

void ShowRunStopState(int32_t running) {
  TraceStartupCall("ShowRunStopState");
  // Any non-zero argument counts as running. The state is stored before the message is posted, so
  // the handler cannot read an older one.
  g_shownRunState = running ? 1 : 0;
  // The bottom bar shows it on the GUI thread; from another thread the view passes it on.
  if (!IsGuiThread()) {
    // Without a view nothing is posted, but the state remains readable through
    // GetShownRunStopState().
    if (const HWND view = GetScopeViewWindow()) ui::PostMessage(view, WM_RUN_STOP_STATE, 0, 0);
    return;
  }
  ShowRunStopStateOnBar();
}

void ShowTriggerSource(int32_t source, int32_t variant) {
  // Both numbers share one atomic, so no reader sees a new source with an old variant. The
  // multiplication also serves source -1: with variant 1 it gives -16 + 1 = -15, from which -15 >>
  // 4 = -1 and -15 & 15 = 1 come back. A variant above 15 loses its higher bits.
  g_shownTriggerSource = source * (1 << kTriggerVariantShift) + (variant & kTriggerVariantMask);
  if (!IsGuiThread()) {
    if (const HWND view = GetScopeViewWindow()) ui::PostMessage(view, WM_TRIGGER_SOURCE, 0, 0);
    return;
  }
  ShowTriggerSourceOnBar();
}

// The shift keeps the sign, so a stored source of -1 is answered as -1.
int32_t GetShownTriggerSource() { return g_shownTriggerSource >> kTriggerVariantShift; }
int32_t GetShownTriggerVariant() { return g_shownTriggerSource & kTriggerVariantMask; }

int32_t GetShownRunStopState() { return g_shownRunState; }
