// The PC's keys and wheel as the instrument's front panel: a table maps some keys onto
// front-panel key words (Run is 48) and pairs of keys and the wheel with a modifier onto knob
// turns. A knob word is the knob's code with the signed step count (-8 to 7) in its low four
// bits; a turn ends with the knob release word 53, as the panel's own knobs end theirs.
// What the table does not name stays with the window system.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/os/wintypes.h"

namespace ui {

// Modifier bits of a PC key or wheel event.
constexpr uint32_t kModShift = 1;
constexpr uint32_t kModControl = 2;
constexpr uint32_t kModAlt = 4;

constexpr uint32_t kKnobReleaseWord = 53;
constexpr int kKnobMinSteps = -8;
constexpr int kKnobMaxSteps = 7;

// A knob word: the knob code with `steps` (kKnobMinSteps..kKnobMaxSteps) in the low four bits.
constexpr uint32_t KnobWord(uint32_t knob, int steps) {
  return knob | (static_cast<uint32_t>(steps) & 0xF);
}

// A PC key (virtual-key code, exact modifiers) pressed: the front-panel key word.
struct PanelKeyMapping {
  UINT virtualKey;
  uint32_t modifiers;
  uint32_t word;
};
// A pair of PC keys turning a knob one step left or right per press.
struct PanelKnobKeys {
  UINT leftKey;
  UINT rightKey;
  uint32_t modifiers;
  uint32_t knob;
};
// The wheel with modifiers turning a knob one step per notch (forward is right).
struct PanelKnobWheel {
  uint32_t modifiers;
  uint32_t knob;
};

extern const std::vector<PanelKeyMapping> kPanelKeys;
extern const std::vector<PanelKnobKeys> kPanelKnobKeys;
extern const std::vector<PanelKnobWheel> kPanelKnobWheel;

// The words for a PC key press or release, appended to *words. False when the key is not on the
// panel (the window system gets it then). A knob key's press turns the knob, its release ends the
// turn; a panel key's release gives no word but is still the panel's.
bool MapPanelKey(UINT virtualKey, uint32_t modifiers, bool down, std::vector<uint32_t>* words);
// The knob keys of the desktop between press and release. A knob key's release ends its turn
// whatever modifiers are still held: people let go of Ctrl or Alt before the arrow key as often
// as after it, and a turn left open keeps the instrument's knobs waiting for its end.
class PanelKeyTracker {
 public:
  // As MapPanelKey, and the release of a key that turned a knob gives the release word.
  bool Map(UINT virtualKey, uint32_t modifiers, bool down, std::vector<uint32_t>* words);

 private:
  std::vector<UINT> turning_;
};
// The words for a wheel turn of `delta` (WHEEL_DELTA per notch) with the modifiers held: the knob
// steps (several words when the turn is larger than one word carries) and the release word.
// False when the modifiers turn no knob (the wheel goes to the window system then).
bool MapPanelWheel(uint32_t modifiers, int delta, std::vector<uint32_t>* words);

}  // namespace ui
