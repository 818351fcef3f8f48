// Dialogs: windows of the dialog class built from a template (platform/ui/dialog_template.h),
// modal (DialogBox*: the owner is disabled and a loop runs until EndDialog) or modeless
// (CreateDialog*: the caller's own loop passes keys through IsDialogMessage). The dialog
// procedure sees every message first; DefDlgProc gives the rest the dialog's default handling:
// the default push button, focus kept on a control, Close as Cancel.
//
// Keyboard navigation (IsDialogMessage): Tab and Shift+Tab move among WS_TABSTOP controls,
// the arrow keys within a WS_GROUP group (checking auto radio buttons), Enter presses the default
// button (or the focused push button), Escape presses Cancel (id 2), and Alt plus a mnemonic
// ("&x" in a control's text, or in the static before it) presses or focuses that control.
// A control keeps keys it asks for with WM_GETDLGCODE.
#pragma once
#include <functional>
#include <string>

#include "platform/ui/dialog_template.h"
#include "platform/ui/windef.h"
#include "platform/ui/winuser.h"

using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

constexpr UINT DM_GETDEFID = WM_USER + 0;
constexpr UINT DM_SETDEFID = WM_USER + 1;
constexpr WORD DC_HASDEFID = 0x534B;

// Window extra bytes of a dialog (GetWindowLongPtr): the answer of the message being handled,
// the dialog procedure and a value of the program's own.
constexpr int DWLP_MSGRESULT = 0;
constexpr int DWLP_DLGPROC = static_cast<int>(sizeof(LRESULT));
constexpr int DWLP_USER = DWLP_DLGPROC + static_cast<int>(sizeof(DLGPROC));
constexpr int DLGWINDOWEXTRA = DWLP_USER + static_cast<int>(sizeof(LONG_PTR));

// A parent whose controls' children take part in its dialog's navigation (property pages).
constexpr DWORD WS_EX_CONTROLPARENT = 0x00010000;

namespace ui {

// Creates a modeless dialog (shown when the template has WS_VISIBLE) and answers it; null when
// the template is refused (the reason in *error) or the procedure's creation fails.
HWND CreateDialogIndirectParam(HINSTANCE instance, const DialogTemplate& tpl, HWND owner,
                               DLGPROC proc, LPARAM init, std::string* error = nullptr);
// Runs the dialog modally and answers its end code; -1 when it cannot be created (the reason in
// *error).
INT_PTR DialogBoxIndirectParam(HINSTANCE instance, const DialogTemplate& tpl, HWND owner,
                               DLGPROC proc, LPARAM init, std::string* error = nullptr);
// Ends a modal dialog with the code (its loop returns it); hides a modeless one.
BOOL EndDialog(HWND dialog, INT_PTR result);
LRESULT DefDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
// Handles the message when it is keyboard input for the dialog's navigation and answers TRUE;
// dispatches other messages for the dialog and its controls and answers TRUE; FALSE for
// messages of other windows.
BOOL IsDialogMessage(HWND dialog, MSG* msg);
// The dialog that is or holds `hwnd` and is no child window itself (a dialog window of its own,
// not a dialog pane inside another window); null when there is none.
HWND TopLevelDialogOf(HWND hwnd);

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);
LRESULT SendDlgItemMessage(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL SetDlgItemText(HWND dialog, int id, const char* text);
UINT GetDlgItemText(HWND dialog, int id, char* buffer, int size);
std::string GetDlgItemTextString(HWND dialog, int id);
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
// *translated says whether the text was a number (of 32 bits).
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId);

// Tests: called on the dialog's thread once each modal dialog has been initialised and shown,
// before its loop runs. It may act on the dialog (click, type, EndDialog); what it posts is
// handled by the loop. Null: none.
using DialogResponder = std::function<void(HWND dialog)>;
void SetDialogResponder(DialogResponder responder);

}  // namespace ui
