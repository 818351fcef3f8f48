#include "gui/scope_controls.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "gui/dlg_interface.h"
#include "platform/ui/control_kit.h"
#include "platform/ui/controls.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "settings/control_values.h"
#include "settings/settings_bracket.h"

namespace {

// Room for a caption's or an entry's text.
constexpr size_t kTitleTextSize = 512;

const sOneOfNValue* Choices(const sControl* record) {
  return IsOneOfN(record) && record->value && record->value->oneofn.entries &&
                 record->value->oneofn.count > 0
             ? &record->value->oneofn
             : nullptr;
}

// The index of the record's current entry, -1 when it is not listed.
int32_t CurrentIndex(const sControl* record) {
  const sOneOfNValue* v = Choices(record);
  if (!v || !v->current) return -1;
  return FindOneOfNEntry(v->entries, *v->current, v->count);
}

DWORD ButtonType(HWND h) {
  return static_cast<DWORD>(ui::GetWindowLongPtr(h, GWL_STYLE)) & BS_TYPEMASK;
}

bool IsRadioButton(HWND h) {
  if (ui::GetClassNameString(h) != WC_BUTTON) return false;
  const DWORD type = ButtonType(h);
  return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

}  // namespace

// ---- caption

void CScopeTitle::UpdateFromRecord() {
  if (!hwnd_ || !record_) return;
  char text[kTitleTextSize] = "";
  if (IsOneOfN(record_)) {
    if (!GetOneOfNText(record_, text, sizeof text, 0)) text[0] = '\0';
    text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  } else if (IsText(record_) && GetTextBuffer(record_)) {
    std::snprintf(text, sizeof text, "%s", GetTextBuffer(record_));
  }
  SetText(text);
}

// ---- check box

bool CScopeCheck::IsChecked() const {
  return hwnd_ && ui::SendMessage(hwnd_, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void CScopeCheck::UpdateFromRecord() {
  if (!hwnd_ || !record_) return;
  ui::SendMessage(hwnd_, BM_SETCHECK, CurrentIndex(record_) >= 1 ? BST_CHECKED : BST_UNCHECKED, 0);
}

void CScopeCheck::OnCommand(CDlgInterface* dialog, int32_t, uint16_t code) {
  if (code != BN_CLICKED) return;
  const sOneOfNValue* v = Choices(record_);
  if (v && v->count >= 2) {
    // An automatic check box has flipped already; a plain one flips here.
    const bool checked = ButtonType(hwnd_) == BS_AUTOCHECKBOX
                             ? IsChecked()
                             : CurrentIndex(record_) < 1;
    UiSetControlValue(record_, v->entries[checked ? 1 : 0].value);
  }
  UpdateFromRecord();  // what the record holds, whatever the click did to the box
  if (dialog) dialog->OnControlClicked(this);
}

// ---- radio group

void CScopeRadio::OnAttached() {
  buttons_.clear();
  buttons_.push_back(hwnd_);
  // The buttons made after the first, in template order, up to the next group.
  const std::vector<HWND> items = ui::detail::ChildrenInOrder(dialog_);
  auto it = std::find(items.begin(), items.end(), hwnd_);
  for (++it; it < items.end() && IsRadioButton(*it); ++it) {
    if (ui::GetWindowLongPtr(*it, GWL_STYLE) & WS_GROUP) break;
    buttons_.push_back(*it);
  }
}

bool CScopeRadio::OwnsItem(int32_t item) const {
  for (HWND b : buttons_)
    if (ui::GetDlgCtrlID(b) == item) return true;
  return false;
}

std::vector<int32_t> CScopeRadio::ButtonIds() const {
  std::vector<int32_t> ids;
  for (HWND b : buttons_) ids.push_back(ui::GetDlgCtrlID(b));
  return ids;
}

int32_t CScopeRadio::Selected() const {
  for (size_t k = 0; k < buttons_.size(); ++k)
    if (ui::SendMessage(buttons_[k], BM_GETCHECK, 0, 0) == BST_CHECKED) return static_cast<int32_t>(k);
  return -1;
}

void CScopeRadio::UpdateFromRecord() {
  if (!hwnd_ || !record_) return;
  const int32_t current = CurrentIndex(record_);
  for (size_t k = 0; k < buttons_.size(); ++k)
    ui::SendMessage(buttons_[k], BM_SETCHECK,
                    static_cast<int32_t>(k) == current ? BST_CHECKED : BST_UNCHECKED, 0);
}

void CScopeRadio::OnCommand(CDlgInterface* dialog, int32_t item, uint16_t code) {
  if (code != BN_CLICKED) return;
  const sOneOfNValue* v = Choices(record_);
  for (size_t k = 0; v && k < buttons_.size(); ++k) {
    if (ui::GetDlgCtrlID(buttons_[k]) != item) continue;
    if (static_cast<int32_t>(k) < v->count) UiSetControlValue(record_, v->entries[k].value);
    break;
  }
  UpdateFromRecord();
  if (dialog) dialog->OnControlClicked(this);
}

// ---- push button

void CScopeButton::OnCommand(CDlgInterface* dialog, int32_t item, uint16_t code) {
  if (code != BN_CLICKED) return;
  if (record_) UiSetControl(record_);
  if (dialog) dialog->OnStdButton(this, item);
}

// ---- combo box

std::vector<int32_t> CScopeComboBox::ListedValues() const {
  std::vector<int32_t> values;
  if (!hwnd_) return values;
  const LRESULT n = ui::SendMessage(hwnd_, CB_GETCOUNT, 0, 0);
  for (LRESULT k = 0; k < n; ++k)
    values.push_back(static_cast<int32_t>(ui::SendMessage(hwnd_, CB_GETITEMDATA, k, 0)));
  return values;
}

int32_t CScopeComboBox::SelectedValue() const {
  if (!hwnd_) return -1;
  const LRESULT sel = ui::SendMessage(hwnd_, CB_GETCURSEL, 0, 0);
  return sel < 0 ? -1 : static_cast<int32_t>(ui::SendMessage(hwnd_, CB_GETITEMDATA, sel, 0));
}

bool CScopeComboBox::Choose(int32_t value) {
  const std::vector<int32_t> values = ListedValues();
  for (size_t k = 0; k < values.size(); ++k) {
    if (values[k] != value) continue;
    ui::SendMessage(hwnd_, CB_SETCURSEL, k, 0);
    ui::SendMessage(dialog_, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id_), CBN_SELCHANGE),
                    HwndToLParam(hwnd_));
    return true;
  }
  return false;
}

void CScopeComboBox::UpdateFromRecord() {
  if (!hwnd_) return;
  const sOneOfNValue* v = Choices(record_);
  if (!v) return;
  ui::SendMessage(hwnd_, CB_RESETCONTENT, 0, 0);
  LRESULT selected = -1;
  int32_t found = 0;
  for (int32_t n = 0;; ++n) {
    const int32_t value = FindNthAllowedChoice(record_, n, &found);
    if (!found) break;
    char name[kTitleTextSize] = "";
    GetOneOfNNameOf(record_, name, sizeof name, value);
    const LRESULT at = ui::SendMessage(hwnd_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    if (at < 0) continue;
    ui::SendMessage(hwnd_, CB_SETITEMDATA, at, value);
    if (v->current && value == *v->current) selected = at;
  }
  ui::SendMessage(hwnd_, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}

void CScopeComboBox::OnCommand(CDlgInterface* dialog, int32_t, uint16_t code) {
  if (code != CBN_SELCHANGE || !record_) return;
  const LRESULT sel = ui::SendMessage(hwnd_, CB_GETCURSEL, 0, 0);
  if (sel >= 0)
    UiSetControlValue(record_, static_cast<int32_t>(ui::SendMessage(hwnd_, CB_GETITEMDATA, sel, 0)));
  UpdateFromRecord();
  if (dialog) dialog->OnControlClicked(this);
}
