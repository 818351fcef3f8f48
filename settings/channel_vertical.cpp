/*
 * Holds the rules and arithmetic behind an analog channel's vertical settings; apart from one
 * constant default record it keeps no state. Coupling and impedance requests first let the probe
 * override the requested value, then pass through one shared step that applies the AC rule and
 * derives the input code. The offset conversion and the span calculation use the same shift, so
 * changing the reference keeps the centre when the full scale is eight divisions.
 */
#include "settings/channel_vertical.h"

#include <cstring>

#include "settings/channel_sets.h"

const sChannelSettings& ChannelDefaultRecord() {
  static const sChannelSettings kDefaults = [] {
    sChannelSettings d{};
    d.displayed = 1;
    std::memcpy(d.name, "Channel1", 9);
    d.scale = 1.0f;
    d.magnifyScale = 0.1f;
    d.coupling = 1;
    d.impedance = 0;
    d.inputCode = 1;
    d.slope = 1;
    d.hwSupplTriggerLevel = -0.2f;
    d.supplTriggerLevel = -0.2f;
    d.offsetReference = 1;
    d.extTrigRange = 1.0f;
    for (int32_t n = 0; n < kChannelCount; ++n) d.labels[n][0] = static_cast<char>('1' + n);
    return d;
  }();
  return kDefaults;
}

int32_t InputCodeOf(int32_t coupling, int32_t impedance) {
  const int32_t i = impedance & 0xF;
  return i >= 1 && i <= 3 ? coupling + 8 * i : coupling;
}

namespace {

// The caller settles `replaced`, so the AC rule's own change of impedance does not set it:
// coupling 3 requested at impedance 0 without probe limits gives {3, 1, 11, false}.
sInputChoice Finish(int32_t coupling, int32_t impedance, bool replaced) {
  if (impedance == kImpedance50Ohm && IsAcCoupling(coupling)) impedance = kImpedance1MOhm;
  return {coupling, impedance, InputCodeOf(coupling, impedance), replaced};
}
}  // namespace

sInputChoice ResolveCouplingRequest(int32_t requested, int32_t impedance,
                                    const sProbeInputLimits& probe) {
  int32_t coupling = requested;
  // Tested first, so DC wins even when the probe also fixes another coupling.
  if (probe.fixesImpedance && probe.fixedImpedance == kImpedance50Ohm) {
    coupling = kCouplingDc;
  } else if (probe.fixesCoupling) {
    coupling = probe.fixedCoupling;
  }
  return Finish(coupling, impedance, coupling != requested);
}

sInputChoice ResolveImpedanceRequest(int32_t requested, int32_t coupling,
                                     const sProbeInputLimits& probe) {
  int32_t impedance = requested;
  if (probe.fixesImpedance) {
    impedance = probe.fixedImpedance;
  } else if (probe.fixesCoupling && IsAcCoupling(probe.fixedCoupling)) {
    impedance = kImpedance1MOhm;
  }
  return Finish(coupling, impedance, impedance != requested);
}

double ConvertOffsetReference(double offset, int32_t from, int32_t to, int32_t position,
                              double fullScale) {
  if (from == to) return offset;
  // With position 0 and full scale 8, k is 4, so offset 0 at the top becomes -8 at the bottom; at
  // position 4 nothing moves.
  const double k = (4 - position) * fullScale / 8.0;
  return offset + (from - to) * k;
}

sVerticalSpan VerticalSpanOf(double scale, double offset, int32_t reference, int32_t position) {
  const double shift = (4 - position) * scale;
  double centre = offset;
  if (reference == 0) centre = offset - shift;
  if (reference == 2) centre = offset + shift;
  return {8.0 * scale, centre};
}

void ResetChannelRecord(int32_t n, sChannelSettings& shadow, sChannelSettings& current,
                        bool recallInProgress) {
  // Read before the defaults overwrite the whole record.
  const float keptSkew = shadow.skew;
  shadow = ChannelDefaultRecord();
  shadow.name[0] = 0;
  shadow.magnifyScale = shadow.scale;
  shadow.magnifyOffset = shadow.offset;
  shadow.stateWord = current.stateWord;
  shadow.displayed = n == 0 ? 1 : 0;
  current.magnify = 0;
  shadow.skew = recallInProgress ? 0.0f : keptSkew;
}
