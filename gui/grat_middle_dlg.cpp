#include "gui/grat_middle_dlg.h"

#include <iterator>

#include "platform/ui/controls.h"
#include "platform/ui/message.h"
#include "platform/ui/paint.h"
#include "settings/control_db.h"
#include "settings/timebase.h"

namespace {

// A horizontal arrow pair; the position adds the middle zero button.
constexpr int32_t kMiddleScaleStyle = 5;
constexpr int32_t kMiddlePositionStyle = kMiddleScaleStyle | CScopeContinuous::kMiddleButtonStyle;
constexpr int32_t kMiddleDefaultX = 5;
constexpr int32_t kMiddleDefaultY = 240;
// Shown and read-only.
constexpr int32_t kMiddleShowReadOnly = 2;
// The fields' x in the front-panel, graphical and graphical-with-toolbar layouts.
constexpr int32_t kScaleX[kBarColumns] = {227, 197, 172};
constexpr int32_t kPositionX[kBarColumns] = {314, 314, 289};

ui::DialogTemplate MiddleTemplate() {
  const DWORD field = WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL;
  ui::DialogTemplate t;
  t.style = DS_MODALFRAME;
  t.cx = 380;
  t.cy = 14;
  t.items = {
      {WC_EDIT, "", CGratMiddleDlg::kScaleId, field, 0, 114, 0, 64, 14},
      {WC_EDIT, "", CGratMiddleDlg::kPositionId, field, 0, 191, 0, 95, 14},
  };
  return t;
}

}  // namespace

CGratMiddleDlg::CGratMiddleDlg(HWND parent)
    : CScopeDlg(kGratMiddleDialogId, parent),
      scale_(kMiddleScaleStyle),
      position_(kMiddlePositionStyle, CScopeContinuous::kEntryDecimal, kPositionDigits) {
  SetTemplate(MiddleTemplate(), false);
  const sDlgCtrlEntry rows[] = {{&scale_, kScaleId, 1}, {&position_, kPositionId, 1}, {}};
  SetControlTable(rows);
  SetDefaultPosition(kMiddleDefaultX, kMiddleDefaultY);
}

BOOL CGratMiddleDlg::OnInitDialog() {
  CScopeDlg::OnInitDialog();
  InitControls();
  for (CScopeContinuous* f : {&scale_, &position_}) {
    f->SetTextColor(kTextColour);
    f->SetBkColor(kBkColour, true);
    f->SetReadOnlyTextColor(kTextColour);
    f->SetReadOnlyBkColor(kBkColour);
  }
  BindRecords();
  scale_.SetArrowImages(kArrowLeft, kArrowRight);
  ApplyFrontPanelStyle();
  PlaceForMode();
  return TRUE;
}

void CGratMiddleDlg::BindRecords() {
  // The main timebase, whichever sweep the bottom bar shows.
  scale_.BindControlRecord(FindControl(kGroupTimebase, kTbScale), true);
  position_.BindControlRecord(FindControl(kGroupTimebase, kTbPosition), true);
}

void CGratMiddleDlg::SetFrontPanelStyle(int32_t flag) {
  frontPanel_ = flag;
  ApplyFrontPanelStyle();
}

void CGratMiddleDlg::ApplyFrontPanelStyle() {
  for (CScopeContinuous* f : {&scale_, &position_}) {
    f->Show(frontPanel_ ? kMiddleShowReadOnly : kShowLive);
    f->ShowSpin(frontPanel_ ? 0 : 1);
  }
}

void CGratMiddleDlg::PlaceForMode() {
  if (!Hwnd()) return;
  const sBarPlacement rows[] = {
      {&scale_, {kScaleX[0], kScaleX[1], kScaleX[2]}},
      {&position_, {kPositionX[0], kPositionX[1], kPositionX[2]}}};
  PlaceBarRows(rows, static_cast<int32_t>(std::size(rows)), BarLayoutColumn());
  ui::InvalidateRect(Hwnd(), nullptr, TRUE);
}

bool CGratMiddleDlg::OnDialogMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (msg == WM_ERASEBKGND) {
    sBarFrame frame;
    frame.topInset = 2;
    return EraseBarBackground(*this, reinterpret_cast<HDC>(wParam), frame, result);
  }
  if (msg == WM_RBUTTONUP) return ShowBarContextMenu(Hwnd(), lParam, kHorizontalMenu, result);
  return false;
}
