// The clipboard of pictures: what the instrument copies (the screen) is kept as a PNG image. The
// desktop's selection is not offered; the picture is the file C:\scope\temp\Clipboard.png, which
// the next copy replaces.
#pragma once
#include <string>

#include "platform/ui/gfx_surface.h"

namespace ui {

constexpr const char* kClipboardImagePath = "C:\\scope\\temp\\Clipboard.png";
// Puts the picture on the clipboard; false (the last error set) when it could not be kept.
bool SetClipboardImage(const gfx::Surface& picture);
// The picture on the clipboard (null when there is none).
std::unique_ptr<gfx::Surface> GetClipboardImage();

}  // namespace ui
