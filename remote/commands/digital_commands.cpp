// The digital channels, their pods and the buses of mixed-signal models: on and off, thresholds,
// labels, bus membership, the pattern trigger's threshold (pod 1's) and the activity of the
// digital inputs.
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/instrument_info.h"
#include "remote/commands/channel_list.h"
#include "remote/commands/command_params.h"
#include "remote/commands/digital_support.h"
#include "remote/commands/numeric_params.h"
#include "remote/commands/setting_support.h"
#include "remote/control_handlers.h"
#include "remote/lang/pxl_param.h"
#include "remote/lang/pxl_parser.h"
#include "remote/reply.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "settings/digital_channels.h"
#include "settings/digital_pods.h"
#include "settings/settings_bracket.h"

namespace {

// Function codes.
constexpr uint32_t kCodeEnable = 59, kCodeTriggerThreshold = 513,
                   kCodeTriggerThresholdLimits = 514, kCodeChannelDisplay = 754,
                   kCodeChannelLabel = 755, kCodePodThreshold = 757, kCodeChannelThreshold = 758,
                   kCodeBusDisplay = 760, kCodeBusClear = 761, kCodeBusLabel = 762,
                   kCodeBusBits = 763, kCodeBusBit = 764, kCodePodDisplay = 765,
                   kCodeActivity = 766, kCodePodThresholdLimits = 769,
                   kCodeChannelThresholdLimits = 770, kCodeChannelDisplayLimits = 772,
                   kCodeBusBitLimits = 773, kCodeBusDisplayLimits = 774;

// Fixes the layout that the pod groups share: every pod owns eight consecutive ids for its channel
// states, its labels and each bus's memberships. PodOf, PlaceOf and MemberId all rest on it, and
// so do the ranges spelled out in ShowDigitalPod.
constexpr int32_t kChannelsPerPod = 8;
constexpr int32_t kDigitalChannels = 16;
// Header values below this one give a negative channel number in ChannelOf, which ValidChannel
// then refuses. A header value of 16 is channel 12, that is pod 1, place 4.
constexpr int32_t kDigitalCommandsFirstDigitalSignal = 4;

// On/off states of the channel, pod and bus controls and of bus membership: two pairs, 0 and 1
// off, 2 and 3 on; the low bit tells whether the enclosing item (digital display, pod, bus) is
// on, and the control allows only the entries of the enclosing item's state.
constexpr int32_t kStateOn = 3, kStateOff = 1, kOnWhileEnclosingOff = 2, kOffWhileEnclosingOff = 0;
// A channel's on/off control that holds this value has never been switched.
constexpr int32_t kChannelUnused = 1;

// The numbers are the values of the pod's threshold mode control. They must stay in step with the
// order of kThresholdNames, which is indexed by the same mode when a query answers.
constexpr const char* kThresholdChoices =
    "TTL 0,CMOS50 1,CMOS33 2,CMOS25 3,ECL 4,PECL 5,USER 6";
constexpr const char* kThresholdNames[] = {"TTL", "CMOS50", "CMOS33", "CMOS25",
                                           "ECL", "PECL",   "USER"};
// Both the mode that takes a number and the upper bound of the named modes: QueryPodThreshold
// looks up a name only for modes below it.
constexpr int32_t kThresholdUser = 6;
constexpr const char* kBooleanLimits = "1,<enum>0|1";

// The channel of a DIGital<N> header, its pod and its place in the pod.
int32_t ChannelOf(const sPxlCommand* cmd) {
  return InputOf(cmd) - kDigitalCommandsFirstDigitalSignal;
}
// Pods count from 0, so channels 0 to 7 give pod 0 and channels 8 to 15 give pod 1. The channel
// must have passed ValidChannel first, because division rounds a small negative number up to pod
// 0.
int32_t PodOf(int32_t channel) { return channel / kChannelsPerPod; }
int32_t PlaceOf(int32_t channel) { return channel % kChannelsPerPod; }
// The bus (0, 1) of a BUS<N> header, and the bit of BIT<M> after it.
int32_t BusOf(const sPxlCommand* cmd) { return HeaderValueAt(cmd, 0); }
int32_t BitOf(const sPxlCommand* cmd) { return HeaderValueAt(cmd, 1); }

// The limit follows the pods fitted: with one pod only channels 0 to 7 pass, with two pods 0 to
// 15. Handlers use it before they derive a group and an id from the channel, as a wrong number
// would address another control.
bool ValidChannel(int32_t channel) {
  return channel >= 0 && channel < kChannelsPerPod * g_InstrumentInfo.GetDigitalPodCount();
}

// Lets the settings made so far take effect on the controls of every group. Sequences that switch
// an enclosing item and then an item inside it call this in between, so that the inner control is
// judged by the new state.
void UpdatePass() { UpdateControls(0, kEveryControlGroup); }

pxl_status DigitalCommandsSet(int32_t value, int32_t group, int32_t id) {
  return RemoteSetControl(value, group, id);
}

// Sets an on/off state to the entry of its pair that the enclosing item's state allows.
pxl_status SetState(int32_t group, int32_t id, bool on) {
  // Picks between the two "on" or the two "off" entries. Switching on writes 3 when the control
  // allows it, which means the enclosing item is on, and otherwise 2; switching off writes 1 or 0
  // by the same test. Writing a fixed entry instead would be refused whenever the enclosing item
  // was in the other state.
  sControl* control = FindControl(group, id);
  if (!control) return PXL_ERR_UNDEFINED_HEADER;
  // The control's own validation runs before ChoiceAllowed is asked, so the choice rests on the
  // enclosing item's present state and not on that of an earlier pass.
  if (IsOneOfN(control) && control->value && control->value->oneofn.validate)
    control->value->oneofn.validate(control, nullptr);
  const int32_t enclosingOn = on ? kStateOn : kStateOff;
  const int32_t enclosingOff = on ? kOnWhileEnclosingOff : kOffWhileEnclosingOff;
  return DigitalCommandsSet(ChoiceAllowed(control, enclosingOn) ? enclosingOn : enclosingOff, group,
                            id);
}
// Both 2 and 3 count as on, so an item that is switched on inside a hidden pod or display still
// reads as on.
bool StateOn(int32_t group, int32_t id) {
  return StagedChoice(group, id) >= kOnWhileEnclosingOff;
}

pxl_status ReplyBit(sPxlParser* c, const char** reply, bool on) {
  return ReplyText(c, reply, on ? "1" : "0");
}

// ---- digital state --------------------------------------------------------------------------

pxl_status SetEnable(sPxlParser*, const sPxlCommand* cmd, const char**) {
  // The shared opening of the handlers: a nonzero status ends the command before any control is
  // touched, and 0 falls through to the next line.
  if (const pxl_status s = RequireMixedSignal()) return s;
  return DigitalCommandsSet(InputOf(cmd) == 1 ? 1 : 0, kGroupDigital, kDigState);
}

// ---- channels -------------------------------------------------------------------------------

int32_t ChannelState(int32_t channel) {
  // Channel 11 reads the group of pod 1 at the fourth state id, kPodFirstChannelState + 3. The
  // channel is not checked here, so callers pass only numbers within the fitted pods.
  return StagedChoice(PodGroup(PodOf(channel)), kPodFirstChannelState + PlaceOf(channel));
}
bool ChannelShown(int32_t channel) { return ChannelState(channel) >= kOnWhileEnclosingOff; }

// Tells ShowChannel whether a pod still has something to show after one of its channels went off.
bool PodChannelShown(int32_t pod) {
  for (int32_t k = 0; k < kChannelsPerPod; ++k)
    if (ChannelShown(pod * kChannelsPerPod + k)) return true;
  return false;
}

// Switching on works from the outside in: digital display, pod, channel, with an update pass after
// each, because SetState chooses its entry by what the enclosing item allows at that moment.
// Switching off works from the inside out and leaves the digital display as it is. A refused step
// ends the sequence with its status, and the steps before it stay done.
pxl_status ShowChannel(int32_t channel, bool on) {
  if (!ValidChannel(channel)) return PXL_ERR_UNDEFINED_HEADER;
  const int32_t group = PodGroup(PodOf(channel));
  const int32_t id = kPodFirstChannelState + PlaceOf(channel);
  if (on) {
    if (const pxl_status s = DigitalCommandsSet(1, kGroupDigital, kDigState)) return s;
    UpdatePass();
    if (const pxl_status s = SetState(group, kPodState, true)) return s;
    UpdatePass();
    if (const pxl_status s = SetState(group, id, true)) return s;
    UpdatePass();
    return 0;
  }
  UpdatePass();
  if (const pxl_status s = SetState(group, id, false)) return s;
  UpdatePass();
  // The pod follows its last channel: hiding channel 3 while channel 5 is shown keeps pod 0 on,
  // and hiding channel 5 as well turns it off. The pass before this line lets the channel's new
  // state settle before it is read back.
  if (!PodChannelShown(PodOf(channel))) return SetState(group, kPodState, false);
  return 0;
}

pxl_status SetChannelDisplay(sPxlParser*, const sPxlCommand* cmd, const char**) {
  if (const pxl_status s = RequireMixedSignal()) return s;
  return ShowDigitalChannel(ChannelOf(cmd), BoolOn(ParamAt(cmd, 0)));
}

pxl_status QueryChannelDisplay(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  if (const pxl_status s = RequireMixedSignal()) return s;
  if (!ValidChannel(ChannelOf(cmd))) return PXL_ERR_UNDEFINED_HEADER;
  return ReplyBit(c, reply, ChannelShown(ChannelOf(cmd)));
}

pxl_status QueryBooleanLimits(sPxlParser* c, const sPxlCommand*, const char** reply) {
  if (const pxl_status s = RequireMixedSignal()) return s;
  return ReplyText(c, reply, kBooleanLimits);
}

// Null for a channel outside the fitted pods. Both label handlers hand the result straight on to
// the text helpers without testing it.
sControl* ChannelLabel(int32_t channel) {
  if (!ValidChannel(channel)) return nullptr;
  return FindControl(PodGroup(PodOf(channel)), kPodFirstLabel + PlaceOf(channel));
}

pxl_status SetChannelLabel(sPxlParser*, const sPxlCommand* cmd, const char**) {
  if (const pxl_status s = RequireMixedSignal()) return s;
  return SetTextControl(ChannelLabel(ChannelOf(cmd)), ParamAt(cmd, 0));
}

pxl_status QueryChannelLabel(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  if (const pxl_status s = RequireMixedSignal()) return s;
  return ReplyQuotedText(c, reply, ChannelLabel(ChannelOf(cmd)));
}

// ---- thresholds -----------------------------------------------------------------------------

// A keyword sets the pod's threshold mode; a number the user mode and then the user value.
pxl_status SetPodThreshold(int32_t pod, const sPxlParam* p) {
  // Also catches the -1 that PodOfHeader gives for a channel the model lacks, so the threshold
  // handlers need no channel check of their own.
  if (pod < 0 || pod >= g_InstrumentInfo.GetDigitalPodCount()) return PXL_ERR_UNDEFINED_HEADER;
  const int32_t group = PodGroup(pod);
  if (IsChoice(p)) return DigitalCommandsSet(p->choice, group, kPodThresholdMode);
  // The mode goes first, and the value is written only if the mode was accepted. A refused mode
  // therefore leaves the user value as it was.
  if (const pxl_status s = DigitalCommandsSet(kThresholdUser, group, kPodThresholdMode)) return s;
  return SetNumberParam(p, group, kPodThresholdValue);
}

pxl_status QueryPodThreshold(sPxlParser* c, int32_t pod, const char** reply) {
  if (pod < 0 || pod >= g_InstrumentInfo.GetDigitalPodCount()) return PXL_ERR_UNDEFINED_HEADER;
  const int32_t mode = StagedChoice(PodGroup(pod), kPodThresholdMode);
  // Only the user mode answers with a number, taken from the value control. The other modes answer
  // with their keyword, so mode 1 gives CMOS50.
  if (mode == kThresholdUser) {
    if (!BeginQueryReply(reply, c)) return PXL_ERR_BAD_CALL;
    return QueryControlFolded(c, FindControl(PodGroup(pod), kPodThresholdValue));
  }
  // Keeps a mode outside 0 to 5 from indexing the name table; a null keyword is passed on in that
  // case.
  const bool named = mode >= 0 && mode < kThresholdUser;
  return ReplyKeyword(c, reply, named ? kThresholdNames[mode] : nullptr);
}

pxl_status QueryPodThresholdLimits(sPxlParser* c, int32_t pod, const char** reply) {
  if (pod < 0 || pod >= g_InstrumentInfo.GetDigitalPodCount()) return PXL_ERR_UNDEFINED_HEADER;
  return QueryEnumChoicesAs(c, PodGroup(pod), kPodThresholdMode, kReplyChoice, kThresholdChoices,
                            reply);
}

// By the pod of the header: POD<N>, the pod holding DIGital<N>, or pod 1 for the trigger.
int32_t PodOfHeader(const sPxlCommand* cmd) {
  // One set of threshold handlers serves three headers, and the function code tells which of them
  // was used. A header without a code falls to the default, pod 0, just as the trigger's does.
  const uint32_t code = cmd && cmd->fcode ? cmd->fcode->code : 0;
  switch (code) {
    case kCodePodThreshold:
    case kCodePodThresholdLimits: return InputOf(cmd);
    case kCodeChannelThreshold:
    case kCodeChannelThresholdLimits: {
      const int32_t channel = ChannelOf(cmd);
      // The threshold belongs to the whole pod, so setting it through channel 9 changes it for
      // channels 8 to 15.
      return ValidChannel(channel) ? PodOf(channel) : -1;
    }
    default: return 0;
  }
}

pxl_status SetThreshold(sPxlParser*, const sPxlCommand* cmd, const char**) {
  if (const pxl_status s = RequireMixedSignal()) return s;
  return SetPodThreshold(PodOfHeader(cmd), ParamAt(cmd, 0));
}
pxl_status QueryThreshold(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  if (const pxl_status s = RequireMixedSignal()) return s;
  return QueryPodThreshold(c, PodOfHeader(cmd), reply);
}
pxl_status QueryThresholdLimits(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  if (const pxl_status s = RequireMixedSignal()) return s;
  return QueryPodThresholdLimits(c, PodOfHeader(cmd), reply);
}

// ---- pods -----------------------------------------------------------------------------------

pxl_status SetPodDisplay(sPxlParser*, const sPxlCommand* cmd, const char**) {
  if (const pxl_status s = RequireMixedSignal()) return s;
  return ShowDigitalPod(InputOf(cmd), BoolOn(ParamAt(cmd, 0)));
}

pxl_status QueryPodDisplay(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  if (const pxl_status s = RequireMixedSignal()) return s;
  const int32_t pod = InputOf(cmd);
  if (pod < 0 || pod >= g_InstrumentInfo.GetDigitalPodCount()) return PXL_ERR_UNDEFINED_HEADER;
  return ReplyBit(c, reply, StateOn(PodGroup(pod), kPodState));
}

// ---- buses ----------------------------------------------------------------------------------

pxl_status SetBusDisplay(sPxlParser*, const sPxlCommand* cmd, const char**) {
  if (const pxl_status s = RequireMixedSignal()) return s;
  return ShowDigitalBus(BusOf(cmd), BoolOn(ParamAt(cmd, 0)));
}

pxl_status QueryBusDisplay(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  if (const pxl_status s = RequireMixedSignal()) return s;
  // Each bus has its own state id in the digital group, counted up from the first bus. The same
  // offset selects its label and its clear control.
  return ReplyBit(c, reply, StateOn(kGroupDigital, kDigFirstBusState + BusOf(cmd)));
}

pxl_status SetBusLabel(sPxlParser*, const sPxlCommand* cmd, const char**) {
  if (const pxl_status s = RequireMixedSignal()) return s;
  return SetTextControl(FindControl(kGroupDigital, kDigFirstBusLabel + BusOf(cmd)), ParamAt(cmd, 0));
}

pxl_status QueryBusLabel(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  if (const pxl_status s = RequireMixedSignal()) return s;
  return ReplyQuotedText(c, reply, FindControl(kGroupDigital, kDigFirstBusLabel + BusOf(cmd)));
}

// The control of channel `channel`'s membership in bus `bus`.
int32_t MemberGroup(int32_t channel) { return PodGroup(PodOf(channel)); }
// Memberships lie in the group of the channel's pod, eight ids for each bus. Bus 1 and channel 10
// give the group of pod 1 and the offset 8 * 1 + 2 = 10.
int32_t MemberId(int32_t bus, int32_t channel) {
  return kPodFirstBusMember + kChannelsPerPod * bus + PlaceOf(channel);
}

// The channel is checked before its group and id are computed. SetState then picks the entry that
// fits the present state of the enclosing item.
pxl_status SetMember(int32_t bus, int32_t channel, bool in) {
  if (!ValidChannel(channel)) return PXL_ERR_UNDEFINED_HEADER;
  return SetState(MemberGroup(channel), MemberId(bus, channel), in);
}
bool IsMember(int32_t bus, int32_t channel) {
  return StateOn(MemberGroup(channel), MemberId(bus, channel));
}

pxl_status SetBusBit(sPxlParser*, const sPxlCommand* cmd, const char**) {
  if (const pxl_status s = RequireMixedSignal()) return s;
  // Adding a channel turns the digital display on first and stops if that is refused; taking one
  // out leaves the display alone.
  const bool on = BoolOn(ParamAt(cmd, 0));
  if (on)
    if (const pxl_status s = DigitalCommandsSet(1, kGroupDigital, kDigState)) return s;
  return SetMember(BusOf(cmd), BitOf(cmd), on);
}

pxl_status QueryBusBit(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  if (const pxl_status s = RequireMixedSignal()) return s;
  if (!ValidChannel(BitOf(cmd))) return PXL_ERR_UNDEFINED_HEADER;
  return ReplyBit(c, reply, IsMember(BusOf(cmd), BitOf(cmd)));
}

// A 16-bit mask (no Boolean allowed), or a channel list with its Boolean.
pxl_status SetBusBits(sPxlParser*, const sPxlCommand* cmd, const char**) {
  if (const pxl_status s = RequireMixedSignal()) return s;
  const int32_t bus = BusOf(cmd);
  const sPxlParam* first = ParamAt(cmd, 0);
  const sPxlParam* flag = ParamAt(cmd, 1);
  // A parameter left out may still be present as a default entry, so its type is tested as well as
  // its pointer.
  const bool given = flag && flag->type != PXL_PARAM_DEFAULT;
  if (first && first->type == PXL_PARAM_STRING) {
    if (!given) return PXL_ERR_MISSING_PARAMETER;
    const bool on = BoolOn(flag);
    // The parser keeps its result in a list that ForEachListedChannel reads afterwards. It is
    // emptied first so that channels of an earlier command cannot join this one.
    ResetChannelList();
    // The copy takes exactly the parameter's length and gives the parser a terminated string; a
    // missing text becomes an empty one.
    const std::string text(first->text ? first->text : "", first->text ? first->length : 0);
    if (const pxl_status s = ParseChannelList(text.c_str())) return s;
    if (on)
      if (const pxl_status s = DigitalCommandsSet(1, kGroupDigital, kDigState)) return s;
    return ForEachListedChannel([bus, on](int32_t channel) { return SetMember(bus, channel, on); });
  }
  if (given) return PXL_ERR_PARAMETER_NOT_ALLOWED;
  if (!first || first->type != PXL_PARAM_NUMBER) return kIllegalParameterValue;
  // The mask replaces the whole membership: 0x0005 puts channels 0 and 2 in the bus and takes
  // every other fitted channel out. Bits above the fitted channels are ignored. The first refused
  // channel ends the loop, and the channels before it keep their new state.
  const uint32_t mask = static_cast<uint32_t>(first->number.value.i32);
  const int32_t channels = kChannelsPerPod * g_InstrumentInfo.GetDigitalPodCount();
  for (int32_t c = 0; c < channels; ++c)
    if (const pxl_status s = SetMember(bus, c, (mask >> c & 1u) != 0)) return s;
  return 0;
}

// The members as a channel list: runs as first:last, single channels alone; ",1" after it, or
// "(@0:15),0" for a bus without members.
pxl_status QueryBusBits(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  if (const pxl_status s = RequireMixedSignal()) return s;
  const int32_t bus = BusOf(cmd);
  const int32_t channels = kChannelsPerPod * g_InstrumentInfo.GetDigitalPodCount();
  std::string list;
  // Members 0, 1, 2 and 5 are found as the runs 0 to 2 and 5 alone, which gives "(@0:2,5),1".
  // Moving `first` to the end of the run keeps its members from being listed again.
  for (int32_t first = 0; first < channels; ++first) {
    if (!IsMember(bus, first)) continue;
    int32_t last = first;
    while (last + 1 < channels && IsMember(bus, last + 1)) ++last;
    if (!list.empty()) list += ",";
    list += std::to_string(first);
    if (last > first) list += ":" + std::to_string(last);
    first = last;
  }
  if (list.empty()) return ReplyText(c, reply, "(@0:15),0");
  return ReplyText(c, reply, ("(@" + list + "),1").c_str());
}

pxl_status ClearBus(sPxlParser*, const sPxlCommand* cmd, const char**) {
  if (const pxl_status s = RequireMixedSignal()) return s;
  const int32_t channels = kChannelsPerPod * g_InstrumentInfo.GetDigitalPodCount();
  bool unused = true;
  // Stops at the first channel whose state differs from 1. When none does, the command succeeds
  // without pressing the bus's clear control.
  for (int32_t ch = 0; ch < channels && unused; ++ch) unused = ChannelState(ch) == kChannelUnused;
  if (unused) return 0;
  return RemotePressControl(kGroupDigital, kDigFirstBusClear + BusOf(cmd));
}

// ---- activity -------------------------------------------------------------------------------

// The memory-controller debug controls the activity reading goes through: the chip (the first
// digital one), the operation (hardware access) and the block (activity), the read, and the
// activity word (bit c: channel c seen low; bit 16 + c: seen high).
constexpr int32_t kDebugChip = 7, kDebugBlock = 8, kDebugOperation = 9, kDebugWord = 86,
                  kDebugRead = 97;
constexpr int32_t kDigitalChip = 4, kHardwareAccess = 5, kActivityBlock = 10;
// The high flags sit 16 bits above the low ones, so with 16 channels the largest shift is 31 and
// stays within the 32-bit word.
constexpr int32_t kSeenHighShift = 16;
// The starting level of the query: a channel seen neither low nor high, or one beyond the fitted
// pods, is reported as high.
constexpr uint32_t kAllLevelsHigh = 0xFFFF;

// The access controls are set again before every reading, since other users of the debug controls
// may have moved them. The pass after the press comes before QueryActivity fetches the activity
// word.
pxl_status ReadActivity() {
  if (const pxl_status s = SelectDigitalActivityAccess()) return s;
  if (const pxl_status s = RemotePressControl(kGroupMemCtlDebug, kDebugRead)) return s;
  UpdatePass();
  return 0;
}

pxl_status StartActivity(sPxlParser*, const sPxlCommand*, const char**) {
  if (const pxl_status s = RequireMixedSignal()) return s;
  return ReadActivity();
}

// Radix of the reply: decimal, or "#H", "#Q", "#B" and that many digits.
enum eRadix : int32_t { kDecimal = 0, kHex = 1, kOctal = 2, kBinary = 3 };
constexpr const char* kRadixChoices = "DECimal 0,HEX 1,OCTal 2,BINary 3";

// Writes digits from the right and stops at the chosen width, padding with zeros or dropping the
// leading digits. The value 421 (0x1A5) in hexadecimal gives "#H01A5" with four digits and "#HA5"
// with two. Decimal ignores the digit count.
std::string InRadix(uint32_t value, int32_t radix, int32_t digits) {
  struct sForm {
    const char* mark;
    uint32_t base, bits, width;
  };
  // The widths are the digits that 32 bits need in each base: 8, 11 and 32. The rows follow the
  // order of eRadix from kHex on, because the radix less kHex is the index.
  static const sForm kForms[] = {{"#H", 16, 4, 8}, {"#Q", 8, 3, 11}, {"#B", 2, 1, 32}};
  if (radix < kHex || radix > kBinary) return std::to_string(value);
  const sForm& f = kForms[radix - kHex];
  // A negative count, which QueryActivity uses for "not given", and one beyond the full width both
  // give the full width.
  const uint32_t width = digits < 0 || static_cast<uint32_t>(digits) > f.width
                             ? f.width
                             : static_cast<uint32_t>(digits);
  std::string text(width, '0');
  uint32_t v = value;
  for (uint32_t i = 0; i < width; ++i, v /= f.base)
    text[width - 1 - i] = "0123456789ABCDEF"[v % f.base];
  return f.mark + text;
}

pxl_status QueryActivity(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  if (const pxl_status s = RequireMixedSignal()) return s;
  // Acquisition is paused before the debug controls are turned to the activity block and read.
  PauseAcquisition();
  if (!BeginQueryReply(reply, c)) return PXL_ERR_BAD_CALL;
  if (const pxl_status s = ReadActivity()) return s;
  const auto word = static_cast<uint32_t>(GetControlInt(kGroupMemCtlDebug, kDebugWord));
  uint32_t active = 0, level = kAllLevelsHigh;
  const int32_t channels = kChannelsPerPod * g_InstrumentInfo.GetDigitalPodCount();
  // Seen both low and high means the channel is active, and its level is given as low. For the
  // word 0x00030005, channel 0 is active and low, channel 1 high and channel 2 low, so the decimal
  // reply is "1,65530".
  for (int32_t ch = 0; ch < channels; ++ch) {
    const bool low = (word >> ch & 1u) != 0;
    const bool high = (word >> (kSeenHighShift + ch) & 1u) != 0;
    if (low && high) {
      active |= 1u << ch;
      level &= ~(1u << ch);
    } else if (low) {
      level &= ~(1u << ch);
    } else if (high) {
      level |= 1u << ch;
    }
  }
  const sPxlParam* format = ParamAt(cmd, 0);
  const sPxlParam* count = ParamAt(cmd, 1);
  const int32_t radix = IsChoice(format) ? format->choice : kDecimal;
  const int32_t digits =
      count && count->type == PXL_PARAM_NUMBER ? count->number.value.i32 : -1;
  AppendToReply(c, (InRadix(active, radix, digits) + "," + InRadix(level, radix, digits)).c_str());
  return 0;
}

}  // namespace

pxl_status SelectDigitalActivityAccess() {
  // The order is chip, operation, block, and the first refusal leaves the later controls
  // untouched.
  for (const auto& [id, value] : {std::pair{kDebugChip, kDigitalChip},
                                  std::pair{kDebugOperation, kHardwareAccess},
                                  std::pair{kDebugBlock, kActivityBlock}})
    if (const pxl_status s = DigitalCommandsSet(value, kGroupMemCtlDebug, id)) return s;
  return 0;
}

pxl_status RequireMixedSignal() {
  return g_InstrumentInfo.IsMixedSignal() ? 0 : PXL_ERR_UNDEFINED_HEADER;
}

pxl_status ShowDigitalChannel(int32_t channel, bool on) { return ShowChannel(channel, on); }

pxl_status ShowDigitalPod(int32_t pod, bool on) {
  if (pod < 0 || pod >= g_InstrumentInfo.GetDigitalPodCount()) return PXL_ERR_UNDEFINED_HEADER;
  // Each channel goes through ShowChannel, which also handles the digital display and the pod on
  // the way. The pod's own state is set last, and its status is the command's.
  if (const pxl_status s = ShowListedDigitalChannels(pod == 0 ? "@0:7" : "@8:15", on)) return s;
  return SetState(PodGroup(pod), kPodState, on);
}

pxl_status ShowDigitalBus(int32_t bus, bool on) {
  // Showing a bus needs the digital display on, and the pass lets the bus control see that before
  // SetState picks its entry. Hiding a bus leaves the display on.
  if (on) {
    if (const pxl_status s = DigitalCommandsSet(1, kGroupDigital, kDigState)) return s;
    UpdatePass();
  }
  return SetState(kGroupDigital, kDigFirstBusState + bus, on);
}

pxl_status ShowListedDigitalChannels(const char* list, bool on) {
  // Uses the same shared list as SetBusBits, so it must not be called from within a walk over
  // listed channels: the reset would empty the list being walked.
  ResetChannelList();
  if (const pxl_status s = ParseChannelList(list)) return s;
  return ForEachListedChannel([on](int32_t channel) { return ShowChannel(channel, on); });
}

std::span<const sCommandHandler> DigitalHandlers() {
  // The table and its parameter lists are built at the first call and live on, so the returned
  // span stays valid. The limits entries have no set function, and the three threshold headers
  // share their handlers, which PodOfHeader tells apart by code.
  static const ParamList kNone = nullptr;
  static const ParamList kThreshold =
      MakeParams({{kParamNumberOrChoice, kThresholdChoices, false, "V"}});
  static const ParamList kBits = MakeParams({{kParamIntOrString}, {kParamBool, nullptr, true}});
  static const sCommandHandler kHandlers[] = {
      {kCodeEnable, SetEnable, nullptr, MakeParams({{kParamChoice, "DIGital 0", true}})},
      {kCodeChannelDisplay, SetChannelDisplay, QueryChannelDisplay, BoolParams(), kNone},
      {kCodeChannelDisplayLimits, nullptr, QueryBooleanLimits, kNone, kNone},
      {kCodeChannelLabel, SetChannelLabel, QueryChannelLabel, StringParams(), kNone},
      {kCodeChannelThreshold, SetThreshold, QueryThreshold, kThreshold, kNone},
      {kCodeChannelThresholdLimits, nullptr, QueryThresholdLimits, kNone, kNone},
      {kCodePodThreshold, SetThreshold, QueryThreshold, kThreshold, kNone},
      {kCodePodThresholdLimits, nullptr, QueryThresholdLimits, kNone, kNone},
      {kCodeTriggerThreshold, SetThreshold, QueryThreshold, kThreshold, kNone},
      {kCodeTriggerThresholdLimits, nullptr, QueryThresholdLimits, kNone, kNone},
      {kCodePodDisplay, SetPodDisplay, QueryPodDisplay, BoolParams(), kNone},
      {kCodeBusDisplay, SetBusDisplay, QueryBusDisplay, BoolParams(), kNone},
      {kCodeBusDisplayLimits, nullptr, QueryBooleanLimits, kNone, kNone},
      {kCodeBusLabel, SetBusLabel, QueryBusLabel, StringParams(), kNone},
      {kCodeBusBit, SetBusBit, QueryBusBit, BoolParams(), kNone},
      {kCodeBusBitLimits, nullptr, QueryBooleanLimits, kNone, kNone},
      {kCodeBusBits, SetBusBits, QueryBusBits, kBits, kNone},
      {kCodeBusClear, ClearBus, nullptr, kNone},
      {kCodeActivity, StartActivity, QueryActivity, kNone,
       MakeParams({{kParamChoice, kRadixChoices, true}, {kParamInt, nullptr, true}})},
  };
  return kHandlers;
}
