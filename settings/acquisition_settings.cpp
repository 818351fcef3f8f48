#include "settings/acquisition_settings.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>
#include <cstdio>

#include "acquisition/acq_cycles.h"
#include "acquisition/acq_if.h"
#include "acquisition/acq_loop.h"
#include "acquisition/acq_start.h"
#include "acquisition/muxing_config.h"
#include "acquisition/window_template.h"
#include "core/analysis_requests.h"
#include "core/contract.h"
#include "core/instrument_info.h"
#include "core/key_bindings.h"
#include "core/number_format.h"
#include "core/options.h"
#include "core/run_state.h"
#include "core/source_names.h"
#include "platform/os/sync.h"
#include "math/derived_defs.h"
#include "settings/acquisition_records.h"
#include "settings/channel_groups.h"
#include "settings/channel_sets.h"
#include "signals/constant_sets.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/display_switches.h"
#include "settings/settings_bracket.h"
#include "settings/setup_slots.h"
#include "settings/timebase.h"
#include "signals/analyzer.h"
#include "signals/base_filter.h"
#include "signals/measurement_state.h"
#include "signals/sample_rate_ladder.h"
#include "signals/sample_rates.h"
#include "signals/scope_signal.h"
#include "signals/signal_analysis_record.h"
#include "signals/signal_mgr.h"

alignas(8) sAcqSettingsRecord g_AcqRecord{}, g_AcqShadow{}, g_AcqDefaults{};
std::atomic<int32_t> g_CompletionCounter{0};

namespace {

cAcqIF& Acq() {
  static cAcqIF base;
  return g_pAcqIF ? *g_pAcqIF : base;
}

bool On(int32_t group, int32_t id) { return FindControl(group, id) && GetControlInt(group, id) != 0; }
bool RollMode() { return On(kGroupDisplayConfig, 5); }
// A settings recall is the nesting in which the acquisition settings leave the modes alone.
bool Nesting() { return IsRecallInProgress(); }

// The rates a board without a family of its own offers: 0.5 Sa/s to 1 GSa/s.
const cAcqSmplRate* DefaultRateTable(int32_t) {
  static const cAcqSmplRate* table = [] {
    auto* t = new cAcqSmplRate;
    int32_t idx[48];
    for (int32_t i = 0; i < 48; ++i) idx[i] = i;
    t->SetAllowedRates(idx, 48);
    return t;
  }();
  return table;
}
cContract<cAcqSettingsNeighbours> g_neighbours;
cAcqSettingsNeighbours& N() { return g_neighbours.Get(); }

// The processing flag of each analog channel's filter.
int32_t g_processingFlag[kAnalogChannelCount] = {};

int32_t g_displayMode = 0;
sSignalSet g_rateModeAllowed(3, 0), g_depthModeAllowed(3, 0), g_samplingAllowed(2, 2),
    g_averagingAllowed(4, 0), g_decimationAllowed(3, 3), g_processingAllowed(9, 6),
    g_levelAllowed(7, 7), g_bandwidthAllowed(3, 3);

// ---- Names

const char* const nRate = "sampling rate";
const char* const nDepth = "memory depth";
const char* const nSampling = "sampling mode";
const char* const nAveraging = "averaging";
const char* const nDecimation = "Decimation Mode";
const char* const nCount = "# of averages";
const char* const nEnsemble = "ensemble count";
const char* const nCompletion = "completion";
const char* const nProcessing = "9-bit BW Filter";
const char* const nLevel = "interpolation";
const char* const nBest = "Best";
const char* const nConfig = "configuration";
const char* const nComm = "communication";
const char* const nExpand = "Expand about";
const char* const nEnhanced = "Enhanced Bandwidth";
const char* const nBandwidth = "Bandwidth";

const char* const eAuto = "automatic";
const char* const eManual = "manual";
const char* const eUnderComm = "Under Communication";
const char* const eRealTime = "real time";
const char* const eEquivalent = "equivalent time";
const char* const eOff = "off";
const char* const eOn = "on";
const char* const ePath = "Path";
const char* const eLog = "Log";
const char* const eEqualSpace = "Decimation Mode Equal Space";
const char* const ePeak = "Decimation Mode Peak";
const char* const eHiRes = "Decimation Mode Hi Res";
const char* const eNone = "none";
const char* const eTest = "test";
const char* const ePeakDetect = "peak detect";
const char* const eIsi = "ISI";
const char* const eInterp = "interpolation";
const char* const eNineBit = "9-bit BW Filter";
const char* const eSmoothing = "smoothing";
const char* const eThruput = "thruput";
const char* const eFlatness = "flatness";
const char* const e2G = "2GSa/s";
const char* const e4G = "4GSa/s";
const char* const eCenter = "Expand about center";
const char* const eGround = "Expand about ground";
const char* const eStandard = "standard";
const char* const eIncreased = "Increased";
const char* const eNoise = "Noise Reduction";

sOneOfNEntry g_rateModeEntries[] = {
    {1, 0, 0, &eAuto, nullptr}, {0, 0, 0, &eManual, nullptr}, {2, 0, 0, &eUnderComm, nullptr}};
sOneOfNEntry g_depthModeEntries[] = {
    {1, 0, 0, &eAuto, nullptr}, {0, 0, 0, &eManual, nullptr}, {2, 0, 0, &eUnderComm, nullptr}};
sOneOfNEntry g_samplingEntries[] = {{1, 0, 0, &eRealTime, nullptr},
                                    {0, 0, 0, &eEquivalent, nullptr}};
sOneOfNEntry g_averagingEntries[] = {{0, 0, 0, &eOff, nullptr},
                                     {1, 0, 0, &eOn, nullptr},
                                     {2, 0, 0, &ePath, nullptr},
                                     {3, 0, 0, &eLog, nullptr}};
sOneOfNEntry g_decimationEntries[] = {
    {0, 0, 0, &eEqualSpace, nullptr}, {1, 0, 0, &ePeak, nullptr}, {2, 0, 0, &eHiRes, nullptr}};
sOneOfNEntry g_switchEntries[] = {{0, 0, 0, &eOff, nullptr}, {1, 0, 0, &eOn, nullptr}};
sOneOfNEntry g_commEntries[] = {{0, 0, 0, &eOff, nullptr}, {1, 0, 0, &eOn, nullptr}};
sOneOfNEntry g_processingEntries[] = {
    {0, 0, 0, &eNone, nullptr},        {1, 0, 0, &eTest, nullptr},   {2, 0, 0, &eEquivalent, nullptr},
    {3, 0, 0, &eRealTime, nullptr},    {4, 0, 0, &ePeakDetect, nullptr}, {5, 0, 0, &eIsi, nullptr},
    {6, 0, 0, &eInterp, nullptr},      {7, 0, 0, &eNineBit, nullptr}, {8, 0, 0, &eSmoothing, nullptr}};
sOneOfNEntry g_levelEntries[] = {{0, 0, 0, &eOff, nullptr}, {1, 0, 0, &eOn, nullptr},
                                 {2, 0, 0, &eOn, nullptr},  {3, 0, 0, &eOn, nullptr},
                                 {4, 0, 0, &eOn, nullptr},  {5, 0, 0, &eOn, nullptr},
                                 {6, 0, 0, &eOn, nullptr}};
sOneOfNEntry g_thruputEntries[] = {{0, 0, 0, &eThruput, nullptr}, {1, 0, 0, &eFlatness, nullptr}};
sOneOfNEntry g_muxEntries[] = {{0, 0, 0, &e2G, nullptr}, {1, 0, 0, &e4G, nullptr},
                               {2, 0, 0, &e4G, nullptr}, {3, 0, 0, &e4G, nullptr},
                               {4, 0, 0, &e4G, nullptr}};
sOneOfNEntry g_expandEntries[] = {{0, 0, 0, &eCenter, nullptr}, {1, 0, 0, &eGround, nullptr}};
sOneOfNEntry g_enhancedEntries[] = {
    {1, 0, 0, &eStandard, nullptr}, {0, 0, 0, &eIncreased, nullptr}, {2, 0, 0, &eNoise, nullptr}};

// ---- Limits and allowed sets

sLimitsFloat g_rateLim{0.5f, 1e9f, 0.1f, 0, 0};
sLimitsInt g_depthLim{16, 33554432, 1, 1};
sLimitsInt g_countLim{2, 4096, 1, 1};
sLimitsInt g_ensembleLim{1, 100000, 1, 1};
sLimitsInt g_completionLim{0, 100, 1, 5};
sLimitsFloat g_bandwidthLim{0, 0, 5e8f, 0, 0};

const cAcqSmplRate* RateTable() {
  int32_t decimation = g_AcqRecord.decimationMode;
  if (decimation == 1 && g_AcqRecord.averagingMode == 1) decimation = 0;
  const cAcqSmplRate* t = AcqSettingsNeighbours().RateTable(decimation);
  return t ? t : DefaultRateTable(decimation);
}

void RateModeAllowed(sControl*, sControlRequest*);
void DepthModeAllowed(sControl*, sControlRequest*);

void ApplyCommunicationMode();

void RateLimits(sControl*, sControlRequest*) {
  const cAcqSmplRate* t = RateTable();
  const float lo = RateLadderAt(t->MinIndex()), hi = RateLadderAt(t->MaxIndex());
  double res = PowerOf10(GetDecadeExponent(lo));
  if (static_cast<double>(lo) == res) res /= 10;
  g_rateLim = {lo, hi, static_cast<float>(res), 0, 0};
  ApplyCommunicationMode();
}

extern sControlValue g_vRateMode;

// The switches the rate and depth modes are allowed by. While a recall reapplies the group the
// recalled switches wait in the shadow, and the modes apply before them: the modes are allowed by
// the recalled switches, not by the ones still in force.
const sAcqSettingsRecord& Governing() { return g_ReapplyFlag.load() > 0 ? g_AcqShadow : g_AcqRecord; }

void RateModeAllowed(sControl*, sControlRequest*) {
  // "Under Communication" is listed only while the communication switch holds the rate.
  if (Governing().communicationSwitch) {
    g_vRateMode.oneofn.count = 3;
    g_rateModeAllowed = sSignalSet(3, 2);
    return;
  }
  g_vRateMode.oneofn.count = 2;
  g_rateModeAllowed = sSignalSet(3, 1);
  if (!RollMode() && Governing().enhancedBandwidth == 1) g_rateModeAllowed.Add(0);
}

void DepthModeAllowed(sControl*, sControlRequest*) {
  g_depthModeAllowed = Governing().communicationSwitch ? sSignalSet(3, 2) : sSignalSet(3, 0, 1);
}

sControl* C(int32_t id);

// The communication check: in advanced trigger sub-mode 5 with the communication switch on, the
// rate and depth are fixed "Under Communication" and the rate is the one the trigger needs.
void ApplyCommunicationMode() {
  static bool s_busy = false;  // the rate's own apply validates its limits again
  RateModeAllowed(nullptr, nullptr);
  DepthModeAllowed(nullptr, nullptr);
  if (s_busy || !Governing().communicationSwitch || !AcqSettingsNeighbours().AdvancedTrigMode5())
    return;
  s_busy = true;
  g_Horz.sampleRateMode = g_HorzShadow.sampleRateMode = 2;
  g_AcqRecord.depthMode = g_AcqShadow.depthMode = 2;
  const float rate = AcqSettingsNeighbours().TriggerModeRate();
  if (rate > 0 && C(kAcqSampleRate)) {
    g_HorzShadow.sampleRate = rate;
    sControlRequest r{};
    r.flags = kReqUseStored | kReqQuiet;
    SetControl(C(kAcqSampleRate), &r);
  }
  for (int32_t id : {kAcqRateMode, kAcqDepthMode})
    if (sControl* c = C(id)) NotifyControlChanged(c);
  s_busy = false;
}

void DepthLimits(sControl*, sControlRequest*) {
  g_depthLim.min = RollMode() ? 65536 : 16;
  int32_t maxDepth = GetMaxMemoryDepth();
  if (g_AcqRecord.samplingMode == 0) maxDepth = std::min(maxDepth, Acq().GetFixedDigitalDepth());
  g_depthLim.max = std::max(maxDepth, g_depthLim.min);
  g_depthLim.resolution = 1;
}

void SamplingAllowed(sControl*, sControlRequest*) {
  g_samplingAllowed = Acq().GetSamplingModeSet();
  if (RollMode() || AcqSettingsNeighbours().MaskMemoryHold()) g_samplingAllowed.Remove(0);
}

void AveragingAllowed(sControl*, sControlRequest*) {
  const bool keep3 = g_averagingAllowed.Contains(3);
  g_averagingAllowed = sSignalSet(4, 0);
  // A recall validates the averaging before the decimation mode that follows it in the group:
  // peak detect is the recalled one, not the one still in force.
  const bool peak = Governing().samplingMode == 1 && Governing().decimationMode == 1;
  if (!RollMode() && !AcqSettingsNeighbours().SerialDecodeAcquisition() && !peak)
    g_averagingAllowed.Add(1);
  if (keep3) g_averagingAllowed.Add(3);  // an ensemble pass is running
}

void DecimationAllowed(sControl*, sControlRequest*) {
  g_decimationAllowed = sSignalSet(3, 3);
  if (IsPeakDetectBlocked()) g_decimationAllowed.Remove(1);
  if (g_InstrumentInfo.IsVelmarModel()) g_decimationAllowed.Remove(2);
}

void ProcessingAllowed(sControl*, sControlRequest*) {
  const bool internal = g_CmdSwitches.internalMode != 0;
  g_processingAllowed = sSignalSet(9, 6);
  if (!g_InstrumentInfo.IsKandorModel()) {
    // Velmar and Tolvi interpolate; "none" only for internal use.
    if (internal) g_processingAllowed.Add(0);
    return;
  }
  g_processingAllowed.Add(7);
  if (internal) g_processingAllowed.Add(0).Add(1).Add(8);
}

void LevelAllowed(sControl*, sControlRequest*) { g_levelAllowed = sSignalSet(7, 7); }
void BandwidthModeAllowed(sControl*, sControlRequest*) { g_bandwidthAllowed = sSignalSet(3, 3); }

// The reconstruction filter's table of bandwidths (ascending) and its length.
int32_t ReconTable(const float** table) {
  const int32_t n = AcqSettingsNeighbours().ReconFilterTable(table);
  return n > 0 && *table ? n : 0;
}

constexpr float kBandwidthResolution = 5e8f;

void BandwidthLimits(sControl*, sControlRequest*) {
  // Standard: the filter's current maximum only. Increased (0): the table above it. Noise
  // reduction (2): the table below it.
  const float maximum = AcqSettingsNeighbours().ReconFilterMaximum();
  // A reset (Default Setup, *RST) goes back to the filter's own bandwidth: a fixed default below
  // it would lie outside the standard limits and be refused as out of range.
  g_AcqDefaults.filterBandwidth = maximum;
  float lo = maximum, hi = maximum;
  const float* table = nullptr;
  const int32_t n = ReconTable(&table);
  if (n > 0 && g_AcqRecord.enhancedBandwidth == 0) {
    for (int32_t i = 0; i < n; ++i)
      if (table[i] > maximum) {
        lo = table[i];
        break;
      }
    hi = std::max(lo, table[n - 1]);
  } else if (n > 0 && g_AcqRecord.enhancedBandwidth == 2) {
    lo = table[0];
    for (int32_t i = n - 1; i >= 0; --i)
      if (table[i] < maximum) {
        hi = table[i];
        break;
      }
    hi = std::max(lo, hi);
  }
  g_bandwidthLim = {lo, hi, kBandwidthResolution, 0, 0};
}

// ---- Values

template <typename T>
sContinuousValue Cont(int32_t subtype, int32_t stepMode, int32_t digits, uint32_t valueFlags,
                      void* limits, ControlValidateFn validate, T* current, const T* def,
                      T* shadow) {
  return sContinuousValue{subtype, stepMode, digits, valueFlags, nullptr, limits, validate,
                          current, def, shadow, nullptr, nullptr};
}
sOneOfNValue Choice(int32_t count, int32_t* cur, const int32_t* def, sOneOfNEntry* e,
                    sSignalSet* allowed, ControlValidateFn validate, int32_t* shadow) {
  return sOneOfNValue{count, 0, 0, cur, def, e, allowed, validate, shadow};
}

#define ACQ(field) &g_AcqRecord.field, &g_AcqDefaults.field, &g_AcqShadow.field
#define HORZ(field) &g_Horz.field, &g_HorzDefaults.field, &g_HorzShadow.field

sControlValue g_vRate = Cont(kSubtypeFloat, 0, 3, 0x800, &g_rateLim, RateLimits, HORZ(sampleRate));
sControlValue g_vRateMode =
    Choice(3, &g_Horz.sampleRateMode, &g_HorzDefaults.sampleRateMode, g_rateModeEntries, &g_rateModeAllowed, RateModeAllowed,
           &g_HorzShadow.sampleRateMode);
sControlValue g_vDepth = Cont(kSubtypeInt, 9, 4, 0, &g_depthLim, DepthLimits, ACQ(memoryDepth));
sControlValue g_vDepthMode = Choice(3, &g_AcqRecord.depthMode, &g_AcqDefaults.depthMode,
                                    g_depthModeEntries, &g_depthModeAllowed, DepthModeAllowed,
                                    &g_AcqShadow.depthMode);
sControlValue g_vSampling = Choice(2, &g_AcqRecord.samplingMode, &g_AcqDefaults.samplingMode,
                                   g_samplingEntries, &g_samplingAllowed, SamplingAllowed,
                                   &g_AcqShadow.samplingMode);
sControlValue g_vAveraging = Choice(4, &g_AcqRecord.averagingMode, &g_AcqDefaults.averagingMode,
                                    g_averagingEntries, &g_averagingAllowed, AveragingAllowed,
                                    &g_AcqShadow.averagingMode);
sControlValue g_vDecimation =
    Choice(3, &g_AcqRecord.decimationMode, &g_AcqDefaults.decimationMode, g_decimationEntries,
           &g_decimationAllowed, DecimationAllowed, &g_AcqShadow.decimationMode);
sControlValue g_vCount = Cont(kSubtypeInt, 2, 4, 0, &g_countLim, nullptr, ACQ(averageCount));
sControlValue g_vEnsemble = Cont(kSubtypeInt, 3, 6, 0, &g_ensembleLim, nullptr, ACQ(ensembleCount));
sControlValue g_vCompletionSwitch =
    Choice(2, &g_AcqRecord.completionSwitch, &g_AcqDefaults.completionSwitch, g_switchEntries,
           nullptr, nullptr, &g_AcqShadow.completionSwitch);
sControlValue g_vCompletion = Cont(kSubtypeInt, 1, 3, 0, &g_completionLim, nullptr, HORZ(completion));
sControlValue g_vProcessing =
    Choice(9, &g_AcqRecord.processingMode, &g_AcqDefaults.processingMode, g_processingEntries,
           &g_processingAllowed, ProcessingAllowed, &g_AcqShadow.processingMode);
sControlValue g_vLevel = Choice(7, &g_AcqRecord.processingLevel, &g_AcqDefaults.processingLevel,
                                g_levelEntries, &g_levelAllowed, LevelAllowed,
                                &g_AcqShadow.processingLevel);
sControlValue g_vThruput = Choice(2, &g_AcqRecord.thruputFlatness, &g_AcqDefaults.thruputFlatness,
                                  g_thruputEntries, nullptr, nullptr, &g_AcqShadow.thruputFlatness);
sControlValue g_vMuxing = Choice(5, &g_AcqRecord.muxingMode, &g_AcqDefaults.muxingMode,
                                 g_muxEntries, nullptr, nullptr, &g_AcqShadow.muxingMode);
sControlValue g_vComm =
    Choice(2, &g_AcqRecord.communicationSwitch, &g_AcqDefaults.communicationSwitch, g_commEntries,
           nullptr, nullptr, &g_AcqShadow.communicationSwitch);
sControlValue g_vExpand = Choice(2, &g_AcqRecord.expandAbout, &g_AcqDefaults.expandAbout,
                                 g_expandEntries, nullptr, nullptr, &g_AcqShadow.expandAbout);
sControlValue g_vEnhanced =
    Choice(3, &g_AcqRecord.enhancedBandwidth, &g_AcqDefaults.enhancedBandwidth, g_enhancedEntries,
           &g_bandwidthAllowed, BandwidthModeAllowed, &g_AcqShadow.enhancedBandwidth);
sControlValue g_vBandwidth =
    Cont(kSubtypeFloat, 0, 4, 0, &g_bandwidthLim, BandwidthLimits, ACQ(filterBandwidth));

#undef ACQ
#undef HORZ

// ---- Callbacks

sControl* C(int32_t id) { return FindControl(kGroupAcquisition, id); }

void SetChangeBits(uint32_t bits, int32_t window) {
  if (g_pSignalMgr) g_pSignalMgr->SetChangeBits(bits, window);
}
void DataChanged() {
  SetChangeBits(1, 0);
  SetChangeBits(1, 1);
}
void ArmFirstTrigger() { SetFirstTrigAction(g_AcqRecord.samplingMode == 1 ? 1 : 0); }
void UpdateDisplayMode() {
  if (g_AcqRecord.samplingMode == 0)
    g_displayMode = 3;
  else
    g_displayMode = g_AcqRecord.decimationMode == 1 ? 1 : g_AcqRecord.decimationMode == 2 ? 2 : 0;
}

// Puts a mode control to manual (quietly) before a value is asked for by hand.
void ModeToManual(int32_t modeId) {
  sControl* m = C(modeId);
  if (!m || GetOneOfNValue(m) != 1) return;
  sControlRequest r{};
  r.value.i = 0;
  r.flags = kReqQuiet;
  SetControl(m, &r);
  MarkControlRefresh(m);
}

// A value asked for by hand (a step, or a value of its own) puts its automatic mode to manual; an
// update pass re-applying the stored value (a recall, a forced pass) leaves the mode alone.
bool SetByHand(const sControlRequest* r) {
  if (r->flags & kReqQuiet) return false;
  if (Nesting()) return false;
  return (r->flags & kReqStep) || !(r->flags & kReqUseStored);
}

uint16_t ApplySampleRate(sControl* c, sControlRequest* r) {
  const bool quiet = (r->flags & kReqQuiet) != 0;
  const bool step = (r->flags & kReqStep) != 0;
  const cAcqSmplRate* table = RateTable();
  if (quiet && g_Horz.sampleRateMode == 0) {
    // A quiet re-apply in manual mode keeps what was asked for by hand.
    g_HorzShadow.sampleRate = g_Horz.manualSampleRate;
    r->flags = kReqNoMessage | kReqUseStored;
  } else if (SetByHand(r) && g_Horz.sampleRateMode == 1) {
    ModeToManual(kAcqRateMode);
  }
  if (step) {
    const int32_t clicks = r->value.i;
    const int32_t idx = table->FindRate(g_Horz.sampleRate, clicks > 0 ? kRateAbove : kRateBelow);
    const float next = RateLadderAt(idx);
    if (next == g_Horz.sampleRate) return clicks > 0 ? kResultAtMax : kResultAtMin;
    g_HorzShadow.sampleRate = next;
    sControlRequest s{};
    s.flags = kReqUseStored;
    const uint16_t res = ApplyContinuousFloat(c, &s);
    g_Horz.manualSampleRate = g_Horz.sampleRate;
    return res;
  }
  float x = (r->flags & kReqUseStored) ? g_HorzShadow.sampleRate : r->value.f;
  if (std::isnan(x)) return kResultNotValid;
  if ((r->flags & kReqUseStored) && !quiet) x = static_cast<float>(RoundToSignificant(x, 3));
  const bool inside = x >= g_rateLim.min && x <= g_rateLim.max;
  if (inside) x = RateLadderAt(table->FindRate(x, kRateNearest));
  // A remote context that forces its values takes an outside value without a message.
  const bool forced = !inside && AcqSettingsNeighbours().RemoteForcedLimit();
  sControlRequest s = *r;
  s.value.f = x;
  if (forced) s.flags |= kReqNoMessage;
  if (s.flags & kReqUseStored) g_HorzShadow.sampleRate = x;
  uint16_t res = ApplyContinuousFloat(c, &s);
  if (forced && (res == kResultAtMax || res == kResultAtMin)) res = kResultUnchanged;
  if (!quiet && !(r->flags & kReqUseStored)) g_Horz.manualSampleRate = x;
  return res;
}

uint16_t ApplyRateMode(sControl* c, sControlRequest* r) {
  const int32_t before = g_Horz.sampleRateMode;
  const uint16_t res = StoreOneOfNValue(c, r);
  if (!(r->flags & kReqQuiet) && before == 1 && g_Horz.sampleRateMode == 0)
    g_Horz.manualSampleRate = g_Horz.sampleRate;
  SyncHorizontalBlock();
  return res;
}

uint16_t ApplyDepth(sControl* c, sControlRequest* r) {
  const bool quiet = (r->flags & kReqQuiet) != 0;
  const bool step = (r->flags & kReqStep) != 0;
  // In manual depth a quiet apply takes the manual depth: during a recall the recalled one.
  if (quiet && Governing().depthMode == 0) {
    g_AcqShadow.memoryDepth = Governing().manualDepth;
    r->flags = kReqNoMessage | kReqUseStored;
  } else if (SetByHand(r) && g_AcqRecord.depthMode == 1) {
    ModeToManual(kAcqDepthMode);
  }
  if (step) {
    const int32_t* table = nullptr;
    int32_t count = 0;
    Acq().GetMemoryDepthTable(&table, &count);
    const int32_t cur = g_AcqRecord.memoryDepth;
    int32_t next = cur;
    if (r->value.i > 0) {
      for (int32_t i = 0; i < count; ++i)
        if (table[i] > cur) {
          next = table[i];
          break;
        }
    } else {
      for (int32_t i = count - 1; i >= 0; --i)
        if (table[i] < cur) {
          next = table[i];
          break;
        }
    }
    if (next < g_depthLim.min || next > g_depthLim.max) next = cur;
    if (next == cur) return r->value.i > 0 ? kResultAtMax : kResultAtMin;
    g_AcqShadow.memoryDepth = next;
    sControlRequest s{};
    s.flags = kReqUseStored;
    const uint16_t res = ApplyContinuousInt(c, &s);
    g_AcqRecord.manualDepth = g_AcqRecord.memoryDepth;
    return res;
  }
  uint16_t res = ApplyContinuousInt(c, r);
  if (!quiet && !(r->flags & kReqUseStored)) g_AcqRecord.manualDepth = r->value.i;
  if (Nesting() && (res == kResultSetToMin || res == kResultSetToMax)) res = kResultChanged;
  return res;
}

uint16_t ApplyDepthMode(sControl* c, sControlRequest* r) {
  const int32_t before = g_AcqRecord.depthMode;
  const uint16_t res = StoreOneOfNValue(c, r);
  if (!(r->flags & kReqQuiet) && before == 1 && g_AcqRecord.depthMode == 0)
    g_AcqRecord.manualDepth = g_AcqRecord.memoryDepth;
  return res;
}

// The knob table of the average count.
constexpr int32_t kAverageSteps[] = {2, 4, 16, 64, 256, 1024, 4096};

uint16_t ApplyAverageCount(sControl* c, sControlRequest* r) {
  if (!(r->flags & kReqStep)) return ApplyContinuousInt(c, r);
  const int32_t cur = g_AcqRecord.averageCount;
  int32_t next = cur;
  if (r->value.i > 0) {
    next = kAverageSteps[6];
    for (int32_t v : kAverageSteps)
      if (v > cur) {
        next = v;
        break;
      }
  } else {
    next = kAverageSteps[0];
    for (int32_t i = 6; i >= 0; --i)
      if (kAverageSteps[i] < cur) {
        next = kAverageSteps[i];
        break;
      }
  }
  if (next == cur) return r->value.i > 0 ? kResultSetToMax : kResultSetToMin;
  g_AcqShadow.averageCount = next;
  sControlRequest s{};
  s.flags = kReqUseStored;
  return ApplyContinuousInt(c, &s);
}

void NotifyRate(sControl*, uint32_t) {
  PauseAcquisition();
  ArmFirstTrigger();
  SyncHorizontalBlock();
}

// ---- Channel processing

cBaseFilter* ChannelFilter(int32_t channel) {
  return g_pSignalMgr ? g_pSignalMgr->Filter(channel) : nullptr;
}

// The filter argument (1: the strategies work on the whole record): set while a mask test or
// serial analysis needs every sample, kept while the interpolation is capped (2-6), else 0.
void UpdateProcessingFlag(int32_t channel, int32_t level) {
  cAcqSettingsNeighbours& n = AcqSettingsNeighbours();
  if (n.MaskTestOn() || n.MaskOrSerialActive())
    g_processingFlag[channel] = 1;
  else if (level < 2 || level > 6)
    g_processingFlag[channel] = 0;
  if (g_pSignalMgr)
    if (cScopeSignal* s = g_pSignalMgr->Signal(channel)) s->SetFilterArgument(g_processingFlag[channel]);
}

// The channel's vertical data changed with its filter.
void MarkFilterChanged(int32_t channel) {
  if (!g_pSignalMgr) return;
  if (cScopeSignal* s = g_pSignalMgr->Signal(channel))
    s->SetVerticalChangeBitsOr(1, kContextIncomingCurrent);
}

void ConfigureChannelFilter(int32_t channel) {
  const int32_t mode = ChannelProcessingMode(), level = ChannelProcessingLevel();
  if (cBaseFilter* f = ChannelFilter(channel)) f->SetMode(mode, level);
  UpdateProcessingFlag(channel, level);
  MarkFilterChanged(channel);
}

// In real time: sets the filters whose mode or interpolation differ; true when any changed.
bool RecheckChannelProcessing() {
  if (g_AcqRecord.samplingMode != 1) return false;
  const int32_t mode = ChannelProcessingMode(), level = ChannelProcessingLevel();
  bool changed = false;
  for (int32_t ch = 0; ch < kAnalogChannelCount; ++ch) {
    cBaseFilter* f = ChannelFilter(ch);
    if (!f || !f->IsModeChange(mode, level)) continue;
    f->SetMode(mode, level);
    UpdateProcessingFlag(ch, level);
    MarkFilterChanged(ch);
    changed = true;
  }
  return changed;
}

void NotifyProcessing(sControl*, uint32_t) {
  if (!g_InstrumentInfo.IsModelKnown()) return;
  PauseAcquisition();
  DataChanged();
  for (int32_t ch = 0; ch < kAnalogChannelCount; ++ch) ConfigureChannelFilter(ch);
}

// Depth (2) and processing level (13).
void NotifyDepth(sControl*, uint32_t) {
  PauseAcquisition();
  DataChanged();
  RecheckChannelProcessing();
}

void NotifyDecimation(sControl*, uint32_t) {
  PauseAcquisition();
  DataChanged();
  ArmFirstTrigger();
  UpdateDisplayMode();
}

// Writes the count into the acquired signals' average-count attribute of both windows.
void SetSignalAverageCount(int32_t id, int32_t count) {
  if (!g_pSignalMgr) return;
  if (cScopeSignal* s = g_pSignalMgr->Signal(id)) {
    s->SetAveragingCount(count, kContextIncoming1);
    s->SetAveragingCount(count, kContextIncoming2);
  }
}

void NotifyAveraging(sControl*, uint32_t) {
  PauseAcquisition();
  cAcqSettingsNeighbours& n = AcqSettingsNeighbours();
  const int32_t mode = g_AcqRecord.averagingMode;
  const bool on = mode == 1 || mode == 2;
  const int32_t count = on ? g_AcqRecord.averageCount : 1;
  n.AveragingInstances(on ? 1 : 0);
  n.SetAveragingActive(on ? 1 : 0);
  SetChangeBits(2, 0);
  SetChangeBits(2, 1);
  for (int32_t id = 0; id < kAcquiredSignalCount; ++id) {
    if (id >= kFirstDigitalChannel) {
      SetSignalAverageCount(id, 1);
      continue;
    }
    SetSignalAverageCount(id, count);
    if (g_AcqRecord.samplingMode == 1) ConfigureChannelFilter(id);
  }
}

// A change of the averaging itself: a ring record takes its loop (plain or averaging) from the
// averaging it was built with, so the ring is built again.
void NotifyAveragingChange(sControl* c, uint32_t flags) {
  NotifyAveraging(c, flags);
  if (sControl* ring = FindControl(kGroupRunActions, kRunActionConstructRing)) MarkControlRefresh(ring);
}

void MarkCountDependents() {
  for (int32_t id : {kAcqAverageCount, kAcqEnsembleCount, kAcqCompletion})
    if (sControl* c = C(id)) MarkControlRefresh(c);
}

// The average count (8) serves averaging modes 1 and 2, the ensemble count (9) mode 3 and above.
void NotifyCount(sControl* c, uint32_t) {
  const int32_t mode = g_AcqRecord.averagingMode;
  const bool ensemble = c && c->id == kAcqEnsembleCount;
  if (ensemble ? mode < 3 : (mode != 1 && mode != 2)) return;
  PauseAcquisition();
  SetChangeBits(2, 0);
  SetChangeBits(2, 1);
  const int32_t count = ensemble ? g_AcqRecord.ensembleCount : g_AcqRecord.averageCount;
  for (int32_t id = 0; id < kFirstDigitalChannel; ++id) SetSignalAverageCount(id, count);
  MarkCountDependents();
}

void NotifySampling(sControl*, uint32_t) {
  PauseAcquisition();
  cAcqSettingsNeighbours& n = AcqSettingsNeighbours();
  for (int32_t source = 0; source < kAcquiredSignalCount; ++source) n.MarkSourceRefresh(source);
  NotifyProcessing(C(kAcqProcessingLevel), 0);
  NotifyDepth(C(kAcqMemoryDepth), 0);
  NotifyAveraging(C(kAcqAveraging), 0);
  NotifyDecimation(C(kAcqDecimation), 0);
  ArmFirstTrigger();
  // The filter bandwidth's limits follow the sampling mode.
  BandwidthLimits(nullptr, nullptr);
  n.ResetRemoteAcqState();
  for (int32_t f = 0; f < 8; ++f) {
    const int32_t group = FunctionGroup(f);
    if (On(group, 0) && !n.IsFunctionAllowed(f, g_AcqRecord.samplingMode))
      SetControlIntById(group, 0, 0);
  }
  UpdateDisplayMode();
  for (int32_t id : {kAcqAveraging, kAcqDecimation, kAcqMemoryDepth})
    if (sControl* c = C(id)) MarkControlRefresh(c);
  if (g_InstrumentInfo.IsMuxingEnabled() && g_AcqRecord.samplingMode == 1)
    SetOneOfNById(kGroupAcquisition, kAcqMuxing, 1);
}

void NotifyCompletion(sControl*, uint32_t) {
  SetChangeBits(1, 0);
  SetChangeBits(32, 1);
  SyncHorizontalBlock();
}

void NotifyCompletionSwitch(sControl*, uint32_t) {
  PauseAcquisition();
  g_CompletionCounter.store(g_AcqRecord.completionSwitch);
}

void NotifyPause(sControl*, uint32_t) { PauseAcquisition(); }

void NotifyThruput(sControl*, uint32_t) {
  PauseAcquisition();
  for (int32_t ch = 0; ch < kAnalogChannelCount; ++ch) {
    if (g_pSignalMgr)
      if (cScopeSignal* s = g_pSignalMgr->Signal(ch))
        s->SetHorizontalChangeBits(s->GetHorizontalChangeBits(kContextIncomingCurrent) | 32u,
                                   kContextIncomingCurrent);
    AcqSettingsNeighbours().MarkSourceRefresh(ch);
  }
}

void NotifyPoll(sControl*, uint32_t) {
  PauseAcquisition();
  if (g_pHwObj) g_pHwObj->PollStatus();
}

// The channel vertical apply of each displayable channel.
constexpr int32_t kChannelVerticalApply = 28;

void NotifyMuxing(sControl* c, uint32_t) {
  if (!g_InstrumentInfo.IsMuxingEnabled() && g_AcqRecord.muxingMode != 0) {
    g_AcqRecord.muxingMode = 0;
    g_AcqShadow.muxingMode = 0;
    MarkControlRefresh(c);
  }
  PauseAcquisition();
  AcqSettingsNeighbours().RebuildSourceLists();
  if (g_pMuxingConfig) g_pMuxingConfig->SetMuxingMode(g_AcqRecord.muxingMode);
  ArmFirstTrigger();
  const int32_t channels = g_InstrumentInfo.IsFourChannel() ? 4 : 2;
  for (int32_t ch = 0; ch < channels; ++ch)
    if (sControl* v = FindControl(ChannelGroup(ch), kChannelVerticalApply)) MarkControlRefresh(v);
}

// Filter bandwidth (20): knob steps walk the reconstruction filter's table.
uint16_t ApplyBandwidth(sControl* c, sControlRequest* r) {
  const float* table = nullptr;
  const int32_t n = ReconTable(&table);
  if (n == 0) return ApplyContinuousFloat(c, r);
  const float half = kBandwidthResolution / 2;
  auto firstAbove = [&](float v) {
    for (int32_t i = 0; i < n; ++i)
      if (table[i] > v) return i;
    return n - 1;
  };
  if (r->flags & kReqStep) {
    const int32_t from = firstAbove(g_AcqRecord.filterBandwidth - half);
    const int32_t to = std::clamp(from + r->value.i, 0, n - 1);
    if (table[to] == g_AcqRecord.filterBandwidth)
      return r->value.i > 0 ? kResultAtMax : kResultAtMin;
    g_AcqShadow.filterBandwidth = table[to];
    sControlRequest s{};
    s.flags = kReqUseStored;
    return ApplyContinuousFloat(c, &s);
  }
  if (r->flags & kReqUseStored) {
    const float v = std::min(g_AcqShadow.filterBandwidth, g_bandwidthLim.max);
    g_AcqShadow.filterBandwidth = table[firstAbove(v - half)];
  }
  return ApplyContinuousFloat(c, r);
}

void NotifyBandwidth(sControl*, uint32_t) {
  PauseAcquisition();
  DataChanged();
  AcqSettingsNeighbours().SetReconFilter(g_AcqRecord.filterBandwidth, 1);
}

// clang-format off
sControl g_cRate{kControlContinuous, kCtlDeferred | kCtlPreValidate, 2, 0, &nRate, &g_vRate, NotifyRate, ApplySampleRate, 0, nullptr};
sControl g_cRateMode{kControlOneOfN, kCtlDeferred | kCtlPreValidate, 2, 1, &nRate, &g_vRateMode, nullptr, ApplyRateMode, 0, nullptr};
sControl g_cDepth{kControlContinuous, kCtlDeferred | kCtlPreValidate, 2, 2, &nDepth, &g_vDepth, NotifyDepth, ApplyDepth, 0, nullptr};
sControl g_cDepthMode{kControlOneOfN, kCtlDeferred | kCtlPreValidate, 2, 3, &nDepth, &g_vDepthMode, nullptr, ApplyDepthMode, 0, nullptr};
sControl g_cSampling{kControlOneOfN, kCtlDeferred | kCtlPreValidate, 2, 4, &nSampling, &g_vSampling, NotifySampling, nullptr, 0, nullptr};
sControl g_cAveraging{kControlOneOfN, kCtlDeferred | kCtlPreValidate, 2, 5, &nAveraging, &g_vAveraging, NotifyAveragingChange, nullptr, 0, nullptr};
sControl g_cDecimation{kControlOneOfN, kCtlDeferred | kCtlPreValidate, 2, 6, &nDecimation, &g_vDecimation, NotifyDecimation, nullptr, 0, nullptr};
sControl g_cCount{kControlContinuous, kCtlDeferred, 2, 8, &nCount, &g_vCount, NotifyCount, ApplyAverageCount, 0, nullptr};
sControl g_cEnsemble{kControlContinuous, kCtlDeferred, 2, 9, &nEnsemble, &g_vEnsemble, NotifyCount, nullptr, 0, nullptr};
sControl g_cCompletionSwitch{kControlOneOfN, 0, 2, 10, &nCompletion, &g_vCompletionSwitch, NotifyCompletionSwitch, nullptr, 0, nullptr};
sControl g_cCompletion{kControlContinuous, kCtlDeferred, 2, 11, &nCompletion, &g_vCompletion, NotifyCompletion, nullptr, 0, nullptr};
sControl g_cProcessing{kControlOneOfN, kCtlPreValidate, 2, 12, &nProcessing, &g_vProcessing, NotifyProcessing, nullptr, 0, nullptr};
sControl g_cLevel{kControlOneOfN, kCtlDeferred | kCtlPreValidate, 2, 13, &nLevel, &g_vLevel, NotifyDepth, nullptr, 0, nullptr};
sControl g_cThruput{kControlOneOfN, 0, 2, 14, &nBest, &g_vThruput, NotifyThruput, nullptr, 0, nullptr};
sControl g_cPoll{kControlMomentary, kCtlSkip, 2, 15, nullptr, nullptr, NotifyPoll, nullptr, 0, nullptr};
sControl g_cMuxing{kControlOneOfN, 0, 2, 16, &nConfig, &g_vMuxing, NotifyMuxing, nullptr, 0, nullptr};
sControl g_cComm{kControlOneOfN, 0, 2, 17, &nComm, &g_vComm, nullptr, nullptr, 0, nullptr};
sControl g_cExpand{kControlOneOfN, kCtlPreference, 2, 18, &nExpand, &g_vExpand, NotifyPause, nullptr, 0, nullptr};
sControl g_cEnhanced{kControlOneOfN, kCtlDeferred | kCtlPreValidate, 2, 19, &nEnhanced, &g_vEnhanced, nullptr, nullptr, 0, nullptr};
sControl g_cBandwidth{kControlContinuous, kCtlDeferred | kCtlPreValidate, 2, 20, &nBandwidth, &g_vBandwidth, NotifyBandwidth, ApplyBandwidth, 0, nullptr};
// clang-format on

sControl* const g_list[] = {&g_cRate,       &g_cRateMode,  &g_cDepth,      &g_cDepthMode,
                            &g_cSampling,   &g_cAveraging, &g_cDecimation, &g_cCount,
                            &g_cEnsemble,   &g_cCompletionSwitch, &g_cCompletion,
                            &g_cProcessing, &g_cLevel,     &g_cThruput,    &g_cPoll,
                            &g_cMuxing,     &g_cComm,      &g_cExpand,     &g_cEnhanced,
                            &g_cBandwidth,  nullptr};
// The horizontal apply follows every change of the rate, the depth and their modes, and of the
// averaging: the window an averaged record is read through is limited to what the average holds.
sControl* g_link[2] = {nullptr, nullptr};

void AfterInit(int32_t) {
  SamplingAllowed(nullptr, nullptr);
  // The filter bandwidth starts at the reconstruction filter's maximum.
  const float maximum = AcqSettingsNeighbours().ReconFilterMaximum();
  g_bandwidthLim.min = g_bandwidthLim.max = maximum;
  g_AcqDefaults.filterBandwidth = maximum;
  BindFrontPanelKey(433, &g_cPoll, 32);
  g_link[0] = FindControl(kGroupTimebase, 13);
  // The muxing too: the window's rates follow the pairing (a pair reaches twice the rate); and the
  // averaging, whose window caps an automatic depth.
  for (sControl* c : {&g_cRate, &g_cRateMode, &g_cDepth, &g_cDepthMode, &g_cSampling, &g_cMuxing,
                      &g_cAveraging})
    c->linked = g_link[0] ? g_link : nullptr;
}

void Reapply(int32_t group, int32_t force) {
  LevelAllowed(nullptr, nullptr);
  MarkGroupChanged(group, 0, force);
  // The sampling mode and the muxing carry hardware state beyond their values.
  for (int32_t id : {kAcqSamplingMode, kAcqMuxing}) {
    sControl* c = C(id);
    if (!c) continue;
    sControlRequest r{};
    r.flags = kReqUseStored;
    SetControl(c, &r);
  }
}

const sGroupTag g_descriptor[] = {GroupList(g_list), GroupAfterInit(AfterInit),
                                  GroupReapply(Reapply), GroupEnd()};

sAcqSettingsRecord Defaults() {
  sAcqSettingsRecord d{};
  d.memoryDepth = 4096;
  d.depthMode = 1;
  d.processingMode = 6;
  d.processingLevel = 1;
  d.samplingMode = 1;
  d.averageCount = 16;
  d.ensembleCount = 100;
  d.enhancedBandwidth = 1;
  return d;
}

uint16_t Set(int32_t id, int32_t value) { return SetControlIntById(kGroupAcquisition, id, value); }
uint16_t SetFloat(int32_t id, float value) {
  sControl* c = C(id);
  if (!c) return kResultNoControl;
  sControlRequest r{};
  r.value.f = value;
  return SetControl(c, &r);
}

}  // namespace

cAcqSettingsNeighbours& AcqSettingsNeighbours() { return N(); }
void InstallAcqSettingsNeighbours(std::unique_ptr<cAcqSettingsNeighbours> impl) {
  g_neighbours.Install(std::move(impl));
}

const cAcqSmplRate* cAcqSettingsNeighbours::RateTable(int32_t decimation) {
  return DefaultRateTable(decimation);
}
void cAcqSettingsNeighbours::SetAveragingActive(int32_t on) { ::SetAveragingActive(on); }
void cAcqSettingsNeighbours::RunAnalyzerAndWait() {
  if (!g_pAnalyzer) return;
  g_pAnalyzer->Run();
  g_pAnalyzer->WaitIdle();
}
bool cAcqSettingsNeighbours::PeakDetectBlocked() {
  return On(kGroupMaskTest, 0) || On(kGroupMaskTest, 81) ||
         (On(kGroupHistogram, 0) && On(kGroupHistogram, 1)) || On(kGroupDisplayConfig, 3);
}
bool cAcqSettingsNeighbours::SerialDecodeAcquisition() { return On(kGroupSerialData, 11); }
void* cAcqSettingsNeighbours::RegisterDeviceClear(void (*)(void*), void*) { return nullptr; }
bool cAcqSettingsNeighbours::MaskTestOn() { return On(kGroupMaskTest, 81); }
bool cAcqSettingsNeighbours::MaskOrSerialActive() {
  return On(kGroupMaskTest, 81) || On(kGroupSerialData, 11);
}
int32_t cAcqSettingsNeighbours::ReconFilterTable(const float** table) {
  if (table) *table = nullptr;
  return 0;
}
void cAcqSettingsNeighbours::RebuildSourceLists() { ::RebuildSourceLists(); }
void cAcqSettingsNeighbours::MarkSourceRefresh(int32_t source) {
  // Only an installed analog channel has a vertical apply to refresh; other sources pass.
  if (source < 0 || source >= kAnalogChannelCount || !g_InstalledChannels.Contains(source)) return;
  if (sControl* c = FindControl(ChannelGroup(source), kChApplyVertical)) MarkControlRefresh(c);
  g_VerticalChangedChannels.Add(source);
}

const sGroupTag* AcquisitionGroupDescriptor() {
  static const bool once = [] {
    g_AcqDefaults = Defaults();
    g_AcqRecord = g_AcqShadow = g_AcqDefaults;
    return true;
  }();
  (void)once;
  return g_descriptor;
}

const cAcqSmplRate* CurrentRateTable() { return RateTable(); }

bool IsRateModeManual() { return g_Horz.sampleRateMode == 0; }
bool IsDepthModeManual() { return g_AcqRecord.depthMode == 0; }
float GetManualSampleRate() { return g_Horz.manualSampleRate; }
void SetManualSampleRate(float rate) { g_Horz.manualSampleRate = rate; }
int32_t GetManualMemoryDepth() { return g_AcqRecord.manualDepth; }
void SetManualMemoryDepth(int32_t depth) { g_AcqRecord.manualDepth = depth; }
int32_t GetMaxMemoryDepth() {
  const int32_t* table = nullptr;
  int32_t count = 0;
  Acq().GetMemoryDepthTable(&table, &count);
  return count > 0 && table ? table[count - 1] : 4096;
}
void SetAcqShadowRate(float rate) { g_HorzShadow.sampleRate = rate; }
void SetAcqShadowDepth(int32_t depth) { g_AcqShadow.memoryDepth = depth; }
int32_t GetAcqDisplayMode() { return g_displayMode; }

int32_t GetChannelProcessingFlag(int32_t channel) {
  return channel >= 0 && channel < kAnalogChannelCount ? g_processingFlag[channel] : 0;
}
// Equivalent time (sampling mode 0) interpolates fully; real time (1) filters by control 12.
int32_t ChannelProcessingMode() {
  if (g_AcqRecord.samplingMode == 0) return 2;
  return g_AcqRecord.samplingMode == 1 ? g_AcqRecord.processingMode : 0;
}
int32_t ChannelProcessingLevel() {
  const int32_t level = g_AcqRecord.processingLevel;
  return level == 1 && AcqSettingsNeighbours().MaskTestOn() ? 6 : level;
}

bool ConfigureAcqWindow(const sWindowConfig& cfg, int32_t* depth, float* rate, int32_t* maxDepth) {
  static cWindowTemplate base;
  cWindowTemplate& t = g_pWindowTemplate ? *g_pWindowTemplate : base;
  int32_t window = cfg.window;
  const sWindowRequest request{cfg.samplingMode,  cfg.deepStop,       cfg.rollMode,
                               cfg.triggerMode1,  cfg.depthMode,      cfg.automatic,
                               cfg.reference,     cfg.averagingMode,  cfg.decimationMode,
                               cfg.enhancedBandwidth, CurrentRateTable()};
  int32_t unusedMax = INT32_MAX;
  return t.Configure(window, request, depth, rate, maxDepth ? maxDepth : &unusedMax, 0);
}

bool IsPeakDetectBlocked() { return AcqSettingsNeighbours().PeakDetectBlocked(); }
bool IsMuxedRealTime() {
  return g_InstrumentInfo.IsMuxingEnabled() && g_AcqRecord.samplingMode == 1;
}

int32_t ChooseMuxMode(uint32_t inUse) {
  const bool c1 = inUse & 1, c2 = inUse & 2, c3 = inUse & 4, c4 = inUse & 8;
  const int32_t n = c1 + c2 + c3 + c4;
  if (n >= 3 || (c1 && c2) || (c3 && c4)) return 0;
  if (n == 0) return 1;
  if (c1) return c4 ? 2 : 1;
  if (c2) return c4 ? 4 : 3;
  if (c3) return 1;
  return 2;
}

void SetAcquisitionState(int32_t depth, int32_t averagingMode, int32_t count, int32_t completion,
                         int32_t samplingMode, double rate) {
  Set(kAcqSamplingMode, samplingMode);
  if (samplingMode == 1 && rate != 0)
    SetFloat(kAcqSampleRate, static_cast<float>(rate));
  else
    Set(kAcqRateMode, 1);
  if (depth != 0)
    Set(kAcqMemoryDepth, depth);
  else
    Set(kAcqDepthMode, 1);
  Set(kAcqAveraging, averagingMode);
  Set(averagingMode == 1 ? kAcqAverageCount : kAcqEnsembleCount, count);
  Set(kAcqCompletionSwitch, 1);
  Set(kAcqCompletion, completion);
}

void SetAveragingState(int32_t averagingMode, int32_t count, int32_t completion,
                       int32_t samplingMode, int32_t muxing, int32_t setMuxing) {
  Set(kAcqSamplingMode, samplingMode);
  UpdateControls(0, 44);
  Set(kAcqAveraging, averagingMode);
  Set(averagingMode == 1 ? kAcqAverageCount : kAcqEnsembleCount, count);
  if (setMuxing) Set(kAcqMuxing, muxing);
  Set(kAcqCompletionSwitch, 1);
  Set(kAcqCompletion, completion);
}

void GetAveragingState(int32_t* samplingMode, int32_t* averagingMode, int32_t* count,
                       int32_t* muxing, int32_t* completion) {
  const int32_t mode = GetControlInt(kGroupAcquisition, kAcqAveraging);
  if (samplingMode) *samplingMode = GetControlInt(kGroupAcquisition, kAcqSamplingMode);
  if (averagingMode) *averagingMode = mode;
  if (count)
    *count = GetControlInt(kGroupAcquisition, mode == 1 ? kAcqAverageCount : kAcqEnsembleCount);
  if (muxing) *muxing = GetControlInt(kGroupAcquisition, kAcqMuxing);
  if (completion) *completion = GetControlInt(kGroupAcquisition, kAcqCompletion);
}

void ApplyCommunicationAcquisition() { ApplyCommunicationMode(); }

void SetCommunicationMode(int32_t on) {
  if (Nesting()) return;
  g_AcqRecord.communicationSwitch = on ? 1 : 0;
  g_AcqShadow.communicationSwitch = g_AcqRecord.communicationSwitch;
  RateModeAllowed(nullptr, nullptr);
  DepthModeAllowed(nullptr, nullptr);
  for (sControl* c : {&g_cRateMode, &g_cDepthMode}) {
    sControlRequest r{};
    r.value.i = *c->value->oneofn.current;
    r.flags = kReqQuiet;
    SetControl(c, &r);
    r.flags = kReqQuiet | kReqUseStored;
    SetControl(c, &r);
    *c->value->oneofn.shadow = *c->value->oneofn.current;
    NotifyControlChanged(c);
  }
}

// ---- Passes

namespace {

// Made once, on whichever thread comes first: Stop and a device clear set it from other threads.
const std::shared_ptr<plat::Event>& AbortEvent() {
  static const std::shared_ptr<plat::Event> event = plat::Event::Create(true, false);
  return event;
}

// Waits for the digitize-done event or an abort: true when the cycle ended.
bool WaitDigitize(DWORD ms) {
  if (!g_DigitizeDoneEvent) g_DigitizeDoneEvent = plat::Event::Create(false, false);
  const DWORD r = plat::WaitForAny({g_DigitizeDoneEvent, AbortEvent()}, ms);
  return r == WAIT_OBJECT_0;
}

// A pass's time limit is the board's wait for a trigger: it runs from the moment the pass sees
// the board armed, and a record the armed board triggered is waited for to its end. On a loaded
// machine the loop may arm late and read a record out slowly; counted as untriggered, such a
// record would tell a calibration's search that its timers lost their race. Until the board is
// seen armed the wait looks at its status every few milliseconds (what it shows before then may
// be the last record's); everything stays within the longest wait.
constexpr DWORD kArmLookMs = 5;

bool WaitPassRecord(DWORD ms) {
  const uint64_t longestEnd = plat::clock::Now() + static_cast<uint64_t>(kAcqPassLongestWaitMs);
  uint64_t end = std::min(plat::clock::Now() + ms, longestEnd);
  bool armed = g_pAcqStatus == nullptr;  // without a status word the limit runs from the start
  for (;;) {
    const uint64_t now = plat::clock::Now();
    const uint64_t until = armed ? end : std::min(now + kArmLookMs, longestEnd);
    if (WaitDigitize(until > now ? static_cast<DWORD>(until - now) : 0)) return true;
    if (plat::WaitFor(AbortEvent(), 0) == WAIT_OBJECT_0 || !g_pAcqStatus) return false;
    const uint32_t status = g_pAcqStatus->ReadStatus();
    const uint64_t at = plat::clock::Now();
    if (!armed) {
      if (g_pAcqStatus->IsTrigArmed(status)) {
        armed = true;
        end = std::min(at + ms, longestEnd);
      } else if (at >= longestEnd) {
        return false;
      }
      continue;
    }
    if (at < end) continue;
    if (!g_pAcqStatus->IsTriggerSeen()) return false;
    return at < longestEnd && WaitDigitize(static_cast<DWORD>(longestEnd - at));
  }
}

int32_t RunPass(int32_t tenths, bool resetAbort) {
  UpdateControls(0, 44);
  g_CompletionCounter.fetch_add(1);
  // "Without limit" is bounded: a board that never triggers must not hold the instrument.
  const DWORD ms = tenths < 0 ? static_cast<DWORD>(kAcqPassLongestWaitMs)
                              : static_cast<DWORD>(std::min<int64_t>(int64_t{tenths} * 100,
                                                                     kAcqPassLongestWaitMs));
  if (resetAbort) AbortEvent()->Reset();
  const bool wasRunning = g_AcqRunning.load() != 0;
  if (!wasRunning) {
    AcqSettingsNeighbours().RunAnalyzerAndWait();
    if (g_pAcqStatus) g_pAcqStatus->SetStopRequest(0);  // the stop latch too
    if (g_AcqResumeEvent) g_AcqResumeEvent->Set();
    g_AcqRunning.store(1);
    if (!WaitPassRecord(ms)) {
      PauseAcquisition();
      if (g_DigitizeDoneEvent) plat::WaitFor(g_DigitizeDoneEvent, 0);
      g_CompletionCounter.fetch_sub(1);
      return 2;
    }
    PauseAcquisition();
  } else if (!WaitPassRecord(ms)) {
    PauseAcquisition();
    if (g_DigitizeDoneEvent) plat::WaitFor(g_DigitizeDoneEvent, 0);
    // A pass that Stop ended leaves the acquisition stopped: the loop it found running is not
    // released again behind the Stop's back.
    if (plat::WaitFor(AbortEvent(), 0) == WAIT_OBJECT_0 && GetRunState() == 0) {
      g_CompletionCounter.fetch_sub(1);
      return 1;
    }
    if (g_pAcqStatus) g_pAcqStatus->ClearStopLatch();
    if (g_AcqResumeEvent) g_AcqResumeEvent->Set();
    AcqSettingsNeighbours().RunAnalyzerAndWait();
    g_AcqRunning.store(1);
    g_CompletionCounter.fetch_sub(1);
    return 1;
  }
  g_CompletionCounter.fetch_sub(1);
  return g_DigitizeResult.load() == 400 ? 0 : 1;
}

void AbortOnDeviceClear(void*) { AbortAcquisitionPass(); }

// The digitize cycle runs the pass; a remote device clear ends it. The abort is cleared before
// the callback is registered, so that a device clear that comes at any moment of the pass counts.
int32_t RunWithDigitizeCycle(int32_t tenths) {
  AbortEvent()->Reset();
  cAcqSettingsNeighbours& n = AcqSettingsNeighbours();
  n.InstallDigitizeCycle(1);
  void* clear = n.RegisterDeviceClear(AbortOnDeviceClear, nullptr);
  const int32_t r = RunPass(tenths, false);
  n.UnregisterDeviceClear(clear);
  n.InstallDigitizeCycle(0);
  return r;
}

// The records of the channels in use start again (change bit 8 in both windows).
void MarkChannelsInUse() {
  if (!g_pSignalMgr) return;
  const sSignalSet set = AcqLoopNeighbours().ChannelsInUse();
  sSignalSetIter it(set);
  int32_t id = 0;
  while (it.Next(id)) {
    cScopeSignal* s = g_pSignalMgr->Signal(id);
    if (!s) continue;
    for (int32_t ctx : {kContextIncoming1, kContextIncoming2})
      s->SetHorizontalChangeBits(s->GetHorizontalChangeBits(ctx) | 8u, ctx);
  }
}

}  // namespace

int32_t RunAcquisitionPass(int32_t tenths) { return RunPass(tenths, true); }

namespace {

// The abortable passes start from the settings in force, every record at its first trigger.
void PrepareAbortablePass() {
  PauseAcquisition();
  UpdateControls(0, 44);
  // Settings changed just before (a timebase sent ahead of the digitize) reach the hardware before
  // the pass: applied after it they would make its record out of date.
  FlushControlChanges();
  MarkChannelsInUse();
  ResetRingLoops();
}

}  // namespace

int32_t RunAcquisitionAbortable(int32_t tenths) {
  PrepareAbortablePass();
  return RunWithDigitizeCycle(tenths);
}

int32_t RunWholeDigitize(int32_t tenths) {
  PrepareAbortablePass();
  RestartRingAverages();
  return RunWithDigitizeCycle(tenths);
}

int32_t RunDigitizePass(int32_t tenths, int32_t count) {
  PauseAcquisition();
  // While the counter is raised the analysis of the signals reports the digitize pass.
  if (count != 0) ++g_DigitizePassCounter;
  const int32_t r = RunWithDigitizeCycle(tenths);
  if (count != 0) --g_DigitizePassCounter;
  return r;
}

void AbortAcquisitionPass() { AbortEvent()->Set(); }

int32_t RunEnsemblePass(int32_t tenths) {
  PauseAcquisition();
  SetRunState(0);
  UpdateControls(0, 44);
  const int32_t mode = g_AcqRecord.averagingMode;
  const bool had3 = g_averagingAllowed.Contains(3);
  g_averagingAllowed.Add(3);
  SetControlIntById(kGroupAcquisition, kAcqAveraging, 3, kReqQuiet);
  MarkChannelsInUse();
  ResetRingLoops();
  FlushControlChanges();
  const int32_t r = RunAcquisitionAbortable(tenths);
  if (!had3) g_averagingAllowed.Remove(3);
  SetControlIntById(kGroupAcquisition, kAcqAveraging, mode, kReqQuiet);
  UpdateControls(0, 44);
  return r;
}

// Without a set only the acquired signals are asked.
bool AnyAcquisitionChangePending() { return AnyAcquisitionChangePending(sSignalSet(kSignalCount)); }

namespace {

// The signals whose records `signals` are made of: a derived signal (a function, the histogram,
// the database) stands for its sources, through derived signals of derived signals; any other
// signal for itself. A derived signal's own change bits (a rescale taken over, a new placement)
// ask the analysis to compute and draw it again from the records its sources hold, not for a
// record: on a stopped instrument they made every download or measurement of a function take a
// record of its own, and its sources' records then moved past the ones it was computed from.
sSignalSet RecordSources(const sSignalSet& signals) {
  sSignalSet records(kSignalCount), seen(kSignalCount);
  std::vector<int32_t> work;
  sSignalSetIter it(signals);
  for (int32_t id = 0; it.Next(id);) work.push_back(id);
  while (!work.empty()) {
    const int32_t id = work.back();
    work.pop_back();
    if (id < 0 || id >= kSignalCount || seen.Contains(id)) continue;
    seen.Add(id);
    const sDerivedDef* definition = nullptr;
    for (int32_t pos = 0; const sDerivedDef* d = DerivedAt(pos); ++pos)
      if (DerivedSignalId(d->id) == id) definition = d;
    if (definition == nullptr) {
      records.Add(id);
      continue;
    }
    for (int32_t i = 0; i < definition->sourceCount; ++i)
      if (definition->sources[i] != kNoSource) work.push_back(definition->sources[i]);
  }
  return records;
}

}  // namespace

bool AnyAcquisitionChangePending(const sSignalSet& sources) {
  UpdateControls(0, 44);
  if (!g_pSignalMgr) return false;
  if (g_pSignalMgr->AnyChangeBits(0xFFF, 0) || g_pSignalMgr->AnyChangeBits(0xFFF, 1)) return true;
  const sSignalSet records = RecordSources(sources);
  sSignalSetIter it(records);
  int32_t id = 0;
  while (it.Next(id)) {
    const cScopeSignal* s = g_pSignalMgr->Signal(id);
    if (!s) continue;
    // The acquisition memory a channel's record is read from may hold a later record than the
    // one the channel shows (a stop aborts the record the chips were writing): a new record
    // brings all the acquired sources together again.
    if (g_pSignalMgr->Acquired(id) && ChipsStartedSinceRecordTaken()) return true;
    // A channel's vertical settings wait in its incoming word for the record that applies them.
    for (int32_t ctx : {kContextCurrent, kContextIncomingCurrent})
      if (s->GetVerticalChangeBits(ctx) & 0xFFFu) return true;
    // A window's changes are applied (and cleared) by the analysis pass that draws the signal in
    // it: a window that does not show the signal keeps them, and must not hold up the check.
    const sSignalAnalysisRecord* shown = SignalAnalysisRecord(id);
    const uint32_t windows = shown ? shown->windowMask : 0u;
    for (int32_t ctx : {kContextWindow1, kContextWindow2})
      if ((windows >> ctx & 1u) && (s->GetHorizontalChangeBits(ctx) & 0xFFFu)) return true;
  }
  return false;
}
