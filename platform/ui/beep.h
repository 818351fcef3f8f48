// The speaker: a tone of a frequency and a length. There is no speaker to drive here: each tone
// rings the desktop window's bell (when a desktop window shows the screen) and is recorded, so
// that a test can read what sounded.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/os/wintypes.h"

namespace ui {

struct sTone {
  DWORD frequency;  // Hz
  DWORD durationMs;
};

// Sounds one tone (does not wait for it). TRUE.
BOOL Beep(DWORD frequency, DWORD durationMs);
// The tones sounded since the last call, oldest first; takes them.
std::vector<sTone> TakeSoundedTones();
// The number of bells the desktop window has still to ring; takes them.
int32_t TakePendingBells();

}  // namespace ui
