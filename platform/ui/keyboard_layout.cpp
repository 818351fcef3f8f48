/*
 * One constant table of 52 keys answers four questions by linear search: character to key and
 * Shift state, key to scan code, scan code to key, and key to character. Lookups by virtual key go
 * through KeyOf, while the others walk the table themselves and take the first match. The table
 * never changes, so calls need no order and no lock.
 */
#include "platform/ui/keyboard_layout.h"

#include <array>

#include "platform/ui/vkeys.h"

namespace ui {

namespace {

// One key of the layout: its virtual key, its scan code, and its two characters.
struct sLayoutKey {
  UINT vk;
  UINT scan;
  char plain;
  char shifted;
};

// The punctuation keys' virtual keys (the OEM keys of a US keyboard).
constexpr UINT kVkSemicolon = 0xBA;
constexpr UINT kVkEquals = 0xBB;
constexpr UINT kVkComma = 0xBC;
constexpr UINT kVkMinus = 0xBD;
constexpr UINT kVkPeriod = 0xBE;
constexpr UINT kVkSlash = 0xBF;
constexpr UINT kVkGrave = 0xC0;
constexpr UINT kVkOpenBracket = 0xDB;
constexpr UINT kVkBackslash = 0xDC;
constexpr UINT kVkCloseBracket = 0xDD;
constexpr UINT kVkQuote = 0xDE;

// The size is spelled out: a 53rd entry would not compile, while a missing one would leave a
// zeroed row at the end.
constexpr std::array<sLayoutKey, 52> kKeys{{
    {VK_BACK, 0x0E, '\b', '\b'},      {VK_TAB, 0x0F, '\t', '\t'},
    {VK_RETURN, 0x1C, '\r', '\r'},    {VK_SPACE, 0x39, ' ', ' '},
    {VK_SHIFT, 0x2A, 0, 0},           {'0', 0x0B, '0', ')'},
    {'1', 0x02, '1', '!'},            {'2', 0x03, '2', '@'},
    {'3', 0x04, '3', '#'},            {'4', 0x05, '4', '$'},
    {'5', 0x06, '5', '%'},            {'6', 0x07, '6', '^'},
    {'7', 0x08, '7', '&'},            {'8', 0x09, '8', '*'},
    {'9', 0x0A, '9', '('},            {'A', 0x1E, 'a', 'A'},
    {'B', 0x30, 'b', 'B'},            {'C', 0x2E, 'c', 'C'},
    {'D', 0x20, 'd', 'D'},            {'E', 0x12, 'e', 'E'},
    {'F', 0x21, 'f', 'F'},            {'G', 0x22, 'g', 'G'},
    {'H', 0x23, 'h', 'H'},            {'I', 0x17, 'i', 'I'},
    {'J', 0x24, 'j', 'J'},            {'K', 0x25, 'k', 'K'},
    {'L', 0x26, 'l', 'L'},            {'M', 0x32, 'm', 'M'},
    {'N', 0x31, 'n', 'N'},            {'O', 0x18, 'o', 'O'},
    {'P', 0x19, 'p', 'P'},            {'Q', 0x10, 'q', 'Q'},
    {'R', 0x13, 'r', 'R'},            {'S', 0x1F, 's', 'S'},
    {'T', 0x14, 't', 'T'},            {'U', 0x16, 'u', 'U'},
    {'V', 0x2F, 'v', 'V'},            {'W', 0x11, 'w', 'W'},
    {'X', 0x2D, 'x', 'X'},            {'Y', 0x15, 'y', 'Y'},
    {'Z', 0x2C, 'z', 'Z'},            {kVkSemicolon, 0x27, ';', ':'},
    {kVkEquals, 0x0D, '=', '+'},      {kVkComma, 0x33, ',', '<'},
    {kVkMinus, 0x0C, '-', '_'},       {kVkPeriod, 0x34, '.', '>'},
    {kVkSlash, 0x35, '/', '?'},       {kVkGrave, 0x29, '`', '~'},
    {kVkOpenBracket, 0x1A, '[', '{'}, {kVkBackslash, 0x2B, '\\', '|'},
    {kVkCloseBracket, 0x1B, ']', '}'}, {kVkQuote, 0x28, '\'', '"'},
}};

const sLayoutKey* KeyOf(UINT vk) {
  for (const sLayoutKey& k : kKeys)
    if (k.vk == vk) return &k;
  return nullptr;
}

}  // namespace

int16_t VkKeyScanA(char ch) {
  // VK_SHIFT's row holds 0 for both characters, so without this test a null character would answer
  // VK_SHIFT.
  if (ch == 0) return -1;
  auto answer = [ch](const sLayoutKey& k) -> int16_t {
    // The plain character is tried first, so Space, which is the same both ways, answers without
    // the Shift bit. 'a' gives 0x41; 'A' fails here and gives 0x41 | 0x100 = 0x141 on the next
    // line.
    if (k.plain == ch) return static_cast<int16_t>(k.vk);
    if (k.shifted == ch) return static_cast<int16_t>(k.vk | kKeyScanShift);
    return -1;
  };
  for (const sLayoutKey& k : kKeys)
    if (const int16_t a = answer(k); a != -1) return a;
  return -1;
}

UINT MapVirtualKeyA(UINT code, UINT mapType) {
  switch (mapType) {
    case MAPVK_VK_TO_VSC: {
      const sLayoutKey* k = KeyOf(code);
      return k ? k->scan : 0;
    }
    case MAPVK_VSC_TO_VK:
      for (const sLayoutKey& k : kKeys)
        if (k.scan == code) return k.vk;
      return 0;
    case MAPVK_VK_TO_CHAR: {
      const sLayoutKey* k = KeyOf(code);
      // VK_SHIFT has a row but no character, so it passes this test and still answers 0, as an
      // unknown key does.
      if (!k) return 0;
      // Letters answer in upper case, as the key caps show them.
      return k->vk >= 'A' && k->vk <= 'Z' ? k->vk : static_cast<UINT>(static_cast<uint8_t>(k->plain));
    }
    default:
      return 0;
  }
}

uint8_t CharOfKey(UINT virtualKey, bool shift) {
  const sLayoutKey* k = KeyOf(virtualKey);
  if (!k) return 0;
  // Key 0x41 without Shift gives 'a' here, whereas MapVirtualKeyA's MAPVK_VK_TO_CHAR gives 'A' for
  // it.
  return static_cast<uint8_t>(shift ? k->shifted : k->plain);
}

}  // namespace ui
