// The vertical settings of the analog channels: the 200-byte settings record of each channel
// (a stored format: the four records are sections 4 to 7 of every setup image), the input code
// that joins coupling and impedance, the coupling and impedance rules against the attached probe,
// the offset-reference conversion, the signal's vertical span and centre, and the reset of a
// channel's record to its defaults.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int32_t kChannelCount = 4;

#pragma pack(push, 1)
struct sChannelSettings {
  int32_t stateWord;           // reserved; kept by the reset
  int32_t displayed;           // 0: off, 1: on
  int32_t magnify;             // 1: ids 7 and 8 act as scale and offset
  char name[20];               // copied into the signal's label
  float hwOffset;              // at the front-end input, volts
  float offset;                // probe units
  float scale;                 // per division, probe units
  float magnifyOffset;
  float magnifyScale;
  int32_t coupling;            // 0..7
  int32_t impedance;           // 0..3
  int32_t inputCode;           // coupling + 8 x impedance
  int32_t bandwidthLimit;      // 0 off
  int32_t reserved68[2];
  int32_t slope;               // as an edge source
  int32_t twoState;
  float hwTriggerLevel;
  float hwSupplTriggerLevel;
  float triggerLevel;
  float supplTriggerLevel;
  float skew;                  // seconds
  int32_t reserved104;
  int32_t offsetReference;     // 0 top, 1 middle, 2 bottom
  int32_t probeRecord;         // the input's own probe setting, see kProbeRecord*
  float probeRatio;            // a user-defined probe's attenuation (ratio)
  uint8_t reserved120[32];
  int32_t referencePosition;   // divisions, 0..4
  int32_t reserved156[2];
  float extTrigRange;
  char labels[4][7];           // channel n uses slot n
  float serialOffset;
};
#pragma pack(pop)
static_assert(sizeof(sChannelSettings) == 200);
static_assert(offsetof(sChannelSettings, displayed) == 4);
static_assert(offsetof(sChannelSettings, name) == 12);
static_assert(offsetof(sChannelSettings, hwOffset) == 32);
static_assert(offsetof(sChannelSettings, scale) == 40);
static_assert(offsetof(sChannelSettings, magnifyScale) == 48);
static_assert(offsetof(sChannelSettings, coupling) == 52);
static_assert(offsetof(sChannelSettings, inputCode) == 60);
static_assert(offsetof(sChannelSettings, bandwidthLimit) == 64);
static_assert(offsetof(sChannelSettings, slope) == 76);
static_assert(offsetof(sChannelSettings, hwTriggerLevel) == 84);
static_assert(offsetof(sChannelSettings, triggerLevel) == 92);
static_assert(offsetof(sChannelSettings, skew) == 100);
static_assert(offsetof(sChannelSettings, offsetReference) == 108);
static_assert(offsetof(sChannelSettings, probeRecord) == 112);
static_assert(offsetof(sChannelSettings, probeRatio) == 116);
static_assert(offsetof(sChannelSettings, referencePosition) == 152);
static_assert(offsetof(sChannelSettings, extTrigRange) == 164);
static_assert(offsetof(sChannelSettings, labels) == 168);
static_assert(offsetof(sChannelSettings, serialOffset) == 196);

// What a channel record says of its input's probe: nothing (records written before it was kept,
// and inputs whose probe identifies itself and brings its own attenuation), no user-defined
// probe, or a user-defined probe of the attenuation probeRatio.
constexpr int32_t kProbeRecordNone = 0, kProbeRecordNoUserProbe = 1, kProbeRecordUserProbe = 2;

// The default record all four channels share.
const sChannelSettings& ChannelDefaultRecord();

// Coupling codes and impedance codes the rules below name.
constexpr int32_t kCouplingDc = 1;
constexpr int32_t kImpedance50Ohm = 0;
constexpr int32_t kImpedance1MOhm = 1;

// coupling + 8, 16 or 24 for an impedance code (low four bits) of 1, 2 or 3, else coupling.
int32_t InputCodeOf(int32_t coupling, int32_t impedance);

// What the attached probe fixes (a probe without a descriptor fixes impedance 4 and coupling 8
// where it is asked).
struct sProbeInputLimits {
  bool fixesImpedance;
  int32_t fixedImpedance;
  bool fixesCoupling;
  int32_t fixedCoupling;
};

// The outcome of a coupling or impedance request: the values that stand, and whether the probe
// replaced the request (which the user is told about).
struct sInputChoice {
  int32_t coupling;
  int32_t impedance;
  int32_t inputCode;
  bool replacedByProbe;
};
// Coupling request: a probe that fixes 50 ohm forces DC, one that fixes the coupling forces its
// coupling. An AC coupling never stands with 50 ohm: the impedance becomes 1 Mohm.
sInputChoice ResolveCouplingRequest(int32_t requested, int32_t impedance,
                                    const sProbeInputLimits& probe);
// Impedance request: a probe that fixes the impedance forces it; one that fixes an AC coupling
// forces 1 Mohm; then the same AC rule.
sInputChoice ResolveImpedanceRequest(int32_t requested, int32_t coupling,
                                     const sProbeInputLimits& probe);

// The offset given in reference `from` expressed in reference `to` (0 top, 1 middle, 2 bottom)
// for a full-scale range and a reference position in divisions.
double ConvertOffsetReference(double offset, int32_t from, int32_t to, int32_t position,
                              double fullScale);

// The channel signal's vertical span and centre for a scale, offset, reference and position.
struct sVerticalSpan {
  double span;
  double centre;
};
sVerticalSpan VerticalSpanOf(double scale, double offset, int32_t reference, int32_t position);

// Resets channel n's shadow record: the defaults, an empty name, the magnify pair equal to scale
// and offset, the current state word kept, channel 1 displayed and the others off; during a
// recall the skew becomes 0. The current magnify flag is cleared.
void ResetChannelRecord(int32_t n, sChannelSettings& shadow, sChannelSettings& current,
                        bool recallInProgress);
