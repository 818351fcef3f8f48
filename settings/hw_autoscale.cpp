/*
 * Scales analog channels, digital pod thresholds and the external trigger level from hardware
 * level readings instead of captured records. Run saves the pod settings, searches in bounded
 * rounds (read, adjust, drop what is finished), classifies the digital channels and restores the
 * pods that failed. The outcome is left in global result sets, so SelectTriggerAfterHardwareSearch
 * has to follow Run, and AutoscaleDigitalTimebase has to follow that, as it reads the chosen
 * trigger source. The horizontal part measures new records and keeps its state per source between
 * passes.
 */
#include "settings/hw_autoscale.h"

#include <algorithm>
#include <cmath>

#include "acquisition/scope_timer.h"
#include "core/contract.h"
#include "core/instrument_info.h"
#include "core/step_sequences.h"
#include "measure/measure_engine_if.h"
#include "settings/acquisition_settings.h"
#include "settings/autoscale.h"
#include "settings/channel_groups.h"
#include "settings/channel_sets.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/digital_bulk.h"
#include "settings/digital_pods.h"
#include "settings/timebase.h"
#include "signals/constant_sets.h"

namespace {

cDigitalAutoscale g_digitalAutoscale;

// The memory-controller debug controls a reading uses (group 41).
constexpr int32_t kDbgSelect = 7;       // 0-3 an analog channel, 4 the digital state
constexpr int32_t kDbgBlock = 8;        // the activity block: 10
constexpr int32_t kDbgOperation = 9;    // hardware access: 5
constexpr int32_t kDbgStateWord = 86;
constexpr int32_t kDbgMaxCode = 90;
constexpr int32_t kDbgMinCode = 91;
constexpr int32_t kDbgTakeReading = 97;
constexpr int32_t kDbgSelectDigital = 4;

// 32 ADC codes per division, centre code 127.
constexpr double kCodesPerDivision = 32.0;
// A code stands for offset + scale * (code - 127) / 32: with scale 0.1 and offset 0, code 159 is
// one division above the centre, 0.1.
constexpr int32_t kCentreCode = 127;

// The autoscale preference "Displayed Channels Only".
bool DisplayedChannelsOnly() { return GetControlInt(kGroupPreferences, 36) == 1; }

// On a two-channel instrument the external input has id 3, which elsewhere is analog channel 4, so
// callers have to tell the two apart.
int32_t ExternalSource() { return g_InstrumentInfo.IsTwoChannel() ? 3 : kExternalTriggerSource; }

// Narrowed to float so that AdjustChannelFromLevels can compare old and new settings for exact
// equality.
float ChannelScale(int32_t n) {
  return static_cast<float>(GetControlDouble(ChannelGroup(n), kChScale));
}
float ChannelOffset(int32_t n) {
  return static_cast<float>(GetControlDouble(ChannelGroup(n), kChOffset));
}

// Reads a control of group 41 as a number; false when the control is missing or says its value
// is not available (a failed reading).
bool ReadDebugValue(int32_t id, uint32_t* out) {
  sControl* c = FindControl(kGroupMemCtlDebug, id);
  if (!c) return false;
  sControlRequest r{};
  r.queryFlags = kQueryBinary;
  if (QueryControl(c, &r) != 0) return false;
  if (c->kind == kControlContinuous) {
    // Checked before the cast, because converting a double outside the uint32_t range is
    // undefined. On every failure path *out stays as it was.
    if (!std::isfinite(r.value.d) || r.value.d < 0 || r.value.d > 4294967295.0) return false;
    *out = static_cast<uint32_t>(r.value.d);
  } else {
    *out = static_cast<uint32_t>(r.value.i);
  }
  return true;
}

// Takes a reading of what 41/7 selects.
void TakeReading() {
  PressControlById(kGroupMemCtlDebug, kDbgTakeReading);
  AutoscaleUpdate();
}

// Waits (bounded) until every timer of the set has run out.
void WaitTimers(const sSignalSet& timers) {
  // Gives up after 100000 delays of 0.0001 without telling the caller, so a timer that never
  // expires slows the search but cannot hang it.
  for (int32_t i = 0; i < 100000 && !g_ScopeTimerTable.AreAllExpired(timers); ++i)
    g_ScopeTimerTable.Delay(0.0001);
}

sSignalSet PodTimers(const sSignalSet& pods) {
  sSignalSet t = TimerSet();
  for (int32_t p = 0; p < kPodCount; ++p)
    if (pods.Contains(p)) t.Add(31 + p);
  return t;
}

// Both ends are included and the scan runs downwards, so the highest id wins; -1 when the range
// has no member.
int32_t HighestMember(const sSignalSet& set, int32_t from, int32_t to) {
  for (int32_t id = to; id >= from; --id)
    if (set.Contains(id)) return id;
  return -1;
}

// The level writer of the pod searches.
void WritePodLevel(int32_t pod, float level, int32_t probe) {
  // StepPod gets this as its callback; the probe flag alone decides whether the level goes through
  // the pod's variable-threshold call or its ordinary control.
  if (probe)
    SetPodThresholdVariable(pod, level);
  else
    AutoscaleSetControl(PodGroup(pod), kPodThresholdValue, level);
}

// Per-source state of the horizontal search.
struct sHorizontalSource {
  // The code says how the span was found: 0 no valid period, 1 from the period, 2 from the
  // positive pulse width, 3 from the negative one. It outlives a measurement pass, because the
  // next pass chooses its measurement by it.
  float span = 0.001f;
  int32_t code = 0;
  double position = 0;
};
sHorizontalSource g_horizontal[36];

cContract<cHwAutoscaleNeighbours> g_hwAutoscaleNeighbours;

// The work sets of one search.
struct sWork {
  // The analog, pod and external sets hold what is still being searched. Members leave when they
  // are decided, and the search ends early once all three are empty.
  sSignalSet analog = sSignalSet(36);
  sSignalSet pods = sSignalSet(4);
  sSignalSet ext = sSignalSet(128);
  // What the last reading could read: channels and pods that were not read keep their settings
  // for the round instead of being adjusted on an old reading.
  sSignalSet analogRead = sSignalSet(36);
  bool podsRead = false;
};

}  // namespace

cDigitalAutoscale* const g_pDigitalAutoscale = &g_digitalAutoscale;

// Analog members are ids 0 to 3 and digital members ids 4 to 35, while the pod sets hold pod
// indexes from 0.
sSignalSet gHwAnalogFound(36), gHwAnalogDc(36), gHwAnalogSettled(36), gHwAnalogSmall(36);
sSignalSet gHwPodsDone(4), gHwExtFound(128);
sSignalSet gHwDigitalToggling(36), gHwDigitalStatic(36), gHwDigitalShown(36);
sSignalSet gHwPodsToggling(4), gHwPodsQuiet(4);
sSignalSet gHwExtCandidates(N_THRESH_MODES);

cHwAutoscaleNeighbours& HwAutoscaleNeighbours() { return g_hwAutoscaleNeighbours.Get(); }
void InstallHwAutoscaleNeighbours(std::unique_ptr<cHwAutoscaleNeighbours> impl) {
  g_hwAutoscaleNeighbours.Install(std::move(impl));
}

int32_t IsHardwareAutoscaleAvailable() {
  return g_InstrumentInfo.IsHwPresent(cInstrumentInfo::kAllHwPresent) &&
                 g_InstrumentInfo.HasKrnTrigger()
             ? 1
             : 0;
}

namespace {
void ClearResultSets() {
  for (sSignalSet* s : {&gHwAnalogFound, &gHwAnalogDc, &gHwAnalogSettled, &gHwAnalogSmall,
                        &gHwPodsDone, &gHwExtFound, &gHwDigitalToggling, &gHwDigitalStatic,
                        &gHwDigitalShown, &gHwPodsToggling, &gHwPodsQuiet, &gHwExtCandidates})
    s->Clear();
}
}  // namespace

void cDigitalAutoscale::Reset() {
  SetActive(0);
  for (sPodSearch& p : pods) p = sPodSearch{};
  savedSelections[0] = 4;
  savedSelections[1] = 5;
  savedSelections[2] = 10;
  for (int32_t p = 0; p < 4; ++p) {
    podSavedLevel[p] = 0;
    podSavedMode[p] = THRESH_MODE_VAR;
    for (int32_t k = 0; k < 8; ++k) channelFlags[p][k] = 0;
  }
  currentPod = 0;
  extCandidate = THRESH_MODE_VAR;
  extLatched = 0;
  for (int32_t n = 0; n < 4; ++n) {
    minCode[n] = maxCode[n] = swing[n] = centre[n] = 0;
    levelState[n] = kLevelInRange;
    savedScale[n] = 1.0f;
    savedOffset[n] = 0.0f;
  }
  staticLowLimit = kHwStaticLowLimit;
  ClearResultSets();
}

// Has to run before the search rescales anything; otherwise RestoreUnfoundChannels writes back
// older values or the defaults of scale 1 and offset 0.
void cDigitalAutoscale::SaveChannelSettings() {
  for (int32_t n = 0; n < 4; ++n) {
    if (!g_InstalledChannels.Contains(n)) continue;
    savedScale[n] = ChannelScale(n);
    savedOffset[n] = ChannelOffset(n);
  }
}

void cDigitalAutoscale::RestoreUnfoundChannels(const sSignalSet& set) {
  for (int32_t n = 0; n < 4; ++n) {
    if (!g_InstalledChannels.Contains(n) || set.Contains(n)) continue;
    AutoscaleSetControl(ChannelGroup(n), kChScale, savedScale[n]);
    AutoscaleSetControl(ChannelGroup(n), kChOffset, savedOffset[n]);
  }
}

// ---- Levels

int32_t ReadDigitalStateWord(uint32_t* toggling, uint32_t* high) {
  // Bit i of the word says channel i was seen low, bit 16 + i that it was seen high. For
  // 0x0003FFFD channel 0 has both bits, channel 1 only the high one and the rest only the low one,
  // which gives toggling 0x0001 and high 0x0002.
  TakeReading();
  uint32_t w = 0;
  if (!ReadDebugValue(kDbgStateWord, &w)) return 0;
  uint32_t t = 0, h = 0;
  for (int32_t i = 0; i < 16; ++i) {
    const bool low = (w >> i & 1u) != 0, hi = (w >> (16 + i) & 1u) != 0;
    if (low && hi)
      t |= 1u << i;
    else if (!low)
      h |= 1u << i;
  }
  if (toggling) *toggling = t;
  if (high) *high = h;
  return 1;
}

namespace {

// One reading of the analog channels, the pods and the external input of the work sets.
void ReadLevels(cDigitalAutoscale& a, sWork& w) {
  w.analogRead.Clear();
  w.podsRead = false;
  for (int32_t n = 0; n < 4; ++n) {
    if (!w.analog.Contains(n)) continue;
    // The code controls describe the selected channel, so each channel needs its own selection and
    // its own reading before they are queried.
    AutoscaleSetControl(kGroupMemCtlDebug, kDbgSelect, n);
    TakeReading();
    uint32_t mx = 0, mn = 0;
    // A chip that cannot be read leaves its channel out of this reading, not the others.
    if (!ReadDebugValue(kDbgMaxCode, &mx) || !ReadDebugValue(kDbgMinCode, &mn)) continue;
    w.analogRead.Add(n);
    mx = std::min<uint32_t>(mx, 255);
    mn = std::min<uint32_t>(mn, 255);
    a.maxCode[n] = mx;
    a.minCode[n] = mn;
    // Code 0 counts as clipped at the bottom and codes 254 and 255 as clipped at the top; the true
    // extent of the signal on that side is then unknown.
    const bool bottom = mn == 0, top = mx > 253;
    a.levelState[n] = top && bottom ? kLevelBothClipped
                      : top         ? kLevelTopClipped
                      : bottom      ? kLevelBottomClipped
                                    : kLevelInRange;
    a.swing[n] = mx >= mn ? mx - mn : 0;
    a.centre[n] = (mx + mn) / 2;
  }
  if (!w.pods.IsEmpty()) {
    AutoscaleSetControl(kGroupMemCtlDebug, kDbgSelect, kDbgSelectDigital);
    uint32_t toggling = 0, high = 0;
    w.podsRead = ReadDigitalStateWord(&toggling, &high) != 0;
    const uint32_t covered = w.podsRead ? 0xFFFFu : 0u;
    for (int32_t p = 0; p < kPodCount; ++p) {
      if (!w.pods.Contains(p) || !covered) continue;
      // Pod 0 has mask 0x00FF and pod 1 0xFF00. From pod 2 on the mask is 0, so such a pod reads
      // as stayed low with no static flag.
      const uint32_t mask = (0xFFu << (8 * p)) & covered;
      sPodSearch& s = a.pods[p];
      const bool anyToggle = (toggling & mask) != 0;
      const bool anyHigh = (high & ~toggling & mask) != 0;
      const bool anyLow = (~high & ~toggling & mask) != 0;
      // One toggling channel is enough to make the whole pod count as toggling; a static high
      // channel comes next, and stayed low is what remains.
      s.activity = anyToggle ? kPodToggled : anyHigh ? kPodStayedHigh : kPodStayedLow;
      s.staticFlag = (s.direction == 0 && anyHigh) || (s.direction == 1 && anyLow) ? 1 : 0;
    }
  }
  // The latch is read before it is cleared, so each reading reports only triggers since the
  // previous one.
  a.extLatched = TriggerLatched();
  ClearTriggerLatch();
}

// Brings a scale into what the channel and its front end allow for the offset; true when it
// had to change.
bool FitScale(int32_t n, float* scale, float offset) {
  double lim[3];
  ScaleLimits(n, lim);
  cAutoscaleNeighbours& an = AutoscaleNeighbours();
  const float before = *scale;
  float s = *scale;
  // The upper limit is applied first and the two lower bounds after it, so the lower bounds win in
  // a conflict. Ranges cover eight divisions, hence the division by 8.
  if (lim[1] > 0) s = std::min(s, static_cast<float>(lim[1]));
  s = std::max(s, static_cast<float>(an.MinimumRange(n) / 8.0));
  s = std::max(s, static_cast<float>(an.RangeForOffset(n, offset) / 8.0));
  *scale = s;
  return s != before;
}

int32_t Classify(const cDigitalAutoscale& a, int32_t n, float scale, float offset) {
  const uint32_t c = a.swing[n];
  // The tolerance absorbs the rounding between the float scale and the double range, so a scale
  // sitting at the minimum is recognised as such.
  const bool atMinimum = scale <= AutoscaleNeighbours().MinimumRange(n) / 8.0 * (1 + 1e-6);
  // At the minimum scale a signal needs 64 codes (two divisions), elsewhere 51. A swing of 60 is
  // settled above the minimum but too little at it; there 100 is small and 128 settled. Below the
  // threshold, an offset at least as large as the scale tells a DC level from no signal.
  if (c < (atMinimum ? 64u : 51u))
    return scale <= std::fabs(offset) ? kHwChannelDc : kHwChannelNoSignal;
  return !atMinimum || c >= 128 ? kHwChannelSettled : kHwChannelSmall;
}

}  // namespace

int32_t AdjustChannelFromLevels(int32_t n) {
  if (n < 0 || n > 3) return kHwChannelNoSignal;
  cDigitalAutoscale& a = *g_pDigitalAutoscale;
  const float s = ChannelScale(n), o = ChannelOffset(n);
  const uint32_t mn = a.minCode[n], mx = a.maxCode[n];
  int32_t result = kHwChannelAdjusting;
  // The target is a signal six divisions high, from about code 32 to 224, with 15 codes of play at
  // each end. Settled does not stop the switch below from trimming the scale a last time.
  if (mn > 16 && mn < 48 && mx > 208 && mx < 240) result = kHwChannelSettled;
  double lim[3];
  ScaleLimits(n, lim);
  float ns = s, no = o;
  switch (a.levelState[n]) {
    case kLevelTopClipped:
      // The visible bottom is placed three new divisions below the centre. With scale 0.1, offset
      // 0 and minimum code 63 the bottom lies at -0.2; the scale becomes 0.8 and the offset -0.2 +
      // 2.4 = 2.2, if the limits allow it. The scale is fitted before the offset is derived from
      // it, and again because the new offset may need a larger range.
      ns = 8 * s;
      FitScale(n, &ns, o);
      no = static_cast<float>(o + s * (static_cast<double>(mn) - kCentreCode) / kCodesPerDivision +
                              3.0 * ns);
      FitScale(n, &ns, no);
      break;
    case kLevelBottomClipped:
      // Mirror image of the case above: the visible top is placed three new divisions above the
      // centre.
      ns = 8 * s;
      FitScale(n, &ns, o);
      no = static_cast<float>(o + s * (static_cast<double>(mx) - kCentreCode) / kCodesPerDivision -
                              3.0 * ns);
      FitScale(n, &ns, no);
      break;
    case kLevelBothClipped:
      // Neither end is visible, so the offset stays and only the scale grows, at least halfway to
      // its maximum: from 0.1 with a maximum of 5 it goes to 2.55 rather than 0.8.
      ns = std::max(8 * s, static_cast<float>((s + lim[1]) / 2));
      FitScale(n, &ns, o);
      break;
    case kLevelInRange: {
      const double e = static_cast<double>(a.centre[n]) - kCentreCode;
      // More than half a division off centre, only the offset moves; the scale waits for the next
      // round, since zooming in now could push the signal off the screen.
      if (std::fabs(e) > 16) {
        no = static_cast<float>(o + s * e / kCodesPerDivision);
      } else {
        // A swing of up to 16 codes is too coarse to compute from, so the scale just drops by a
        // factor of 8, not below 0.01. Otherwise the factor is about 1/192, six divisions of 32
        // codes: a swing of 96 at scale 0.2 gives 0.1.
        ns = a.swing[n] <= 16 ? std::max(s / 8, 0.01f)
                              : static_cast<float>(a.swing[n] * s * 0.0052083335);
        no = static_cast<float>(o + s * e / kCodesPerDivision);
        FitScale(n, &ns, no);
        // The scale cannot or need not change any more, so this reading decides what the channel
        // carries.
        if (ns == s) result = Classify(a, n, ns, no);
      }
      break;
    }
    default:
      break;
  }
  // The offset stays inside the channel's offset limits.
  double ol[3] = {0, 0, 0};
  GetContinuousLimits(FindControl(ChannelGroup(n), kChOffset), ol);
  // Without usable limits both stay 0 and the clamp is skipped; std::clamp also requires the lower
  // bound not to exceed the upper.
  if (ol[1] > ol[0]) no = static_cast<float>(std::clamp<double>(no, ol[0], ol[1]));
  // When limits keep both settings where they were, another round would read the same, so the
  // channel is classified instead of adjusting until the rounds run out.
  if (ns == s && no == o && result == kHwChannelAdjusting) result = Classify(a, n, ns, no);
  SetChannelScaleOffset(n, 1, 8.0 * ns, no);
  return result;
}

namespace {

// One step of the external input: 0 it triggered, 1 no preset made it trigger, 2 try again.
int32_t StepExternal(cDigitalAutoscale& a, int32_t source) {
  // The latch belongs to the level written in the previous round, or to the level found at the
  // start in the first round. That candidate is removed before the lowest remaining one is
  // written, so no preset is tried twice.
  if (a.extLatched == 1) return 0;
  gHwExtCandidates.Remove(a.extCandidate);
  int32_t next = -1;
  for (int32_t m = 0; m < N_THRESH_MODES - 1; ++m)
    if (gHwExtCandidates.Contains(m)) {
      next = m;
      break;
    }
  if (next < 0) return 1;
  a.extCandidate = next;
  const float level = ThresholdPresetLevel(next);
  if (source == 3) {
    if (GetControlDouble(ChannelGroup(3), 47) != 5.0) AutoscaleSetControl(ChannelGroup(3), 47, 5.0);
    AutoscaleSetControl(ChannelGroup(3), kChLevel, level);
  } else {
    AutoscaleSetControl(kGroupTrigger, 104, level);
  }
  return 2;
}

void SetFoundTriggerLevels() {
  // The offset is the voltage at the centre of the screen, and the search has centred the signal
  // there, so the level falls within the signal.
  for (int32_t n = 0; n < 4; ++n)
    if (gHwAnalogFound.Contains(n))
      AutoscaleSetControl(ChannelGroup(n), kChLevel, ChannelOffset(n));
}

// The search rounds.
void SearchLoop(cDigitalAutoscale& a, const sSignalSet& given) {
  // Preparation.
  a.savedSelections[0] = GetControlInt(kGroupMemCtlDebug, kDbgSelect);
  a.savedSelections[1] = GetControlInt(kGroupMemCtlDebug, kDbgOperation);
  a.savedSelections[2] = GetControlInt(kGroupMemCtlDebug, kDbgBlock);
  const bool mixed = g_InstrumentInfo.IsMixedSignal();
  AutoscaleSetControl(kGroupMemCtlDebug, kDbgSelect, mixed ? kDbgSelectDigital : 0);
  AutoscaleSetControl(kGroupMemCtlDebug, kDbgOperation, 5);
  AutoscaleSetControl(kGroupMemCtlDebug, kDbgBlock, 10);
  // Must come before the candidate set is filled, because clearing empties that set too.
  ClearResultSets();
  gHwExtCandidates = sSignalSet(N_THRESH_MODES, N_THRESH_MODES);
  a.extCandidate = THRESH_MODE_VAR;
  sWork w;
  const int32_t ext = ExternalSource();
  w.ext.Add(ext);
  if (DisplayedChannelsOnly()) w.ext.IntersectWith(gAutoscaleSources);
  // The latch can only tell about the external input while that input is the trigger source.
  if (w.ext.Contains(ext)) AutoscaleSetControl(kGroupTrigger, 7, ext);
  if (mixed) {
    for (int32_t p = 0; p < kPodCount; ++p) {
      w.pods.Add(p);
      if (a.podSavedMode[p] == THRESH_MODE_VAR)
        AutoscaleSetControl(PodGroup(p), kPodThresholdMode, THRESH_MODE_TTL);
      BeginPodSearch(a.pods[p], a.podSavedLevel[p]);
    }
  }
  // The analog list limits installed and given channels alike; the loop below then drops the
  // digital ids that the given set may bring along.
  w.analog = sSignalSet::Union(g_InstalledChannels, given);
  w.analog.IntersectWith(gAutoscaleAnalog);
  for (int32_t id = 4; id < 128; ++id) w.analog.Remove(id);
  SetChannelsDisplayed(w.analog, 1);
  AutoscaleUpdate();

  // Whatever is still undecided after the last round enters no result set and so counts as not
  // found.
  for (int32_t round = 0; round < kHwAutoscaleRounds; ++round) {
    if (w.analog.IsEmpty() && w.pods.IsEmpty() && w.ext.IsEmpty()) break;
    WaitSourcesSettled(w.analog);
    if (!w.pods.IsEmpty()) g_ScopeTimerTable.Delay(0.05);
    if (!w.ext.IsEmpty()) WaitTimers(sSignalSet(40, 4));
    WaitTimers(PodTimers(w.pods));
    // The second reading replaces the first. The first one also clears the trigger latch, so the
    // external input is judged only by triggers during the pause and the second reading, with the
    // new level already settled.
    ReadLevels(a, w);
    g_ScopeTimerTable.Delay(0.05);
    ReadLevels(a, w);

    for (int32_t n = 0; n < 4; ++n) {
      if (!w.analog.Contains(n) || !w.analogRead.Contains(n)) continue;
      const int32_t r = AdjustChannelFromLevels(n);
      if (r == kHwChannelAdjusting) continue;
      if (r == kHwChannelSettled) {
        gHwAnalogFound.Add(n);
        gHwAnalogSettled.Add(n);
      } else if (r == kHwChannelSmall) {
        gHwAnalogFound.Add(n);
        gHwAnalogSmall.Add(n);
      } else if (r == kHwChannelDc) {
        gHwAnalogDc.Add(n);
      }
      // Every result except adjusting ends the channel's search; a channel without a signal leaves
      // without entering a result set.
      w.analog.Remove(n);
    }
    for (int32_t p = 0; p < kPodCount && w.podsRead; ++p) {
      if (!w.pods.Contains(p)) continue;
      a.currentPod = p;
      StepPod(p, a.pods[p], WritePodLevel);
      const int32_t st = a.pods[p].state;
      if (st == FINAL_STATE) {
        gHwPodsDone.Add(p);
        w.pods.Remove(p);
      } else if (st == NO_SIG_EARLY_OUT || st == SIG_TOO_SMALL) {
        // Given up without being recorded as done, which makes Run put the pod's saved threshold
        // back.
        w.pods.Remove(p);
      }
    }
    if (w.ext.Contains(ext)) {
      const int32_t r = StepExternal(a, ext);
      if (r == 0) gHwExtFound.Add(ext);
      if (r != 2) w.ext.Remove(ext);
    }
    AutoscaleUpdate();
  }

  if (!gHwPodsDone.IsEmpty()) {
    // Only pods in variable mode take the final threshold; a pod on a logic-family preset keeps
    // that preset's level.
    for (int32_t p = 0; p < kPodCount; ++p)
      if (gHwPodsDone.Contains(p) &&
          GetControlInt(PodGroup(p), kPodThresholdMode) == THRESH_MODE_VAR)
        AutoscaleSetControl(PodGroup(p), kPodThresholdValue, a.pods[p].finalThreshold);
    AutoscaleUpdate();
    WaitTimers(PodTimers(gHwPodsDone));
    g_ScopeTimerTable.Delay(0.05);
  }
  SetFoundTriggerLevels();
  // The debug panel gets back the reading it showed before.
  AutoscaleSetControl(kGroupMemCtlDebug, kDbgSelect, a.savedSelections[0]);
  AutoscaleSetControl(kGroupMemCtlDebug, kDbgOperation, a.savedSelections[1]);
  AutoscaleSetControl(kGroupMemCtlDebug, kDbgBlock, a.savedSelections[2]);
  AutoscaleUpdate();
}

// Classifies the digital channels of the done pods; false when the state word could not be read
// or showed no toggling channel.
bool ClassifyDigitalChannels(cDigitalAutoscale& a) {
  int32_t expected[kPodCount];
  for (int32_t p = 0; p < kPodCount; ++p) {
    const double level = GetControlDouble(PodGroup(p), kPodThresholdValue);
    // The threshold's sign side sets which quiet level is worth showing: at 1.4 a channel resting
    // high is shown and one resting low is not. Between the limits nothing is expected (-1), so
    // only toggling channels are shown.
    expected[p] = level <= a.staticLowLimit ? 0 : level >= kHwStaticHighLimit ? 1 : -1;
  }
  AutoscaleSetControl(kGroupMemCtlDebug, kDbgSelect, kDbgSelectDigital);
  uint32_t toggling = 0, high = 0;
  // This reading is thrown away; the one after the pause decides, and its failure is the one that
  // counts.
  ReadDigitalStateWord(&toggling, &high);
  g_ScopeTimerTable.Delay(0.025);
  if (!ReadDigitalStateWord(&toggling, &high) || toggling == 0) return false;
  for (int32_t p = 0; p < kPodCount; ++p) {
    if (!gHwPodsDone.Contains(p)) continue;
    // Quiet is assumed first and withdrawn by the first toggling channel, so a done pod ends up in
    // exactly one of the two sets.
    gHwPodsQuiet.Add(p);
    for (int32_t k = 0; k < 8; ++k) {
      const int32_t bit = 8 * p + k;
      if (bit >= 16) break;  // the state word covers the first 16 channels
      // Digital ids follow the four analog ones: channel 3 of pod 1 is bit 11 and id 15.
      const int32_t id = 4 + bit;
      if (toggling >> bit & 1u) {
        a.channelFlags[p][k] = 1;
        gHwDigitalShown.Add(id);
        gHwDigitalToggling.Add(id);
        gHwPodsToggling.Add(p);
        gHwPodsQuiet.Remove(p);
      } else if (expected[p] >= 0 && static_cast<int32_t>(high >> bit & 1u) == expected[p]) {
        a.channelFlags[p][k] = 1;
        gHwDigitalShown.Add(id);
        gHwDigitalStatic.Add(id);
      }
    }
  }
  return true;
}

void ShowFoundDigitalChannels() {
  if (gHwDigitalShown.IsEmpty()) {
    SetDigitalState(0, 0, 0);
    AutoscaleUpdate();
    return;
  }
  const sSignalSet on = sSignalSet::Union(gHwDigitalToggling, gHwDigitalStatic);
  // Goes through all 32 digital ids, so channels that were not found are switched off as well.
  for (int32_t id = 4; id <= 35; ++id) SetDigitalChannel(id, on.Contains(id) ? 1 : 0, 0, 0);
  AutoscaleUpdate();
  AutoscaleSetControl(kGroupDigital, 24, 0);
  AutoscaleUpdate();
}

}  // namespace

int32_t cDigitalAutoscale::Run(const sSignalSet& analog) {
  // Saved before SearchLoop, which changes modes and levels and itself starts each pod's search
  // from the saved level.
  for (int32_t p = 0; p < kPodCount; ++p) {
    podSavedMode[p] = GetControlInt(PodGroup(p), kPodThresholdMode);
    podSavedLevel[p] = static_cast<float>(GetControlDouble(PodGroup(p), kPodThresholdValue));
    for (int32_t k = 0; k < 8; ++k) channelFlags[p][k] = 0;
  }
  SearchLoop(*this, analog);
  const bool dco = DisplayedChannelsOnly();
  if (!gHwPodsDone.IsEmpty()) {
    sSignalSet givenDigital = analog;
    for (int32_t id = 0; id < 4; ++id) givenDigital.Remove(id);
    const bool toggled = ClassifyDigitalChannels(*this);
    // Thresholds found without any toggling channel do not count unless the caller named digital
    // channels. Emptying the set makes the loop below restore the pods and lets Run report that
    // nothing was found.
    if (!toggled && givenDigital.IsEmpty()) gHwPodsDone.Clear();
    if (!dco) ShowFoundDigitalChannels();
  }
  for (int32_t p = 0; p < kPodCount; ++p) {
    if (gHwPodsDone.Contains(p)) continue;
    // The mode goes back first; the numeric level is written only for variable mode, as a preset
    // brings its own.
    AutoscaleSetControl(PodGroup(p), kPodThresholdMode, podSavedMode[p]);
    if (podSavedMode[p] == THRESH_MODE_VAR)
      AutoscaleSetControl(PodGroup(p), kPodThresholdValue, podSavedLevel[p]);
  }
  if (dco) {
    // Only the displayed channels take part: those of the given set count as found.
    gHwDigitalToggling.Clear();
    gHwDigitalShown.Clear();
    // The given channels replace the search result, so any given analog or digital channel makes
    // Run return 0. This comes after the pod restore, so pods added here have still had their old
    // thresholds put back if their search failed.
    gHwAnalogFound.Clear();
    for (int32_t id = 0; id <= 35; ++id) {
      if (!analog.Contains(id)) continue;
      if (id < 4) {
        gHwAnalogFound.Add(id);
      } else {
        gHwDigitalToggling.Add(id);
        gHwDigitalShown.Add(id);
        gHwPodsDone.Add((id - 4) / 8);
      }
    }
  }
  AutoscaleUpdate();
  return gHwPodsDone.IsEmpty() && gHwAnalogFound.IsEmpty() ? 1 : 0;
}

// ---- Trigger and horizontal

void SelectTriggerAfterHardwareSearch() {
  int32_t source = -1;
  // Order of preference: external input, settled analog, small analog, digital. Among analog
  // channels the highest number wins. With no candidate the trigger is left alone.
  if (!gHwExtFound.IsEmpty()) {
    for (int32_t id = 0; id < 128 && source < 0; ++id)
      if (gHwExtFound.Test(id)) source = id;
  } else if (!gHwAnalogSettled.IsEmpty()) {
    source = HighestMember(gHwAnalogSettled, 0, 3);
  } else if (!gHwAnalogSmall.IsEmpty()) {
    source = HighestMember(gHwAnalogSmall, 0, 3);
  } else if (!gHwPodsToggling.IsEmpty()) {
    source = HighestMember(gHwDigitalShown, 4, 35);
  }
  if (source < 0) return;
  AutoscaleSetControl(kGroupTrigger, 7, source);
  // Source 3 is channel 4 unless it stands for the external input of a two-channel instrument.
  const bool external = gHwExtFound.Test(source);
  // An external source keeps the level at which the search saw it trigger.
  if (IsAnalogSource(source) && !external)
    AutoscaleSetControl(ChannelGroup(source), kChLevel, ChannelOffset(source));
  AutoscaleUpdate();
}

double MeasureTriggerPeriod() {
  constexpr double kDefault = 0.03;
  if (!g_InstrumentInfo.HasKrnTrigger()) return kDefault;
  constexpr uint64_t kFull = (uint64_t{1} << 36) - 1;
  HwAutoscaleNeighbours().StartTriggerCounters();
  g_ScopeTimerTable.Delay(0.05);
  uint64_t e = kFull, c = kFull;
  if (!HwAutoscaleNeighbours().ReadTriggerCounters(&e, &c)) return kDefault;
  e &= kFull;
  c &= kFull;
  // A counter still at its start value has counted nothing; the default is returned, which also
  // keeps the division below from dividing by zero.
  if (e == kFull || c == kFull) return kDefault;
  if (c > 3) c -= 3;
  if (e > 3) e -= 3;
  // Both counters run down from 2^36 - 1, so the differences are the counts. With 5,000,000 time
  // counts of 10 ns and 50 events the period is 0.05 s / 50 = 1 ms.
  const double period = static_cast<double>(kFull - c) * 1e-8 / static_cast<double>(kFull - e);
  return std::isfinite(period) && period > 0 ? period : kDefault;
}

void SetHorizontalFromTimeSpan(int32_t n) {
  if (n < 0 || n > 35) return;
  sHorizontalSource& h = g_horizontal[n];
  if (h.code == 2 || h.code == 3) {
    sMeasureEvalSettings first, second;
    first.edge = 2;
    second.edge = 3;
    const sMeasurementResult a = EvaluateMeasurement(kMeasDefTEdge, n, &first);
    const sMeasurementResult b = EvaluateMeasurement(kMeasDefTEdge, n, &second);
    // Half the time between the two edges puts the middle of the pulse at the reference point;
    // unless both edges measure cleanly the earlier position stays.
    if (a.status == 0 && b.status == 0) h.position = (b.value - a.value) / 2;
  }
  // Ten divisions hold about twice the span. A 1 ms period has a span of 2.5 ms, so about 0.5 ms
  // per division and five periods on screen; a pulse with a span of four widths fills about an
  // eighth of it.
  double range = 10 * SnapTo125(0.2 * static_cast<double>(h.span), 2);
  const double minScale = GetContinuousMin(FindControl(kGroupTimebase, kTbScale));
  if (range / 10 < minScale) range = 10 * minScale;
  SetTimebaseState(1, range, h.position);
  AutoscaleUpdate();
}

namespace {

// Measures every channel of the set on one new record; false when the record did not come.
bool MeasureHorizontal(const sSignalSet& set) {
  if (AutoscaleDigitize() != 0) return false;
  for (int32_t n = 0; n <= 35; ++n) {
    if (!set.Contains(n)) continue;
    sHorizontalSource& h = g_horizontal[n];
    // A channel that showed only one edge is measured again by the width of that edge's pulse;
    // every other channel by its period.
    const int32_t m = h.code == 2 ? kMeasDefPlusWidth : h.code == 3 ? kMeasDefMinusWidth : kMeasDefPeriod;
    const sMeasurementResult r = EvaluateMeasurement(m, n);
    if (m != kMeasDefPeriod) {
      if (IsMeasurementValid(r.status)) h.span = static_cast<float>(4 * r.value);
      continue;
    }
    // The span is left as it was, which on a first pass is the 1 ms default.
    if (r.status > 3) {
      h.code = 0;
      continue;
    }
    h.span = static_cast<float>(2.5 * r.value);
    h.position = 0;
    h.code = 1;
    if (r.status == kMeasStatusEdgeOnlyB) {
      h.code = 2;
    } else if (r.status == kMeasStatusEdgeOnlyA) {
      h.code = 3;
    } else {
      const sMeasurementResult duty = EvaluateMeasurement(kMeasDefDutyCycle, n);
      if (IsMeasurementValid(duty.status)) {
        // With a duty cycle under 5 or over 95 percent the pulse would be a sliver at a scale
        // chosen by the period, so the width of the narrow part sets the span instead.
        if (duty.value < 5) h.code = 2;
        else if (duty.value > 95) h.code = 3;
      }
    }
    if (h.code == 2 || h.code == 3) {
      const sMeasurementResult width =
          EvaluateMeasurement(h.code == 2 ? kMeasDefPlusWidth : kMeasDefMinusWidth, n);
      if (IsMeasurementValid(width.status)) h.span = static_cast<float>(4 * width.value);
    }
  }
  return true;
}

}  // namespace

void AutoscaleDigitalHorizontal(const sSignalSet& set) {
  // Codes left from an earlier autoscale would make the first pass measure widths instead of
  // periods.
  for (sHorizontalSource& h : g_horizontal) h = sHorizontalSource{};
  SetAcquisitionState(0, 0, 1, 100, 1, 0);
  AutoscaleSetControl(kGroupAcquisition, 6, 1);
  AutoscaleSetControl(kGroupAcquisition, 1, 1);
  AutoscaleSetControl(kGroupAcquisition, 3, 1);
  AutoscaleUpdate();
  const double sampleInterval = GetControlDouble(kGroupAcquisition, 0);
  if (!MeasureHorizontal(set)) return;
  int32_t best = -1;
  // The shortest span wins so that the fastest signal is resolved; on a tie the lowest id is kept.
  for (int32_t n = 0; n <= 35; ++n)
    if (set.Contains(n) && (best < 0 || g_horizontal[n].span < g_horizontal[best].span)) best = n;
  if (best >= 0) {
    SetHorizontalFromTimeSpan(best);
    const sHorizontalSource& h = g_horizontal[best];
    // The span is four pulse widths, so this asks whether the pulse was narrower than four sample
    // intervals. At 1 ns per sample a 3 ns pulse is measured again on the faster time base just
    // set, a 5 ns pulse is not.
    if ((h.code == 2 || h.code == 3) && h.span / 4 < 4 * sampleInterval) {
      if (!MeasureHorizontal(sSignalSet(36, best))) return;
      SetHorizontalFromTimeSpan(best);
    }
  }
  SetAcquisitionState(0, 0, 1, 100, 1, 0);
  AutoscaleSetControl(kGroupAcquisition, 6, 0);
  AutoscaleUpdate();
}

void AutoscaleDigitalTimebase(const sSignalSet& set) {
  const int32_t source = GetControlInt(kGroupTrigger, 7);
  const double period = MeasureTriggerPeriod();
  // A first guess that the measurements then refine: a 1 ms trigger period gives about 0.2 ms per
  // division, two periods on screen.
  SetTimebaseState(1, 10 * SnapTo125(0.2 * period, 1), 0);
  AutoscaleUpdate();
  // The external input cannot be measured as a channel, so the whole set is searched; with an
  // ordinary source only that source sets the range.
  const bool external = source == kExternalTriggerSource || (source == 3 && g_InstrumentInfo.IsTwoChannel());
  if (external)
    AutoscaleDigitalHorizontal(set);
  else if (source >= 0 && source <= 35)
    AutoscaleDigitalHorizontal(sSignalSet(36, source));
}
