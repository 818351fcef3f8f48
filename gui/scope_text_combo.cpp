/*
 * Keeps a bounded list of texts in memory, mirrors it to the registry and shows it in a combo box.
 * LoadHistory and AddText change the list and then rebuild the box through UpdateFromRecord. A
 * choice arrives in OnCommand, which reorders and stores the list, writes the record, tells the
 * dialog and rebuilds the box. List positions and indices into texts_ must agree throughout.
 */
#include "gui/scope_text_combo.h"

#include <algorithm>
#include <utility>

#include "gui/control_support.h"
#include "gui/dlg_interface.h"
#include "platform/os/registry.h"
#include "platform/ui/controls.h"
#include "platform/ui/input.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "settings/control.h"
#include "settings/settings_bracket.h"

using plat::reg::Hive;
using plat::reg::Key;

namespace {
// The colours of the list.
constexpr int32_t kTextColour = 0;
constexpr int32_t kBackColour = 19;
}  // namespace

// A negative capacity becomes 0, which turns the history off; the later casts to size_t rely on it
// not being negative.
CScopeTextCombo::CScopeTextCombo(int32_t capacity, std::string registryKey)
    : capacity_(std::max(capacity, 0)), key_(std::move(registryKey)) {
  SetTextColor(kTextColour);
  SetBkColor(kBackColour, true);
  SetBrushColor(kBackColour);
}

CScopeTextCombo::~CScopeTextCombo() = default;

void CScopeTextCombo::Subclass(HWND parent, int32_t id) {
  if (HWND item = ui::GetDlgItem(parent, id)) {
    const LONG_PTR style = ui::GetWindowLongPtr(item, GWL_STYLE);
    // CBS_SORT is cleared because OnCommand uses the list index directly as an index into texts_,
    // whose order is by recency.
    ui::SetWindowLongPtr(item, GWL_STYLE,
                         (style & ~static_cast<LONG_PTR>(CBS_DROPDOWN | CBS_SORT)) | CBS_DROPDOWNLIST);
  }
  CScopeHookedCtrl::Subclass(parent, id);
}

void CScopeTextCombo::LoadHistory() {
  texts_.clear();
  Key key;
  if (capacity_ > 0 && Key::Open(Hive::LocalMachine, key_, KEY_READ, &key) == ERROR_SUCCESS) {
    for (int32_t i = 0;; ++i) {
      std::string text;
      const DWORD read = key.GetString(std::to_string(i), &text);
      if (read == ERROR_FILE_NOT_FOUND) break;  // the history ends at the first gap
      if (read != ERROR_SUCCESS) continue;       // another type: not a text of the history
      if (text.size() > kTextMax) text.resize(kTextMax);
      if (texts_.size() < static_cast<size_t>(capacity_))
        texts_.push_back(std::move(text));
      else
        texts_.back() = std::move(text);
    }
  }
  UpdateFromRecord();
}

void CScopeTextCombo::StoreHistory() const {
  Key key;
  // When the key cannot be created, the list in memory still stands and is shown, but is not
  // stored.
  if (Key::Create(Hive::LocalMachine, key_, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
  // Values past the count stay as they are.
  for (size_t i = 0; i < texts_.size(); ++i) key.SetString(std::to_string(i), texts_[i]);
}

void CScopeTextCombo::AddText(const std::string& text) {
  if (capacity_ == 0) return;
  // Making room before the insertion keeps the size within the capacity. The record itself is not
  // written here; only a choice in the list does that.
  if (texts_.size() >= static_cast<size_t>(capacity_)) texts_.pop_back();
  texts_.insert(texts_.begin(), text.substr(0, kTextMax));
  StoreHistory();
  UpdateFromRecord();
}

void CScopeTextCombo::MoveToFront(int32_t k) {
  if (k <= 0 || k >= capacity_ || static_cast<size_t>(k) >= texts_.size()) return;
  // Entries before k shift back one place and later ones stay: A B C D with k = 2 becomes C A B D.
  // Storing and showing the new order is left to the caller.
  std::rotate(texts_.begin(), texts_.begin() + k, texts_.begin() + k + 1);
}

void CScopeTextCombo::UpdateFromRecord() {
  if (!hwnd_) return;
  ui::SendMessage(hwnd_, CB_SHOWDROPDOWN, FALSE, 0);
  ui::SendMessage(hwnd_, CB_RESETCONTENT, 0, 0);
  // Without a record the box stays empty, even when texts_ holds entries.
  if (!record_) return;
  for (const std::string& t : texts_)
    ui::SendMessage(hwnd_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.c_str()));
  if (ui::IsWindowVisible(hwnd_) && !ui::IsWindowEnabled(hwnd_)) Show(kShowLive);
  // Selects the most recent entry. CB_SETCURSEL sends no CBN_SELCHANGE, so this does not lead back
  // into OnCommand; with an empty history nothing is selected.
  ui::SendMessage(hwnd_, CB_SETCURSEL, 0, 0);
}

sComboDropDown CScopeTextCombo::GetDropDown() const { return DescribeDropDown(hwnd_, GetRect()); }

bool CScopeTextCombo::OnKnob(uint32_t keyFlags, int32_t delta, int32_t x, int32_t y) {
  if (hook_.IsHooked())
    hook_.Default(WM_MOUSEWHEEL, MAKEWPARAM(static_cast<WORD>(keyFlags), static_cast<WORD>(delta)),
                  MAKELPARAM(x, y));
  return true;
}

void CScopeTextCombo::OnCommand(CDlgInterface* dialog, int32_t, uint16_t code) {
  // FollowDropDown gets the code first, together with dropped_, which the mouse handling below
  // depends on.
  if (FollowDropDown(*this, code, &dropped_) || code != CBN_SELCHANGE) return;
  const LRESULT sel = hwnd_ ? ui::SendMessage(hwnd_, CB_GETCURSEL, 0, 0) : CB_ERR;
  if (record_ && sel >= 0 && static_cast<size_t>(sel) < texts_.size()) {
    // The entry must be at the front before the request is built, since the value is taken from
    // texts_.front(). A record that is not a text skips the write, but the history is still
    // reordered.
    MoveToFront(static_cast<int32_t>(sel));
    StoreHistory();
    if (IsText(record_)) {
      cWaitCursor wait;
      sControlRequest request{};
      // The request borrows this pointer, so texts_ must not change until SetControlFromUi
      // returns.
      request.value.text = texts_.front().c_str();
      SetControlFromUi(record_, &request);
    }
    if (dialog) dialog->OnControlChanged(this);
    UpdateFromRecord();
  }
  // Sent even when the selection matched no entry or no record is bound.
  if (dialog) dialog->OnTextComboChanged(this);
  CloseUndoDialog();
}

bool CScopeTextCombo::InTextArea(POINT client) const {
  RECT area{};
  ui::GetClientRect(hwnd_, &area);
  // A client area 120 pixels wide leaves x 0..100 as text area; from 101 on the pointer is over
  // the button.
  area.right -= kButtonWidth;
  return client.x >= area.left && client.x < area.right && client.y >= area.top &&
         client.y < area.bottom;
}

bool CScopeTextCombo::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  switch (msg) {
    case WM_CTLCOLORLISTBOX:  // its list's and its field's own colours
    case WM_CTLCOLOREDIT:
      *result = reinterpret_cast<LRESULT>(ApplyColors(reinterpret_cast<HDC>(wParam)));
      return true;
    case WM_LBUTTONDOWN: {
      const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      CDlgInterface* dialog = GetParentDialog();
      if (dropped_ || !clickable_ || !dialog || !InTextArea(at)) return false;  // opens the list
      // The capture is given up before the dialog is told, because its handler may open another
      // window.
      ReleaseFieldCapture(hwnd_);
      dialog->OnTextComboClicked(this);
      *result = 0;
      return true;
    }
    case WM_MOUSEMOVE:
      HoverClickableField(*this, !dropped_ && InTextArea(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}),
                          clickable_ != 0);
      return CScopeHookedCtrl::OnMessage(msg, wParam, lParam, result);
    case WM_MOUSEWHEEL:
      // While the list is closed the wheel may belong to what lies under the pointer.
      if (dropped_ || !ForwardWheel(LOWORD(wParam), GET_WHEEL_DELTA_WPARAM(wParam),
                                    GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)))
        return false;
      *result = 0;
      return true;
    default:
      return CScopeHookedCtrl::OnMessage(msg, wParam, lParam, result);
  }
}
