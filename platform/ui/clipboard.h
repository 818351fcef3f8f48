// The clipboard of pictures: what the instrument copies (the screen) is kept as a PNG image, in
// the file C:\scope\temp\Clipboard.png, which the next copy replaces, and in memory, where the
// desktop window offers it as the desktop's CLIPBOARD selection (image/png).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/gfx_surface.h"

namespace ui {

constexpr const char* kClipboardImagePath = "C:\\scope\\temp\\Clipboard.png";
// Puts the picture on the clipboard; false (the last error set) when it could not be kept.
bool SetClipboardImage(const gfx::Surface& picture);
// The picture on the clipboard (null when there is none).
std::unique_ptr<gfx::Surface> GetClipboardImage();
// The picture's PNG bytes and a count that rises with every copy (0 before the first); any thread.
std::vector<uint8_t> ClipboardPng();
uint64_t ClipboardSerial();

}  // namespace ui
