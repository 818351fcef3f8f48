// The US layout of synthesised keys: every printable character has a key, with Shift where a US
// keyboard needs it, and the key with that Shift state types the character back.
#include <gtest/gtest.h>

#include <cctype>

#include "platform/ui/cursor.h"
#include "platform/ui/keyboard_layout.h"
#include "platform/ui/vkeys.h"

namespace keyboard_layout_test {

TEST(KeyboardLayout, EveryPrintableCharacterRoundTripsThroughItsKey) {
  for (int c = 32; c <= 126; ++c) {
    const int16_t scan = ui::VkKeyScanA(static_cast<char>(c));
    // The check has to come before the split: -1 masked with 0xFF would pass for key 0xFF with
    // Shift.
    ASSERT_NE(scan, -1) << static_cast<char>(c);
    const UINT vk = static_cast<UINT>(scan & 0xFF);
    const bool shift = (scan & kKeyScanShift) != 0;
    EXPECT_EQ(ui::CharOfKey(vk, shift), static_cast<uint8_t>(c)) << static_cast<char>(c);
    EXPECT_NE(ui::MapVirtualKeyA(vk, MAPVK_VK_TO_VSC), 0u) << static_cast<char>(c);
    // Key to scan code and back must give the same key, so no two keys used by these characters
    // may share a scan code.
    EXPECT_EQ(ui::MapVirtualKeyA(ui::MapVirtualKeyA(vk, MAPVK_VK_TO_VSC), MAPVK_VSC_TO_VK), vk);
  }
  // Pairs such as '7' and '&' share one key and differ only in Shift.
  struct Case {
    char ch;
    UINT vk;
    bool shift;
  } cases[] = {{'a', 'A', false}, {'A', 'A', true}, {'7', '7', false}, {'&', '7', true},
               {'=', 0xBB, false}, {'+', 0xBB, true}, {'?', 0xBF, true}, {'"', 0xDE, true}};
  for (const Case& c : cases) {
    const int16_t scan = ui::VkKeyScanA(c.ch);
    EXPECT_EQ(static_cast<UINT>(scan & 0xFF), c.vk) << c.ch;
    EXPECT_EQ((scan & kKeyScanShift) != 0, c.shift) << c.ch;
  }
  EXPECT_EQ(ui::MapVirtualKeyA('Q', MAPVK_VK_TO_VSC), 0x10u);
  EXPECT_EQ(ui::MapVirtualKeyA(VK_SHIFT, MAPVK_VK_TO_VSC), 0x2Au);
  // This mapping takes no Shift state and gives the capital, whereas CharOfKey('A', false) gives
  // 'a'.
  EXPECT_EQ(ui::MapVirtualKeyA('Q', MAPVK_VK_TO_CHAR), static_cast<UINT>('Q'));
  // Characters and keys the layout lacks.
  EXPECT_EQ(ui::VkKeyScanA('\x7f'), -1);
  EXPECT_EQ(ui::VkKeyScanA('\0'), -1);
  // Zero stands for no character here, while VkKeyScanA reports a missing key as -1.
  EXPECT_EQ(ui::CharOfKey(VK_F1, false), 0);
  EXPECT_EQ(ui::MapVirtualKeyA(VK_F1, MAPVK_VK_TO_VSC), 0u);
}

TEST(ProgramCursors, TheValueFieldAndLinkCursorsAreTheHand) {
  for (uintptr_t id : {kValueFieldCursorId, kLinkCursorId}) {
    HCURSOR c = ui::LoadCursor(nullptr, MAKEINTRESOURCE(id));
    ASSERT_NE(c, nullptr) << id;
    EXPECT_EQ(ui::ShapeOf(c), CursorKind::kHand) << id;
  }
  // An id outside the known ones gives null, so the hand above is not an answer given for just any
  // number.
  EXPECT_EQ(ui::LoadCursor(nullptr, MAKEINTRESOURCE(304)), nullptr);
}

}  // namespace keyboard_layout_test
