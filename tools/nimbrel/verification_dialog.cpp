/*
 * Lays out a small dialog in code and handles its messages. The address of the caller's sFields
 * travels as the creation parameter to WM_INITDIALOG, which copies the three strings into the edit
 * controls. The OK button, a cancel command and WM_CLOSE lead to the same DestroyWindow, and the
 * WM_DESTROY that follows posts the quit message that ends the caller's message loop.
 */
#include "tools/nimbrel/verification_dialog.h"

#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"

namespace nimbrel {
namespace {

constexpr int kDialogCx = 186, kDialogCy = 82;
constexpr int kLabelX = 7, kLabelCx = 40, kFieldX = 50, kFieldCx = 129, kRowCy = 12;
constexpr int kFirstRowY = 7, kRowStep = 16;
constexpr int kButtonX = 68, kButtonY = 61, kButtonCx = 50, kButtonCy = 14;

const sFields* FieldsOf(LPARAM p) { return reinterpret_cast<const sFields*>(p); }

INT_PTR VerificationProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG: {
      // The pointer is used during this message and not kept, so the dialog does not depend on the
      // caller's fields afterwards.
      const sFields& f = *FieldsOf(lParam);
      ui::SetDlgItemText(dialog, kStatusField, f.status.c_str());
      ui::SetDlgItemText(dialog, kDateField, f.date.c_str());
      ui::SetDlgItemText(dialog, kTemperatureField, f.temperature.c_str());
      return TRUE;
    }
    case WM_COMMAND:
      // The template has no cancel button; by Windows convention the Escape key arrives as
      // IDCANCEL.
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        ui::DestroyWindow(dialog);
        return TRUE;
      }
      break;
    case WM_CLOSE:
      ui::DestroyWindow(dialog);
      return TRUE;
    case WM_DESTROY:
      ui::PostQuitMessage(0);
      return TRUE;
  }
  return FALSE;
}

ui::DialogTemplate VerificationTemplate() {
  ui::DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER | WS_VISIBLE;
  t.cx = kDialogCx;
  t.cy = kDialogCy;
  t.caption = "Factory Cal Verification";
  const char* const labels[] = {"Status: ", "Cal Date:", "Cal Temp:"};
  const int fields[] = {kStatusField, kDateField, kTemperatureField};
  for (int row = 0; row < 3; ++row) {
    // Rows start at 7, 23 and 39, so the last field ends at 51, above the button at 61. Labels sit
    // 2 units lower to line up with the text inside the bordered fields.
    const int y = kFirstRowY + row * kRowStep;
    t.items.push_back({"STATIC", labels[row], -1, WS_VISIBLE, 0, kLabelX, y + 2, kLabelCx, kRowCy});
    t.items.push_back({"EDIT", "", fields[row], ES_READONLY | ES_AUTOHSCROLL | WS_BORDER | WS_VISIBLE,
                       0, kFieldX, y, kFieldCx, kRowCy});
  }
  t.items.push_back({"BUTTON", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 0, kButtonX,
                     kButtonY, kButtonCx, kButtonCy});
  return t;
}

}  // namespace

HWND CreateVerificationDialog(const sFields& fields) {
  return ui::CreateDialogIndirectParam(nullptr, VerificationTemplate(), HWND(), VerificationProc,
                                       reinterpret_cast<LPARAM>(&fields));
}

}  // namespace nimbrel
