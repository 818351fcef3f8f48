/*
 * Builds and runs the control tables of the input channels and of the external trigger input that
 * can take the last channel's place. A request is applied into the channel's current record, with
 * limits recomputed from the probe factor and front-end range; the control's notify handler then
 * derives further values or programs the hardware. A link table names what else must refresh after
 * a change, and its chains end in apply steps that hand scale, offset, levels and skew to the
 * front end and signals. Tables are built on first request, but links are resolved only after
 * initialisation, when other groups' controls can be found.
 */
#include "settings/channel_groups.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <iterator>
#include <vector>

#include "acquisition/acq_loop.h"
#include "acquisition/front_end.h"
#include "core/analysis_requests.h"
#include "core/contract.h"
#include "core/instrument_info.h"
#include "core/key_bindings.h"
#include "core/source_names.h"
#include "core/units.h"
#include "settings/settings_bracket.h"
#include "measure/marker_state.h"
#include "signals/constant_sets.h"
#include "signals/signal_analysis_record.h"
#include "signals/signal_mgr.h"

#include "settings/channel_levels.h"
#include "settings/channel_sets.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/digital_channels.h"
#include "settings/marker_modes.h"
#include "settings/neighbours.h"
#include "settings/setup_slots.h"

namespace {

cContract<cChannelFrontEndOps> g_frontEndOps;
cContract<cChannelSignalOps> g_signalOps;
cContract<cChannelProbeOps> g_probeOps;
// The implementation is fetched at each use and not kept, so the control tables hold no pointer to
// it.
cChannelFrontEndOps& FrontEnd() { return g_frontEndOps.Get(); }
cChannelSignalOps& Signal() { return g_signalOps.Get(); }
cChannelProbeOps& Probe() { return g_probeOps.Get(); }

// Shared by the skew code: NotifySkew sets a channel's pending mark, ApplyChannelSkews hands the
// whole state to AlignSkews, and EffectiveSkew reads the result.
sSkewState g_skew{};
constexpr int32_t kTimebaseScaleId = 9;  // time per division
// The channel's own steps without a name elsewhere: the two-state switch of the record, and the
// step that marks every input setting of the channel for refresh.
constexpr int32_t kChTwoState = 34;
constexpr int32_t kChRefreshAll = 9;

// The status message whose text the caller supplies.
constexpr int32_t kMsgCustomStatus = 209;
constexpr int32_t kMsgCannotAcquire = 53;
constexpr int32_t kMsgHfRejectReminder = 67;
// The trigger group's mode (0 edge) and level-marker choice (below 12 the markers show while a
// level changes, in four kinds).
constexpr int32_t kChannelGroupsTrigMode = 2, kChannelGroupsTrigEdge = 0;
// The change bit of the acquired signals that says the trigger changed.
constexpr uint32_t kChangeBitTrigger = 64;
constexpr int32_t kTrigLevelMarkerChoice = 113, kTrigLevelMarkerChoices = 12,
                  kTrigLevelMarkerKinds = 4;
constexpr int32_t kTriggerCouplingHfReject = 2;

// Named pointer variables and not plain literals, because entries and controls store the address
// of a name pointer.
const char* const kOff = "off";
const char* const kOn = "on";
const char* const kGnd = "gnd";
const char* const kDc = "DC";
const char* const kAc = "AC";
const char* const kLfReject = "LF Reject";
const char* const kVc = "Vc";
const char* const k50 = "50 Ohms";
const char* const k1M = "1M Ohm";
const char* const kUnknown = "unknown";
const char* const kRising = "rising";
const char* const kFalling = "falling";
const char* const kBoth = "Both";
const char* const kChannelGroupsTop = "top";
const char* const kMiddle = "middle level";
const char* const kChannelGroupsBottom = "bottom";
const char* const kNameDisplay = "display";
const char* const kNameMagnify = "magnify";
const char* const kNameScale = "scale";
const char* const kNameOffset = "offset";
const char* const kNameMagnifyScale = "magnify scale";
const char* const kNameMagnifyOffset = "magnify offset";
const char* const kNameBandwidth = "BW limit";
const char* const kNameInput = "input";
const char* const kNameCoupling = "coupling";
const char* const kNameImpedance = "impedance";
const char* const kNameSlope = "slope";
const char* const kNameSkew = "skew";
const char* const kNameEmpty = "";
const char* const kNameReference = "reference";
const char* const kNameSerialOffset = "serial offset";
const char* const kNameExtRange = "range";

// Everything one control table needs: names, entries, allowed sets, limits, controls and links.
// The controls point into this object, so it must not be moved or copied once Build has run; that
// is why the instances are globals. The settings themselves live in the g_current and g_shadow
// records.
struct Channel {
  int32_t n = 0;
  char names[5][48] = {};  // HW level, suppl HW level, HW offset, label
  const char* namePtr[5] = {};
  sOneOfNEntry display[2], magnify[2], entry34[2], bandwidth[4], input[32], coupling[8],
      impedance[4], slope[3], reference[3];
  sSignalSet allowDisplay{2, 2}, allowMagnify{2, 0}, allowBandwidth{4, 4}, allowInput{32, 1},
      allowCoupling{8, 8}, allowImpedance{4, 4}, allowSlope{3, 3}, allowReference{3, 3};
  sLimitsFloat scale{}, offset{}, hwOffset{}, mScale{}, mOffset{}, level{}, suppl{}, hwLevel{},
      hwSuppl{}, skew{}, serial{}, extRange{};
  sLimitsInt position{0, 4, 1, 1};
  // The units of the scale and the offsets: those at the probe tip, volts for every probe the
  // settings know so far.
  sUnits units{kUnitVolt, kUnitConstant, 1, 0};
  // The scale before the latest request. ApplyScale saves it and NotifyScale uses it to work out
  // the offset in divisions.
  float previousScale = 1.0f;
  // Set by ComputeLimits when the smallest and largest scale coincide; ApplyScale then does not
  // report reaching a limit.
  bool fixedScale = false;
  bool fixedExtRange = false;
  bool external = false;  // the fourth input's list when the external trigger acts as channel 4
  sControl controls[40] = {};
  sControl* list[40] = {};
  sGroupTag descriptor[5] = {};
  // The controls each control marks for refresh, resolved once every group exists.
  std::vector<sControl*> links[40];
};

Channel g_channels[kChannelCount];
// Built for index 3, so it works on the same current and shadow record as g_channels[3].
// ActiveChannel decides which of the two tables is handed out.
Channel g_extChannel;  // the external-trigger list of group 12
sChannelSettings g_current[kChannelCount];
sChannelSettings g_shadow[kChannelCount];
// One default record serves all channels. RefreshChannelInputChoices may change its input code and
// impedance later.
sChannelSettings g_defaults = ChannelDefaultRecord();
// The one value the offset and skew controls snap to is zero; kSnapListEnd closes the list.
const float kSnapZero[] = {0.0f, static_cast<float>(kSnapListEnd)};

int32_t ChannelOf(const sControl* c) { return c->group - kGroupFirstChannel; }
// The external table has the same group number and control ids as the last channel's, so only the
// control's address tells the two apart.
bool IsExternal(const sControl* c) {
  return c >= g_extChannel.controls && c < g_extChannel.controls + 40;
}
// The mask keeps the index within 0..3 whatever group the control carries.
Channel& Ch(const sControl* c) { return IsExternal(c) ? g_extChannel : g_channels[ChannelOf(c) & 3]; }
sControl* Find(int32_t n, int32_t id) { return FindControl(ChannelGroup(n), id); }
// The external trigger input stands in for channel 4 on models that say so.
bool UsesExternalList() { return g_InstrumentInfo.HasExtTriggerChannel(); }

int32_t SamplingMode() { return GetControlInt(kGroupAcquisition, 4); }
void ChannelGroupsArmFirstTrigger() { SetFirstTrigAction(SamplingMode() == 1 ? 1 : 0); }
// Change-word bits of a channel signal.
constexpr uint32_t kChangeVertical = 1, kChangeDisplay = 2, kChannelGroupsChangeData = 4,
                   kChangeRange = 32;

// Rounds both ends to multiples of the resolution, then pulls back an end that rounding pushed
// outside the true range. With resolution 0.1, a maximum of 0.94 becomes 0.9, while 0.96 would
// round to 1.0 and so stays 0.96. A resolution of zero or less leaves the range as given.
void RoundLimits(sLimitsFloat& l, float min, float max, float res) {
  l.resolution = res;
  l.min = res > 0 ? std::round(min / res) * res : min;
  l.max = res > 0 ? std::round(max / res) * res : max;
  if (l.min < min) l.min = min;
  if (l.max > max) l.max = max;
  l.stepA = l.stepB = res;
}

// Rounds a resolution to three significant digits.
float ThreeDigits(float x) {
  // The logarithm below needs a positive number, so zero, negative values and NaN are returned as
  // they came.
  if (!(x > 0)) return x;
  // p is the weight of the third significant digit. For 0.012345 the logarithm's floor is -2, p is
  // 0.0001, and 123.45 rounds to 123, giving 0.0123.
  const double p = std::pow(10.0, std::floor(std::log10(x)) - 2);
  return static_cast<float>(std::round(x / p) * p);
}

constexpr float kFullScaleDivisions = 8;
constexpr double kSkewStepOfDivision = 0.02;

sLimitsFloat FloatLimitsOf(const sOffsetLimits& l) {
  const auto f = [](double x) { return static_cast<float>(x); };
  return {f(l.low), f(l.high), f(l.resolution), f(l.step), f(l.step)};
}
// Moves both ends by one step, so the width of the range stays the same.
sLimitsFloat OneStepLower(sLimitsFloat l) {
  l.min -= l.stepA;
  l.max -= l.stepA;
  return l;
}

// The limits that follow the probe and the front end's range.
void ComputeLimits(Channel& ch) {
  // Refills the limits in ch from the probe, the front end and the current record. It changes no
  // setting, which lets the validators call it before a request is judged. Order matters inside:
  // the offset range is taken from the scale range, and the magnify ranges from both.
  const sChannelRangeLimits r = FrontEnd().RangeLimits(ch.n);
  const float f = Probe().Factor(ch.n);
  // The front end's range covers the full eight divisions at the instrument's input. Multiplying
  // by the probe factor and dividing by 8 gives units per division at the probe tip: a maximum of
  // 8 V with a factor of 10 becomes 10 V per division.
  const float res = ThreeDigits(r.resolution * f / 8);
  RoundLimits(ch.scale, r.minimum * f / 8, r.maximum * f / 8, res);
  ch.fixedScale = ch.scale.min == ch.scale.max;
  // The offset reaches five divisions of the largest scale either way.
  const float span = 5 * ch.scale.max;
  // With a largest scale of 10 V per division the offset runs from -50 V to 50 V; its resolution
  // is a hundredth of the smallest scale.
  ch.offset = {-span, span, 0, 0, 0};
  RoundLimits(ch.offset, -span, span, ch.scale.min / 100);
  ch.serial = ch.offset;
  // The front end gives the levels' and the hardware offset's limits; the supplemental levels
  // reach one step lower, so that the level can always stay above them.
  // The external trigger input's levels keep to its ranges, not to a scale per division.
  const sChannelSettings& now = g_current[ch.n];
  // The last member is the full scale at the instrument's input, hence the division by the factor:
  // 1 V per division behind a factor of 10 gives 0.8 V.
  const sLevelLimitsContext context{
      ch.scale.min, ch.scale.max, f, ch.external ? 0.0 : kFullScaleDivisions * now.scale / f};
  // One scratch record is refilled by each of the limit calls below, so every result has to be
  // copied out before the next call.
  sOffsetLimits l{};
  FrontEnd().InputOffsetLimits(ch.n, context, &l);
  ch.hwOffset = FloatLimitsOf(l);
  // The magnified view may go to twice the normal largest scale, and its offset range doubles
  // along with it.
  ch.mScale = ch.scale;
  ch.mScale.max *= 2;
  ch.mOffset = ch.offset;
  ch.mOffset.min *= 2;
  ch.mOffset.max *= 2;
  // A knob step is a fiftieth of the magnified scale, 0.02 V at 1 V per division, but not finer
  // than the offset's resolution.
  const float step = 0.02f * g_current[ch.n].magnifyScale;
  ch.mOffset.stepA = ch.mOffset.stepB = step > ch.mOffset.resolution ? step : ch.mOffset.resolution;
  FrontEnd().TriggerLevelLimits(ch.n, context, &l);
  ch.level = FloatLimitsOf(l);
  ch.suppl = OneStepLower(ch.level);
  FrontEnd().InputTriggerLevelLimits(ch.n, context, &l);
  ch.hwLevel = FloatLimitsOf(l);
  ch.hwSuppl = OneStepLower(ch.hwLevel);
  FrontEnd().SkewLimits(&l);
  ch.skew = FloatLimitsOf(l);
  // A knob turn of the skew moves it by a fiftieth of a horizontal division.
  if (sControl* tb = FindControl(kGroupTimebase, kTimebaseScaleId)) {
    // At 1 microsecond per division the step is 20 ns. While the timebase control is absent or
    // gives no positive value, the front end's own step stays in force.
    double perDivision = 0;
    if (GetContinuousAsDouble(tb, &perDivision) && perDivision > 0) {
      const float step = static_cast<float>(kSkewStepOfDivision * perDivision);
      ch.skew.stepA = ch.skew.stepB = step > ch.skew.resolution ? step : ch.skew.resolution;
    }
  }
  if (ch.external) {
    float ranges[3];
    FrontEnd().ExtTrigRanges(ch.n, ranges);
    // Takes the first range as the smallest and the last as the largest, so ExtTrigRanges must
    // deliver them in ascending order. Ranges of 1, 5 and 25 with a factor of 10 give limits of 10
    // and 250.
    const float lo = ThreeDigits(ranges[0] * f), hi = ThreeDigits(ranges[2] * f);
    // The steps are zero because ApplyExtRange handles a step itself, by moving from one range to
    // the next.
    ch.extRange = {lo, hi, ThreeDigits(lo / 100), 0, 0};
    ch.fixedExtRange = lo == hi;
  }
}

// The validator shared by the float controls: whatever the probe, front end or timebase changed
// since the last request is taken up here.
void ValidateLimits(sControl* c, sControlRequest*) { ComputeLimits(Ch(c)); }

// The channel's Continuous controls hold floats: their requests carry a float.
uint16_t SetChannelFloat(int32_t n, int32_t id, double value, uint16_t flags = 0) {
  sControlRequest r{};
  r.value.f = static_cast<float>(value);
  r.flags = flags;
  return SetControl(Find(n, id), &r);
}

bool Installed(int32_t n) { return IsChannelInstalled(n); }

void ShowChannelMessage(int32_t msg, int32_t n) {
  ShowSettingsMessage(msg, GetSourceNameById(n));
}

// ---- display
void ValidateDisplay(sControl* c, sControlRequest*) {
  // The "on" choice is added only for an installed channel, and this is worked out again at each
  // validation because the answer can change.
  Channel& ch = Ch(c);
  ch.allowDisplay = sSignalSet(2, 0);
  if (Installed(ch.n)) ch.allowDisplay.Add(1);
}
uint16_t ApplyDisplay(sControl* c, sControlRequest* r) {
  Channel& ch = Ch(c);
  // A request marked kReqUseStored, as a re-apply sends, carries no value of its own; the wanted
  // state is then in the shadow.
  const int32_t wanted = (r->flags & kReqUseStored) ? *c->value->oneofn.shadow : r->value.i;
  if (wanted == 1 && !Installed(ch.n)) {
    // A channel that cannot acquire stays off, and the user is told why.
    if (!(r->flags & kReqNoMessage)) ShowChannelMessage(kMsgCannotAcquire, ch.n);
    // Both current and shadow go to "off", so a later re-apply from the shadow does not ask for
    // the channel again. A change is reported only if the channel had been on.
    const bool changed = *c->value->oneofn.current != 0;
    *c->value->oneofn.current = 0;
    if (c->value->oneofn.shadow) *c->value->oneofn.shadow = 0;
    return changed ? kResultChanged : kResultUnchanged;
  }
  return StoreOneOfNValue(c, r);
}
void NotifyDisplay(sControl* c, uint32_t) {
  Channel& ch = Ch(c);
  cChannelSetNeighbours& nb = ChannelSetNeighbours();
  const bool on = *c->value->oneofn.current != 0;
  // Shown, or not acquired: no longer a digitized channel analysed without being drawn.
  SetAnalysedUnshown(ch.n, false);
  // The current value can still be "on" here if it did not come through ApplyDisplay, so it is
  // corrected once more. Such a channel leaves the displayed set and its LED goes dark, without
  // pausing acquisition.
  if (!Installed(ch.n)) {
    // A channel that cannot acquire stays off (the apply told the user why).
    if (on) {
      *c->value->oneofn.current = 0;
      if (c->value->oneofn.shadow) *c->value->oneofn.shadow = 0;
    }
    g_DisplayedChannels.Remove(ch.n);
    nb.SetControlBit(ChannelLedBit(ch.n), 0);
  } else {
    PauseAcquisition();
    if (on) {
      nb.DisplaySignal(ch.n, 1);
      g_DisplayedChannels.Add(ch.n);
      nb.SetControlBit(ChannelLedBit(ch.n), 1);
    } else {
      g_DisplayedChannels.Remove(ch.n);
      nb.DisplaySignal(ch.n, 0);
      g_AnalysisRequests.changedData.Add(ch.n);
      nb.SetControlBit(ChannelLedBit(ch.n), 0);
    }
    // Reached for both directions: acquisition is already paused, and the change marks, the
    // first-trigger action and the channel-set notice follow the update of the displayed set, so
    // that they go with the new set.
    g_VerticalChangedChannels.Add(ch.n);
    nb.MarkChangeWord(ch.n, kChangeDisplay | kChannelGroupsChangeData);
    ChannelGroupsArmFirstTrigger();
    PostChannelSetChanged();
  }
  // A channel that is switched off, or that was never able to come on, must not keep an offset
  // dialog open.
  if (*c->value->oneofn.current == 0 && Find(ch.n, kChOffset)) Signal().CloseOffsetKnobDialog(ch.n);
  for (int32_t id : {46, 7})
    if (sControl* m = FindControl(kGroupMeasureSetup, id)) MarkControlRefresh(m);
}
// Goes through the display control and not straight to the record, so that the installed check and
// the display handler apply to a key press as well.
void NotifyDisplayToggle(sControl* c, uint32_t) {
  SetControlIntById(c->group, kChDisplay, g_current[ChannelOf(c)].displayed ? 0 : 1);
}

// ---- coupling, impedance, input code
void SetInputCodeChoice(int32_t n, int32_t code) {
  // The input code's only allowed value is the coupling and impedance standing now.
  for (Channel* ch : {&g_channels[n & 3], n == 3 ? &g_extChannel : nullptr}) {
    // Index 3 has two tables over one record, so both get the same choice; for the other channels
    // the second pointer is null.
    if (!ch) continue;
    ch->allowInput = sSignalSet(32, 0);
    // Removed before the code is added, so that the set ends up with the code alone and code 0
    // itself can still be the allowed one.
    ch->allowInput.Remove(0);
    ch->allowInput.Add(code);
  }
}

// Common end of a coupling or impedance request: it reports a replacement, keeps the pair
// consistent and derives the input code. Setting the input control is what finally leads to
// NotifyInput and the front end.
uint16_t FinishInputChange(sControl* c, sControlRequest* r, uint16_t stored, bool replaced,
                           const char* text) {
  const int32_t n = ChannelOf(c);
  // The user hears of the replacement when asking; the commit finds the replaced value stored.
  if (replaced && !(r->flags & (kReqQuiet | kReqNoMessage)) && !IsRecallInProgress())
    ShowCustomStatusMessage(text, 0x80003000u);
  // A deferred value has not reached the current record yet, so a code worked out now would
  // describe the old input.
  if (stored == kResultDeferred) return stored;
  // Ends the nested impedance request made a few lines below: it arrives here with kReqQuiet, and
  // the outer call goes on to set the input code once for both changes.
  if (r->flags & kReqQuiet) return stored == kResultSetToDefault ? kResultChanged : stored;
  sChannelSettings& rec = g_current[n];
  // An AC coupling never stands with 50 ohm.
  if (rec.impedance == kImpedance50Ohm && rec.coupling >= 2 && rec.coupling <= 5)
    SetControlIntById(c->group, kChImpedance, kImpedance1MOhm, kReqQuiet);
  // Computed after the possible impedance correction; rec refers to the live record, so it sees
  // the corrected value.
  const int32_t code = InputCodeOf(rec.coupling, rec.impedance);
  // The new code must be allowed before the next line requests it, since the set holds just one
  // code.
  SetInputCodeChoice(n, code);
  SetControlIntById(c->group, kChInput, code, 0);
  return stored;
}

// Settles what the probe permits before storing. The permitted coupling is written back to the
// place the request came from, the shadow or the request, so that StoreOneOfNValue stores the
// replacement and not the original wish.
uint16_t ApplyCoupling(sControl* c, sControlRequest* r) {
  const int32_t n = ChannelOf(c);
  const bool stored = (r->flags & kReqUseStored) != 0;
  const int32_t requested = stored ? *c->value->oneofn.shadow : r->value.i;
  const sInputChoice choice =
      ResolveCouplingRequest(requested, g_current[n].impedance, Probe().InputLimits(n));
  const bool replaced = choice.coupling != requested;
  if (stored)
    *c->value->oneofn.shadow = choice.coupling;
  else
    r->value.i = choice.coupling;
  const uint16_t result = StoreOneOfNValue(c, r);
  return FinishInputChange(c, r, result, replaced,
                           "Coupling cannot be changed with this probe attached");
}

uint16_t ApplyImpedance(sControl* c, sControlRequest* r) {
  const int32_t n = ChannelOf(c);
  const bool stored = (r->flags & kReqUseStored) != 0;
  const int32_t requested = stored ? *c->value->oneofn.shadow : r->value.i;
  const sProbeInputLimits probe = Probe().InputLimits(n);
  // A probe that fixes the impedance decides outright. Otherwise a probe fixed to one of the
  // couplings 2 to 5 forces 1 Mohm, because those couplings do not stand with 50 ohm. Without
  // either limit the request goes through as asked.
  int32_t impedance = requested;
  if (probe.fixesImpedance)
    impedance = probe.fixedImpedance;
  else if (probe.fixesCoupling && probe.fixedCoupling >= 2 && probe.fixedCoupling <= 5)
    impedance = kImpedance1MOhm;
  const bool replaced = impedance != requested;
  if (stored)
    *c->value->oneofn.shadow = impedance;
  else
    r->value.i = impedance;
  const uint16_t result = StoreOneOfNValue(c, r);
  return FinishInputChange(c, r, result, replaced,
                           "Impedance cannot be changed with this probe attached.");
}

// The input code reached the front end: program it and hand the signal what follows from it.
void NotifyInput(sControl* c, uint32_t) {
  // The code is read from the record, not from the request. The front end is programmed first and
  // asked for its bandwidth afterwards, so the signal receives the figures that go with the new
  // input.
  const int32_t n = ChannelOf(c);
  PauseAcquisition();
  g_VerticalChangedChannels.Add(n);
  ChannelSetNeighbours().MarkChangeWord(n, kChangeVertical | kChangeRange);
  const int32_t code = g_current[n].inputCode;
  FrontEnd().ProgramInput(n, code);
  Signal().SetBandwidth(n, FrontEnd().MinimumBandwidth(n),
                        FrontEnd().BandwidthOf(n, g_current[n].bandwidthLimit));
  Signal().SetInputImpedance(n, FrontEnd().InputImpedance(n, code));
}

// Programs the limit, passes the resulting bandwidth to the signal, and then calls the trigger
// control's handler directly, so that the trigger setting is updated within the same change.
void ChannelGroupsNotifyBandwidth(sControl* c, uint32_t) {
  const int32_t n = ChannelOf(c);
  PauseAcquisition();
  ChannelSetNeighbours().MarkChangeWord(n, kChangeDisplay | kChangeRange | kChangeVertical);
  FrontEnd().ProgramBandwidthLimit(n, g_current[n].bandwidthLimit);
  g_VerticalChangedChannels.Add(n);
  Signal().SetBandwidth(n, FrontEnd().MinimumBandwidth(n),
                        FrontEnd().BandwidthOf(n, g_current[n].bandwidthLimit));
  // The trigger's bandwidth-dependent setting follows.
  if (sControl* t = FindControl(kGroupTrigger, 102))
    if (t->notify) t->notify(t, 0);
}

void NotifyNameToLabel(sControl* c, uint32_t) {
  const int32_t n = ChannelOf(c);
  PauseAcquisition();
  ChannelSetNeighbours().MarkChangeWord(n, kChangeDisplay);
  g_VerticalChangedChannels.Add(n);
  // One byte longer than the stored name and zero-filled, so the copy ends in a null even when the
  // record uses its full length.
  char name[sizeof(g_current[n].name) + 1] = {};
  std::memcpy(name, g_current[n].name, sizeof(g_current[n].name));  // terminated whatever was stored
  Signal().SetLabel(n, name);
}

// Offset reference, reference position and hardware offset: the signal's vertical attributes
// must be brought up to date.
void NotifyVerticalAttributes(sControl* c, uint32_t) {
  // Marks only; nothing is programmed here. The controls that use this handler lead through kLinks
  // to the vertical apply, which does that work.
  const int32_t n = ChannelOf(c);
  PauseAcquisition();
  ChannelSetNeighbours().MarkVerticalAttribute(n, kChangeVertical);
  g_VerticalChangedChannels.Add(n);
}

// The active scale/offset pair as the signal's vertical span and centre.
sVerticalSpan ActiveSpan(int32_t n, bool magnify) {
  // The magnified view has its own scale and offset but shares the offset reference and reference
  // position with the normal one.
  const sChannelSettings& r = g_current[n];
  return VerticalSpanOf(magnify ? r.magnifyScale : r.scale, magnify ? r.magnifyOffset : r.offset,
                        r.offsetReference, r.referencePosition);
}

// Magnify mode (1), magnify scale (7) and magnify offset (8).
void NotifyMagnify(sControl* c, uint32_t) {
  const int32_t n = ChannelOf(c);
  const bool magnify = g_current[n].magnify != 0;
  // With magnify off, a new magnify scale or offset is just stored for later. The mode control
  // itself always passes, since switching it off has to bring back the normal span.
  if (c->id != kChMagnify && !magnify) return;
  const sVerticalSpan v = ActiveSpan(n, magnify);
  // Only the signal gets the magnified span; the front end keeps the range that
  // NotifyApplyVertical gave it.
  Signal().SetVertical(n, v.span, v.centre);
  ChannelSetNeighbours().MarkChangeWord(n, kChangeVertical);
  g_VerticalChangedChannels.Add(n);
}

// The vertical apply: the front end and the signal take scale and offset.
void NotifyApplyVertical(sControl* c, uint32_t) {
  // The order is pause, release the buffers, give the signal its span, then program the front end.
  // The link table brings scale, offset and reference changes here, so they need not touch the
  // hardware themselves.
  const int32_t n = ChannelOf(c);
  cChannelSetNeighbours& nb = ChannelSetNeighbours();
  PauseAcquisition();
  nb.MarkChangeWord(n, kChangeVertical | kChangeRange);
  nb.ReleaseBuffers(n);
  // Asks for the normal span even while magnify is on, because magnify must not alter the acquired
  // range.
  const sVerticalSpan v = ActiveSpan(n, false);
  Signal().SetVertical(n, v.span, v.centre);
  // The centre is a probe-tip value; the probe's factor and offset turn it into the voltage at the
  // input.
  FrontEnd().ApplyVertical(n, v.span, HardwareValueOf(static_cast<float>(v.centre),
                                                      Probe().Factor(n), Probe().Offset(n)),
                           SamplingMode());
  nb.MarkChangeWord(n, kChangeVertical | kChangeRange);
  // Puts the magnified view back, which the normal span set above has just replaced in the signal.
  if (g_current[n].magnify) {
    const sVerticalSpan m = ActiveSpan(n, true);
    Signal().SetVertical(n, m.span, m.centre);
  }
  g_VerticalChangedChannels.Add(n);
}

// The external-trigger list's vertical apply: the input range.
void NotifyApplyExtRange(sControl* c, uint32_t) {
  const int32_t n = ChannelOf(c);
  PauseAcquisition();
  const float f = Probe().Factor(n);
  // The setting is a probe-tip value and the front end takes the input's: 50 V with a factor of 10
  // is range 5. A factor of zero passes the value through instead of dividing by it.
  FrontEnd().SetExtTrigRange(n, f != 0 ? g_current[n].extTrigRange / f : g_current[n].extTrigRange);
}

// The three ranges at the probe tip.
void ExtRangesAtTip(int32_t n, float out[3]) {
  FrontEnd().ExtTrigRanges(n, out);
  const float f = Probe().Factor(n);
  for (int32_t i = 0; i < 3; ++i) out[i] = ThreeDigits(out[i] * f);
}

// Handles steps by itself and snaps stored values to a real range; other requests go to the
// ordinary float apply. The limits are recomputed first because the probe factor may have changed
// since the last request.
uint16_t ApplyExtRange(sControl* c, sControlRequest* r) {
  Channel& ch = Ch(c);
  ComputeLimits(ch);
  float ranges[3];
  ExtRangesAtTip(ch.n, ranges);
  float* current = static_cast<float*>(c->value->continuous.current);
  float* shadow = static_cast<float*>(c->value->continuous.shadow);
  if (r->flags & kReqStep) {
    // A step moves to the next or previous of the three ranges.
    int32_t at = 0;
    // Starts from the range nearest to the current value, which need not match one exactly. With
    // ranges 1, 5 and 25 and a current value of 6, the start is 5 and a step up gives 25.
    for (int32_t i = 1; i < 3; ++i)
      if (std::fabs(ranges[i] - *current) < std::fabs(ranges[at] - *current)) at = i;
    // Only the sign of the request counts, so a fast knob turn still moves by one range.
    const int32_t to = at + (r->value.i > 0 ? 1 : r->value.i < 0 ? -1 : 0);
    // Past the last range nothing is stored. The result says the limit was met, unless there is
    // just one range and so nothing to refuse.
    if (to > 2) return ch.fixedExtRange ? kResultChanged : kResultSetToMax;
    if (to < 0) return ch.fixedExtRange ? kResultChanged : kResultSetToMin;
    if (ranges[to] == *current) return kResultUnchanged;
    *current = ranges[to];
    if (shadow) *shadow = ranges[to];
    return kResultChanged;
  }
  // A stored value within the limits is moved to the nearest range before it is applied: 4 becomes
  // 5 with ranges 1, 5 and 25. One outside the limits is left to ApplyContinuousFloat.
  if ((r->flags & kReqUseStored) && shadow && *shadow >= ch.extRange.min &&
      *shadow <= ch.extRange.max) {
    int32_t at = 0;
    for (int32_t i = 1; i < 3; ++i)
      if (std::fabs(ranges[i] - *shadow) < std::fabs(ranges[at] - *shadow)) at = i;
    *shadow = ranges[at];
  }
  return ApplyContinuousFloat(c, r);
}

void ValidateInput(sControl* c, sControlRequest*) {
  const int32_t n = ChannelOf(c);
  SetInputCodeChoice(n, InputCodeOf(g_current[n].coupling, g_current[n].impedance));
}

// From DC it goes to the first allowed coupling among 2 to 5 and stays at DC if there is none.
// From any other coupling, ground included, it goes back to DC.
void NotifyCouplingToggle(sControl* c, uint32_t) {
  Channel& ch = Ch(c);
  if (g_current[ch.n].coupling == kCouplingDc) {
    for (int32_t code = 2; code <= 5; ++code)
      if (ch.allowCoupling.Contains(code)) {
        SetControlIntById(c->group, kChCoupling, code);
        return;
      }
    return;
  }
  SetControlIntById(c->group, kChCoupling, kCouplingDc);
}
// Any nonzero choice goes to 0, the 50 ohm entry; 0 goes to 1.
void NotifyImpedanceToggle(sControl* c, uint32_t) {
  SetControlIntById(c->group, kChImpedance, g_current[ChannelOf(c)].impedance ? 0 : 1);
}

// ---- scale
// Expanding about ground keeps the offset at its place in divisions when the scale changes.
void NotifyScale(sControl* c, uint32_t) {
  Channel& ch = Ch(c);
  const sChannelSettings& rec = g_current[ch.n];
  g_VerticalChangedChannels.Add(ch.n);
  // Does nothing more unless acquisition control 18 is 1. A previous scale of zero would make the
  // division below meaningless.
  if (GetControlInt(kGroupAcquisition, 18) != 1 || ch.previousScale == 0) return;
  // The offset limits have to fit the new scale before the converted offset is requested.
  ComputeLimits(ch);
  // An offset of 2 V at 1 V per division is two divisions; at 0.5 V per division it becomes 1 V,
  // still two divisions.
  const float offset = rec.offset / ch.previousScale * rec.scale;
  // The request below is marked kReqUseStored and so takes its value from the shadow, which
  // therefore has to be written first.
  g_shadow[ch.n].offset = offset;
  SetChannelFloat(ch.n, kChOffset, offset, kReqUseStored);
}
uint16_t ApplyScale(sControl* c, sControlRequest* r) {
  Channel& ch = Ch(c);
  // Saved before the apply, which overwrites the current scale.
  ch.previousScale = g_current[ch.n].scale;
  const uint16_t result = ApplyContinuousFloat(c, r);
  const bool atLimit = result == kResultAtMax || result == kResultAtMin ||
                       result == kResultSetToMin || result == kResultSetToMax;
  // A front end with one fixed range has nothing to refuse, and a recalled scale is taken as
  // the setup holds it (clamped) without a message.
  if (atLimit && (ch.fixedScale || g_ReapplyFlag.load() > 0)) return kResultChanged;
  return result;
}

// Reports a change even if the same mode is stored again; the store's own result is dropped on
// purpose of this handler's contract with the caller.
uint16_t ApplyMagnifyMode(sControl* c, sControlRequest* r) {
  StoreOneOfNValue(c, r);
  return kResultChanged;
}

uint16_t ApplyMagnifyPair(sControl* c, sControlRequest* r) {
  const uint16_t result = ApplyContinuousFloat(c, r);
  const bool atLimit = result == kResultAtMax || result == kResultAtMin ||
                       result == kResultSetToMin || result == kResultSetToMax;
  // With magnify off the pair is not on view, so reaching a limit is not reported as one.
  if (atLimit && !g_current[ChannelOf(c)].magnify) return kResultChanged;
  return result;
}

// ---- trigger levels
// A recall (the settings-change nesting) stores the levels as the setup holds them.
bool InSettingsNesting() { return g_ReapplyFlag.load() > 0; }

// Shared by both trigger levels; levelChanged selects the limits and the knob. A result other than
// changed or deferred ends the work early, so the knob selection, markers and messages follow only
// a level that was taken or is waiting.
uint16_t ApplyLevelPair(sControl* c, sControlRequest* r, bool levelChanged) {
  const int32_t n = ChannelOf(c);
  Channel& ch = Ch(c);
  const uint16_t result = ApplyContinuousFloat(c, r);
  const sLimitsFloat& own = levelChanged ? ch.level : ch.suppl;
  const bool atLimit = result == kResultAtMax || result == kResultAtMin ||
                       result == kResultSetToMin || result == kResultSetToMax;
  // A collapsed range has nothing to refuse.
  if (atLimit && own.min == own.max) return kResultChanged;
  if (result != kResultChanged && result != kResultDeferred) return result;
  // A stored or quiet request comes from the program and must not move the knob selection or show
  // markers.
  const bool userChange = !(r->flags & (kReqUseStored | kReqQuiet));
  if (userChange && g_TriggerCapableSources.Contains(n) && !InSettingsNesting()) {
    Signal().SelectTriggerLevelKnob(n, levelChanged ? 0 : 1);
    if (FindControl(kGroupTrigger, kTrigLevelMarkerChoice)) {
      // The marker choice carries its kind in the remainder by 4: choice 6 shows kind 2. From 12
      // on no markers are shown, and none while the trigger dialog is open.
      const int32_t markers = GetControlInt(kGroupTrigger, kTrigLevelMarkerChoice);
      if (markers < kTrigLevelMarkerChoices && !Signal().TriggerDialogOpen())
        Signal().ShowTriggerLevelMarkers(markers % kTrigLevelMarkerKinds);
    }
  }
  ShowTriggerLevelChangeMessage(n, r->flags, g_current[n].displayed != 0, Installed(n));
  // The reminder is tied to knob steps in trigger mode 0, so a level set as a plain value does not
  // raise it.
  if ((r->flags & kReqStep) && !(r->flags & kReqQuiet) && GetControlInt(kGroupTrigger, 2) == 0 &&
      Signal().TriggerCoupling() == kTriggerCouplingHfReject)
    ShowSettingsMessage(kMsgHfRejectReminder, nullptr);
  return result;
}

uint16_t ApplyLevel(sControl* c, sControlRequest* r) { return ApplyLevelPair(c, r, true); }
uint16_t ApplySupplLevel(sControl* c, sControlRequest* r) { return ApplyLevelPair(c, r, false); }

// The level stays above the supplemental level: when a change puts one onto or past the other,
// the other takes its value and one knob step away from it (down for the supplemental level, up
// for the level), unless the other's range has collapsed or a recall is storing them.
void KeepLevelsInOrder(sControl* c, bool levelChanged) {
  // During a recall both levels arrive one after the other; correcting the first against an old
  // second would alter a stored setup.
  if (InSettingsNesting()) return;
  const int32_t n = ChannelOf(c);
  Channel& ch = Ch(c);
  sChannelSettings& rec = g_current[n];
  const float value = levelChanged ? rec.triggerLevel : rec.supplTriggerLevel;
  float& other = levelChanged ? rec.supplTriggerLevel : rec.triggerLevel;
  ComputeLimits(ch);
  const sLimitsFloat& limits = levelChanged ? ch.suppl : ch.level;
  // The helper returns the other level unchanged when the order already holds or its range leaves
  // no room, and then there is nothing to do.
  if (OtherLevelAfterChange(levelChanged, value, other, limits.stepA, limits.min, limits.max) ==
      other)
    return;
  // Works in two moves: the other level takes this value, then a quiet step through its own
  // control moves it on. With a step of 0.1, lowering the level to 1.0 while the supplemental
  // level is at 1.2 brings the latter to 1.0 and then 0.9. Using the control keeps its limits and
  // the knob's alternate step in effect.
  other = value;
  sControlRequest step{};
  step.value.i = levelChanged ? -1 : 1;
  step.flags = kReqStep | kReqQuiet | (Signal().KnobAlternateStep() ? kReqAltStep : 0);
  SetControl(Find(n, levelChanged ? kChSupplLevel : kChLevel), &step);
}

float ProbeOffsetOf(int32_t n) { return Probe().Offset(n); }

// The hardware values follow the probe-tip values.
void NotifyHwLevel(sControl* c, uint32_t) {
  // Serves both the level control, through NotifyLevel, and the momentary step kChSetHwLevel, so
  // the hardware level can be worked out again when only a link asks for it. The request is quiet,
  // since the user did not ask for it.
  const int32_t n = ChannelOf(c);
  const float f = Probe().Factor(n);
  SetChannelFloat(n, kChHwLevel, HardwareValueOf(g_current[n].triggerLevel, f, ProbeOffsetOf(n)),
                  kReqQuiet);
}
void NotifyHwSupplLevel(sControl* c, uint32_t) {
  const int32_t n = ChannelOf(c);
  const float f = Probe().Factor(n);
  SetChannelFloat(n, kChHwSupplLevel,
                  HardwareValueOf(g_current[n].supplTriggerLevel, f, ProbeOffsetOf(n)), kReqQuiet);
}
void NotifyLevel(sControl* c, uint32_t changed) {
  // Ordering goes first, as it may move the other level; the hardware value is then derived from
  // the settled record.
  KeepLevelsInOrder(c, true);
  NotifyHwLevel(c, changed);
}
void NotifySupplLevel(sControl* c, uint32_t changed) {
  KeepLevelsInOrder(c, false);
  NotifyHwSupplLevel(c, changed);
}
// Handler of the offset and of the momentary step kChSetHwOffset. Through that step a new
// reference position recomputes the hardware offset although the offset setting itself has not
// changed.
void NotifyHwOffset(sControl* c, uint32_t) {
  const int32_t n = ChannelOf(c);
  const float f = Probe().Factor(n);
  SetChannelFloat(n, kChHwOffset,
                          HardwareValueOf(g_current[n].offset, f, ProbeOffsetOf(n)));
}
void NotifyVertical(sControl* c, uint32_t) { g_VerticalChangedChannels.Add(ChannelOf(c)); }

// The trigger-level apply: the trigger and the front end take the levels of a trigger source.
void NotifyApplyTriggerLevels(sControl* c, uint32_t) {
  const int32_t n = ChannelOf(c);
  // Levels of a channel that cannot trigger stay in the record and reach neither the trigger nor
  // the front end.
  if (!g_TriggerCapableSources.Contains(n)) return;
  PauseAcquisition();
  const sChannelSettings& r = g_current[n];
  cChannelSignalOps& trigger = Signal();
  // The slope belongs to the edge trigger and is handed over in that mode only.
  if (GetControlInt(kGroupTrigger, kChannelGroupsTrigMode) == kChannelGroupsTrigEdge)
    trigger.SetEdgeSlope(n, r.slope);
  // The signal side takes probe-tip levels, while the front-end call below takes the hardware
  // ones, which must have been derived before this step runs. The links ensure that by reaching it
  // through the hardware-level controls.
  trigger.SetLevelMode(n, r.triggerLevel, r.supplTriggerLevel);
  FrontEnd().ApplyTriggerLevels(n, r.hwTriggerLevel, r.hwSupplTriggerLevel);
  trigger.RaiseTriggerChanged();
  trigger.MoveTriggerLevelMarkers(n, r.triggerLevel, r.supplTriggerLevel);
  trigger.SetTriggerLevelRecord(n, r.slope, r.triggerLevel);
}

// Uses the trigger source and not the changed channel, so the LEDs keep showing the source's slope
// when another channel's slope is altered.
void NotifySlope(sControl*, uint32_t) { UpdateSlopeLeds(Signal().TriggerSource()); }
void NotifyNothing(sControl*, uint32_t) {}

// A skew change waits for the apply step, which shifts the signals relative to the trigger.
void NotifySkew(sControl* c, uint32_t) {
  // The pending mark tells the alignment which channel's setting is new. The apply step handles
  // all sources together, so one pass can serve several changes.
  g_skew.pending[ChannelOf(c) & 3] = 1;
  MarkControlChanged(Find(ChannelOf(c), kChApplySkews));
}
void NotifyApplySkews(sControl*, uint32_t) { ApplyChannelSkews(); }

// ---- dependency lists: what each control marks for refresh when it changes (group -1: the
// channel's own group). 43/n are run controls, 3/n trigger, 4/15 the horizontal apply, 20/n
// markers, 21/4 histogram, 23/n mask test, 25/23 memories, 26/1 function, 35/n measurements.
struct LinkTarget {
  int32_t group, id;
};
// Targets for one control id. Unused places are zero, and the first pair of zeros ends the list,
// so a target with group 0 and id 0 cannot be expressed. The longest list below fills 21 of the 24
// places.
struct LinkSpec {
  int32_t id;
  LinkTarget targets[24];
};
// Lets one table serve every channel. A chain such as kChLevel, kChSetHwLevel, kChHwLevel,
// kChApplyTriggerLevels starts at a user setting, passes the hardware value and ends at the step
// that programs it, so a new control normally needs an entry here as well as a row in Build.
constexpr int32_t kOwn = -1;
// clang-format off
const LinkSpec kLinks[] = {
    {kChDisplay, {{43, 9}, {21, 4}, {23, 1}, {23, 39}, {23, 16}, {25, 23}, {20, 11}, {20, 2},
        {20, 3}, {35, 84}, {26, 1}, {35, 136}, {35, 137}, {35, 138}, {35, 139}, {35, 146}, {43, 10},
        {43, 16}, {43, 20}, {20, 27}, {43, 25}}},
    {kChMagnify, {{43, 11}, {20, 11}, {43, 16}}},
    {kChScale, {{kOwn, kChHwOffset}, {kOwn, kChOffset}, {kOwn, kChSerialOffset},
        {kOwn, kChMagnifyScale}, {kOwn, kChHwLevel}, {kOwn, kChLevel}, {kOwn, kChHwSupplLevel},
        {kOwn, kChSupplLevel}, {kOwn, kChApplyVertical}, {kOwn, kChApplyTriggerLevels}, {43, 16}}},
    {kChOffsetReference, {{kOwn, kChHwOffset}, {kOwn, kChOffset}, {kOwn, kChSerialOffset},
        {kOwn, kChMagnifyScale}, {kOwn, kChHwLevel}, {kOwn, kChLevel}, {kOwn, kChHwSupplLevel},
        {kOwn, kChSupplLevel}, {kOwn, kChApplyVertical}, {kOwn, kChApplyTriggerLevels}, {43, 16}}},
    {kChOffset, {{kOwn, kChMagnifyOffset}, {kOwn, kChLevel}, {kOwn, kChSupplLevel}, {43, 16},
        {kOwn, kChSetHwOffset}}},
    {kChReferencePosition, {{kOwn, kChMagnifyOffset}, {kOwn, kChLevel}, {kOwn, kChSupplLevel},
        {43, 16}, {kOwn, kChSetHwOffset}}},
    {kChSetHwOffset, {{kOwn, kChHwOffset}}},
    {kChHwOffset, {{kOwn, kChApplyVertical}, {kOwn, kChApplyTriggerLevels}}},
    {kChMagnifyScale, {{kOwn, kChMagnifyOffset}, {43, 11}, {20, 11}, {43, 16}}},
    {kChMagnifyOffset, {{43, 11}, {20, 11}, {43, 16}}},
    {kChRefreshAll, {{kOwn, kChCoupling}, {kOwn, kChImpedance}, {kOwn, kChInput}, {kOwn, kChScale},
        {kOwn, kChOffset}, {kOwn, kChSerialOffset}, {kOwn, kChLevel}, {kOwn, 26}, {kOwn, 27},
        {kOwn, kChApplyVertical}, {kOwn, kChApplyTriggerLevels}, {kOwn, kChApplySkews},
        {kOwn, kChNameToLabel}, {kOwn, kChLabel}}},
    {kChBandwidth, {{kOwn, 30}, {kOwn, 27}, {43, 10}}},
    {kChInput, {{kOwn, kChScale}, {kOwn, kChOffset}, {kOwn, kChSerialOffset}, {kOwn, 27},
        {kOwn, 30}, {43, 11}}},
    {kChCoupling, {{kOwn, kChImpedance}, {kOwn, kChInput}}},
    {kChImpedance, {{kOwn, kChInput}}},
    {kChSlope, {{kOwn, kChApplyTriggerLevels}, {43, 11}}},
    {kChLevel, {{kOwn, kChSetHwLevel}}},
    {kChSetHwLevel, {{kOwn, kChHwLevel}}},
    {kChHwLevel, {{kOwn, kChApplyTriggerLevels}, {43, 11}}},
    {kChSupplLevel, {{kOwn, kChSetHwSupplLevel}}},
    {kChSetHwSupplLevel, {{kOwn, kChHwSupplLevel}}},
    {kChHwSupplLevel, {{kOwn, kChApplyTriggerLevels}, {43, 11}}},
    {26, {{kOwn, 27}}},
    {27, {{kOwn, kChApplyVertical}, {kOwn, kChApplyTriggerLevels}}},
    {kChApplyVertical, {{kOwn, kChApplyTriggerLevels}, {kOwn, 30}, {43, 11}, {20, 11}}},
    {kChApplyTriggerLevels, {{kOwn, 30}, {43, 11}, {20, 11}, {43, 9}, {3, 86}, {4, 15}}},
    {kChSkew, {{kOwn, kChApplySkews}}},
    {kChApplySkews, {{4, 15}}},
    {kChTwoState, {{kOwn, 26}}},
    {kChSerialOffset, {{kOwn, kChApplyVertical}}},
    // the range reaches the input through the vertical apply
    {kChExtTrigRange, {{kOwn, kChApplyVertical}}},
};
// clang-format on

// Resolves the lists of one channel's controls against the controls that exist now.
void ResolveLinks(Channel& ch) {
  for (int32_t k = 0; ch.list[k]; ++k) {
    sControl* c = ch.list[k];
    // Emptied first, so that resolving again does not double the targets.
    ch.links[k].clear();
    for (const LinkSpec& spec : kLinks) {
      if (spec.id != c->id) continue;
      for (const LinkTarget& t : spec.targets) {
        if (t.group == 0 && t.id == 0) break;
        const int32_t group = t.group == kOwn ? c->group : t.group;
        sControl* target = nullptr;
        if (t.group == kOwn) {
          // Own-group targets are searched in this table and not through FindControl, because the
          // external table shares its group number with the last channel's.
          for (int32_t j = 0; ch.list[j]; ++j)
            if (ch.list[j]->id == t.id) target = ch.list[j];
        } else {
          target = FindControl(group, t.id);
        }
        // A target that does not exist is left out, so the table may name controls that some
        // configurations lack.
        if (target) ch.links[k].push_back(target);
      }
    }
    if (ch.links[k].empty()) {
      c->linked = nullptr;
    } else {
      // The linked array ends with a null, and its address is taken only after this last push,
      // since growing the vector could move it.
      ch.links[k].push_back(nullptr);
      c->linked = ch.links[k].data();
    }
  }
}

// The one place that chooses between the two tables of index 3; descriptors, control lists and
// link resolution all ask here.
Channel& ActiveChannel(int32_t n) {
  return n == 3 && UsesExternalList() ? g_extChannel : g_channels[n & 3];
}

// ---- group handlers
void ChannelGroupsAfterInit(int32_t group) {
  const int32_t n = group - kGroupFirstChannel;
  if (n < 0 || n >= kChannelCount) return;
  Channel& ch = ActiveChannel(n);
  // Waits until after initialisation because the links reach into other groups, whose controls
  // have to exist to be found.
  ResolveLinks(ch);
  // Repeats the computation made in Build, when the timebase control may not have been there to
  // give the skew step.
  ComputeLimits(ch);
  // The scale and offset knobs of an input that acquires.
  cFrontEnd* fe = GetFrontEnd(n);
  if (fe && fe->GetInputKind() == 0 && !ch.external) {
    BindFrontPanelKey(ChannelScaleKnobCode(n), Find(n, kChScale), kBindKnob);
    BindFrontPanelKey(ChannelOffsetKnobCode(n), Find(n, kChOffset), kBindKnob);
  }
  if (fe) fe->BindPanelKeys();
  // The null set refreshes only the allowed input code and leaves the default record as it is.
  RefreshChannelInputChoices(n, nullptr);
}
// A recall wrote the record into the shadow record, which the controls' shadows are.
void ChannelGroupsReapply(int32_t group, int32_t force) { MarkGroupChanged(group, 0, force); }
void ResetDefaults(int32_t group) {
  const int32_t n = group - kGroupFirstChannel;
  if (n < 0 || n >= kChannelCount) return;
  ResetGroupDefaults(group, 0);
  ResetChannelRecord(n, g_shadow[n], g_current[n], IsRecallInProgress());
}

// ---- building
std::deque<sControlValue>& Values() {
  // A deque, so that the value pointers held by earlier controls stay valid as further values are
  // added.
  static std::deque<sControlValue> v;
  return v;
}
sControlValue* OneOfN(Channel& ch, int32_t* current, int32_t* shadow, const int32_t* def,
                      sOneOfNEntry* entries, int32_t count, sSignalSet* allowed,
                      ControlValidateFn validate) {
  (void)ch;
  return &Values().emplace_back(
      sOneOfNValue{count, 0, 0, current, def, entries, allowed, validate, shadow});
}
sControlValue* Float(float* current, float* shadow, const float* def, sLimitsFloat* limits,
                     int32_t digits, int32_t stepMode, ControlValidateFn validate,
                     const void* snap = nullptr, const sUnits* units = nullptr) {
  return &Values().emplace_back(sContinuousValue{kSubtypeFloat, stepMode, digits, 0, units,
                                                 limits, validate, current, def, shadow, snap,
                                                 nullptr});
}

// The number stored is values[i], not the position, so the order of a list can differ from its
// codes.
void Entries(sOneOfNEntry* e, int32_t count, const int32_t* values, const char* const* const* names) {
  for (int32_t i = 0; i < count; ++i) e[i] = sOneOfNEntry{values[i], 0, 0, names ? names[i] : nullptr, nullptr};
}

// Fills one table: names, entries, limits, then the controls over record n. The members n and
// external are set first because ComputeLimits reads them. The external variant differs in its
// names, one extra range control, the vertical apply and the display toggle.
void Build(Channel& ch, int32_t n, bool external) {
  ch.n = n;
  ch.external = external;
  const int32_t g = ChannelGroup(n);
  sChannelSettings& cur = g_current[n];
  sChannelSettings& sh = g_shadow[n];
  sChannelSettings& d = g_defaults;
  if (external) {
    std::snprintf(ch.names[0], 48, "Ext Trig Set HW Level");
    std::snprintf(ch.names[1], 48, "Suppl Ext Trig Set HW Level");
    std::snprintf(ch.names[2], 48, "Ext Trig Set HW Offset");
    std::snprintf(ch.names[3], 48, "Channel 2 Label");
  } else {
    std::snprintf(ch.names[0], 48, "Trig %d Set HW Level", n + 1);
    std::snprintf(ch.names[1], 48, "Suppl Trig %d Set HW Level", n + 1);
    std::snprintf(ch.names[2], 48, "Chan %d Set HW Offset", n + 1);
    std::snprintf(ch.names[3], 48, "Channel %d Label", n + 1);
  }
  // Controls refer to a name through a pointer to a pointer, so these run-time names need a
  // lasting pointer each.
  for (int i = 0; i < 4; ++i) ch.namePtr[i] = ch.names[i];

  // These arrays may be local: Entries copies the numbers and the addresses of the global name
  // pointers, and keeps nothing of the arrays themselves.
  const int32_t v01[] = {0, 1};
  const char* const* offOn[] = {&kOff, &kOn};
  Entries(ch.display, 2, v01, offOn);
  Entries(ch.magnify, 2, v01, offOn);
  Entries(ch.entry34, 2, v01, offOn);
  const int32_t v0123[] = {0, 1, 2, 3};
  const char* const* bw[] = {&kOff, &kOn, &kOn, &kOn};
  Entries(ch.bandwidth, 4, v0123, bw);
  const int32_t v8[] = {0, 1, 2, 3, 4, 5, 6, 7};
  // Codes 2 and 3 share the name "AC" and codes 4 and 5 "LF Reject"; they are the couplings that
  // do not go with 50 ohm.
  const char* const* cp[] = {&kGnd, &kDc, &kAc, &kAc, &kLfReject, &kLfReject, &kVc, &kOff};
  Entries(ch.coupling, 8, v8, cp);
  const char* const* imp[] = {&k50, &k1M, &kDc, &kUnknown};
  Entries(ch.impedance, 4, v0123, imp);
  // Listed as rising, falling, both, with codes 1, 0 and 2; UpdateSlopeLeds reads the same codes.
  const int32_t vSlope[] = {1, 0, 2};
  const char* const* sl[] = {&kRising, &kFalling, &kBoth};
  Entries(ch.slope, 3, vSlope, sl);
  const char* const* ref[] = {&kChannelGroupsTop, &kMiddle, &kChannelGroupsBottom};
  Entries(ch.reference, 3, v0123, ref);
  for (int32_t i = 0; i < 32; ++i) {
    const char* const* name = nullptr;
    // The low three bits follow the coupling's numbering: codes 0, 8, 16 and 24 are all "gnd".
    // Apart from "gnd", "Vc", "off" and the "DC" of code 17, the codes have no name.
    switch (i & 7) {
      case 0: name = &kGnd; break;
      case 6: name = &kVc; break;
      case 7: name = &kOff; break;
      default: break;
    }
    if (i == 17) name = &kDc;
    ch.input[i] = sOneOfNEntry{i, 0, 0, name, nullptr};
  }
  ch.allowSlope = sSignalSet(3, 3);
  ch.allowMagnify = sSignalSet(2, 0);
  ComputeLimits(ch);

  int32_t k = 0;
  // Appends a control, so the calls below fix the order of the list. There is no bounds check: 36
  // controls, or 37 in the external table, plus the closing null must fit the 40 places.
  auto add = [&](int32_t id, int32_t kind, uint32_t flags, const char* const* name,
                 sControlValue* value, ControlNotifyFn notify, ControlApplyFn apply) {
    ch.controls[k] = sControl{kind, flags, g, id, name, value, notify, apply, 0, nullptr};
    ch.list[k] = &ch.controls[k];
    ++k;
  };
  auto one = [&](int32_t* c, int32_t* s, const int32_t* df, sOneOfNEntry* e, int32_t count,
                 sSignalSet* allowed, ControlValidateFn validate) {
    return OneOfN(ch, c, s, df, e, count, allowed, validate);
  };
  constexpr int32_t N = kControlOneOfN, C = kControlContinuous, M = kControlMomentary;
  const uint32_t D = kCtlDeferred;
  add(kChTwoState, N, 0, &kNameEmpty, one(&cur.twoState, &sh.twoState, &d.twoState, ch.entry34, 2, nullptr, nullptr), nullptr, nullptr);
  add(kChRefreshAll, M, kCtlSkip, nullptr, nullptr, NotifyNothing, nullptr);
  add(kChDisplay, N, D, &kNameDisplay, one(&cur.displayed, &sh.displayed, &d.displayed, ch.display, 2, &ch.allowDisplay, ValidateDisplay), NotifyDisplay, ApplyDisplay);
  // The handler of coupling and impedance only marks the channel as changed. The hardware follows
  // through their apply functions, which end by setting kChInput.
  add(kChCoupling, N, D, &kNameCoupling, one(&cur.coupling, &sh.coupling, &d.coupling, ch.coupling, 8, &ch.allowCoupling, nullptr), NotifyVertical, ApplyCoupling);
  add(kChImpedance, N, D, &kNameImpedance, one(&cur.impedance, &sh.impedance, &d.impedance, ch.impedance, 4, &ch.allowImpedance, nullptr), NotifyVertical, ApplyImpedance);
  add(kChInput, N, D, &kNameInput, one(&cur.inputCode, &sh.inputCode, &d.inputCode, ch.input, 32, &ch.allowInput, ValidateInput), NotifyInput, nullptr);
  if (external)
    add(kChExtTrigRange, C, D, &kNameExtRange, Float(&cur.extTrigRange, &sh.extTrigRange, &d.extTrigRange, &ch.extRange, 3, 0, ValidateLimits), NotifyNothing, ApplyExtRange);
  add(kChScale, C, kCtlPreValidate, &kNameScale, Float(&cur.scale, &sh.scale, &d.scale, &ch.scale, 3, 2, ValidateLimits, nullptr, &ch.units), NotifyScale, ApplyScale);
  add(kChOffsetReference, N, 0, &kNameReference, one(&cur.offsetReference, &sh.offsetReference, &d.offsetReference, ch.reference, 3, &ch.allowReference, nullptr), NotifyVerticalAttributes, nullptr);
  add(kChOffset, C, D | kCtlPreValidate, &kNameOffset, Float(&cur.offset, &sh.offset, &d.offset, &ch.offset, 6, 0, ValidateLimits, kSnapZero, &ch.units), NotifyHwOffset, nullptr);
  // Needs no handler of its own, since its link leads to the vertical apply.
  add(kChSerialOffset, C, D | kCtlPreValidate, &kNameSerialOffset, Float(&cur.serialOffset, &sh.serialOffset, &d.serialOffset, &ch.serial, 6, 0, ValidateLimits, kSnapZero), NotifyNothing, nullptr);
  add(kChSetHwOffset, M, D | kCtlSkip, &ch.namePtr[2], nullptr, NotifyHwOffset, nullptr);
  add(kChHwOffset, C, D, &kNameOffset, Float(&cur.hwOffset, &sh.hwOffset, &d.hwOffset, &ch.hwOffset, 6, 0, ValidateLimits), NotifyVerticalAttributes, nullptr);
  add(kChLevel, C, D | kCtlPreValidate, nullptr, Float(&cur.triggerLevel, &sh.triggerLevel, &d.triggerLevel, &ch.level, 6, 0, ValidateLimits, nullptr, &ch.units), NotifyLevel, ApplyLevel);
  add(kChSetHwLevel, M, D | kCtlSkip, &ch.namePtr[0], nullptr, NotifyHwLevel, nullptr);
  add(kChHwLevel, C, D, nullptr, Float(&cur.hwTriggerLevel, &sh.hwTriggerLevel, &d.hwTriggerLevel, &ch.hwLevel, 6, 0, ValidateLimits), NotifyNothing, nullptr);
  add(kChSupplLevel, C, D | kCtlPreValidate, nullptr, Float(&cur.supplTriggerLevel, &sh.supplTriggerLevel, &d.supplTriggerLevel, &ch.suppl, 6, 0, ValidateLimits, nullptr, &ch.units), NotifySupplLevel, ApplySupplLevel);
  add(kChSetHwSupplLevel, M, D | kCtlSkip, &ch.namePtr[1], nullptr, NotifyHwSupplLevel, nullptr);
  add(kChHwSupplLevel, C, D, nullptr, Float(&cur.hwSupplTriggerLevel, &sh.hwSupplTriggerLevel, &d.hwSupplTriggerLevel, &ch.hwSuppl, 6, 0, ValidateLimits), NotifyNothing, nullptr);
  add(kChMagnifyScale, C, D, &kNameMagnifyScale, Float(&cur.magnifyScale, &sh.magnifyScale, &d.magnifyScale, &ch.mScale, 3, 2, ValidateLimits), NotifyMagnify, ApplyMagnifyPair);
  add(kChMagnifyOffset, C, D, &kNameMagnifyOffset, Float(&cur.magnifyOffset, &sh.magnifyOffset, &d.magnifyOffset, &ch.mOffset, 6, 0, ValidateLimits), NotifyMagnify, ApplyMagnifyPair);
  add(kChMagnify, N, D, &kNameMagnify, one(&cur.magnify, &sh.magnify, &d.magnify, ch.magnify, 2, &ch.allowMagnify, nullptr), NotifyMagnify, ApplyMagnifyMode);
  add(kChBandwidth, N, D, &kNameBandwidth,
      one(&cur.bandwidthLimit, &sh.bandwidthLimit, &d.bandwidthLimit, ch.bandwidth, 4,
          &ch.allowBandwidth, nullptr),
      ChannelGroupsNotifyBandwidth, nullptr);
  // Steps 26, 27 and 30 do nothing when run. They serve as joints in kLinks: 26 leads to 27, and
  // 27 to the vertical and the trigger-level apply.
  add(26, M, D | kCtlSkip, nullptr, nullptr, NotifyNothing, nullptr);
  add(27, M, D | kCtlSkip, nullptr, nullptr, NotifyNothing, nullptr);
  // Both tables use the same id for their vertical apply, so links to it work unchanged; the
  // external input sets its range where a channel sets scale and offset.
  add(kChApplyVertical, M, D | kCtlSkip, nullptr, nullptr, external ? NotifyApplyExtRange : NotifyApplyVertical, nullptr);
  add(kChSlope, N, 0, &kNameSlope, one(&cur.slope, &sh.slope, &d.slope, ch.slope, 3, &ch.allowSlope, nullptr), NotifySlope, nullptr);
  add(kChApplyTriggerLevels, M, D | kCtlSkip, nullptr, nullptr, NotifyApplyTriggerLevels, nullptr);
  add(30, M, D | kCtlSkip, nullptr, nullptr, NotifyNothing, nullptr);
  add(kChSkew, C, D | kCtlSkip | kCtlPreValidate | kCtlPreference, &kNameSkew, Float(&cur.skew, &sh.skew, &d.skew, &ch.skew, 6, 1, ValidateLimits, kSnapZero), NotifySkew, nullptr);
  add(kChApplySkews, M, D | kCtlSkip, nullptr, nullptr, NotifyApplySkews, nullptr);
  add(kChNameToLabel, M, D | kCtlSkip, nullptr, nullptr, NotifyNameToLabel, nullptr);
  add(kChCouplingToggle, M, kCtlSkip, &kNameCoupling, nullptr, NotifyCouplingToggle, nullptr);
  add(kChImpedanceToggle, M, kCtlSkip, &kNameImpedance, nullptr, NotifyImpedanceToggle, nullptr);
  add(kChDisplayToggle, M, kCtlSkip, &kNameDisplay, nullptr, external ? nullptr : NotifyDisplayToggle, nullptr);
  {
    sControlValue* pos = &Values().emplace_back(sContinuousValue{
        kSubtypeInt, 0, 1, 0, nullptr, &ch.position, nullptr, &cur.referencePosition,
        &d.referencePosition, &sh.referencePosition, nullptr, nullptr});
    add(kChReferencePosition, C, 0, &kNameReference, pos, NotifyVerticalAttributes, nullptr);
  }
  {
    sControlValue* label =
        &Values().emplace_back(sTextValue{7, 1, cur.labels[n], d.labels[n], sh.labels[n]});
    add(kChLabel, kControlText, kCtlPreference, &ch.namePtr[3], label, nullptr, nullptr);
  }
  // Loops over the list, in ResolveLinks for one, run until this null.
  ch.list[k] = nullptr;
  ch.descriptor[0] = GroupList(ch.list);
  ch.descriptor[1] = GroupAfterInit(ChannelGroupsAfterInit);
  ch.descriptor[2] = GroupReapply(ChannelGroupsReapply);
  ch.descriptor[3] = GroupReset(ResetDefaults);
  ch.descriptor[4] = GroupEnd();
}

bool BuildAll() {
  for (int32_t n = 0; n < kChannelCount; ++n) {
    // The records take their defaults before the table is built, because Build computes limits
    // from the current scale and magnify scale.
    g_current[n] = g_defaults;
    g_shadow[n] = g_defaults;
    Build(g_channels[n], n, false);
  }
  // Comes after the loop, which has by then set up the record for index 3 that this table shares.
  Build(g_extChannel, 3, true);
  return true;
}

void EnsureBuilt() {
  // The initialiser of a local static runs once, even if several threads arrive together, so the
  // tables and their addresses are set up a single time.
  static const bool built = BuildAll();
  (void)built;
}

}  // namespace

// An index out of range wraps round instead of failing: 5 gives the record of channel 1.
sChannelSettings& ChannelCurrentRecord(int32_t n) { return g_current[n & 3]; }
sChannelSettings& ChannelShadowRecord(int32_t n) { return g_shadow[n & 3]; }
sChannelSettings& ChannelDefaultsRecord() { return g_defaults; }

const sGroupTag* ChannelGroupDescriptor(int32_t n) {
  if (n < 0 || n >= kChannelCount) return nullptr;
  EnsureBuilt();
  // The model decides at each call which table stands for the last channel, so the answer depends
  // on instrument information being available by then.
  return ActiveChannel(n).descriptor;
}

// Takes a group number and not a channel index; groups outside the channel range give null.
sControl* const* GetChannelControlList(int32_t group) {
  const int32_t n = group - kGroupFirstChannel;
  if (n < 0 || n >= kChannelCount) return nullptr;
  EnsureBuilt();
  return ActiveChannel(n).list;
}

// Returns the last channel's controls in a fixed order that differs from the order in Build. The
// list is refilled at every call and stays valid after it, being static.
sControl* const* GetExtTrigControlList() {
  static constexpr int32_t kOrder[] = {34, 9,  0,  14, 15, 13, 47, 3,  35, 4,  49, 5,  6,
                                       17, 18, 19, 20, 21, 22, 7,  8,  1,  12, 26, 27, 28,
                                       16, 29, 30, 31, 32, 2,  44, 45, 46, 36, 48};
  static sControl* list[std::size(kOrder) + 1] = {};
  EnsureBuilt();
  const Channel& ext = ActiveChannel(kChannelCount - 1);
  // k advances only when an id is found, so an id missing from the active table leaves no gap; the
  // places left over at the end are filled with nulls.
  size_t k = 0;
  for (const int32_t id : kOrder)
    for (int32_t j = 0; ext.list[j]; ++j)
      if (ext.list[j]->id == id) list[k++] = ext.list[j];
  while (k < std::size(list)) list[k++] = nullptr;
  return list;
}

cChannelFrontEndOps& ChannelFrontEndOps() { return FrontEnd(); }
void InstallChannelFrontEndOps(std::unique_ptr<cChannelFrontEndOps> impl) {
  g_frontEndOps.Install(std::move(impl));
}

// Ascending, as ComputeLimits and ApplyExtRange need them.
void cChannelFrontEndOps::ExtTrigRanges(int32_t, float ranges[3]) {
  // The external trigger input's ranges at 1 Mohm.
  ranges[0] = 1.0f;
  ranges[1] = 5.0f;
  ranges[2] = 25.0f;
}
void cChannelFrontEndOps::TriggerLevelLimits(int32_t, const sLevelLimitsContext& c,
                                             sOffsetLimits* out) {
  DefaultTriggerLevelLimits(c, out);
}
void cChannelFrontEndOps::InputTriggerLevelLimits(int32_t, const sLevelLimitsContext& c,
                                                  sOffsetLimits* out) {
  DefaultInputTriggerLevelLimits(c, out);
}
void cChannelFrontEndOps::InputOffsetLimits(int32_t, const sLevelLimitsContext& c,
                                            sOffsetLimits* out) {
  DefaultInputOffsetLimits(c, out);
}
void cChannelFrontEndOps::SkewLimits(sOffsetLimits* out) { DefaultSkewLimits(out); }
// Input codes from 8 up stand for the 1 Mohm input: code 9 is DC at 1 Mohm, code 1 DC at 50 ohm.
float cChannelFrontEndOps::InputImpedance(int32_t, int32_t inputCode) {
  return inputCode >= 8 ? 1e6f : 50.0f;
}

cChannelSignalOps& ChannelSignalOps() { return Signal(); }
void InstallChannelSignalOps(std::unique_ptr<cChannelSignalOps> impl) {
  g_signalOps.Install(std::move(impl));
}

// A digital channel's slope is the digital trigger slope.
int32_t cChannelSignalOps::SourceSlopeCode(int32_t source) {
  // The value -1 means that the source has no slope to show, and UpdateSlopeLeds then turns both
  // LEDs off.
  return IsDigitalSource(source) ? GetControlInt(kGroupDigital, kDigSlope) : -1;
}

// The digital groups (skew sources 4 and 5): their channels are moved by the digital settings.
void cChannelSignalOps::ShiftSignalTime(int32_t source, float delta) {
  if (source >= 0 && source < kChannelCount) ShiftAcquiredSignalTime(source, delta);
  else ShiftDigitalGroupTime(source, delta);
}
void cChannelSignalOps::RaiseTriggerChanged() {
  // Without a signal manager there are no signals to mark, and the call does nothing.
  if (g_pSignalMgr) g_pSignalMgr->SetChangeBits(kChangeBitTrigger, 0);
}
// Each trigger-level marker on the channel goes to the level it shows: the first level, or the
// supplemental level for a marker of the second.
void cChannelSignalOps::MoveTriggerLevelMarkers(int32_t n, float level, float supplLevel) {
  for (int32_t m = 0; m < kTriggerLevelMarkers; ++m) {
    const sMarkerState::sTriggerLevel& t = g_MarkerState.triggerLevels[m];
    if (t.channel == n) SetTriggerLevelMarker(m, n, t.second != 0 ? supplLevel : level);
  }
}

cChannelProbeOps& ChannelProbeOps() { return Probe(); }
void InstallChannelProbeOps(std::unique_ptr<cChannelProbeOps> impl) {
  g_probeOps.Install(std::move(impl));
}

// The digital groups (skew sources 4 and 5) share the digital probe skew.
float cChannelProbeOps::Skew(int32_t source) {
  return source == 4 || source == 5
             ? static_cast<float>(GetControlDouble(kGroupDigital, kDigProbeSkew))
             : 0.0f;
}

// The five values are, in order: coupling, impedance, the two probe-group settings handled in the
// loop, and the skew. Coupling and impedance go through their controls, so a value the probe does
// not permit is replaced there. A control that is not found is passed over.
void SetChannelInput(int32_t n, const double values[5]) {
  if (n < 0 || n >= kChannelCount || !values) return;
  if (sControl* c = Find(n, kChCoupling)) SetControlIntById(c->group, kChCoupling, static_cast<int32_t>(values[0]));
  if (sControl* c = Find(n, kChImpedance)) SetControlIntById(c->group, kChImpedance, static_cast<int32_t>(values[1]));
  if (Find(n, kChSkew)) SetChannelFloat(n, kChSkew, values[4]);
  // Each pair is a control id in the probe group and the index of its value.
  const int32_t probe[2][2] = {{26, 2}, {28, 3}};
  for (const auto& p : probe) {
    sControl* c = FindControl(ProbeGroup(n), p[0]);
    if (!c) continue;
    sControlRequest r{};
    // The request must carry the number in the member that matches the control's own type, so the
    // type is asked first.
    if (IsContinuousDouble(c))
      r.value.d = values[p[1]];
    else if (IsContinuousFloat(c))
      r.value.f = static_cast<float>(values[p[1]]);
    else
      r.value.i = static_cast<int32_t>(values[p[1]]);
    SetControl(c, &r);
  }
}

void ShowCustomStatusMessage(const char* text, uint32_t displayFlags) {
  (void)displayFlags;  // the status line's own display flags stand for a settings message
  // The message record keeps 87 characters of the caller's text.
  static char kept[88];
  // A null text is shown as an empty one, and a longer text is cut to fit. The copy stays in place
  // after the return, until the next message overwrites it.
  std::snprintf(kept, sizeof kept, "%s", text ? text : "");
  ShowSettingsMessage(kMsgCustomStatus, kept);
}

void UpdateSlopeLeds(int32_t selected) {
  if (GetControlInt(kGroupTrigger, 2) != 0) return;  // the LEDs show the edge trigger's slope
  // Stays -1 for a source outside both ranges, which leaves both LEDs dark.
  int32_t code = -1;
  if (selected >= 0 && selected < kChannelCount)
    code = g_current[selected].slope;
  else if (selected >= 4 && selected <= 36)
    code = Signal().SourceSlopeCode(selected);
  cChannelSetNeighbours& nb = ChannelSetNeighbours();
  // Code 2 means both edges and lights both LEDs; 0 lights the falling one and 1 the rising one.
  nb.SetControlBit(kLedSlopeFalling, code == 0 || code == 2 ? 1 : 0);
  nb.SetControlBit(kLedSlopeRising, code == 1 || code == 2 ? 1 : 0);
}

// Updates the channel's one allowed input code, and with a set given also the defaults. Those are
// shared, so the new default input applies to every channel at its next reset; current settings
// are not touched.
void RefreshChannelInputChoices(int32_t n, const sSignalSet* supportedCodes) {
  if (n < 0 || n >= kChannelCount) return;
  EnsureBuilt();
  SetInputCodeChoice(n, InputCodeOf(g_current[n].coupling, g_current[n].impedance));
  if (supportedCodes) {
    // If DC at 1 Mohm (code 9) is supported it becomes the default, otherwise DC at 50 ohm (code
    // 1). Code and impedance are changed together so that the default record stays consistent.
    const bool dcHighImpedance = supportedCodes->Test(9);
    g_defaults.inputCode = dcHighImpedance ? 9 : 1;
    g_defaults.impedance = dcHighImpedance ? kImpedance1MOhm : kImpedance50Ohm;
  }
}

// Derived from coupling and impedance and not read from the stored code, so it is right even while
// the input control has yet to follow. An invalid channel gives 0.
int32_t GetChannelInputCode(int32_t n) {
  if (n < 0 || n >= kChannelCount) return 0;
  return InputCodeOf(g_current[n].coupling, g_current[n].impedance);
}

// Collects the members, probe skews and settings of all sources, lets AlignSkews compare them with
// the trigger source and moves each signal by its resulting shift. Acquisition is paused first, so
// that no new data comes in while the signals are being moved.
void ApplyChannelSkews() {
  PauseAcquisition();
  bool member[kSkewSourceCount] = {};
  float probeSkew[kSkewSourceCount] = {};
  float setting[kSkewSourceCount] = {};
  // The channels always take part; further sources only if they are in g_SkewSources.
  for (int32_t s = 0; s < kSkewSourceCount; ++s) member[s] = s < kChannelCount || g_SkewSources.Contains(s);
  // Sources beyond the channels have no setting of their own here, so theirs stays zero and only
  // their probe skew counts.
  for (int32_t n = 0; n < kChannelCount; ++n) setting[n] = g_current[n].skew;
  for (int32_t src = 0; src < kSkewSourceCount; ++src) probeSkew[src] = Probe().Skew(src);
  float shift[kSkewSourceCount] = {};
  AlignSkews(Signal().TriggerSource(), member, probeSkew, setting, g_skew, shift);
  for (int32_t s = 0; s < kSkewSourceCount; ++s)
    if (member[s] && shift[s] != 0) Signal().ShiftSignalTime(s, shift[s]);
}

// An unknown source gives zero, meaning no shift.
float EffectiveSkew(int32_t s) {
  return s >= 0 && s < kSkewSourceCount ? g_skew.effective[s] : 0.0f;
}

void SetChannelScaleOffset(int32_t n, int32_t reference, double fullScale, double offset) {
  if (n < 0 || n >= kChannelCount) return;
  const sChannelSettings& rec = g_current[n];
  // The offset is given relative to the caller's reference and is converted to the channel's own.
  // The new full scale is used for this, since the offset will stand with that scale.
  const double o = ConvertOffsetReference(offset, reference, rec.offsetReference,
                                          rec.referencePosition, fullScale);
  // While magnify is on, the view the user sees is the magnified one, so its pair is set and the
  // normal scale and offset stay.
  const bool magnify = rec.magnify != 0 && Find(n, kChMagnify);
  // A full scale of 4 V is 0.5 V per division. The scale must be set before the offset:
  // NotifyScale may recompute the offset for the new scale and would otherwise overwrite the one
  // requested here.
  SetChannelFloat(n, magnify ? kChMagnifyScale : kChScale, fullScale / 8);
  SetChannelFloat(n, magnify ? kChMagnifyOffset : kChOffset, o);
}

void RecordChannelProbes() {
  for (int32_t n = 0; n < kChannelCount; ++n) {
    // Writes into the current record, so this has to run before that record is taken as the setup.
    sChannelSettings& record = ChannelCurrentRecord(n);
    float ratio = 0.0f;
    // Nothing to keep (no probe code, or a probe that brings its own attenuation): the record's
    // bytes stay as they are, and a recall leaves such a probe alone whatever they say.
    const int32_t kept = Probe().UserProbe(n, &ratio);
    if (kept == kProbeRecordNone) continue;
    record.probeRecord = kept;
    // The ratio has a meaning for a user probe only; for other kinds zero replaces whatever an
    // earlier probe left.
    record.probeRatio = kept == kProbeRecordUserProbe ? ratio : 0.0f;
  }
}

void RestoreChannelProbes() {
  for (int32_t n = 0; n < kChannelCount; ++n) {
    // Reads the shadow, because that is where a recall places the stored record; the current one
    // may still describe the state before the recall.
    const sChannelSettings& recalled = ChannelShadowRecord(n);
    if (recalled.probeRecord != kProbeRecordNone)
      Probe().RestoreUserProbe(n, recalled.probeRecord, recalled.probeRatio);
  }
}
