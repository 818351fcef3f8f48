/*
 * Scrolls the measurement text panels and turns pointer moves into a highlighted measurement
 * column whose menu can be opened. Window messages enter through OnPaneMessage and OnPaneWheel; a
 * move is hit-tested against the panels, matched to a slot's readout cells and shown by
 * recolouring them. The measurement menu relies on that stored highlight, not on a new hit test,
 * so a move has to come before the click. The slot a menu was opened for is kept apart from the
 * highlight and outlives it.
 */
#include "gui/results_pane.h"

#include <algorithm>
#include <climits>

#include "display/text_win.h"
#include "gui/dlg_mgr.h"
#include "gui/grat_bottom_dlg.h"
#include "gui/main_frame.h"
#include "gui/scope_view.h"
#include "measure/measurement_settings.h"
#include "measure/measurement_slots.h"
#include "measure/readout_table.h"
#include "platform/ui/controls.h"
#include "platform/ui/input.h"
#include "platform/ui/menu.h"
#include "platform/ui/mouse_leave.h"
#include "platform/ui/window.h"

namespace {

constexpr int32_t kResultsScrollWidth = 16;
constexpr int32_t kResultsWheelStep = WHEEL_DELTA;
constexpr int32_t kResultsGraphicalUi = 1;
// The pointer left the window (delivered where the platform tracks it).

CGratBottomDlg* ResultsBottomBar() {
  return g_pDlgMgr ? dynamic_cast<CGratBottomDlg*>(g_pDlgMgr->GetOpenDialog(kGratBottomDialogId))
                   : nullptr;
}

// The cell of readout `id` as a column range of its panel; false without a cell or panel.
bool ResultsCellRange(int32_t id, sTextWin** panel, int32_t* from, int32_t* to) {
  const sReadoutCell* cell = ReadoutCell(id);
  if (cell == nullptr || cell->panel == nullptr) return false;
  *panel = FindTextWin(cell->panel);
  *from = cell->column;
  *to = cell->column + cell->width;
  // The outputs are already written when an unknown panel makes this false, so callers may use
  // them only after true.
  return *panel != nullptr;
}

// Cells of the columns [from, to] in every row of the panel whose background is `from` (or
// none) take `to`.
void ResultsRecolour(sTextWin* panel, int32_t fromColour, int32_t toColour, int32_t first,
                     int32_t last) {
  ReplaceTextWinBackground(panel, fromColour, toColour, first, last);
  // Drawn again as it stands: the panel's text stays (a refresh would blank every cell, and the
  // rows whose values did not change would stay blank).
  RefreshTopTextWin(panel);
}

}  // namespace

bool FindMeasurementColumn(int32_t tab, const sTextWin* hitPanel, int32_t column,
                           sMeasColumnHit* hit) {
  if (hitPanel == nullptr || (tab != CGratBottomDlg::kTabMeasurements &&
                              tab != CGratBottomDlg::kTabMarkers))
    return false;
  for (int32_t slot = 0; slot < MeasurementSlotCount(); ++slot) {
    const sMeasurementSlot* s = GetMeasurementSlot(slot);
    if (s == nullptr || !s->inUse) continue;
    sMeasColumnHit c;
    bool last = false;
    // On the markers tab the selected slot's column is tried before the slot's own cell. If it
    // misses, the next branch overwrites c with the slot's range.
    if (tab == CGratBottomDlg::kTabMarkers &&
        ResultsCellRange(kSelectedSlotColumn, &c.panel, &c.from, &c.to) && c.panel == hitPanel &&
        column >= c.from && column <= c.to) {
      c.slot = kSelectedSlotColumn;
      last = true;
    } else if (!ResultsCellRange(slot, &c.panel, &c.from, &c.to)) {
      continue;
    } else {
      c.slot = slot;
    }
    // The first match wins: cells covering 10..18 and 18..26 share column 18, which goes to the
    // lower slot.
    if (c.panel == hitPanel && column >= c.from && column <= c.to) {
      *hit = c;
      return true;
    }
    if (last) break;
  }
  return false;
}

int32_t MeasurementContextSlot() {
  const auto* pane =
      g_pScopeView ? dynamic_cast<const CResultsPane*>(g_pScopeView->GetPane(kPaneMeasurement))
                   : nullptr;
  return pane ? pane->GetContextSlot() : -1;
}

HWND CResultsPane::GetScrollBar() {
  // The kept handle goes stale once the bar's window is destroyed, so it is tested first and a
  // dead one is replaced by a new window.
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
  // Uses the kept handle and not GetScrollBar, so a resize does not create a bar before one is
  // needed.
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
    // With a page of 1 the highest reachable position is nMax itself; a larger page would cut off
    // the top page - 1 positions.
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
  // 40 rows with 12 shown give last = 28, so a page down from 25 asks for 37 and stops at 28.
  // SB_BOTTOM relies on the same clamp to bring INT_MAX down to the last position.
  const auto row = static_cast<int32_t>(std::clamp<int64_t>(next, 0, last));
  ui::SetScrollPos(bar, SB_CTL, row, TRUE);
  SetTextWinScroll(first, row);
  // Both panels take the row computed from the first one, so they scroll together.
  if (second) SetTextWinScroll(second, row);
  Redraw();
}

void CResultsPane::TrackPointer(int32_t tab, sTextWin* panel, int32_t column) {
  sMeasColumnHit hit;
  if (!FindMeasurementColumn(tab, panel, column, &hit)) {
    if (highlightOn_) RemoveHighlight();
    return;
  }
  // Moves within the same column end here, so the panel is not redrawn for every mouse message.
  if (highlightOn_ && hit.panel == highlightPanel_ && hit.slot == highlightSlot_) return;
  // Must run before the new range is stored, because it restores the cells named by the old
  // highlightFrom_ and highlightTo_.
  if (highlightOn_) RemoveHighlight();
  highlightFrom_ = hit.from;
  highlightTo_ = hit.to;
  ResultsRecolour(hit.panel, hit.panel->background, kResultsHighlightColour, hit.from, hit.to);
  highlightOn_ = true;
  highlightSlot_ = hit.slot;
  highlightPanel_ = hit.panel;
}

// Reverses the recolouring over the stored range; with no highlight on, the panel is not touched,
// so repeated calls do no harm. contextSlot_ is left alone, so a menu command still finds its slot
// after the pointer has left.
void CResultsPane::RemoveHighlight() {
  if (highlightOn_ && highlightPanel_ != nullptr)
    ResultsRecolour(highlightPanel_, kResultsHighlightColour, highlightPanel_->background, highlightFrom_,
                    highlightTo_);
  highlightOn_ = false;
  highlightSlot_ = -1;
  highlightPanel_ = nullptr;
}

void CResultsPane::OnPointerLeft() { RemoveHighlight(); }

void CResultsPane::OnPointerMoved(POINT client) {
  const bool graphical = g_pMainFrame == nullptr || g_pMainFrame->HasUiFlags(kResultsGraphicalUi);
  // A highlight already shown stays as it is while the view is busy. Without a main frame the
  // interface counts as graphical.
  if ((g_pScopeView != nullptr && g_pScopeView->IsBusy()) || !graphical) return;
  const CGratBottomDlg* bar = ResultsBottomBar();
  if (bar == nullptr) return;
  POINT screen = client;
  ui::ClientToScreen(GetSafeHwnd(), &screen);
  int32_t column = 0;
  sTextWin* panel = TextWinHitTest(screen, &column);
  TrackPointer(bar->GetActiveTab(), panel, column);
}

bool CResultsPane::OpenMeasurementMenu(POINT screen) {
  if (!highlightOn_) return false;
  // Set before the menu opens, because the menu's commands act on it. Readout id 160 is no slot
  // number, so it is replaced by the selected slot, held within the valid range.
  contextSlot_ = highlightSlot_ == kSelectedSlotColumn
                     ? std::clamp(g_MeasurementSettings.selectedSlot, 0, kMeasSlotCount - 1)
                     : highlightSlot_;
  FrameNeighbours().TrackNamedContextMenu(kSpecificMeasMenuResource, "Specific Meas", screen);
  return true;
}

int32_t CResultsPane::OpenContextMenu(POINT screen) {
  if (OpenMeasurementMenu(screen)) return kSpecificMeasMenuResource;
  const CGratBottomDlg* bar = ResultsBottomBar();
  const int32_t menu = bar ? bar->GetTabContextMenu() : 0;
  if (menu != 0) CMainFrame::TrackContextMenu(menu, screen);
  return menu;
}

bool CResultsPane::OnPaneMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  POINT screen = at;
  switch (msg) {
    case WM_MOUSEMOVE:
      // The highlight goes when the pointer leaves the pane, wherever it goes.
      ui::TrackMouseLeave(GetSafeHwnd());
      OnPointerMoved(at);
      return false;
    case WM_MOUSELEAVE:
    case WM_CAPTURECHANGED:
      RemoveHighlight();
      return false;
    case WM_LBUTTONUP:
      ui::ClientToScreen(GetSafeHwnd(), &screen);
      // The menu may open here, yet the message is still reported as unhandled, unlike the right
      // button's.
      OpenMeasurementMenu(screen);
      return false;
    case WM_RBUTTONUP:
      if (wParam & MK_LBUTTON) return false;
      ui::ClientToScreen(GetSafeHwnd(), &screen);
      OpenContextMenu(screen);
      *result = 0;
      return true;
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
  // The cast restores the sign of a delta passed as a plain 16-bit word: 65416 becomes -120.
  wheelRest_ += static_cast<int16_t>(delta);
  const int32_t steps = wheelRest_ / kResultsWheelStep;
  // Small deltas add up to whole steps of 120: three of 50 make 150, which is one step with 30
  // left over. The rest stays below 120 in size, so a whole step has the sign of the latest delta,
  // which can therefore pick the direction below.
  wheelRest_ -= steps * kResultsWheelStep;
  for (int32_t i = 0; i < (steps < 0 ? -steps : steps); ++i)
    Scroll(delta < 0 ? SB_LINEDOWN : SB_LINEUP, 0);
  return true;
}
