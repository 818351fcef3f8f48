/*
 * Tests raw panel codes against the accepted ranges and remaps them by pure bit arithmetic,
 * keeping no state.
 */
#include "acquisition/panel_key_map.h"

namespace panel_key_map {
constexpr uint32_t kLastLowCode = 31, kFirstKeyCode = 64, kLastKeyCode = 255;
constexpr uint32_t kFirstUpperCode = 512, kLastUpperCode = 527;
constexpr uint32_t kRowBits = 0x2F0, kRowOne = 0x10, kRowBitsCleared = 0xF0, kUpperBlock = 0x200;
constexpr uint32_t kLowKeys = 3, kShiftedKey = 8, kFoldedKey = 4, kFoldedKeys = 0xC;
}  // namespace panel_key_map

bool IsKeyLayoutPanelCode(uint32_t code) {
  using namespace panel_key_map;
  return code <= kLastLowCode || (code >= kFirstKeyCode && code <= kLastKeyCode) ||
         (code >= kFirstUpperCode && code <= kLastUpperCode);
}

uint32_t MapKandorKeyCode(uint32_t code, bool kandorKeys) {
  using namespace panel_key_map;
  if (!kandorKeys) return code;
  // Code 0x0C becomes 0x1C: bit 3 moves up to 0x10 and bit 2 widens to 0xC.
  if ((code & kRowBits) == 0)
    return (code & kLowKeys) | ((code & kShiftedKey) << 1) | ((code & kFoldedKey) ? kFoldedKeys : 0);
  // Clearing the row bits before setting the block turns 0x15 into 0x205.
  if ((code & kRowBits) == kRowOne) return (code & ~kRowBitsCleared) | kUpperBlock;
  return code;
}
