#include "gui/scope_text_combo.h"

#include <algorithm>
#include <utility>

#include "gui/dlg_interface.h"
#include "platform/os/registry.h"
#include "platform/ui/controls.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "settings/control.h"
#include "settings/settings_bracket.h"

using plat::reg::Hive;
using plat::reg::Key;

CScopeTextCombo::CScopeTextCombo(int32_t capacity, std::string registryKey)
    : capacity_(std::max(capacity, 0)), key_(std::move(registryKey)) {}

void CScopeTextCombo::LoadHistory() {
  texts_.clear();
  Key key;
  if (Key::Open(Hive::LocalMachine, key_, KEY_READ, &key) == ERROR_SUCCESS) {
    for (int32_t i = 0; i < capacity_; ++i) {
      std::string text;
      if (key.GetString(std::to_string(i), &text) != ERROR_SUCCESS) break;
      texts_.push_back(std::move(text));
    }
  }
  UpdateFromRecord();
}

void CScopeTextCombo::StoreHistory() const {
  Key key;
  if (Key::Create(Hive::LocalMachine, key_, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
  for (int32_t i = 0; i < capacity_; ++i) {
    const std::string name = std::to_string(i);
    if (static_cast<size_t>(i) < texts_.size()) {
      key.SetString(name, texts_[static_cast<size_t>(i)]);
    } else {
      key.DeleteValue(name);
    }
  }
}

void CScopeTextCombo::AddText(const std::string& text) {
  if (capacity_ == 0) return;
  texts_.erase(std::remove(texts_.begin(), texts_.end(), text), texts_.end());
  texts_.insert(texts_.begin(), text);
  if (texts_.size() > static_cast<size_t>(capacity_)) texts_.resize(static_cast<size_t>(capacity_));
  StoreHistory();
  UpdateFromRecord();
}

void CScopeTextCombo::UpdateFromRecord() {
  if (!hwnd_) return;
  ui::SendMessage(hwnd_, CB_SHOWDROPDOWN, FALSE, 0);
  ui::SendMessage(hwnd_, CB_RESETCONTENT, 0, 0);
  if (!record_) return;
  for (const std::string& t : texts_)
    ui::SendMessage(hwnd_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.c_str()));
  if (ui::IsWindowVisible(hwnd_) && !ui::IsWindowEnabled(hwnd_)) Show(kShowLive);
  ui::SendMessage(hwnd_, CB_SETCURSEL, 0, 0);
}

void CScopeTextCombo::OnCommand(CDlgInterface* dialog, int32_t, uint16_t code) {
  if (code == CBN_SELCHANGE && IsText(record_)) {
    const LRESULT sel = ui::SendMessage(hwnd_, CB_GETCURSEL, 0, 0);
    if (sel >= 0 && static_cast<size_t>(sel) < texts_.size()) {
      sControlRequest request{};
      request.value.text = texts_[static_cast<size_t>(sel)].c_str();
      SetControlFromUi(record_, &request);
    }
  }
  // A click opens the list: the dialog hears it (it may offer the keypad instead).
  if (code == CBN_DROPDOWN && dialog) dialog->OnControlClicked(this);
}
