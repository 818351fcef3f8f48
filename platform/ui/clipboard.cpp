/*
 * Holds the last copy, either PNG bytes or text, in one record behind a mutex, then writes it to
 * the file for its kind. A setter replaces the record and raises the serial under the lock, and
 * does the slower file work after releasing it. Text and PNG bytes are read back from memory,
 * while the picture is decoded from its file.
 */
#include "platform/ui/clipboard.h"

#include <mutex>
#include <vector>

#include "platform/os/file.h"
#include "platform/os/vfs.h"
#include "platform/os/wintypes.h"
#include "platform/ui/gfx_png.h"

namespace ui {

namespace clipboard {

// At most one of png and text holds a copy, since each setter clears the other.
struct sHeld {
  std::mutex mutex;
  std::vector<uint8_t> png;
  std::string text;
  uint64_t serial = 0;
};
sHeld& Held() {
  static sHeld held;
  return held;
}

// Writes the copy's file beside the other's.
bool Keep(const std::string& path, const void* bytes, size_t size) {
  plat::vfs::CreateDirectories(path.substr(0, path.rfind('\\')));
  plat::crt::File f;
  if (!f.Create(path, GENERIC_WRITE, CREATE_ALWAYS)) return false;
  const bool written = size == 0 || f.Write(bytes, 1, size) == size;
  // Close stands first in the test so that the file is closed even after a failed write.
  return f.Close() && written;
}

}  // namespace clipboard

std::vector<uint8_t> ClipboardPng() {
  std::lock_guard<std::mutex> lock(clipboard::Held().mutex);
  return clipboard::Held().png;
}

uint64_t ClipboardSerial() {
  std::lock_guard<std::mutex> lock(clipboard::Held().mutex);
  return clipboard::Held().serial;
}

bool SetClipboardImage(const gfx::Surface& picture) {
  const std::vector<uint8_t> png = gfx::EncodePng(picture);
  // Nothing has changed yet, so a failed encoding leaves the previous copy and its serial in
  // place.
  if (png.empty()) {
    plat::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(clipboard::Held().mutex);
    clipboard::Held().png = png;
    clipboard::Held().text.clear();
    ++clipboard::Held().serial;
  }
  return clipboard::Keep(kClipboardImagePath, png.data(), png.size());
}

bool SetClipboardText(const std::string& text) {
  {
    std::lock_guard<std::mutex> lock(clipboard::Held().mutex);
    clipboard::Held().text = text;
    clipboard::Held().png.clear();
    ++clipboard::Held().serial;
  }
  return clipboard::Keep(kClipboardTextPath, text.data(), text.size());
}

std::string GetClipboardText() {
  std::lock_guard<std::mutex> lock(clipboard::Held().mutex);
  return clipboard::Held().text;
}

std::unique_ptr<gfx::Surface> GetClipboardImage() {
  plat::crt::File f;
  if (!f.Open(kClipboardImagePath, "rb")) return nullptr;
  std::vector<uint8_t> bytes;
  uint8_t chunk[4096];
  for (size_t got; (got = f.Read(chunk, 1, sizeof chunk)) > 0;) bytes.insert(bytes.end(), chunk, chunk + got);
  return gfx::DecodePng(bytes);
}

}  // namespace ui
