/*
 * Runs the common life of a value keypad: it learns which control opened it, stands beside that
 * control's field, shows the starting text fully selected and then edits or filters what is
 * entered. The opener, its rectangle and the prompt come from SetOpener or, failing that, from the
 * pending keypad request that OnInitDialog reads. The entry is read through GetText and GetEntry
 * in upper case and goes back through SetEntry with a caret position. The OK button ends the
 * dialog only through AcceptEntry, where CanAccept decides.
 */
#include "gui/keypad_dlg.h"

#include <algorithm>
#include <cctype>

#include "gui/scope_continuous.h"
#include "gui/scope_ctrl.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/input.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"

namespace {

// The entry field's colours while a keypad is open (palette indexes).
constexpr int32_t kEntryTextColour = 0;
constexpr int32_t kEntryBackColour = 19;
constexpr char kKeypadBackspace = '\b';

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

CKeyPadDlg::CKeyPadDlg(int32_t templateId, CScopeCtrl* opener)
    : CScopeDlg(templateId, HWND()), opener_(opener) {}

// These values serve one opening: openerSet_ keeps the next OnInitDialog from replacing them with
// the pending request and is cleared there.
void CKeyPadDlg::SetOpener(CScopeCtrl* opener, const RECT& entryRect, const std::string& prompt) {
  opener_ = opener;
  entryRect_ = entryRect;
  prompt_ = prompt;
  openerSet_ = true;
}

void CKeyPadDlg::TakeRequest() {
  // A value field opens the keypad by id and leaves its request behind while the keypad runs.
  // Without one the keypad edits nothing: an opener of an earlier opening may be gone.
  const sKeypadRequest& request = CurrentKeypadRequest();
  opener_ = request.owner;
  entryRect_ = request.field;
  if (request.owner) prompt_ = request.title;
}

sControl* CKeyPadDlg::OpenerRecord() const { return opener_ ? opener_->GetControlRecord() : nullptr; }

// Without a window the text is empty and both positions are 0. The positions refer to the whole
// text even when the selection is removed: 1234 with 1 to 3 selected gives 14, start 1 and end 3.
std::string CKeyPadDlg::GetText(int32_t mode, int32_t* selStart, int32_t* selEnd) {
  DWORD from = 0, to = 0;
  HWND field = entry_.Hwnd();
  if (field) ui::SendMessage(field, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
  if (selStart) *selStart = static_cast<int32_t>(from);
  if (selEnd) *selEnd = static_cast<int32_t>(to);
  std::string text = field ? ui::GetWindowTextString(field) : std::string();
  if (mode == kWithoutSelection && to > from && to <= text.size()) text.erase(from, to - from);
  return Upper(text);
}

sKeypadEntry CKeyPadDlg::GetEntry(int32_t mode) {
  sKeypadEntry e;
  e.text = GetText(mode, &e.selStart, &e.selEnd);
  e.length = static_cast<int32_t>(e.text.size());
  return e;
}

void CKeyPadDlg::SetEntryText(const std::string& text) {
  if (HWND field = entry_.Hwnd()) ui::SetWindowText(field, text.c_str());
}

void CKeyPadDlg::SetEntry(uint32_t pass, const std::string& text, int32_t caret) {
  HWND field = entry_.Hwnd();
  if (pass != 0 || text.empty() || !field) return;
  ui::SetWindowText(field, text.c_str());
  ui::SendMessage(field, EM_SETSEL, static_cast<WPARAM>(caret), caret);
  ui::SendMessage(field, EM_SCROLLCARET, 0, 0);
}

void CKeyPadDlg::InsertChar(uint32_t ch) {
  sKeypadEntry e = GetEntry(kWithoutSelection);
  std::string text = e.text;
  int32_t caret = std::clamp(e.selStart, 0, e.length);
  if (ch == 0) {
  } else if (ch == static_cast<uint32_t>(kKeypadBackspace)) {
    // The selection is already gone from the text, so a backspace deletes a further character only
    // at a bare caret: 12.5 with the caret at 2 becomes 1.5 with the caret at 1.
    if (e.selEnd == e.selStart && caret > 0) text.erase(static_cast<size_t>(--caret), 1);
  } else {
    text.insert(static_cast<size_t>(caret++), 1, static_cast<char>(ch));
  }
  SetEntry(0, text, caret);
}

POINT PlaceBesideOpener(const RECT& opener, int32_t width, int32_t height, int32_t fieldOffset, int32_t gap) {
  auto clampX = [&](int32_t x) { return std::clamp(x, 0, std::max(ui::kScreenWidth - width, 0)); };
  int32_t x = clampX(opener.right + gap);
  const int32_t y = std::clamp(opener.top - fieldOffset, 0, std::max(ui::kScreenHeight - height, 0));
  // The clamp pushed the keypad back over the opener, so the right side has no room. With no gap,
  // an opener ending 100 pixels before the screen's edge and a keypad 150 wide give an x 50 pixels
  // inside the opener, and the keypad goes to opener.left - 150 instead.
  if (x < opener.right) x = clampX(opener.left - width);
  return POINT{x, y};
}

void CKeyPadDlg::PlaceDialog() {
  ResetPosition();
  const RECT dialog = GetDialogRect();
  RECT field{};
  ui::GetWindowRect(ui::GetDlgItem(Hwnd(), kKeypadEntryId), &field);
  const POINT at = PlaceBesideOpener(entryRect_, dialog.right - dialog.left, dialog.bottom - dialog.top,
                                     field.top - dialog.top, 0);
  SetDefaultPosition(at.x, at.y);
}

BOOL CKeyPadDlg::OnInitDialog() {
  if (!openerSet_) TakeRequest();
  openerSet_ = false;
  PlaceDialog();
  CScopeDlg::OnInitDialog();
  if (prompt_.empty()) prompt_ = "Value";
  ui::SetWindowText(Hwnd(), ("Enter " + prompt_).c_str());
  SetKeyImages();
  SetEntryText(GetInitialText());
  entry_.SetTextColor(kEntryTextColour);
  entry_.SetBkColor(kEntryBackColour, true);
  HWND field = entry_.Hwnd();
  if (field) ui::SendMessage(field, EM_LIMITTEXT, kKeypadEntryLimit, 0);
  OnControlChanged(nullptr);
  if (field) {
    // With the whole text selected, the first character typed replaces the old value.
    ui::SendMessage(field, EM_SETSEL, 0, -1);
    ui::SetFocus(field);
  }
  return TRUE;
}

void CKeyPadDlg::ClearEntry() {
  HWND field = entry_.Hwnd();
  if (!field) return;
  // Written directly because SetEntry ignores an empty text.
  ui::SetWindowText(field, "");
  ui::SetFocus(field);
}

void CKeyPadDlg::AcceptEntry() {
  if (CanAccept()) CloseWithOk();
}

void CKeyPadDlg::OnStdButton(CScopeButton* button, int32_t id) {
  if (id == IDOK) {
    AcceptEntry();
    return;
  }
  CScopeDlg::OnStdButton(button, id);
}

int32_t CKeyPadDlg::OnKeypadChar(CScopeCtrl*, uint32_t key, uint32_t, uint32_t) {
  return static_cast<int32_t>(key);
}

int32_t CKeyPadDlg::FilterByClass(uint32_t key) {
  const auto c = static_cast<unsigned char>(key);
  // The range test must come first because c keeps only the low byte: key 0x131 would otherwise
  // pass as the digit 1.
  if (key <= 0xFF && std::isdigit(c)) return static_cast<int32_t>(OnDigit(key));
  if (key <= 0xFF && std::isalpha(c)) return static_cast<int32_t>(OnLetter(key));
  return static_cast<int32_t>(OnOtherChar(key));
}
