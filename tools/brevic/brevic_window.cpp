/*
 * Builds the output dialog from an in-memory template and answers its messages. The flags pointer
 * given at creation is kept in DWLP_USER, where the button's handler reads it to choose between
 * asking the run to stop and destroying the window. Lines are sent to the edit box, while the end
 * of the run is a posted private message that relabels the button and may close the window.
 */
#include "tools/brevic/brevic_window.h"

#include <string>

#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"

namespace brevic {
namespace {

constexpr int kWindowCx = 305, kWindowCy = 141;
constexpr UINT kMsgRunEnded = WM_APP + 1;
constexpr UINT kNoTextLimit = 0x7FFFFFFE;

sRunFlags* FlagsOf(HWND window) { return reinterpret_cast<sRunFlags*>(ui::GetWindowLongPtr(window, DWLP_USER)); }

INT_PTR OutputProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      ui::SetWindowLongPtr(window, DWLP_USER, lParam);
      ui::SendDlgItemMessage(window, kOutputBox, EM_LIMITTEXT, kNoTextLimit, 0);
      return TRUE;
    case WM_COMMAND:
      // A dialog's Esc arrives as IDCANCEL and acts like the button.
      if (LOWORD(wParam) == kOutputButton || LOWORD(wParam) == IDCANCEL) {
        sRunFlags* flags = FlagsOf(window);
        if (flags && flags->running) {
          flags->cancel = true;
        } else {
          ui::DestroyWindow(window);
        }
        return TRUE;
      }
      break;
    case kMsgRunEnded:
      ui::SetDlgItemText(window, kOutputButton, "Close");
      if (wParam) ui::DestroyWindow(window);
      return TRUE;
    case WM_CLOSE:
      ui::DestroyWindow(window);
      return TRUE;
    case WM_DESTROY:
      ui::PostQuitMessage(0);
      return TRUE;
  }
  return FALSE;
}

ui::DialogTemplate OutputTemplate() {
  ui::DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER | WS_VISIBLE;
  t.cx = kWindowCx;
  t.cy = kWindowCy;
  t.caption = "Brevic";
  t.items = {
      {"EDIT", "", kOutputBox, ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | ES_AUTOHSCROLL | WS_VSCROLL | WS_HSCROLL |
                                   WS_BORDER | WS_VISIBLE, 0, 7, 7, 291, 108},
      {"BUTTON", "Cancel", kOutputButton, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 0, 127, 120, 50, 14},
  };
  return t;
}

}  // namespace

HWND CreateOutputWindow(sRunFlags* flags) {
  return ui::CreateDialogIndirectParam(nullptr, OutputTemplate(), HWND(), OutputProc,
                                       reinterpret_cast<LPARAM>(flags));
}

void AppendLine(HWND window, std::string_view line) {
  const HWND box = ui::GetDlgItem(window, kOutputBox);
  if (!box) return;
  const std::string text = std::string(line) + "\r\n";
  // Both ends at the text length make an empty selection behind the last character, so
  // EM_REPLACESEL inserts there and overwrites nothing: with 10 characters, 10 to 10.
  const WPARAM end = static_cast<WPARAM>(ui::GetWindowTextLength(box));
  ui::SendMessage(box, EM_SETSEL, end, static_cast<LPARAM>(end));
  ui::SendMessage(box, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
  ui::SendMessage(box, EM_LINESCROLL, 0, 1);
}

// Posted, not sent: the worker does not wait here for the window's thread, which may already be
// waiting to join it.
void RunEnded(HWND window, bool closeNow) { ui::PostMessage(window, kMsgRunEnded, closeNow ? 1 : 0, 0); }

}  // namespace brevic
