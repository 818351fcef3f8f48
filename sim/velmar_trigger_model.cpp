#include "sim/velmar_trigger_model.h"

#include <cstdio>

namespace sim {
namespace {

constexpr uint32_t kEdgeWord = 0xA050;
constexpr uint32_t kRisingLow = 0x4, kFallingLow = 0x8;  // sources 0 and 2; 1 and 3 shifted 8
constexpr int32_t kSecondSourceShift = 8;
constexpr int32_t kBankOfSource[4] = {1, 1, 0, 0};

}  // namespace

sVelmarTrigger DecodeVelmarTrigger(const std::array<uint32_t, 4>& banks,
                                   const std::array<sVelmarInput, 4>& inputs) {
  sVelmarTrigger t;
  auto fail = [&](std::string why) {
    t.why = std::move(why);
    t.source = 0;
    t.rising = true;
    return t;
  };
  if (banks[3] != kEdgeWord) {
    char text[80];
    std::snprintf(text, sizeof text, "mode word 0x%X is not an edge trigger", banks[3]);
    return fail(text);
  }
  if (banks[2] != 0) return fail("the auxiliary or line source is not simulated");
  int32_t found = 0;
  for (int32_t s = 0; s < 4; ++s) {
    const uint32_t bits = (banks[kBankOfSource[s]] >> (s % 2 * kSecondSourceShift)) &
                          (kRisingLow | kFallingLow);
    if (bits == 0) continue;
    if (bits == (kRisingLow | kFallingLow)) return fail("a source is set for both slopes");
    ++found;
    t.source = s;
    t.rising = bits == kRisingLow;
  }
  if (found != 1) return fail(found == 0 ? "no source is selected" : "several sources are selected");
  t.decoded = true;
  const sVelmarInput& in = inputs[static_cast<size_t>(t.source)];
  t.rising = t.rising && !in.fallingSlope;
  t.level = in.TriggerLevel();
  return t;
}

}  // namespace sim
