// The actuation counts of the input relays, which wear out: the acquisition interface hands
// them to the service dialogs as one record (each input's relays in a block of five, with their
// names) and presets them. A family whose board switches relays lists them by input in a
// cInputRelays and answers from it.
#pragma once
#include <cstdint>
#include <vector>

class cRelay;

constexpr int32_t kRelayInputs = 4;     // hardware inputs 0-3
constexpr int32_t kRelayBlock = 5;      // input k's relays start at index 5·k
constexpr int32_t kRelaySlots = kRelayInputs * kRelayBlock;
constexpr int32_t kRelayNameBytes = 20;

struct sRelayActuations {
  int32_t perInput = 0;                       // relays of every input
  char names[kRelaySlots][kRelayNameBytes] = {};
  uint32_t counts[kRelaySlots] = {};
};

class cInputRelays {
 public:
  // Relay `relay` of hardware input 0-3 is the next of its block; past five, or for another
  // input, nothing is listed.
  void Add(int32_t input, const char* name, cRelay* relay);
  // The counts and names of the listed relays; false when there are none.
  bool Read(sRelayActuations* out) const;
  // Every relay counter of the input := count.
  void Preset(int32_t input, uint32_t count) const;

 private:
  struct sEntry {
    int32_t slot;
    const char* name;
    cRelay* relay;
  };
  std::vector<sEntry> entries_;
  int32_t listed_[kRelayInputs] = {};
};
