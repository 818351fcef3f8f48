// The United States keyboard layout for the characters a program types by synthesising keys:
// the key and Shift state of a character (VkKeyScanA), the scan code of a key (MapVirtualKeyA)
// and, back, the character a key gives with or without Shift (what the platform's translation
// of a key press into WM_CHAR would give). Printable ASCII (32-126), Backspace, Tab and Enter.
#pragma once
#include <cstdint>

#include "platform/os/wintypes.h"

// The Shift bit in the high byte of VkKeyScanA's answer.
constexpr int16_t kKeyScanShift = 0x0100;
// MapVirtualKeyA's translations.
constexpr UINT MAPVK_VK_TO_VSC = 0;
constexpr UINT MAPVK_VSC_TO_VK = 1;
constexpr UINT MAPVK_VK_TO_CHAR = 2;

namespace ui {

// Low byte the virtual key, high byte 1 when Shift is needed; -1 for a character the layout
// lacks.
int16_t VkKeyScanA(char ch);
// VK to scan code, scan code to VK, or VK to its unshifted character; 0 when there is none.
UINT MapVirtualKeyA(UINT code, UINT mapType);
// The character of a key with Shift held or not; 0 for a key that types none.
uint8_t CharOfKey(UINT virtualKey, bool shift);

}  // namespace ui
