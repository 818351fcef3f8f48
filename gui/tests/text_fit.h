// Whether a dialog's captions show their texts whole: the static controls whose text, in the
// face they draw with, is wider than their client area (each as "id \"text\" w > client").
#pragma once
#include <string>
#include <vector>

#include "platform/ui/control_kit.h"
#include "platform/ui/controls.h"
#include "platform/ui/gfx_font.h"
#include "platform/ui/window.h"

namespace dialog_test {

inline int TextWidth(const gfx::Font& font, const std::string& text) {
  int width = 0;
  for (const char c : text) width += font.Advance(static_cast<uint8_t>(c));
  return width;
}

inline std::vector<std::string> ClippedCaptions(HWND dialog, const std::vector<int>& ids) {
  std::vector<std::string> clipped;
  for (const int id : ids) {
    const HWND item = ui::GetDlgItem(dialog, id);
    if (!item || !ui::IsWindowVisible(item)) continue;
    const std::string text = ui::GetWindowTextString(item);
    RECT client{};
    ui::GetClientRect(item, &client);
    const int width = TextWidth(ui::detail::ControlFont(item), text);
    if (width > client.right)
      clipped.push_back(std::to_string(id) + " \"" + text + "\" " + std::to_string(width) +
                        " > " + std::to_string(client.right));
  }
  return clipped;
}

}  // namespace dialog_test
