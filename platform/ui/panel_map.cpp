/*
 * Turns keyboard and wheel input into the words of a front panel: fixed tables pair keys and
 * modifiers with buttons or knobs, and the mapping functions append the matching words. Turning a
 * knob gives a step word and later a release word. The tracker adds a memory of held knob keys on
 * top of the stateless key mapping. A true result means the input belongs to the panel, even when
 * no word was added.
 */
#include "platform/ui/panel_map.h"

#include <algorithm>

#include "platform/ui/vkeys.h"

namespace ui {

namespace {
// Knob codes of the front panel.
constexpr uint32_t kEntryKnob = 0x000;            // the fine entry knob
constexpr uint32_t kChannel1OffsetKnob = 64;      // channel n: 64 + 16 n
constexpr uint32_t kChannel1ScaleKnob = 128;      // channel n: 128 + 16 n
constexpr uint32_t kHorizontalPositionKnob = 192;
constexpr uint32_t kHorizontalScaleKnob = 208;
constexpr uint32_t kTriggerLevelKnob = 224;
constexpr int kWheelNotch = 120;
}  // namespace

// F5 to F8 without modifiers; with Shift they stay keys of the program's own (its Shift+F5 to
// F9 bindings).
const std::vector<PanelKeyMapping> kPanelKeys = {
    {VK_F5, 0, 48},  // Run
    {VK_F6, 0, 49},  // Stop/Single
    {VK_F7, 0, 50},  // Clear
    {VK_F8, 0, 52},  // AutoScale
};

const std::vector<PanelKnobKeys> kPanelKnobKeys = {
    {VK_LEFT, VK_RIGHT, kModControl, kHorizontalPositionKnob},
    {VK_DOWN, VK_UP, kModControl, kHorizontalScaleKnob},
    {VK_NEXT, VK_PRIOR, kModControl, kTriggerLevelKnob},
    {VK_DOWN, VK_UP, kModAlt, kChannel1ScaleKnob},
    {VK_NEXT, VK_PRIOR, kModAlt, kChannel1OffsetKnob},
};

const std::vector<PanelKnobWheel> kPanelKnobWheel = {
    {kModControl, kEntryKnob},
    {kModShift, kHorizontalScaleKnob},
};

// Modifiers must match exactly, so Ctrl+Shift+Left maps to nothing. A button sends its word on the
// press alone, yet its release is still claimed. With null words the call only tells whether the
// key is mapped.
bool MapPanelKey(UINT virtualKey, uint32_t modifiers, bool down, std::vector<uint32_t>* words) {
  for (const PanelKeyMapping& k : kPanelKeys) {
    if (k.virtualKey != virtualKey || k.modifiers != modifiers) continue;
    if (down && words) words->push_back(k.word);
    return true;
  }
  for (const PanelKnobKeys& k : kPanelKnobKeys) {
    if (k.modifiers != modifiers || (virtualKey != k.leftKey && virtualKey != k.rightKey))
      continue;
    if (words) {
      words->push_back(down ? KnobWord(k.knob, virtualKey == k.rightKey ? 1 : -1)
                            : kKnobReleaseWord);
    }
    return true;
  }
  return false;
}

bool PanelKeyTracker::Map(UINT virtualKey, uint32_t modifiers, bool down,
                          std::vector<uint32_t>* words) {
  const auto held = std::find(turning_.begin(), turning_.end(), virtualKey);
  // A held key's release is matched without its modifiers: if Ctrl is let go before Left, the
  // tables no longer match, and the knob would otherwise get no release word.
  if (!down && held != turning_.end()) {
    turning_.erase(held);
    if (words) words->push_back(kKnobReleaseWord);
    return true;
  }
  if (!MapPanelKey(virtualKey, modifiers, down, words)) return false;
  const bool knobKey =
      std::any_of(kPanelKnobKeys.begin(), kPanelKnobKeys.end(), [&](const PanelKnobKeys& k) {
        return k.modifiers == modifiers && (virtualKey == k.leftKey || virtualKey == k.rightKey);
      });
  // Auto-repeat sends further steps but must not list the key twice, since a release removes one
  // entry.
  if (down && knobKey && held == turning_.end()) turning_.push_back(virtualKey);
  return true;
}

bool MapPanelWheel(uint32_t modifiers, int delta, std::vector<uint32_t>* words) {
  const auto it = std::find_if(kPanelKnobWheel.begin(), kPanelKnobWheel.end(),
                               [&](const PanelKnobWheel& w) { return w.modifiers == modifiers; });
  if (it == kPanelKnobWheel.end()) return false;
  // Whole notches only (truncating toward zero): a fine wheel's part-notch gives nothing.
  int steps = delta / kWheelNotch;
  if (steps == 0 || !words) return true;
  // A big turn is split into parts within the range one word can carry, with a single release
  // after the last. A delta of 300 gives 2 steps, and the remaining 60 is dropped.
  while (steps != 0) {
    const int part = std::clamp(steps, kKnobMinSteps, kKnobMaxSteps);
    words->push_back(KnobWord(it->knob, part));
    steps -= part;
  }
  words->push_back(kKnobReleaseWord);
  return true;
}

}  // namespace ui
