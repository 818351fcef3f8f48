// The entry field of the on-screen keypads: a text window whose keys and characters pass through
// its dialog first (OnKeypadKey, OnKeypadChar; a zero answer keeps them out of the field), and
// into which the keypad types by synthesising keys. Synthesised keys go to this field and to no
// other window, whichever has the focus.
#pragma once
#include <cstdint>

#include "gui/scope_text_window.h"

class CScopeKeypadText : public CScopeTextWindow {
 public:
  CScopeKeypadText();

  void Subclass(HWND parent, int32_t id) override;
  // Presses and releases the key (Shift held around it when asked), delivering the character it
  // types on a US layout with it.
  void SendKey(UINT virtualKey, bool withShift);
  // Types the character: its key, with Shift when the character needs it.
  void TypeChar(char ch);
  // Whether the character needs Shift on a US keyboard: ! " # $ % & ( ) * + : < > ? @ ^ _ { | } ~.
  // Letters need none (the keypad chooses their case itself).
  virtual bool NeedsShift(char ch) const;

 protected:
  bool OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};
