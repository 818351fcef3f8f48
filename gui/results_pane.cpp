#include "gui/results_pane.h"

#include <algorithm>
#include <climits>

#include "display/text_win.h"
#include "gui/dlg_mgr.h"
#include "gui/grat_bottom_dlg.h"
#include "platform/ui/controls.h"
#include "platform/ui/input.h"
#include "platform/ui/window.h"

namespace {

constexpr int32_t kResultsScrollWidth = 16;
constexpr int32_t kResultsWheelStep = WHEEL_DELTA;

}  // namespace

HWND CResultsPane::GetScrollBar() {
  if (scrollBar_ && ui::IsWindow(scrollBar_)) return scrollBar_;
  scrollBar_ = HWND();
  const HWND pane = GetSafeHwnd();
  if (!pane) return HWND();
  RECT client{};
  ui::GetClientRect(pane, &client);
  scrollBar_ = ui::CreateWindowEx(0, WC_SCROLLBAR, "", WS_CHILD | SBS_VERT, 0, 0, kResultsScrollWidth,
                                  client.bottom - client.top, pane, ui::ChildId(kResultsScrollBarId),
                                  nullptr, nullptr);
  return scrollBar_;
}

void CResultsPane::PlaceScrollBar() {
  const HWND bar = scrollBar_;
  if (!bar || !ui::IsWindow(bar)) return;
  RECT client{};
  ui::GetClientRect(GetSafeHwnd(), &client);
  ui::MoveWindow(bar, client.left, 0, kResultsScrollWidth, client.bottom - client.top, TRUE);
}

void CResultsPane::ShowScrollBar(bool show, int32_t last, int32_t position) {
  const HWND bar = GetScrollBar();
  if (!bar) return;
  if (show) {
    SCROLLINFO info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMin = 0;
    info.nMax = last;
    info.nPage = 1;
    info.nPos = position;
    ui::SetScrollInfo(bar, SB_CTL, &info, TRUE);
    PlaceScrollBar();
  }
  ui::ShowWindow(bar, show ? SW_SHOWNOACTIVATE : SW_HIDE);
}

bool CResultsPane::IsScrollBarShown() {
  return scrollBar_ && ui::IsWindow(scrollBar_) && ui::IsWindowVisible(scrollBar_);
}

void CResultsPane::Scroll(int32_t code, int32_t thumb) {
  const HWND bar = scrollBar_;
  if (!bar || !g_pDlgMgr) return;
  auto* bottom = dynamic_cast<CGratBottomDlg*>(g_pDlgMgr->GetOpenDialog(kGratBottomDialogId));
  sTextWin* first = nullptr;
  sTextWin* second = nullptr;
  if (bottom) bottom->GetTabPanels(&first, &second);
  if (!first) return;
  const int64_t now = ui::GetScrollPos(bar, SB_CTL);
  int64_t next = now;
  switch (code) {
    case SB_LINEUP: next = now - 1; break;
    case SB_LINEDOWN: next = now + 1; break;
    case SB_PAGEUP: next = now - GetTextWinVisibleRows(first); break;
    case SB_PAGEDOWN: next = now + GetTextWinVisibleRows(first); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: next = thumb; break;
    case SB_TOP: next = 0; break;
    case SB_BOTTOM: next = INT_MAX; break;
    default: return;
  }
  const int32_t last = std::max(0, GetTextWinRows(first) - GetTextWinVisibleRows(first));
  const auto row = static_cast<int32_t>(std::clamp<int64_t>(next, 0, last));
  ui::SetScrollPos(bar, SB_CTL, row, TRUE);
  SetTextWinScroll(first, row);
  if (second) SetTextWinScroll(second, row);
  Redraw();
}

bool CResultsPane::OnPaneMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  switch (msg) {
    case WM_VSCROLL:
      if (HwndFromLParam(lParam) != scrollBar_) return false;
      Scroll(LOWORD(wParam), static_cast<int16_t>(HIWORD(wParam)));
      *result = 0;
      return true;
    case WM_SIZE:
      PlaceScrollBar();
      return false;
    default: return false;
  }
}

bool CResultsPane::OnPaneWheel(uint32_t, int32_t delta, int32_t, int32_t) {
  if (!IsScrollBarShown()) return false;
  wheelRest_ += static_cast<int16_t>(delta);
  const int32_t steps = wheelRest_ / kResultsWheelStep;
  wheelRest_ -= steps * kResultsWheelStep;
  for (int32_t i = 0; i < (steps < 0 ? -steps : steps); ++i)
    Scroll(delta < 0 ? SB_LINEDOWN : SB_LINEUP, 0);
  return true;
}
