/*
 * Runs the single status label over the grids. CreateStatusLabel makes its window hidden,
 * SetStatusLabel changes text, style and place, and ShowStatusLabel shows or hides it;
 * ShowJitterStatus combines the last two. They all work on the one object from StatusLabel(). The
 * setup's label record keeps the label's place, so a jitter status shown again returns to where
 * the label was recorded.
 */
#include "gui/status_label.h"

#include <cstring>

#include "gui/scope_view.h"
#include "platform/ui/message.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"
#include "settings/annotation_records.h"
#include "settings/setup_slots.h"

namespace {

// Construction defaults: text colour, transparent background, no outline, the large font.
constexpr int32_t kSlStatusLabelText = 54;
// Where the label waits, hidden, until it is shown.
constexpr int32_t kSlStatusLabelParked = 2000;
constexpr int32_t kSlKeepStatusColour = -1;
constexpr int32_t kSlKeepStatusOutline = 2;
constexpr int32_t kSlKeepStatusFont = 4;
// The jitter analysis shows its status outlined.
constexpr int32_t kSlJitterOutline = 1;

}  // namespace

CStatusLabel& StatusLabel() {
  static CStatusLabel label;
  return label;
}

CStatusLabel::CStatusLabel() {
  textColour_ = kSlStatusLabelText;
  background_ = kLabelTransparentBackground;
  outline_ = 0;
  font_ = kLabelFontLarge;
}

// Copies the label into its setup record, or frees the record when inUse is false. The record is
// read first so that fields not set here keep their values.
void CStatusLabel::RecordState(bool inUse) {
  if (!inUse) {
    FreeLabelRecord(kStatusLabelStateRecord);
    return;
  }
  sLabelStateRecord r = ReadLabelRecord(kStatusLabelStateRecord);
  const RECT w = WindowRect();
  r.inUse = 1;
  r.x = w.left;
  r.y = w.top;
  r.textColour = textColour_;
  r.background = background_;
  // Clearing the whole buffer and copying at most kLabelTextSize - 1 characters leaves a
  // terminating zero even when the text is cut.
  std::memset(r.text, 0, sizeof(r.text));
  std::strncpy(r.text, text_.c_str(), kLabelTextSize - 1);
  r.outline = outline_;
  r.font = font_;
  WriteLabelRecord(kStatusLabelStateRecord, r);
}

bool CStatusLabel::OnLabelMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  switch (msg) {
    case WM_RBUTTONUP:
      *result = 0;
      TrackLabelMenuAtClick(Hwnd(), lParam, kStatusLabelMenu, nullptr, nullptr);
      return true;
    case WM_LBUTTONDBLCLK:
      *result = 0;
      if (const HWND view = GetScopeViewWindow()) ui::SendMessage(view, WM_COMMAND, kJitterSetupCommand, 0);
      return true;
    case WM_COMMAND:
      if (LOWORD(wParam) != kJitterSetupCommand) return false;
      *result = 0;
      if (const HWND view = GetScopeViewWindow()) ui::SendMessage(view, WM_COMMAND, kJitterSetupCommand, 0);
      return true;
    default: return false;
  }
}

void CreateStatusLabel() {
  RegisterLabelClass();
  CStatusLabel& l = StatusLabel();
  // Showing and redrawing act only on index 0, so this must be set before either can work.
  l.recordIndex_ = 0;
  if (!l.CreateLabelWindow()) return;
  l.SizeToText(kSlStatusLabelParked, kSlStatusLabelParked);
  ui::EnableWindow(l.Hwnd(), TRUE);
  ui::ShowWindow(l.Hwnd(), SW_HIDE);
}

void SetStatusLabel(int32_t, int32_t x, int32_t y, const char* text, int32_t textColour,
                    int32_t background, int32_t outline, int32_t font) {
  CStatusLabel& l = StatusLabel();
  // The keep values leave a field as it stands; the text has no keep value, and null or empty text
  // becomes "Label".
  if (textColour != kSlKeepStatusColour) l.textColour_ = textColour;
  if (background != kSlKeepStatusColour) l.background_ = background;
  if (outline != kSlKeepStatusOutline) l.outline_ = outline;
  if (font != kSlKeepStatusFont) l.font_ = font;
  l.SetText(text && *text ? text : "Label");
  l.SizeToText(x, y);
  RaiseBelowDialogs(&l);
}

void ShowStatusLabel(int32_t, bool show) {
  CStatusLabel& l = StatusLabel();
  if (l.recordIndex_ != 0 || !l.Hwnd()) return;
  ui::ShowWindow(l.Hwnd(), show ? SW_SHOWNOACTIVATE : SW_HIDE);
}

void ShowJitterStatus(const char* text) {
  if (!text) {
    ShowStatusLabel(0, false);
    return;
  }
  // Without a record in use the label goes to (0, 0).
  const sLabelStateRecord r = ReadLabelRecord(kStatusLabelStateRecord);
  const bool placed = r.inUse == 1;
  SetStatusLabel(0, placed ? r.x : 0, placed ? r.y : 0, text, kSlKeepStatusColour, kSlKeepStatusColour,
                 kSlJitterOutline, kLabelFontSmall);
  ShowStatusLabel(0, true);
}

void RedrawStatusLabel() {
  CStatusLabel& l = StatusLabel();
  if (l.recordIndex_ != 0 || !l.Hwnd()) return;
  ui::InvalidateRect(l.Hwnd(), nullptr, TRUE);
  ui::UpdateWindow(l.Hwnd());
}

void CloseStatusLabel() {
  CStatusLabel& l = StatusLabel();
  // The menu goes before the window it was opened from, and the record is freed before the setup
  // is saved, so that the saved setup no longer holds the label.
  DestroyOpenLabelMenu();
  l.DestroyLabelWindow();
  l.RecordState(false);
  SaveSetupAfterLabelChange();
}
