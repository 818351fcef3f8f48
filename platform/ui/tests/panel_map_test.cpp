#include "platform/ui/panel_map.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/vkeys.h"

namespace panel_map_test {

using Words = std::vector<uint32_t>;

TEST(PanelMap, KeysGiveTheirWordOnPressAndNothingOnRelease) {
  struct Case {
    UINT vk;
    uint32_t mods;
    bool mapped;
    Words press;
  };
  const Case cases[] = {
      {VK_F5, 0, true, {48}},          // Run
      {VK_F6, 0, true, {49}},          // Stop/Single
      {VK_F7, 0, true, {50}},          // Clear
      {VK_F8, 0, true, {52}},          // AutoScale
      {VK_F5, ui::kModShift, false, {}},  // the program's own Shift+F5
      {'A', 0, false, {}},
      {VK_LEFT, 0, false, {}},         // plain arrows stay with the window system
  };
  for (const Case& c : cases) {
    Words press, release;
    EXPECT_EQ(ui::MapPanelKey(c.vk, c.mods, true, &press), c.mapped) << c.vk;
    EXPECT_EQ(ui::MapPanelKey(c.vk, c.mods, false, &release), c.mapped) << c.vk;
    EXPECT_EQ(press, c.press) << c.vk;
    EXPECT_TRUE(release.empty()) << c.vk;
  }
}

TEST(PanelMap, KnobKeysTurnOneStepAndReleaseEndsTheTurn) {
  struct Case {
    UINT vk;
    uint32_t mods;
    uint32_t word;
  };
  const Case cases[] = {
      {VK_RIGHT, ui::kModControl, 192 | 1},    // horizontal position, right
      {VK_LEFT, ui::kModControl, 192 | 0xF},   // left: -1 in four bits
      {VK_UP, ui::kModControl, 208 | 1},       // horizontal scale
      {VK_PRIOR, ui::kModControl, 224 | 1},    // trigger level
      {VK_DOWN, ui::kModAlt, 128 | 0xF},       // channel 1 scale
      {VK_NEXT, ui::kModAlt, 64 | 0xF},        // channel 1 offset
  };
  for (const Case& c : cases) {
    Words words;
    ASSERT_TRUE(ui::MapPanelKey(c.vk, c.mods, true, &words));
    ASSERT_TRUE(ui::MapPanelKey(c.vk, c.mods, false, &words));
    EXPECT_EQ(words, (Words{c.word, ui::kKnobReleaseWord})) << c.vk;
  }
}

// A held knob key ends its turn at its release whatever modifier was let go first; keys that
// never turned a knob keep their plain meaning.
TEST(PanelMap, TheTrackerEndsATurnAtTheKnobKeysReleaseWhateverModifiersAreLeft) {
  struct Event {
    UINT vk;
    uint32_t mods;
    bool down;
    bool mapped;
    Words words;
  };
  struct Case {
    const char* name;
    std::vector<Event> events;
  };
  const Case cases[] = {
      {"Ctrl let go before the arrow",
       {{VK_DOWN, ui::kModControl, true, true, {223}}, {VK_DOWN, 0, false, true, {53}}}},
      {"Alt let go before Page Up",
       {{VK_PRIOR, ui::kModAlt, true, true, {65}}, {VK_PRIOR, 0, false, true, {53}}}},
      {"the arrow let go first",
       {{VK_UP, ui::kModControl, true, true, {209}}, {VK_UP, ui::kModControl, false, true, {53}}}},
      {"a held key's repeats end once",
       {{VK_DOWN, ui::kModControl, true, true, {223}},
        {VK_DOWN, ui::kModControl, true, true, {223}},
        {VK_DOWN, 0, false, true, {53}},
        {VK_DOWN, 0, false, false, {}}}},
      {"a plain arrow stays the window system's",
       {{VK_DOWN, 0, true, false, {}}, {VK_DOWN, 0, false, false, {}}}},
  };
  for (const Case& c : cases) {
    ui::PanelKeyTracker tracker;
    for (size_t i = 0; i < c.events.size(); ++i) {
      const Event& e = c.events[i];
      Words words;
      EXPECT_EQ(tracker.Map(e.vk, e.mods, e.down, &words), e.mapped) << c.name << " " << i;
      EXPECT_EQ(words, e.words) << c.name << " " << i;
    }
  }
}

TEST(PanelMap, WheelNotchesBecomeKnobStepsSplitAcrossWords) {
  struct Case {
    uint32_t mods;
    int delta;
    bool mapped;
    Words words;
  };
  const Case cases[] = {
      {ui::kModControl, 120, true, {0x001, 53}},            // the entry knob, one notch right
      {ui::kModControl, -120, true, {0x00F, 53}},           // one notch left
      {ui::kModShift, 240, true, {208 | 2, 53}},            // horizontal scale, two notches
      {ui::kModControl, 20 * 120, true, {7, 7, 6, 53}},     // more than a word carries
      {ui::kModControl, -20 * 120, true, {8, 8, 0xC, 53}},  // -8, -8, -4
      {ui::kModControl, 60, true, {}},                      // half a notch: nothing yet
      {0, 120, false, {}},                                  // the plain wheel is the mouse's
  };
  for (const Case& c : cases) {
    Words words;
    EXPECT_EQ(ui::MapPanelWheel(c.mods, c.delta, &words), c.mapped) << c.delta;
    EXPECT_EQ(words, c.words) << c.delta;
  }
}

TEST(PanelMap, EveryKnobWordIsAPanelKnobWord) {
  // Knob words lie in 0-31, 64-255 or 512-527, and their code is one of the panel's knobs.
  auto isKnobWord = [](uint32_t w) { return w <= 31 || (w >= 64 && w <= 255) || (w >= 512 && w <= 527); };
  for (const ui::PanelKnobKeys& k : ui::kPanelKnobKeys)
    for (int steps : {ui::kKnobMinSteps, -1, 1, ui::kKnobMaxSteps})
      EXPECT_TRUE(isKnobWord(ui::KnobWord(k.knob, steps))) << k.knob;
  for (const ui::PanelKnobWheel& w : ui::kPanelKnobWheel)
    EXPECT_TRUE(isKnobWord(ui::KnobWord(w.knob, 1))) << w.knob;
}

}  // namespace panel_map_test
