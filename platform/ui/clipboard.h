// The clipboard: what the instrument copies (the screen) is kept as a PNG image, in the file
// C:\scope\temp\Clipboard.png, which the next copy replaces, and in memory, where the desktop
// window offers it as the desktop's CLIPBOARD selection (image/png). A copy of plain text is kept
// the same way, in C:\scope\temp\Clipboard.txt, and offered as text; each copy replaces the other.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/gfx_surface.h"

namespace ui {

constexpr const char* kClipboardImagePath = "C:\\scope\\temp\\Clipboard.png";
constexpr const char* kClipboardTextPath = "C:\\scope\\temp\\Clipboard.txt";
// Puts the picture on the clipboard; false (the last error set) when it could not be kept.
bool SetClipboardImage(const gfx::Surface& picture);
// The picture on the clipboard (null when there is none).
std::unique_ptr<gfx::Surface> GetClipboardImage();
// Puts plain text on the clipboard; false (the last error set) when it could not be kept.
bool SetClipboardText(const std::string& text);
// The text on the clipboard (empty when the last copy was no text).
std::string GetClipboardText();
// The picture's PNG bytes (empty when the last copy was text) and a count that rises with every copy (0 before the first); any thread.
std::vector<uint8_t> ClipboardPng();
uint64_t ClipboardSerial();

}  // namespace ui
