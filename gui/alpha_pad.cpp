#include "gui/alpha_pad.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "gui/dlg_mgr.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/input.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"

namespace {

constexpr int32_t kKeysFrameId = 25596;
// The keypad opens this far to the right of the caller's field.
constexpr int32_t kEntryGap = 5;

ui::DialogTemplate KeypadTemplate() {
  ui::DialogTemplate t;
  t.cx = 183;
  t.cy = 215;
  t.caption = "Enter Text";
  t.items = {
      {WC_BUTTON, "", kKeysFrameId, WS_VISIBLE | BS_GROUPBOX, 0, 5, 1, 172, 185},
      {WC_EDIT, "", kAlphaPadEntryId, WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 0, 13,
       12, 156, 12},
      {WC_BUTTON, "OK", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 5, 194, 44, 14},
      {WC_BUTTON, "Cancel", IDCANCEL, WS_VISIBLE | WS_TABSTOP, 0, 133, 194, 44, 14},
  };
  return t;
}

}  // namespace

CAlphaPad::CAlphaPad(HWND parent) : CScopeDlg(kAlphaPadDialogId, parent) {
  SetTemplate(KeypadTemplate());
}

void CAlphaPad::SetPrompt(const char* prompt) {
  prompt_ = prompt ? prompt : "Enter Text";
  if (Hwnd()) ui::SetWindowText(Hwnd(), prompt_.c_str());
}

void CAlphaPad::SetText(const char* text) {
  text_ = text ? text : "";
  if (Hwnd()) ui::SetDlgItemText(Hwnd(), kAlphaPadEntryId, text_.c_str());
}

int32_t CAlphaPad::SetMaxLength(int32_t length) {
  return std::exchange(maxLength_, length > 0 ? length : kAlphaPadDefaultMaxLength);
}

int32_t CAlphaPad::SetMultiLine(int32_t multiLine) { return std::exchange(multiLine_, multiLine); }

BOOL CAlphaPad::OnInitDialog() {
  CScopeDlg::OnInitDialog();
  if (entryRect_.left || entryRect_.top || entryRect_.right || entryRect_.bottom)
    PlaceAgainstEntry();
  ui::SetWindowText(Hwnd(), prompt_.c_str());
  HWND field = ui::GetDlgItem(Hwnd(), kAlphaPadEntryId);
  ui::SendMessage(field, EM_LIMITTEXT, static_cast<WPARAM>(std::max(maxLength_ - 1, 1)), 0);
  const std::string shown = text_.substr(0, static_cast<size_t>(std::max(maxLength_ - 1, 0)));
  ui::SetWindowText(field, shown.c_str());
  ui::SendMessage(field, EM_SETSEL, 0, -1);
  ui::SetFocus(field);
  return FALSE;
}

void CAlphaPad::PlaceAgainstEntry() {
  const RECT dialog = GetDialogRect();
  RECT field{};
  ui::GetWindowRect(ui::GetDlgItem(Hwnd(), kAlphaPadEntryId), &field);
  const int32_t width = dialog.right - dialog.left;
  const int32_t height = dialog.bottom - dialog.top;
  auto clampX = [&](int32_t x) { return std::clamp(x, 0, std::max(ui::kScreenWidth - width, 0)); };
  // The keypad's field lines up with the caller's field, to its right, else to its left.
  int32_t x = clampX(entryRect_.right + kEntryGap);
  const int32_t y = std::clamp(entryRect_.top + dialog.top - field.top, 0,
                               std::max(ui::kScreenHeight - height, 0));
  if (x < entryRect_.right) x = clampX(entryRect_.left - width);
  MoveDialog(x, y);
}

int32_t CAlphaPad::EndOk() {
  std::string entry = ui::GetDlgItemTextString(Hwnd(), kAlphaPadEntryId);
  if (entry.size() > static_cast<size_t>(std::max(maxLength_ - 1, 0)))
    entry.resize(static_cast<size_t>(std::max(maxLength_ - 1, 0)));
  text_ = entry;
  return CScopeDlg::EndOk();
}

int32_t AlphaPadEdit(char* destination, const char* prompt, int32_t maxLength,
                     const char* initialText, int32_t multiLine, int32_t parentDialogId,
                     int32_t keypadDialogId) {
  // The extended hexadecimal keypad is not among the dialogs yet.
  if (!destination || keypadDialogId == kHexAugPadDialogId || !g_pDlgMgr) return 0;
  auto* pad = dynamic_cast<CAlphaPad*>(g_pDlgMgr->GetDialog(kAlphaPadDialogId));
  if (!pad || pad->IsOpen()) return 0;
  pad->SetPrompt(prompt);
  pad->SetMaxLength(maxLength);
  pad->SetText(initialText);
  pad->SetMultiLine(multiLine);
  if (g_pDlgMgr->OpenDialog(kAlphaPadDialogId, parentDialogId, cDlgMgr::kModal, -1, 0) != IDOK)
    return 0;
  const std::string text = pad->GetText();
  const size_t room = static_cast<size_t>(pad->GetMaxLength());
  const size_t n = std::min(text.size(), room - 1);
  std::memcpy(destination, text.data(), n);
  destination[n] = '\0';
  return 1;
}
