/*
 * Lists relays in fixed blocks per input, so a slot number alone gives both the input and the
 * position.
 */
#include "acquisition/relay_actuations.h"

#include <algorithm>
#include <cstring>

#include "acquisition/relay.h"

void cInputRelays::Add(int32_t input, const char* name, cRelay* relay) {
  if (input < 0 || input >= kRelayInputs || relay == nullptr || listed_[input] >= kRelayBlock)
    return;
  // The second relay of input 2 gets slot 2 * 5 + 1 = 11. The name pointer is kept, so its text
  // must outlive this object.
  entries_.push_back({input * kRelayBlock + listed_[input]++, name ? name : "", relay});
}

bool cInputRelays::Read(sRelayActuations* out) const {
  *out = sRelayActuations{};
  if (entries_.empty()) return false;
  out->perInput = *std::max_element(std::begin(listed_), std::end(listed_));
  for (const sEntry& e : entries_) {
    std::strncpy(out->names[e.slot], e.name, kRelayNameBytes - 1);
    out->counts[e.slot] = e.relay->GetSwitchCount();
  }
  return true;
}

void cInputRelays::Preset(int32_t input, uint32_t count) const {
  for (const sEntry& e : entries_)
    if (e.slot / kRelayBlock == input) e.relay->SetSwitchCount(count);
}
