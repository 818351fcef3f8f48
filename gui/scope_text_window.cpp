/*
 * Shows a text record or a running log in a read-only multi-line edit control. OnAttached sets up
 * styles, limit and colours; UpdateFromRecord, Clear, AppendLine and ReplaceLine then change the
 * window's text and finish with Refresh, which derives colour and enabled state from the text
 * length. Refresh must therefore come after the text change. Mouse and character input is
 * intercepted in OnMessage, and a click may be passed to the dialog.
 */
#include "gui/scope_text_window.h"

#include <cstring>
#include <string>

#include "gui/dlg_interface.h"
#include "gui/control_support.h"
#include "platform/ui/controls.h"
#include "platform/ui/input.h"
#include "platform/ui/message.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"
#include "settings/control_values.h"

namespace {

constexpr const char* kLineEnd = "\r\n";

// The record's text, cut to its buffer (a buffer without its terminator included).
std::string RecordText(const sControl* record) {
  const char* buffer = GetTextBuffer(record);
  if (!buffer) return {};
  const int32_t size = record->value ? record->value->text.maxLength : 0;
  // Without a positive size the buffer is read up to its terminator. With size 8 and no terminator
  // in the buffer, strnlen stops at 8 characters.
  if (size <= 0) return buffer;
  return std::string(buffer, strnlen(buffer, static_cast<size_t>(size)));
}

}  // namespace

CScopeTextWindow::CScopeTextWindow(int32_t scrollMode, int32_t options)
    : scrollMode_(scrollMode), options_(options), clickable_((options & kOptionLog) ? 0 : 1) {}

CScopeTextWindow::~CScopeTextWindow() = default;

void CScopeTextWindow::OnAttached() {
  LONG_PTR style = ui::GetWindowLongPtr(hwnd_, GWL_STYLE);
  // Scroll bars and read-only state are cleared first, so the result depends on the constructor's
  // arguments and not on what the window had before.
  style &= ~static_cast<LONG_PTR>(WS_VSCROLL | WS_HSCROLL | ES_READONLY | ES_AUTOHSCROLL |
                                  ES_AUTOVSCROLL);
  style |= ES_MULTILINE | ES_READONLY;
  if (scrollMode_ == kScrollVertical || scrollMode_ == kScrollBoth) style |= WS_VSCROLL;
  if (scrollMode_ == kScrollHorizontal || scrollMode_ == kScrollBoth) style |= WS_HSCROLL;
  if (options_ & kOptionPassword) style |= ES_PASSWORD;
  ui::SetWindowLongPtr(hwnd_, GWL_STYLE, style);
  ui::SendMessage(hwnd_, EM_LIMITTEXT, kTextLimit, 0);
  if (!(options_ & kOptionLog)) {
    SetBkColor(kFieldColour, true);
    SetBrushColor(kFieldColour);
  }
}

void CScopeTextWindow::Show(int32_t state) {
  // Remembered so that Refresh can leave a hidden window hidden instead of showing it when its
  // text changes.
  lastShow_ = state;
  CScopeCtrl::Show(state);
}

void CScopeTextWindow::CaretToEnd() {
  if (!hwnd_) return;
  // Equal start and end make an empty selection, which is the insertion point AppendLine needs.
  const auto end = static_cast<WPARAM>(ui::GetWindowTextLength(hwnd_));
  ui::SendMessage(hwnd_, EM_SETSEL, end, static_cast<LPARAM>(end));
  ui::SendMessage(hwnd_, EM_SCROLLCARET, 0, 0);
}

void CScopeTextWindow::Refresh() {
  if (!hwnd_) return;
  // Only windows with kOptionFollowText change their look with the text; the others keep colour
  // and state.
  if (lastShow_ != kShowHidden && (options_ & kOptionFollowText)) {
    if (ui::GetWindowTextLength(hwnd_) == 0) {
      SetBkColor(kEmptyColour, true);
      SetBrushColor(kEmptyColour);
      Show(2);  // shown, disabled
    } else {
      if (!(options_ & kOptionLog)) {
        SetBkColor(kFieldColour, true);
        SetBrushColor(kFieldColour);
        CaretToEnd();
      }
      Show(kShowLive);
    }
  }
  if (dialog_) ui::UpdateWindow(dialog_);
}

void CScopeTextWindow::UpdateFromRecord() {
  if (!hwnd_ || !record_ || !GetTextBuffer(record_)) return;
  std::string text = RecordText(record_);
  // EM_LIMITTEXT does not bound text set through SetWindowText, so the cut is made here.
  if (text.size() > kTextLimit) text.resize(kTextLimit);
  ui::SetWindowText(hwnd_, text.c_str());
  if (options_ & kOptionLog) CaretToEnd();
  Refresh();
}

void CScopeTextWindow::Clear() {
  if (!hwnd_) return;
  ui::SetWindowText(hwnd_, "");
  Refresh();
}

void CScopeTextWindow::AppendLine(const std::string& text) {
  if (!hwnd_) return;
  // EM_REPLACESEL overwrites whatever is selected, so the caret must first stand alone at the end.
  // The line goes to the window and not to the record, so a later UpdateFromRecord replaces it.
  CaretToEnd();
  // The window's limit cuts what does not fit.
  const std::string line = text + kLineEnd;
  ui::SendMessage(hwnd_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(line.c_str()));
  ui::SendMessage(hwnd_, EM_SCROLLCARET, 0, 0);
  Refresh();
}

void CScopeTextWindow::ReplaceLine(int32_t line, const std::string& text) {
  // Lines count from 0. A negative number is refused because EM_LINEINDEX takes -1 as the line
  // holding the caret.
  if (!hwnd_ || line < 0) return;
  const LRESULT start = ui::SendMessage(hwnd_, EM_LINEINDEX, static_cast<WPARAM>(line), 0);
  if (start < 0) return;
  const LRESULT length = ui::SendMessage(hwnd_, EM_LINELENGTH, static_cast<WPARAM>(start), 0);
  ui::SendMessage(hwnd_, EM_SETSEL, static_cast<WPARAM>(start), start + length);
  ui::SendMessage(hwnd_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
  CaretToEnd();
  Refresh();
}

void CScopeTextWindow::Hover(POINT client) {
  RECT area{};
  ui::GetClientRect(hwnd_, &area);
  const bool inside = client.x >= area.left && client.x < area.right && client.y >= area.top &&
                      client.y < area.bottom;
  HoverClickableField(*this, inside, clickable_ != 0);
  TrackPointer();
}

bool CScopeTextWindow::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  switch (msg) {
    case WM_LBUTTONDOWN:
      if (clickable_) {
        if (CDlgInterface* dialog = GetParentDialog()) {
          ReleaseFieldCapture(hwnd_);
          dialog->OnControlClicked(this);
        }
      }
      *result = 0;
      // Consumed even when not clickable; otherwise the edit control would take the focus, place
      // its caret and start a selection.
      return true;
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONUP:
    case WM_CHAR:
      *result = 0;
      return true;
    case WM_MOUSEMOVE:
      Hover(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      // The edit control still gets the move after the hover handling.
      return false;
    default:
      return CScopeHookedCtrl::OnMessage(msg, wParam, lParam, result);
  }
}
