/*
 * Turns characters into key presses for the field and shows arriving keys to the dialog before the
 * field takes them. TypeChar finds the key, NeedsShift decides on Shift, and SendKey sends the
 * presses together with the character they stand for. A key or character message reaching
 * OnMessage is offered to the parent dialog, whose zero answer ends it there.
 */
#include "gui/scope_keypad_text.h"

#include <cctype>

#include "gui/dlg_interface.h"
#include "platform/ui/controls.h"
#include "platform/ui/input.h"
#include "platform/ui/keyboard_layout.h"
#include "platform/ui/message.h"
#include "platform/ui/vkeys.h"
#include "platform/ui/window.h"

namespace {

// A key message's repeat count and the flags above it.
uint32_t RepeatOf(LPARAM lParam) { return static_cast<uint32_t>(lParam) & 0xFFFFu; }
// An lParam of 0x001E0002 splits into a repeat count of 2 and flags of 0x1E.
uint32_t FlagsOf(LPARAM lParam) { return static_cast<uint32_t>(lParam) >> 16; }

}  // namespace

CScopeKeypadText::CScopeKeypadText() : CScopeTextWindow(kScrollNone, kOptionLog) {}

void CScopeKeypadText::Subclass(HWND parent, int32_t id) {
  CScopeTextWindow::Subclass(parent, id);
  // The keypad's field takes the characters its dialog lets through.
  if (hwnd_) ui::SendMessage(hwnd_, EM_SETREADONLY, FALSE, 0);
}

bool CScopeKeypadText::NeedsShift(char ch) const {
  if (std::isalpha(static_cast<unsigned char>(ch))) return false;
  const int16_t scan = ui::VkKeyScanA(ch);
  // The test for -1 comes first because -1 has every bit set and would pass for Shift.
  return scan != -1 && (scan & kKeyScanShift) != 0;
}

void CScopeKeypadText::SendKey(UINT virtualKey, bool withShift) {
  if (!hwnd_ || !ui::IsWindow(hwnd_)) return;
  ui::SetFocus(hwnd_);
  uint8_t ch = ui::CharOfKey(virtualKey, withShift);
  // Caps Lock turns the case of letters, as a keyboard does.
  if (std::isalpha(ch) && (ui::GetKeyState(VK_CAPITAL) & 1))
    ch = static_cast<uint8_t>(std::isupper(ch) ? std::tolower(ch) : std::toupper(ch));
  if (withShift) ui::input::SynthesizeKey(hwnd_, VK_SHIFT, true);
  ui::input::SynthesizeKey(hwnd_, virtualKey, true, ch);
  ui::input::SynthesizeKey(hwnd_, virtualKey, false);
  if (withShift) ui::input::SynthesizeKey(hwnd_, VK_SHIFT, false);
}

void CScopeKeypadText::TypeChar(char ch) {
  const int16_t scan = ui::VkKeyScanA(ch);
  if (scan == -1) return;  // no key types it
  // 'a' and 'A' share a key and the base NeedsShift asks no Shift for either, so Caps Lock settles
  // their case in SendKey.
  SendKey(static_cast<UINT>(scan & 0xFF), NeedsShift(ch));
}

bool CScopeKeypadText::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  CDlgInterface* dialog = GetParentDialog();
  const auto key = static_cast<uint32_t>(wParam);
  switch (msg) {
    // A press skips the text window's handling and goes straight to the window; a move skips it
    // too but still reaches the pointer tracking.
    case WM_LBUTTONDOWN:
      return false;
    case WM_MOUSEMOVE:
      return CScopeHookedCtrl::OnMessage(msg, wParam, lParam, result);
    case WM_CHAR:
      if (!dialog || dialog->OnKeypadChar(this, key, RepeatOf(lParam), FlagsOf(lParam)) != 0)
        return false;
      *result = 0;
      return true;
    case WM_KEYDOWN:
    case WM_KEYUP:
      if (!dialog || dialog->OnKeypadKey(this, key, RepeatOf(lParam), FlagsOf(lParam),
                                         msg == WM_KEYDOWN ? 1 : 0) != 0)
        return false;
      *result = 0;
      return true;
    default:
      return CScopeTextWindow::OnMessage(msg, wParam, lParam, result);
  }
}
