/*
 * Works out which qualifier the logic trigger's registers set up and how long after a pulse's fall
 * the trigger comes, as a fixed path plus a line delay such as DelayNs gives.
 */
#include "sim/logic_trigger_delays.h"

namespace sim {

eLogicQualifier sLogicDelayLine::QualifierOf(const std::array<uint8_t, 64>& regs) {
  if ((regs[kRegRun] & kRunning) != kRunning) return eLogicQualifier::kNone;
  if (regs[kRegModeField] == kDelayModeField) return eLogicQualifier::kDelay;
  if (regs[kRegModeField] == kCountedModeField && regs[kRegModeFlag] == kCountedModeFlag)
    return eLogicQualifier::kDuration;
  return eLogicQualifier::kNone;
}

double sLogicDelayLine::DelayNs(uint8_t clockSelect, uint8_t physicalSelect, double errorNs) {
  constexpr uint8_t kHalf = 7, kHalfBits = 3, kSelectBits = 63;
  const uint8_t p = physicalSelect & kSelectBits;
  // Swaps the 3-bit halves: select 1 becomes logical 8, so 10 + 8 * 1.5 gives 22 ns, or 17 with
  // the clock select set.
  const int32_t logical = ((p & kHalf) << kHalfBits) | ((p >> kHalfBits) & kHalf);
  return kFirstNs + logical * kStepNs - ((clockSelect & 1) != 0 ? kHalfClockNs : 0) + errorNs;
}

std::optional<double> sLogicDelayLine::TriggerAfterFallNs(eLogicQualifier q, double lineNs,
                                                          double lowNs) {
  switch (q) {
    case eLogicQualifier::kDelay: return kDelayPathNs + lineNs;
    case eLogicQualifier::kDuration:
      // The comparison is strict: with a 22 ns line, a low phase of exactly 82 ns does not
      // trigger.
      if (kQualifierPathNs + lineNs < lowNs) return kQualifierPathNs + lineNs;
      return std::nullopt;
    default: return std::nullopt;
  }
}

}  // namespace sim
