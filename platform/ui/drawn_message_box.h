// The drawn message box: when a presenter shows the screen and no responder is installed, a
// box is laid out, drawn (caption, text, buttons) and answered by a click on a button, Enter
// (the default button) or Escape (Cancel, where the box has it).
#pragma once
#include <string>
#include <vector>

#include "platform/ui/windef.h"

namespace ui {

// Switched on by the program when a presenter is attached; off by default and in tests.
void SetDrawnMessageBoxes(bool on);
bool DrawnMessageBoxes();

namespace drawn_box {

// The box's buttons, left to right, for an MB_* type.
std::vector<int> Buttons(UINT type);
// Sizes the box for its text and buttons and centres it on the screen.
void Layout(HWND box, const std::string& text, UINT type);
// The procedure's share: painting, clicks and keys. True when it handled the message.
bool Handle(HWND box, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
// The screen rectangle of the button that answers `answer`; false when the box has none.
bool ButtonScreenRect(HWND box, int answer, RECT* out);
// Forgets the box.
void Forget(HWND box);

}  // namespace drawn_box
}  // namespace ui
