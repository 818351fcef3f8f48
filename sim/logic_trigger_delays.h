// The logic trigger's delay line, as the calibrator's trigger-path pulse meets it. Register 2's bit
// 0 (the clock select) takes half a clock period off; register 3 holds the 6-bit delay select with
// its 3-bit halves swapped, each logical step kStepNs longer. The profile seeds the line's error
// (`sim.ltrig.delay_error_ns`), which shifts every delay.
//
// While the logic trigger runs (register 0 bits 0 and 1) the line qualifies the trigger:
//   delay mode (register 9 = 12): the trigger comes the delay path and the line after each
//     falling edge of the pulse;
//   counted pattern mode (register 9 = 17, register 49 = 1; the duration and the time-out): a
//     pulse whose low phase outlasts the qualifier path and the line triggers that long after its
//     fall, a shorter one never does.
#pragma once
#include <array>
#include <cstdint>
#include <optional>

namespace sim {

enum class eLogicQualifier { kNone, kDelay, kDuration };

struct sLogicDelayLine {
  static constexpr double kFirstNs = 10, kStepNs = 1.5, kHalfClockNs = 5;
  // The fixed paths before the line: the delay trigger's and the pattern qualifier's.
  static constexpr double kDelayPathNs = 95, kQualifierPathNs = 60;
  static constexpr int32_t kRegRun = 0, kRegClockSelect = 2, kRegDelaySelect = 3, kRegModeField = 9,
                           kRegModeFlag = 49;
  static constexpr uint8_t kRunning = 3, kDelayModeField = 12, kCountedModeField = 17,
                           kCountedModeFlag = 1;

  // The qualifier the registers set up (registers 0-63 as they hold).
  static eLogicQualifier QualifierOf(const std::array<uint8_t, 64>& regs);
  // The line's delay for the clock select and the delay select as register 3 holds it.
  static double DelayNs(uint8_t clockSelect, uint8_t physicalSelect, double errorNs);
  // How long after a falling edge of a pulse whose low phase lasts `lowNs` the qualified trigger
  // comes (none: that pulse never triggers).
  static std::optional<double> TriggerAfterFallNs(eLogicQualifier q, double lineNs, double lowNs);
};

}  // namespace sim
