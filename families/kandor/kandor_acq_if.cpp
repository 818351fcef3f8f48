/*
 * Builds the list of allowed sample rates and routes the acquisition interface's requests to
 * global hardware objects, mostly doing nothing or giving a neutral answer when such an object is
 * absent. The top rate code is worked out in one function from the mode, the doubling flag, the
 * model's pairing flag and the full-rate override. The rate model turns that code into its allowed
 * list, and the interface uses the same function as the reference for choosing a correction
 * filter. Because the override and the doubling flag are globals, a change to them reaches a rate
 * model only at its next Rebuild.
 */
#include "families/kandor/kandor_acq_if.h"

#include "acquisition/panel_key_map.h"
#include "calibration/self_cal.h"
#include "calibration/trig_cal_if.h"
#include "core/instrument_info.h"
#include "core/options.h"
#include "families/kandor/kandor_acq_hw_vars.h"
#include "families/kandor/kandor_cal_block.h"
#include "families/kandor/kandor_cal_values.h"
#include "families/kandor/kandor_regs.h"
#include "families/kandor/kandor_relays.h"
#include "hardware/memctl/quillon_util.h"
#include "signals/acq_record_words.h"
#include "signals/constant_sets.h"
#include "signals/sample_rate_ladder.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"

namespace Kandor {

namespace kandor_acq_if {
constexpr int32_t kRateMode1Top = 47;
// The candidates run from 0 to 49, which also sizes the list in Rebuild.
constexpr int32_t kNeverAllowedCode = 45, kLastCandidate = 49;
constexpr int32_t kSlowMemCtlMode = 10, kNormalMemCtlMode = 1;
struct sSensorRange {
  int32_t key;
  float low, high;
};
constexpr sSensorRange kSensorRanges[] = {
    {0, 10000000.0f, 12000000.0f}, {1, 10000000.0f, 12000000.0f}, {2, 2000000.0f, 3000000.0f}};
// The calibration-signal route's values: ORed in by modes 0-2, written by modes 3 and 4.
constexpr uint32_t kCalModeBits[3] = {3, 9, 5};
constexpr uint32_t kCalMode3 = 1, kCalMode4 = 0;
// The snapshot selector of the memory-controller utility's save and restore.
constexpr int32_t kChipStateSelector = 2;
constexpr int32_t kAnalogChannels = 4, kExtTriggerChannel = 3;
constexpr int32_t kFirstDigital = 4, kLastTwoPodDigital = 19, kLastDigital = 35;
constexpr int32_t kFourPods = 4;

const sSensorRange* FindSensor(int32_t key) {
  for (const sSensorRange& r : kSensorRanges)
    if (r.key == key) return &r;
  return nullptr;
}

// The pointer to member lets the four latch setters share one null check; any nonzero value
// switches on.
void WriteSwitch(cLatchBits<unsigned int> sAcqControlFields::*field, int32_t on) {
  if (g_pAcqControlFields) (g_pAcqControlFields->*field).WriteAt(on ? 1 : 0, 0);
}
}  // namespace kandor_acq_if

bool KandorPairsConverters() { return g_InstrumentInfo.Model().muxing != 0; }

int32_t KandorMaxRateCode(int32_t mode, int32_t doubled) {
  if (mode == 1) return kandor_acq_if::kRateMode1Top;
  // A model whose converters serve two of four channels each runs them a step slower unless they
  // are paired.
  const bool reduced = KandorPairsConverters() && g_FullRateOverride == 0;
  // With paired converters and the override off, the codes are 47 and, doubled, 48; with the
  // override on they are 48 and 49. Mode 1 has already returned 47, whatever the other flags say.
  if (doubled) return reduced ? 48 : 49;
  return reduced ? 47 : 48;
}

cKandorAcqSmplRate::cKandorAcqSmplRate(int32_t mode) : cHwAcqSmplRate(mode), mode_(mode) {
  using namespace kandor_acq_if;
  // Rebuild reads mode_, so it must be initialised before this call. During construction the call
  // binds to this class's Rebuild, even when a further derived object is being built.
  Rebuild(kPickMaxRateCode, mode == 1 ? kSlowMemCtlMode : kNormalMemCtlMode);
}

void cKandorAcqSmplRate::SetFullRateOverride(int32_t on) {
  if (kind_ == 1) return;
  // The flag has to be set before Rebuild, which reads it through KandorMaxRateCode: switching it
  // on moves an undoubled top code from 47 to 48. Other models leave the global alone.
  if (KandorPairsConverters()) g_FullRateOverride = on != 0 ? 1 : 0;
  Rebuild(kPickMaxRateCode, 1);
}

double cKandorAcqSmplRate::GetMaxRate() const { return RateLadderAt(maxRateCode_); }

void cKandorAcqSmplRate::Rebuild(int32_t code, int32_t mode) {
  using namespace kandor_acq_if;
  // The pick code is resolved before the comparison below, so a repeated request that leads to the
  // same top code returns without rebuilding the list.
  if (code == kPickMaxRateCode) code = KandorMaxRateCode(mode_, g_DoubleRateFlag);
  if (mode == memCtlMode_ && code == maxRateCode_) return;
  ++rebuilds_;
  memCtlMode_ = mode;
  maxRateCode_ = code;
  // Doubling is judged by the resulting code, not by g_DoubleRateFlag: a model reduced to 48 is
  // filtered as undoubled even while the flag is set.
  const bool doubled = code == kLastCandidate;
  int32_t list[kLastCandidate + 1];
  int32_t n = 0;
  // The loop does not compare c with the top code; the limit comes from IsRateAllowed alone. One
  // code is skipped, so at most 49 of the 50 entries are used.
  for (int32_t c = 0; c <= kLastCandidate; ++c)
    if (c != kNeverAllowedCode && IsRateAllowed(RateLadderAt(c), doubled)) list[n++] = c;
  SetAllowedRates(list, n);
  nominalCode_ = code;
}

double cKandorAcqSmplRate::GetDecimationRatio(double rate) const {
  // With top code 47 (1 GSa/s), a rate of 250 MSa/s gives 4.
  return rate > 0 ? RateLadderAt(maxRateCode_) / rate : 0.0;
}

int32_t cKandorAcqIF::GetMaxMemoryDepth() { return cKandorAcqHwVars().GetMaxMemoryDepth(0, 0, 0); }

int32_t cKandorAcqIF::GetFixedDigitalDepth() { return cKandorAcqHwVars::kDigitalDepth; }

int32_t cKandorAcqIF::GetSampleRateCode(int32_t doubled) { return KandorMaxRateCode(0, doubled); }

int32_t cKandorAcqIF::SelectCorrectionFilter(int32_t signal) {
  cScopeSignal* s = g_pSignalMgr ? g_pSignalMgr->Signal(signal) : nullptr;
  if (!s || !(AcqRecordWords(signal).statusWord & kCorrectionOn)) return 0;
  // The reference is the shortest interval the model can reach at present, with doubling. The
  // filter is chosen only for a signal sampled at that rate, the limit of 1.001 leaving room for
  // rounding; at half the rate the ratio is 2 and the answer is 0.
  const double reference = IntervalLadderAt(KandorMaxRateCode(0, 1));
  if (!(reference > 0)) return 0;
  return s->GetSampleInterval(kContextCurrent) / reference <= kCorrectionRatioLimit
             ? kCorrectionFilter
             : 0;
}

double cKandorAcqIF::GetSensorLimitLow(int32_t key) {
  const auto* r = kandor_acq_if::FindSensor(key);
  return r ? r->low : 0.0;
}

double cKandorAcqIF::GetSensorLimitHigh(int32_t key) {
  const auto* r = kandor_acq_if::FindSensor(key);
  return r ? r->high : 0.0;
}

void cKandorAcqIF::SetTrigChipParam(int32_t channel, int32_t state, int32_t which) {
  SetChannelRelay(channel, state, which);
}

void cKandorAcqIF::BuildChannelMasks() {
  using namespace kandor_acq_if;
  sSignalSet& channels = g_InstalledChannels;
  const bool four = g_InstrumentInfo.IsFourChannel();
  const bool extChannel = g_InstrumentInfo.HasExtTriggerChannel();
  if (g_InstrumentInfo.IsHwPresent(cInstrumentInfo::kAllHwPresent)) {
    // Ids are only added to the installed set here, so one left from an earlier call stays in it.
    // With hardware present, the external trigger channel is not added to this set on a
    // two-channel model.
    channels.Add(0);
    channels.Add(1);
    if (four) {
      channels.Add(2);
      channels.Add(3);
    }
  } else {
    channels.Add(0);
    channels.Add(1);
    if (four) channels.Add(2);
    if (four || extChannel) channels.Add(3);
  }
  if (g_InstrumentInfo.IsMixedSignal()) {
    // Four pods give ids 4 to 35, any other count 4 to 19.
    const int32_t last =
        g_InstrumentInfo.GetDigitalPodCount() == kFourPods ? kLastDigital : kLastTwoPodDigital;
    for (int32_t id = kFirstDigital; id <= last; ++id) channels.Add(id);
  }
  sSignalSet& acquirable = g_EverInstalledChannels;
  // The second set is made to match the first over ids 0 to 35, including removals.
  for (int32_t id = 0; id <= kLastDigital; ++id) {
    if (channels.Test(id)) acquirable.Add(id);
    else acquirable.Remove(id);
  }
  // This must follow the loop, which would remove id 3 again on a model where it is not an
  // installed channel.
  if (extChannel) acquirable.Add(kExtTriggerChannel);
}

int32_t cKandorAcqIF::RunPeriodicSelfCal(int32_t arg) {
  // With no hardware or no self-calibration object there is nothing to rearm, and that counts as
  // success.
  if (!g_InstrumentInfo.IsHwPresent(cInstrumentInfo::kAllHwPresent) || !g_pSelfCal) return 1;
  return g_pSelfCal->Rearm(arg) ? 1 : 0;
}

void cKandorAcqIF::SaveHardwareState() {
  if (g_pQuillonUtil) g_pQuillonUtil->SaveChipStates(kandor_acq_if::kChipStateSelector);
}

void cKandorAcqIF::RestoreHardwareState() {
  if (g_pQuillonUtil) g_pQuillonUtil->RestoreChipStates(kandor_acq_if::kChipStateSelector);
}

void cKandorAcqIF::SetCalSignalMode(int32_t mode) {
  using namespace kandor_acq_if;
  if (!g_pAcqControlFields) return;
  cLatchBits<unsigned int>& route = g_pAcqControlFields->calSignalRoute;
  const uint32_t current = route.GetValue();
  // Modes 0 to 2 add to what is already routed: from 0, mode 0 and then mode 2 give 3 | 5 = 7.
  // Modes 3 and 4 replace the whole value, so they are the way to drop bits.
  if (mode >= 0 && mode < 3) route.Write(current | kCalModeBits[mode]);
  else if (mode == 3) route.Write(kCalMode3);
  else if (mode == 4) route.Write(kCalMode4);
}

void cKandorAcqIF::CalSignalOff() {
  using namespace kandor_acq_if;
  if (!g_pAcqControlFields) return;
  cLatchBits<unsigned int>& route = g_pAcqControlFields->calSignalRoute;
  // The first write replaces the old route and the next two build on it: 3, then 3 | 9 = 11, then
  // 11 | 5 = 15, as long as GetValue returns the last value written.
  route.Write(kCalModeBits[0]);
  route.Write(route.GetValue() | kCalModeBits[1]);
  route.Write(route.GetValue() | kCalModeBits[2]);
}

double cKandorAcqIF::GetChannelTimeOffset(int32_t source) {
  const double delay = GetTrigSourceDelay(source);
  // The range check also guards the slotSkew index; other sources get the plain delay.
  if (source < 0 || source >= kandor_acq_if::kAnalogChannels) return delay;
  return delay + KandorCalBlock().slotSkew[source];
}

void cKandorAcqIF::SetLatchA(int32_t on) {
  kandor_acq_if::WriteSwitch(&sAcqControlFields::calRouteA, on);
}
void cKandorAcqIF::SetLatchB(int32_t on) {
  kandor_acq_if::WriteSwitch(&sAcqControlFields::calRouteB, on);
}
void cKandorAcqIF::SetLatchC(int32_t on) {
  kandor_acq_if::WriteSwitch(&sAcqControlFields::calRouteC, on);
}
void cKandorAcqIF::SetLatchD(int32_t on) {
  kandor_acq_if::WriteSwitch(&sAcqControlFields::trigOutEnable, on);
}

uint32_t cKandorAcqIF::MapPanelCode(uint32_t code) {
  return MapKandorKeyCode(code, g_CmdSwitches.kandorKeys != 0);
}

bool cKandorAcqIF::IsValidPanelCode(uint32_t code) { return IsKeyLayoutPanelCode(code); }

double cKandorAcqIF::GetExtTrigTimeOffset() { return GetAuxTrigSkewCal(); }

void cKandorAcqIF::SetTriggerPathLatch(int32_t flag) {
  if (g_pControlFields) g_pControlFields->trigPath.Write(flag == 0 ? 1 : 0);
}

}  // namespace Kandor
