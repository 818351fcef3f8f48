#include "sim/velmar_trigger_latch.h"

#include "sim/velmar_input_model.h"

namespace sim {
namespace velmar_trigger_latch {

constexpr int32_t kBankOfInput[4] = {1, 1, 0, 0};
constexpr int32_t kSecondInputShift = 8;
constexpr uint32_t kPath0 = 0x4, kPath0Inverted = 0x8, kPath1 = 0x1, kPath1Inverted = 0x2;
constexpr int32_t kAuxBank = 2;
constexpr uint32_t kAuxSelect = 0x800, kAuxFalling = 0x10;

}  // namespace velmar_trigger_latch

namespace vtl = velmar_trigger_latch;

sLatchRoute DecodeLatchRoute(const std::array<uint32_t, 4>& banks) {
  sLatchRoute r;
  for (int32_t input = 0; input < 4; ++input) {
    const uint32_t bits = banks[static_cast<size_t>(vtl::kBankOfInput[input])] >>
                          (input % 2 * vtl::kSecondInputShift);
    if ((bits & (vtl::kPath0 | vtl::kPath0Inverted | vtl::kPath1 | vtl::kPath1Inverted)) == 0)
      continue;
    r.routed = true;
    r.input = input;
    r.path = (bits & (vtl::kPath0 | vtl::kPath0Inverted)) != 0 ? 0 : 1;
    r.inverted = (bits & (r.path == 0 ? vtl::kPath0Inverted : vtl::kPath1Inverted)) != 0 &&
                 (bits & (r.path == 0 ? vtl::kPath0 : vtl::kPath1)) == 0;
    return r;
  }
  const uint32_t aux = banks[vtl::kAuxBank];
  if ((aux & vtl::kAuxSelect) != 0) {
    r.routed = r.aux = true;
    r.inverted = (aux & vtl::kAuxFalling) != 0;
  }
  return r;
}

void cVelmarTriggerLatch::Clear(const sLatchComparator& c, long double t) {
  latched_ = false;
  output_ = VelmarComparatorOutput(c.volts, c.centre, c.width, c.falling, output_);
  lastLook_ = t;
}

bool cVelmarTriggerLatch::See(const sLatchComparator& c, long double t) {
  if (c.crossing && *c.crossing <= t) latched_ = true;
  const bool output = VelmarComparatorOutput(c.volts, c.centre, c.width, c.falling, output_);
  if (output && !output_) latched_ = true;
  output_ = output;
  lastLook_ = t;
  return latched_;
}

}  // namespace sim
