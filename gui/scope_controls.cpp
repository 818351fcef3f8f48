#include "gui/scope_controls.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>

#include "gui/control_support.h"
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

// The index of the record's current entry, -1 when it is not listed.
int32_t CurrentIndex(const sControl* record) {
  const sOneOfNValue* v = RecordChoices(record);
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

CScopeCheck::CScopeCheck() { EnableHighlight(1); }
CScopeCheck::~CScopeCheck() = default;

bool CScopeCheck::IsChecked() const {
  return hwnd_ && ui::SendMessage(hwnd_, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void CScopeCheck::Subclass(HWND parent, int32_t id) {
  // The program sets the check: the box never flips by itself.
  if (HWND item = ui::GetDlgItem(parent, id)) {
    const LONG_PTR style = ui::GetWindowLongPtr(item, GWL_STYLE);
    ui::SetWindowLongPtr(item, GWL_STYLE, (style & ~static_cast<LONG_PTR>(BS_TYPEMASK)) | BS_CHECKBOX);
  }
  imageId_ = 0;
  CScopeCtrl::Subclass(parent, id);
}

bool CScopeCheck::SetImage(uint32_t imageId) {
  imageId_ = imageId;
  if (!hwnd_) return imageId == 0;
  const LONG_PTR style = ui::GetWindowLongPtr(hwnd_, GWL_STYLE);
  if (imageId == 0) {
    ui::SetWindowLongPtr(hwnd_, GWL_STYLE, style & ~static_cast<LONG_PTR>(kButtonPictureStyle));
    image_.reset();
    return true;
  }
  SetText("");
  ui::SetWindowLongPtr(hwnd_, GWL_STYLE, style | kButtonPictureStyle);
  if (!image_) image_ = std::make_unique<CScopeBitmap>();
  const bool loaded = image_->LoadResource(imageId);
  ui::InvalidateRect(hwnd_, nullptr, TRUE);
  return loaded;
}

int32_t CScopeCheck::SetGreyOnEven(int32_t flag) {
  const int32_t previous = greyOnEven_;
  greyOnEven_ = flag;
  return previous;
}

void CScopeCheck::Redraw() {
  if (imageId_) SetImage(imageId_);
  CScopeCtrl::Redraw();
}

void CScopeCheck::UpdateFromRecord() {
  const sOneOfNValue* v = RecordChoices(record_);
  if (!hwnd_ || !v) return;
  const int32_t current = *v->current;
  const bool greyed = greyOnEven_ && current % 2 == 0;
  const sOneOfNEntry* use = nullptr;
  bool enabled = false, checked = false;
  if (v->allowed) {
    // The allowed entries, in entry order.
    const sOneOfNEntry* allowed[2] = {};
    int32_t count = 0;
    for (int32_t i = 0; i < v->count && count < 2; ++i)
      if (ChoiceAllowed(*v, v->entries[i].value)) allowed[count++] = &v->entries[i];
    if (count < 2) {
      use = allowed[0];
      checked = use && current != use->value;
    } else {
      use = allowed[1];
      checked = current == use->value;
      enabled = !greyed;
    }
  } else if (v->count < 2) {
    use = &v->entries[0];
    checked = current != use->value;
  } else {
    use = &v->entries[1];
    enabled = !greyed;
    checked = current != v->entries[0].value;
  }
  if (!use) return;  // no entry with the needed value
  ui::SendMessage(hwnd_, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
  // A greyed or hidden show state keeps the box disabled whatever the record allows.
  const int32_t shown = ShowState();
  const bool live = shown != kShowHidden && shown != kShowGreyed && shown != 2;
  ui::EnableWindow(hwnd_, enabled && live ? TRUE : FALSE);
  SetTextColor(use->TextColour() ? use->TextColour() : -1);
  SetBkColor(use->BackColour() ? use->BackColour() : -1, true);
  if (use->PictureId()) SetImage(use->PictureId());
}

void CScopeCheck::OnCommand(CDlgInterface* dialog, int32_t, uint16_t code) {
  if (code != BN_CLICKED) return;
  if (record_) {
    cWaitCursor wait;
    UiSelectNthChoice(record_, IsChecked() ? 0 : 1);
    UpdateFromRecord();  // what the record holds, whatever the click did to the box
  } else {
    if (hwnd_) ui::SendMessage(hwnd_, BM_SETCHECK, IsChecked() ? BST_UNCHECKED : BST_CHECKED, 0);
    if (dialog) dialog->OnControlChanged(this);
  }
  if (dialog) dialog->OnCheckClicked(this);
  CloseUndoDialog();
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
  const sOneOfNValue* v = RecordChoices(record_);
  for (size_t k = 0; v && k < buttons_.size(); ++k) {
    if (ui::GetDlgCtrlID(buttons_[k]) != item) continue;
    if (static_cast<int32_t>(k) < v->count) UiSetControlValue(record_, v->entries[k].value);
    break;
  }
  UpdateFromRecord();
  if (dialog) dialog->OnControlClicked(this);
}

