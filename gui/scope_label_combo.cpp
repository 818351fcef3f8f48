/*
 * Fills a drop-down list from the shared recent labels and writes the chosen or typed label to the
 * bound record. UpdateFromRecord rebuilds the list and sets extraItem_, which OnCommand needs to
 * tell a real label from the added first line. Choices arrive as CBN_SELCHANGE in OnCommand, while
 * a press on the text area goes from OnMessage to EditOnKeypad. Both paths set the record through
 * SetControlFromUi and also update the shared list, which other combos read when they next
 * rebuild.
 */
#include "gui/scope_label_combo.h"

#include <cstdio>
#include <string>
#include <vector>

#include "display/display_manager.h"
#include "gui/alpha_pad.h"
#include "gui/control_support.h"
#include "gui/dlg_interface.h"
#include "gui/dlg_mgr.h"
#include "gui/label_list.h"
#include "gui/labels.h"
#include "platform/ui/controls.h"
#include "platform/ui/gfx_font.h"
#include "platform/ui/input.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "settings/control.h"
#include "settings/settings_bracket.h"

namespace scope_label_combo {

constexpr int32_t kLabelTextColour = 0;
constexpr int32_t kLabelBackColour = 19;
constexpr const char* kLabelPromptFormat = "Enter Label Text (%d characters max)";
constexpr size_t kLabelPromptSize = 64;
// Six characters and the end.
constexpr int32_t kLabelEntryLength = static_cast<int32_t>(kLabelTextMax) + 1;

// The selection field is one line of the combo's font.
int32_t LineHeight(HWND combo) {
  const auto font = reinterpret_cast<HFONT>(ui::SendMessage(combo, WM_GETFONT, 0, 0));
  return font ? font->height : gfx::GetFont(gfx::FontId::kDialog).height;
}

// An empty text is blank too, as the search finds nothing in it.
bool IsBlank(const std::string& text) {
  return text.find_first_not_of(" \t") == std::string::npos;
}

}  // namespace scope_label_combo

// One instance serves the whole process and is handed out by reference, so a change applies to
// every label combo from its next keypad entry.
sLabelOptions& LabelOptions() {
  static sLabelOptions options;
  return options;
}

CScopeLabelCombo::CScopeLabelCombo() {
  SetDefaultColours(scope_label_combo::kLabelTextColour, scope_label_combo::kLabelBackColour,
                    scope_label_combo::kLabelBackColour);
}

CScopeLabelCombo::~CScopeLabelCombo() = default;

void CScopeLabelCombo::Subclass(HWND parent, int32_t id) {
  hook_.Release();
  if (HWND item = ui::GetDlgItem(parent, id)) {
    LONG_PTR style = ui::GetWindowLongPtr(item, GWL_STYLE);
    // Sorting is turned off because UpdateFromRecord selects by index in LabelListEntries; a list
    // that ordered itself could put another label at line k.
    style &= ~static_cast<LONG_PTR>(CBS_DROPDOWNLIST | CBS_SORT);
    ui::SetWindowLongPtr(item, GWL_STYLE, style | CBS_DROPDOWNLIST);
  }
  EnsureLabelsLoaded();
  CScopeCtrl::Subclass(parent, id);
  if (hwnd_)
    hook_.Hook(hwnd_, [this](UINT m, WPARAM w, LPARAM l, LRESULT* r) { return OnMessage(m, w, l, r); });
  UpdateFromRecord();
}

void CScopeLabelCombo::Unsubclass() {
  hook_.Release();
  CScopeCtrl::Unsubclass();
}

std::string CScopeLabelCombo::RecordText() const {
  if (!record_ || record_->kind != kControlText || !record_->value || !record_->value->text.buffer)
    return {};
  const std::string text = record_->value->text.buffer;
  // A longer text is cut, so "Channel1" counts as "Channe" when it is compared with the list.
  return text.substr(0, std::min(text.size(), kLabelTextMax));
}

void CScopeLabelCombo::Select(int32_t line) {
  ui::SendMessage(hwnd_, CB_SETCURSEL, static_cast<WPARAM>(line), 0);
}

void CScopeLabelCombo::UpdateFromRecord() {
  if (!hwnd_) return;
  ui::SendMessage(hwnd_, CB_SHOWDROPDOWN, FALSE, 0);
  ui::SendMessage(hwnd_, CB_RESETCONTENT, 0, 0);
  extraItem_ = 0;
  ui::SendMessage(hwnd_, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), scope_label_combo::LineHeight(hwnd_));
  if (!record_) return;
  for (const sLabelListEntry& e : LabelListEntries())
    ui::SendMessage(hwnd_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e.text.c_str()));
  if (IsVisible() && !IsEnabled()) Show(kShowLive);
  const std::string current = RecordText();
  const auto& entries = LabelListEntries();
  for (size_t k = 0; k < entries.size(); ++k)
    if (entries[k].text == current) {
      Select(static_cast<int32_t>(k));
      return;
    }
  ui::SendMessage(hwnd_, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(current.c_str()));
  Select(0);
  extraItem_ = 1;
}

std::vector<std::string> CScopeLabelCombo::ListedTexts() const {
  std::vector<std::string> texts;
  if (!hwnd_) return texts;
  const LRESULT n = ui::SendMessage(hwnd_, CB_GETCOUNT, 0, 0);
  for (LRESULT k = 0; k < n; ++k) {
    const LRESULT length = ui::SendMessage(hwnd_, CB_GETLBTEXTLEN, static_cast<WPARAM>(k), 0);
    // One byte more for the ending zero; an error answer of -1 counts as length 0.
    std::string text(static_cast<size_t>(std::max<LRESULT>(length, 0)) + 1, '\0');
    ui::SendMessage(hwnd_, CB_GETLBTEXT, static_cast<WPARAM>(k), reinterpret_cast<LPARAM>(text.data()));
    text.resize(std::strlen(text.c_str()));
    texts.push_back(text);
  }
  return texts;
}

std::string CScopeLabelCombo::SelectedText() const {
  if (!hwnd_) return {};
  const LRESULT sel = ui::SendMessage(hwnd_, CB_GETCURSEL, 0, 0);
  const std::vector<std::string> texts = ListedTexts();
  return sel >= 0 && static_cast<size_t>(sel) < texts.size() ? texts[static_cast<size_t>(sel)] : "";
}

bool CScopeLabelCombo::ChooseLine(int32_t line) {
  if (!hwnd_ || line < 0 || line >= ui::SendMessage(hwnd_, CB_GETCOUNT, 0, 0)) return false;
  Select(line);
  // CB_SETCURSEL sends no notification, so the dialog is told here and the choice takes the same
  // way as a user's.
  ui::SendMessage(dialog_, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id_), CBN_SELCHANGE),
                  HwndToLParam(hwnd_));
  return true;
}

void CScopeLabelCombo::OnCommand(CDlgInterface* dialog, int32_t, uint16_t code) {
  // Another combo may have changed the shared labels since the last fill.
  if (code == CBN_DROPDOWN) UpdateFromRecord();
  if (FollowDropDown(*this, code, &dropped_) || code != CBN_SELCHANGE) return;
  const LRESULT sel = ui::SendMessage(hwnd_, CB_GETCURSEL, 0, 0);
  if (record_ && sel >= 0 && !(extraItem_ && sel == 0)) {
    const std::string label = SelectedText();
    TouchLabel(label);
    WriteLabelFile(kLabelListFile);
    sControlRequest request{};
    // The request holds a pointer into label, which therefore has to live until SetControlFromUi
    // returns.
    request.value.text = label.c_str();
    SetControlFromUi(record_, &request);
    if (dialog) dialog->OnControlChanged(this);
  }
  CloseUndoDialog();
}

bool CScopeLabelCombo::OnKnob(uint32_t keyFlags, int32_t delta, int32_t x, int32_t y) {
  // Sending the message to the window would bring it back to OnMessage, which would offer it to
  // ForwardWheel again.
  if (hwnd_) hook_.Default(WM_MOUSEWHEEL, MAKEWPARAM(keyFlags, delta), MAKELPARAM(x, y));
  return true;
}

bool CScopeLabelCombo::InTextArea(POINT client) const {
  RECT r{};
  if (!hwnd_ || !ui::GetClientRect(hwnd_, &r)) return false;
  // In a client area 100 pixels wide the text takes x 0 to 80 and the button 81 to 99.
  r.right -= kLabelDropButtonWidth;
  return client.x >= r.left && client.x < r.right && client.y >= r.top && client.y < r.bottom;
}

void CScopeLabelCombo::EditOnKeypad() {
  CDlgInterface* dialog = GetParentDialog();
  if (!dialog) return;
  ReleaseFieldCapture(hwnd_);
  CAlphaPad* pad =
      g_pDlgMgr ? dynamic_cast<CAlphaPad*>(g_pDlgMgr->GetDialog(kAlphaPadDialogId)) : nullptr;
  if (pad && hwnd_) {
    RECT own{};
    ui::GetWindowRect(hwnd_, &own);
    pad->SetEntryRect(own);
  }
  char prompt[scope_label_combo::kLabelPromptSize];
  std::snprintf(prompt, sizeof prompt, scope_label_combo::kLabelPromptFormat,
                static_cast<int>(kLabelTextMax));
  // kLabelEntryLength is 7, six characters and the end, and the buffer has one byte to spare.
  char result[scope_label_combo::kLabelEntryLength + 1] = "";
  const std::string initial = RecordText();
  const int32_t confirmed =
      AlphaPadEdit(result, prompt, scope_label_combo::kLabelEntryLength, initial.c_str(), 0,
                   dialog->GetDialogId(0), kAlphaPadDialogId);
  // The entry rectangle was meant for this entry and is cleared whether or not it was confirmed.
  if (pad) pad->SetEntryRect(RECT{});
  if (confirmed == 1 && record_) {
    std::string text = result;
    bool accepted = true;
    if (scope_label_combo::IsBlank(text)) {
      const sLabelOptions& options = LabelOptions();
      if (!options.allowBlank) {
        LabelMessageBox(kBlankLabelMessage, kBlankLabelCaption, MB_ICONEXCLAMATION);
        accepted = false;
      } else {
        const char* fallback = record_->value ? record_->value->text.defaultText : nullptr;
        // Spaces and tabs are not stored: they become the default text when that option is on and
        // there is one, else an empty text.
        text = options.blankTakesDefault && fallback ? fallback : "";
      }
    }
    if (accepted) {
      sControlRequest request{};
      request.value.text = text.c_str();
      SetControlFromUi(record_, &request);
      AddLabel(text, true, false);
      // The rebuild comes after both the record and the list are set, as it reads the two to find
      // the selected line.
      UpdateFromRecord();
      Redraw();
    }
  }
}

bool CScopeLabelCombo::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  switch (msg) {
    case WM_LBUTTONDOWN: {
      const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      if (!keypadOnClick_ || !GetParentDialog() || !InTextArea(p)) return false;
      EditOnKeypad();
      *result = 0;
      return true;
    }
    case WM_MOUSEMOVE: {
      const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      HoverClickableField(*this, !dropped_ && InTextArea(p), keypadOnClick_ != 0);
      TrackPointer();
      return false;
    }
    case WM_MOUSEWHEEL: {
      // An open list keeps the wheel for its own scrolling.
      if (dropped_) return false;
      if (ForwardWheel(LOWORD(wParam), GET_WHEEL_DELTA_WPARAM(wParam), GET_X_LPARAM(lParam),
                       GET_Y_LPARAM(lParam))) {
        *result = 0;
        return true;
      }
      return false;
    }
    default:
      return false;
  }
}
