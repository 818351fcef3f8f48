#include "sim/aux_out.h"

namespace sim {
namespace {
constexpr uint32_t kAuxOutCodeMask = 0xFFFF;
}  // namespace

uint32_t cAuxOut::Read(uint32_t /*offset*/, uint32_t stored, cBoardAccess& /*board*/) {
  return stored;
}

void cAuxOut::Write(uint32_t offset, uint32_t value, uint32_t /*old*/, cBoardAccess& /*board*/) {
  if (offset == kRegLevel) {
    if (value & kStrobeBit) return;
    if (level_.exchange(value & kAuxOutCodeMask) != (value & kAuxOutCodeMask)) ++generation_;
  } else if (offset == kRegMode) {
    if (mode_.exchange(value) != value) ++generation_;
  }
}

double cAuxOut::Volts() const {
  if (mode_.load() != kDcMode) return 0.0;
  return (static_cast<double>(level_.load()) - kZeroCode) / kCodesPerVolt;
}

void cAuxOut::Connect(uint32_t inputs) {
  connected_.store(inputs & kAllInputs);
  ++generation_;
}

}  // namespace sim
