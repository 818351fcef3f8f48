/*
 * Turns the level and mode registers, with the pulse DAC codes the caller passes in, into the
 * signal at the output, and works out which inputs the fixture shorts or lifts. Write keeps only
 * the level code and the mode; the signal is derived from them at each call. Changes made here to
 * the level, mode, errors or wiring raise generation_, so a result held from before can be
 * recognised as stale. Relays moves its phases only when called, so it has to be called at each
 * step of a null DAC sweep.
 */
#include "sim/aux_out.h"

#include <algorithm>

namespace sim {
namespace aux_out {
constexpr uint32_t kAuxOutCodeMask = 0xFFFF;
constexpr double kFastestRiseSeconds = 20e-12;
// A never written channel arrives as a negative code and must count as 0, not as a small negative
// voltage or duty.
int32_t Written(int32_t code) { return std::max(code, 0); }
}  // namespace aux_out

uint32_t cAuxOut::Read(uint32_t /*offset*/, uint32_t stored, cBoardAccess& /*board*/) {
  return stored;
}

void cAuxOut::Write(uint32_t offset, uint32_t value, uint32_t /*old*/, cBoardAccess& /*board*/) {
  if (offset == kRegLevel) {
    // While the strobe bit is set nothing is latched: 0x18000 followed by 0x8000 takes 0x8000 at
    // the second write.
    if (value & kStrobeBit) return;
    if (level_.exchange(value & aux_out::kAuxOutCodeMask) != (value & aux_out::kAuxOutCodeMask)) ++generation_;
  } else if (offset == kRegMode) {
    if (mode_.exchange(value) != value) ++generation_;
  }
}

double cAuxOut::Volts() const {
  if (mode_.load() != kDcMode) return 0.0;
  // With the default zero code, level 45916 gives (45916 - 32768) / 13148 = 1 V.
  return (static_cast<double>(level_.load()) - zeroCode_.load()) / kCodesPerVolt;
}

bool cAuxOut::TimingSignal(const sPulseDacs& dacs) const {
  return mode_.load() == kTimingMode && dacs.amplitude == kTimingDacCode &&
         dacs.riseTime == kTimingDacCode;
}

sSignal cAuxOut::Signal(const sPulseDacs& dacs) const {
  sSignal s;
  s.kind = eSignalKind::kDc;
  const uint32_t mode = mode_.load();
  if (mode == kDcMode) s.offset = Volts();
  // Mode 8 is both the edge mode and the timing mode, so the timing signal has to be ruled out
  // before any pulses are made.
  if (mode == kDcMode || mode == kOffMode || TimingSignal(dacs)) return s;
  if (tolvi_.load()) {
    if (mode == kTolviPulses) return Pulses(dacs, kEdgePulseHz);
    if (mode == kTolviFastEdge) return Pulses(dacs, kPulseHz);
    return s;  // the aux trigger's square and the trigger chip's output stay inside the board
  }
  return Pulses(dacs, mode == kEdgeMode ? kEdgePulseHz : kPulseHz);
}

sSignal cAuxOut::Pulses(const sPulseDacs& dacs, double hz) const {
  sSignal s;
  s.kind = eSignalKind::kPulse;
  s.freq = hz;
  s.vpp = aux_out::Written(dacs.amplitude) * kVoltsPerAmplitudeCode * (1.0 + amplitudeError_.load());
  s.offset = -s.vpp;
  // The clamp matters near the top: code 16383 alone would give a share of about 1.07.
  s.duty = std::clamp(aux_out::Written(dacs.duty) * kDutyPerCode + dutyError_.load(), 0.0, 1.0);
  s.rise = std::max(kSlowestRiseSeconds - aux_out::Written(dacs.riseTime) * kRiseSecondsPerCode,
                    aux_out::kFastestRiseSeconds);
  return s;
}

void cAuxOut::SetPulseErrors(double amplitudeError, double dutyError) {
  amplitudeError_.store(amplitudeError);
  dutyError_.store(dutyError);
  ++generation_;
}

void cAuxOut::Connect(uint32_t inputs) {
  connected_.store(inputs & kEverything);
  ++generation_;
}

void cAuxOut::Cap(uint32_t inputs) {
  caps_.store(inputs & kAllInputs);
  ++generation_;
}

void cAuxOut::SetAutoCap(bool on) {
  {
    std::lock_guard<std::mutex> hold(relayLock_);
    // A fresh lastCode of -1 makes a first code of 0 count as a change, which can start a sweep.
    relays_.fill(sRelay{});
  }
  autoCap_.store(on);
  ++generation_;
}

cAuxOut::sRelayState cAuxOut::Relays(const std::array<int32_t, 4>& nullCodes) const {
  sRelayState state;
  state.shorted = caps_.load();
  if (!autoCap_.load()) return state;
  std::lock_guard<std::mutex> hold(relayLock_);
  for (size_t n = 0; n < relays_.size(); ++n) {
    sRelay& r = relays_[n];
    const int32_t code = nullCodes[n];
    // An unchanged code leaves the phase alone, so repeated calls within one step are harmless.
    if (code != r.lastCode) {
      // A sweep goes up in steps of kNullSweepStep; any other code ends it.
      const bool nextStep = code == r.lastCode + kNullSweepStep;
      r.lastCode = code;
      switch (r.phase) {
        case eRelayPhase::kOpenSweep:
          r.phase = code == kNullSweepTop ? eRelayPhase::kBetweenSweeps
                    : nextStep            ? eRelayPhase::kOpenSweep
                                          : eRelayPhase::kIdle;
          break;
        case eRelayPhase::kBetweenSweeps:
          r.phase = code == kNullSweepFirst ? eRelayPhase::kShortSweep : eRelayPhase::kIdle;
          break;
        case eRelayPhase::kShortSweep:
          r.phase = code == kNullSweepTop ? eRelayPhase::kShortTop
                    : nextStep            ? eRelayPhase::kShortSweep
                                          : eRelayPhase::kIdle;
          break;
        default:
          r.phase = eRelayPhase::kIdle;
          break;
      }
      // Code 0 also restarts the first sweep at once when it broke off another phase.
      if (r.phase == eRelayPhase::kIdle && code == kNullSweepFirst)
        r.phase = eRelayPhase::kOpenSweep;
    }
    if (r.phase == eRelayPhase::kOpenSweep || r.phase == eRelayPhase::kBetweenSweeps)
      state.lifted |= 1u << n;
    if (r.phase == eRelayPhase::kShortSweep || r.phase == eRelayPhase::kShortTop)
      state.shorted |= 1u << n;
  }
  return state;
}

}  // namespace sim
