/*
 * Draws the status pane with its text area and memory bar, and looks after the interface mode
 * dialog. MemoryBarShape turns percent values into pixel rectangles without drawing, and
 * DrawMemoryBar paints that shape into the pane's offscreen DC. DrawContent starts the chain by
 * asking the acquisition for fresh values, which come back through the view. The first paint opens
 * the mode dialog, and Refresh then keeps its place and its checked button in step with the frame.
 */
#include "gui/status_wnd.h"

#include <cmath>
#include <cstring>
#include <string>

#include "acquisition/trigger_search.h"
#include "display/display_manager.h"
#include "display/text_win.h"
#include "gui/dlg_interface.h"
#include "gui/dlg_mgr.h"
#include "gui/frame_layout.h"
#include "gui/interface_mode_dlg.h"
#include "gui/main_frame.h"
#include "gui/scope_palette_dc.h"
#include "gui/scope_view.h"
#include "platform/ui/input.h"
#include "platform/ui/window.h"
#include "settings/settings_bracket.h"

namespace {

// The bar's rectangle lies 8 pixels left of the scale and 9 right of its end, rows 13-28.
constexpr int32_t kSwBarLeftOfScale = 8;
constexpr int32_t kSwBarRightOfScaleEnd = 9;
constexpr int32_t kSwBarTop = 13;
constexpr int32_t kSwBarBottom = 28;
// The window and zoom rectangles' rows, and the row of the record trace's middle.
constexpr int32_t kSwWindowTop = 15;
constexpr int32_t kSwWindowBottom = 26;
constexpr int32_t kSwTraceMiddle = 20;
// A window narrower than this is widened to kSwMinWindowWidth.
constexpr int32_t kSwNarrowWindow = 3;
constexpr int32_t kSwMinWindowWidth = 4;
// How far the trigger mark stays inside the bar, with and without a zoom window.
constexpr int32_t kSwTriggerInsetZoom = 4;
constexpr int32_t kSwTriggerInset = 3;
// The record trace's wiggle, one step per column.
constexpr int32_t kSwTraceWave[] = {0, 1, 1, 2, 2, 2, 2, 1, 1, 0, -1, -1, -2, -2, -2, -2, -1, -1};
constexpr int32_t kSwTraceWaveLength = static_cast<int32_t>(sizeof(kSwTraceWave) / sizeof(kSwTraceWave[0]));
// Palette colours of the bar.
constexpr int32_t kSwBarFill = 41;
constexpr int32_t kSwBarLightEdge = 20;
constexpr int32_t kSwBarDarkEdge = 21;
constexpr int32_t kSwBarFrame = 53;
constexpr int32_t kSwWindowFillZoomed = 30;
constexpr int32_t kSwWindowFill = 32;
constexpr int32_t kSwTriggerColour = 29;
// The display state word's bit that lets the bar draw.
constexpr uint32_t kSwMemoryBarEnabled = 0x08;
constexpr double kSwPercent = 100.0;
constexpr double kSwPixelsPerPercent = kMemoryBarScaleWidth / kSwPercent;
// Later placements keep the dialog's z-order and activation.
constexpr UINT kSwLaterPlacementFlags = SWP_NOZORDER | SWP_NOACTIVATE;

bool g_modeDialogFirstPlacement = true;

// Halves go up below zero too: 2.5 gives 3 and -2.5 gives -2, where std::round would give -3.
int32_t SwRoundHalfUp(double v) { return static_cast<int32_t>(std::floor(v + 0.5)); }

bool SwGraphical() {
  // Without a main frame the pane counts as front panel.
  const CMainFrame* frame = g_pMainFrame;
  return frame && frame->HasUiFlags(UI_GRAPHICAL);
}

void SwFrameRectInColour(HDC dc, const RECT& r, int32_t colour) {
  const COLORREF c = PaletteColorRef(colour);
  dc->FillSolidRect(RECT{r.left, r.top, r.right, r.top + 1}, c);
  dc->FillSolidRect(RECT{r.left, r.bottom - 1, r.right, r.bottom}, c);
  dc->FillSolidRect(RECT{r.left, r.top, r.left + 1, r.bottom}, c);
  dc->FillSolidRect(RECT{r.right - 1, r.top, r.right, r.bottom}, c);
}

void SwFilledFrame(HDC dc, const RECT& r, int32_t fill) {
  dc->FillSolidRect(r, PaletteColorRef(fill));
  SwFrameRectInColour(dc, r, kSwBarFrame);
}

std::string SwTrimmed(std::string s) {
  const size_t first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const size_t last = s.find_last_not_of(" \t");
  return s.substr(first, last - first + 1);
}

}  // namespace

// All values are percent of the record. When the window reaches past the record, the scale is
// stretched to cover both, and r0 to r1 is the part of it that the record takes. Zoom and trigger
// are therefore placed from r0 in proportion to the record's width, not to the whole scale.
sMemoryBarShape MemoryBarShape(const sMemoryBarValues& v, bool graphical) {
  sMemoryBarShape s;
  const int32_t L = graphical ? kMemoryBarScaleLeftGraphical : kMemoryBarScaleLeftFrontPanel;
  const int32_t end = L + kMemoryBarScaleWidth;
  s.scaleLeft = L;
  s.bar = RECT{L - kSwBarLeftOfScale, kSwBarTop, end + kSwBarRightOfScaleEnd, kSwBarBottom};
  const double all[] = {v.windowStart, v.windowEnd, v.zoomStart, v.zoomEnd, v.trigger};
  // A NaN or infinite value cannot be converted to a pixel, so only the bar's own rectangle is
  // worked out.
  for (double x : all)
    if (!std::isfinite(x)) return s;
  const bool leftOverflow = v.windowStart < 0;
  const bool rightOverflow = v.windowEnd > kSwPercent;
  const double S = std::fmin(std::fmax(v.windowStart, 0.0), kSwPercent);
  const double E = std::fmin(std::fmax(v.windowEnd, 0.0), kSwPercent);
  if (E < S) return s;
  s.window = true;
  const double w = kMemoryBarScaleWidth;
  int32_t r0 = L, r1 = end, wl = L, wr = end;
  // A window from -50 to 150 spans 200: the record takes the scale from one quarter to three
  // quarters, and the window fills it all.
  if (leftOverflow && rightOverflow) {
    const double span = v.windowEnd - v.windowStart;
    r0 = L + SwRoundHalfUp(std::fabs(v.windowStart) * w / span);
    r1 = L + SwRoundHalfUp((1 - (std::fabs(v.windowEnd) - kSwPercent) / span) * w);
  } else if (leftOverflow) {
    // A window from -25 to 50 makes the scale span 125: the record starts at 25 / 125, a fifth of
    // the width, and the window ends at 1 - 50 / 125, three fifths.
    const double span = kSwPercent - v.windowStart;
    r0 = L + SwRoundHalfUp(-v.windowStart * w / span);
    wr = L + SwRoundHalfUp((1 - (kSwPercent - v.windowEnd) / span) * w);
  } else if (rightOverflow) {
    // A window from 50 to 125 makes the scale run from 0 to 125: the window starts at two fifths
    // and the record ends at four fifths.
    wl = L + SwRoundHalfUp(v.windowStart / v.windowEnd * w);
    r1 = L + SwRoundHalfUp((1 - (v.windowEnd - kSwPercent) / v.windowEnd) * w);
  } else {
    wl = L + SwRoundHalfUp(S * kSwPixelsPerPercent);
    wr = L + SwRoundHalfUp(E * kSwPixelsPerPercent);
  }
  s.recordLeft = r0;
  s.recordRight = r1;
  const double record = r1 - r0;
  // The window, widened to 4 pixels when it is narrower than 3: from the scale's ends inwards.
  RECT win{wl, kSwWindowTop, wr + 1, kSwWindowBottom};
  // Kept from before the widening, because the trigger mark's width below depends on the true
  // width.
  const int32_t narrowWidth = win.right - win.left;
  if (narrowWidth < kSwNarrowWindow) {
    if (win.left <= L) {
      win.right = win.left + kSwMinWindowWidth;
    } else if (win.right > end) {
      win.left = wr - (kSwMinWindowWidth - 1);
    } else {
      // A window covering only column 100 runs from 100 to 101 and lacks 3 pixels: the left edge
      // moves by 1 and the right by 2, giving 99 to 103.
      const int32_t missing = kSwMinWindowWidth - narrowWidth;
      win.left -= missing / 2;
      win.right += missing - missing / 2;
    }
  }
  s.windowRect = win;
  int32_t markedWidth = narrowWidth;
  if (v.zoomEnd > v.zoomStart) {
    s.zoom = true;
    s.zoomRect = RECT{r0 + SwRoundHalfUp(record * v.zoomStart / kSwPercent), kSwWindowTop,
                      r0 + SwRoundHalfUp(record * v.zoomEnd / kSwPercent) + 1, kSwWindowBottom};
    markedWidth = s.zoomRect.right - s.zoomRect.left;
  }
  if (v.trigger >= 0 && v.trigger <= kSwPercent) {
    s.trigger = true;
    int32_t x = r0 + SwRoundHalfUp(record * v.trigger / kSwPercent);
    // Over a window or zoom only 1 pixel wide the mark is 1 pixel wide too. The wider mark moves
    // one pixel right unless its start would then reach the window's right edge; the narrow one
    // steps back when it lies on that edge.
    s.triggerWidth = markedWidth <= 1 ? 1 : 2;
    if (s.triggerWidth == 2) {
      if (x + 1 < win.right) x += 1;
    } else if (x >= win.right) {
      x -= 1;
    }
    s.triggerX = x;
    // This gives rows 16 to 25 without a zoom and 17 to 24 with one, the lower bound not painted.
    const int32_t inset = s.zoom ? kSwTriggerInsetZoom : kSwTriggerInset;
    s.triggerTop = s.bar.top + inset;
    s.triggerBottom = s.bar.bottom - inset;
  }
  return s;
}

// Only zoom and trigger are taken from the posted positions; windowStart and windowEnd keep the
// defaults of sMemoryBarValues.
sMemoryBarValues PostedMemoryBarValues() {
  const sTriggerPositions p = GetPostedTriggerPositions();
  sMemoryBarValues v;
  v.zoomStart = p.zoomLeft;
  v.zoomEnd = p.zoomRight;
  v.trigger = p.origin;
  return v;
}

CStatusWnd* StatusPane() {
  CScopeView* view = g_pScopeView;
  return view ? dynamic_cast<CStatusWnd*>(view->GetPane(kPaneStatus)) : nullptr;
}

bool ModeDialogPlacedOnce() { return !g_modeDialogFirstPlacement; }
void ResetModeDialogPlacement() { g_modeDialogFirstPlacement = true; }

void CStatusWnd::DrawContent() {
  BeginDeferUpdate();
  Erase();
  if (sTextWin* area = FindTextWin("Status area")) RefreshTopTextWin(area);
  // The acquisition posts the bar's values afresh, and the view hands them to DrawMemoryBar.
  UpdateTriggerPosition(false, true);
  EndDeferUpdate();
}

void CStatusWnd::OnPaintAfter(HDC paint, const RECT& update) {
  CTextPane::OnPaintAfter(paint, update);
  if (modeDialogOpened_) return;
  // Set before OpenDialog, so that a paint arriving while the dialog opens does not open it again.
  modeDialogOpened_ = 1;
  if (g_pDlgMgr) g_pDlgMgr->OpenDialog(kUserIntModeDialogId, 0, cDlgMgr::kPane, 0, 0);
  Refresh();
}

void CStatusWnd::Refresh() {
  if (!modeDialogOpened_ || !g_pDlgMgr || !GetSafeHwnd()) return;
  CDlgInterface* dialog = g_pDlgMgr->GetOpenDialog(kUserIntModeDialogId);
  if (!dialog || !dialog->Hwnd()) return;
  // The interface may have changed by another road than the dialog's own buttons (the status
  // menu, the view's toggle, a key): the checked button follows the frame.
  if (auto* modes = dynamic_cast<CUserIntModeDlg*>(dialog)) modes->SetModeButtons(SwGraphical());
  const CScopeView* view = g_pScopeView;
  RECT own{}, pane{};
  if (!ui::GetWindowRect(dialog->Hwnd(), &own) || !ui::GetWindowRect(GetSafeHwnd(), &pane)) return;
  const int32_t width = own.right - own.left, height = own.bottom - own.top;
  // The dialog's right edge lines up with the waveform pane's, or with this pane's when there is
  // no view; its height is centred in this pane.
  const int32_t right = view ? view->GetWaveformPaneRect().right : pane.right;
  const int32_t x = right - width;
  const int32_t y = pane.top + (pane.bottom - pane.top - height) / 2;
  // The flag is shared by all panes, so a pane made later does not count as first. The first
  // placement leaves out the keep flags, and the null insert-after window then puts the dialog on
  // top and activates it.
  const bool first = g_modeDialogFirstPlacement;
  g_modeDialogFirstPlacement = false;
  ui::SetWindowPos(dialog->Hwnd(), HWND(), x, y, 0, 0,
                   SWP_NOSIZE | (first ? 0 : kSwLaterPlacementFlags));
  // The pointer is moved to the dialog's top left corner only at the first placement and only on
  // the front panel.
  if (first && !SwGraphical()) ui::input::MouseMove(POINT{x, y});
}

void CStatusWnd::DrawMemoryBar(const sMemoryBarValues& values) {
  if ((DisplayStateWord() & kSwMemoryBarEnabled) == 0) return;
  HDC dc = GetOffscreenDC();
  if (!dc) return;
  const sMemoryBarShape s = MemoryBarShape(values, SwGraphical());
  lastShape_ = s;
  const RECT& b = s.bar;
  dc->FillSolidRect(b, PaletteColorRef(kSwBarFill));
  const COLORREF light = PaletteColorRef(kSwBarLightEdge), dark = PaletteColorRef(kSwBarDarkEdge);
  dc->FillSolidRect(RECT{b.left, b.top, b.left + 1, b.bottom}, light);
  dc->FillSolidRect(RECT{b.left, b.top, b.right, b.top + 1}, light);
  dc->FillSolidRect(RECT{b.right - 1, b.top, b.right, b.bottom}, dark);
  dc->FillSolidRect(RECT{b.left, b.bottom - 1, b.right, b.bottom}, dark);
  if (s.window) {
    if (s.zoom) {
      SwFilledFrame(dc, s.windowRect, kSwWindowFillZoomed);
      SwFilledFrame(dc, s.zoomRect, kSwWindowFill);
      const RECT inner{s.zoomRect.left + 1, s.zoomRect.top + 1, s.zoomRect.right - 1,
                       s.zoomRect.bottom - 1};
      if (inner.right > inner.left) SwFilledFrame(dc, inner, kSwWindowFill);
    } else {
      SwFilledFrame(dc, s.windowRect, kSwWindowFill);
    }
    const COLORREF trace = PaletteColorRef(kSwBarFrame);
    // The wave starts at the record's left edge and repeats every 18 columns, staying within rows
    // 18 to 22.
    for (int32_t x = s.recordLeft, i = 0; x < s.recordRight; ++x, i = (i + 1) % kSwTraceWaveLength)
      dc->SetPixel(x, kSwTraceMiddle - kSwTraceWave[i], trace);
    if (s.trigger)
      dc->FillSolidRect(RECT{s.triggerX, s.triggerTop, s.triggerX + s.triggerWidth, s.triggerBottom},
                        PaletteColorRef(kSwTriggerColour));
    // The trigger mark can cover the frames' side edges, so the frames are drawn again above it. A
    // zoom gets one more frame a pixel further out, which thickens its outline.
    SwFrameRectInColour(dc, s.windowRect, kSwBarFrame);
    if (s.zoom) {
      SwFrameRectInColour(dc, s.zoomRect, kSwBarFrame);
      SwFrameRectInColour(dc, RECT{s.zoomRect.left - 1, s.zoomRect.top - 1, s.zoomRect.right + 1,
                                 s.zoomRect.bottom + 1},
                        kSwBarFrame);
    }
  }
  EndDraw();
  InvalidateArea(b, false);
}

int32_t CStatusWnd::ContextMenuAt(POINT client) const {
  POINT screen = client;
  ui::ClientToScreen(GetSafeHwnd(), &screen);
  sTextWin* hit = TextWinHitTest(screen, nullptr);
  if (hit && std::strcmp(hit->name, "Sample rate") == 0) {
    std::string text;
    // The area counts as empty when its rows together hold only spaces and tabs; the pane's
    // general menu is used then.
    for (int32_t r = 0; r < hit->Rows(); ++r) text += hit->RowText(r);
    if (!SwTrimmed(text).empty()) return kSampleDisplayMenu;
  }
  return kStatusPaneMenu;
}

bool CStatusWnd::OnPaneMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  switch (msg) {
    case WM_RBUTTONUP: {
      *result = 0;
      // A right release while the left button is still down is taken but opens no menu.
      if (wParam & MK_LBUTTON) return true;
      const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      POINT screen = at;
      ui::ClientToScreen(GetSafeHwnd(), &screen);
      if (CMainFrame* frame = g_pMainFrame)
        frame->TrackContextMenu(screen.x, screen.y, ContextMenuAt(at), HWND());
      return true;
    }
    case WM_COMMAND:
      // Commands other than the toggle go back to the caller unhandled.
      if (LOWORD(wParam) != kStatusToggleCommand) return false;
      if (CScopeView* view = g_pScopeView) view->ToggleInterfaceMode();
      CommitSettingChange(1);
      *result = 0;
      return true;
    default: return false;
  }
}
