#include "sim/velmar_trigger_model.h"

#include <cstdio>
#include <cstdlib>

#include "sim/signal_source.h"

namespace sim {
namespace {

constexpr uint32_t kEdgeWord = 0xA050;
// The select codes of sources 0 and 2 (1 and 3 shifted 8), by family.
struct sSlopeCodes {
  uint32_t rising, falling;
};
constexpr sSlopeCodes kVelmarCodes{0x4, 0x8}, kKandorCodes{0x2, 0x1};
constexpr int32_t kSecondSourceShift = 8;
constexpr int32_t kBankOfSource[4] = {1, 1, 0, 0};
// Bank 2's selects of the aux trigger input.
constexpr uint32_t kAuxSelect = 0x800, kAuxFalling = 0x10;
// Two comparators this close watch the same level (a code apart, not two).
constexpr double kSameLevelCodes = 1.5;
// Threshold codes across full scale (sim/velmar_input_model.h).
constexpr double kLevelSpanCodes = 5344;

}  // namespace

sVelmarTrigger DecodeVelmarTrigger(const std::array<uint32_t, 4>& banks,
                                   const std::array<sVelmarInput, 4>& inputs,
                                   eTriggerFamily family) {
  const bool kandor = family == eTriggerFamily::kKandor;
  const uint32_t risingCode = kandor ? kKandorCodes.rising : kVelmarCodes.rising;
  const uint32_t fallingCode = kandor ? kKandorCodes.falling : kVelmarCodes.falling;
  sVelmarTrigger t;
  int32_t found = 0, source = 0;
  bool both = false;
  uint32_t bits = 0;
  for (int32_t s = 0; s < 4; ++s) {
    const uint32_t b = (banks[static_cast<size_t>(kBankOfSource[s])] >>
                        (s % 2 * kSecondSourceShift)) &
                       (risingCode | fallingCode);
    if (b == 0) continue;
    both = both || b == (risingCode | fallingCode);
    ++found;
    source = s;
    bits = b;
  }
  // Not decoded: the one source the banks select, if there is one, on its rising edge.
  auto fail = [&](std::string why) {
    t.why = std::move(why);
    t.source = found == 1 ? source : 0;
    t.rising = true;
    return t;
  };
  if (banks[3] != kEdgeWord) {
    char text[80];
    std::snprintf(text, sizeof text, "mode word 0x%X is not an edge trigger", banks[3]);
    return fail(text);
  }
  if (banks[2] != 0) {
    if ((banks[2] & ~kAuxFalling) != kAuxSelect || found != 0)
      return fail("the line source is not simulated");
    t.decoded = true;
    t.aux = true;
    t.rising = (banks[2] & kAuxFalling) == 0;
    return t;
  }
  if (found != 1) return fail(found == 0 ? "no source is selected" : "several sources are selected");
  if (both) return fail("the source is selected for both slopes");
  const sVelmarInput& in = inputs[static_cast<size_t>(source)];
  t.decoded = true;
  t.source = source;
  if (kandor) {
    t.rising = bits == risingCode;
    t.midLevel = true;
    return t;
  }
  const sVelmarComparatorState& first = in.comparators[0];
  const sVelmarComparatorState& second = in.comparators[1];
  t.rising = bits == risingCode && !first.falling;
  // With hysteresis each comparator switches at its band's far edge: calibrated levels of the two
  // edges lie a band apart in code, and meet where they switch.
  const double oneCode = in.fullScale / kLevelSpanCodes;
  t.either = second.on && second.falling == t.rising &&
             std::abs(in.TriggerLevel(1) - in.TriggerLevel(0)) <=
                 (in.HysteresisVolts(0) + in.HysteresisVolts(1)) / 2 + kSameLevelCodes * oneCode;
  const double half = in.HysteresisVolts(0) / 2;
  t.level = in.TriggerLevel() + (t.rising ? half : -half);
  return t;
}

bool VelmarComparatorHigh(const sVelmarInput& input, const cInputSignal& signal, long double t) {
  const double volts = signal.Volts(t);
  const double level = input.TriggerLevel(0);
  return input.comparators[0].falling ? volts < level : volts > level;
}

}  // namespace sim
