// The service tree's converter and front-end commands: the Sarrow converter pair's operation
// registers (:DEBug:SARrow) and each channel's Drummel front end (:DEBug:DRUMmel). Each sets or
// reads one of the board family's service controls (group 40); what a control does to the board is
// the family's business. The commands bound straight to a control are rows of the command table.
#include <cstdint>

#include "remote/commands/command_params.h"
#include "remote/commands/command_stubs.h"
#include "remote/commands/instrument_handlers.h"
#include "remote/commands/instrument_neighbours.h"
#include "remote/commands/numeric_params.h"
#include "remote/commands/service_radix.h"
#include "remote/commands/setting_support.h"
#include "remote/control_handlers.h"
#include "remote/lang/pxl_param.h"
#include "remote/lang/pxl_parser.h"
#include "remote/reply.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_values.h"

namespace service_converter_commands {

// Turns each parsed command into writes or reads of single controls in kServiceGroup, through
// small handlers that ServiceConverterHandlers lists by command code. Commands that address an
// item take the last header value and map it to a control id first, so an item outside the map is
// refused before a control is touched. Range and offset have one control each for all front ends,
// so their handlers select the header's channel first, and their queries then flush pending
// changes before reading. The two init commands work by moving a selection away and back.
constexpr uint32_t kCodeSarrowInit = 591, kCodeSarrowFile = 592, kCodeTimingBlock = 595,
                   kCodeGlobalGain = 599, kCodeControlRegister = 603, kCodeConfigBit = 604,
                   kCodePowerDown = 606, kCodeIdleBit = 612, kCodeSarrowSelfTest = 684,
                   kCodeDrummelInit = 641, kCodeDrummelSelfTest = 685,
                   kCodeDrummelCalibration = 696, kCodeRange = 697, kCodeOffset = 698,
                   kCodeCoupling = 699, kCodeOneMeg = 700, kCodeDiv25 = 701, kCodeDiv10 = 702;

// Group-40 controls of the converters and the front ends.
constexpr int32_t kChannelSelect = 71, kFrontEndRange = 93, kFrontEndOffset = 94,
                  kCouplingSwitch = 89, kOneMegSwitch = 90, kDiv25Switch = 91, kDiv10Switch = 92,
                  kConverterSelect = 128, kTimingBlock = 130, kGlobalGainHigh = 136,
                  kPowerDownFirst = 139, kControlRegisterFirst = 142, kIdleBitZero = 158;
// The configuration bits by the item's header value (MONDLL, CGAin, MGAin0, EGAin0, MGAin1,
// EGAin1, VFASt).
constexpr int32_t kConfigBits[] = {147, 149, 150, 151, 152, 153, 154};
// Derived from the table, so the bound check in ConfigBitId follows when an entry is added or
// removed.
constexpr int32_t kConfigBitCount = sizeof kConfigBits / sizeof kConfigBits[0];

// The number after each word is the value the parser yields for it, and SetRange writes that
// number. It must equal the word's position in kRangeNames, which QueryRange uses to turn the
// value back into a word: MRNG3 is 2 in both.
constexpr const char* kRangeWords = "BRNG5 0,RNG4 1,MRNG3 2,RNG2 3,SRNG1 4";
constexpr const char* kRangeNames[] = {"BRNG5", "RNG4", "MRNG3", "RNG2", "SRNG1"};
constexpr int32_t kRangeCount = sizeof kRangeNames / sizeof kRangeNames[0];

// A one-of-N control is read through its own accessor; other controls, and an id that FindControl
// does not know, go through GetControlInt.
int32_t ChoiceValue(int32_t id) {
  const sControl* c = FindControl(kServiceGroup, id);
  return c && IsOneOfN(c) ? GetOneOfNValue(c) : GetControlInt(kServiceGroup, id);
}

pxl_status SetInteger(const sPxlCommand* cmd, int32_t id) {
  return SetNumberParam(ParamAt(cmd, 0), kServiceGroup, id);
}

// Any non-zero value answers "1". The reply has to be begun before a keyword is appended, and a
// refused begin ends the query with nothing appended.
pxl_status ReplyBit(sPxlParser* c, const char** reply, int32_t id) {
  if (!BeginQueryReply(reply, c)) return PXL_ERR_BAD_CALL;
  AppendResponseKeyword(c, GetControlInt(kServiceGroup, id) != 0 ? "1" : "0");
  return 0;
}

// A selection control set to another value and back, so that the board loads the selected
// chip's registers again.
pxl_status Reselect(int32_t id, int32_t other) {
  // Read before the first write, which overwrites it. With 0 selected and other 1, the control
  // goes to 1 and then back to 0. If the first write fails, the second is not tried.
  const int32_t selected = ChoiceValue(id);
  if (const pxl_status s = RemoteSetControl(other, kServiceGroup, id)) return s;
  return RemoteSetControl(selected, kServiceGroup, id);
}

// ---- Sarrow converters

pxl_status InitSarrow(sPxlParser*, const sPxlCommand*, const char**) {
  // The other value must differ from the selected one, or the first write would change nothing: 0
  // goes by way of 1, and anything else by way of 0.
  return Reselect(kConverterSelect, ChoiceValue(kConverterSelect) == 0 ? 1 : 0);
}

pxl_status SetTimingBlock(sPxlParser*, const sPxlCommand* cmd, const char**) {
  const sPxlParam* p = ParamAt(cmd, 0);
  if (!p) return PXL_ERR_MISSING_PARAMETER;
  // The parameter is either a word or a plain integer, and each form keeps its value in a
  // different member. ALLBlocks arrives as choice 8; a typed 3 arrives as number 3.
  return RemoteSetControl(IsChoice(p) ? p->choice : p->number.value.i32, kServiceGroup, kTimingBlock);
}

// The item-addressed registers: the control id of the header's item, or -1 outside the table.
int32_t GlobalGainId(const sPxlCommand* cmd) {
  // Item 0 gives control 136 and item 1 gives 137.
  const int32_t item = LastHeaderValue(cmd);
  return item == 0 || item == 1 ? kGlobalGainHigh + item : -1;
}
int32_t ControlRegisterId(const sPxlCommand* cmd) {
  const int32_t item = LastHeaderValue(cmd);
  // Items 0 to 4 give controls 142 to 146.
  return item >= 0 && item <= 4 ? kControlRegisterFirst + item : -1;
}
int32_t PowerDownId(const sPxlCommand* cmd) {
  const int32_t item = LastHeaderValue(cmd);
  // Items 0 to 2 give controls 139 to 141. The upper bound matters because the next id, 142, is
  // already the first control register.
  return item >= 0 && item <= 2 ? kPowerDownFirst + item : -1;
}
int32_t IdleBitId(const sPxlCommand* cmd) {
  const int32_t item = LastHeaderValue(cmd);
  // These ids run downwards: item 0 is 158 and item 3 is 155. A fourth step would reach 154, the
  // last of the configuration bits.
  return item >= 0 && item <= 3 ? kIdleBitZero - item : -1;
}
int32_t ConfigBitId(const sPxlCommand* cmd) {
  const int32_t item = LastHeaderValue(cmd);
  // A table lookup rather than a sum, because the ids have a gap: item 0 is 147 but item 1 is 149.
  return item >= 0 && item < kConfigBitCount ? kConfigBits[item] : -1;
}

// The id function is a template argument, so each instance keeps the plain handler signature that
// the command table needs.
template <int32_t (*IdOf)(const sPxlCommand*)>
pxl_status SetItem(sPxlParser*, const sPxlCommand* cmd, const char**) {
  const int32_t id = IdOf(cmd);
  // The item comes from the header and not from a parameter, so a bad one is reported as an
  // undefined header.
  return id < 0 ? PXL_ERR_UNDEFINED_HEADER : SetInteger(cmd, id);
}
template <int32_t (*IdOf)(const sPxlCommand*)>
pxl_status QueryItem(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  const int32_t id = IdOf(cmd);
  // The 0 is the position of the radix parameter, which comes first in these queries.
  return id < 0 ? PXL_ERR_UNDEFINED_HEADER : QueryControlRadix(c, cmd, reply, 0, kServiceGroup, id);
}

pxl_status SetConfigBit(sPxlParser*, const sPxlCommand* cmd, const char**) {
  const int32_t id = ConfigBitId(cmd);
  if (id < 0) return PXL_ERR_UNDEFINED_HEADER;
  return RemoteSetControl(BoolOn(ParamAt(cmd, 0)) ? 1 : 0, kServiceGroup, id);
}
pxl_status QueryConfigBit(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  const int32_t id = ConfigBitId(cmd);
  return id < 0 ? PXL_ERR_UNDEFINED_HEADER : ReplyBit(c, reply, id);
}

// ---- Drummel front ends

pxl_status InitDrummel(sPxlParser*, const sPxlCommand*, const char**) {
  // Acts on the channel selected at the moment, not on one named in the header, and ends with the
  // same channel selected.
  return Reselect(kChannelSelect, ChoiceValue(kChannelSelect) == 0 ? 1 : 0);
}

// The channel of the header selected anew, so that the board latches that channel's front end.
pxl_status SelectChannel(const sPxlCommand* cmd) {
  // The forced reselect has to come before the write, so that writing a channel that is already
  // selected still counts as a selection. The channel stays selected afterwards, for queries as
  // well as for settings.
  const int32_t channel = InputOf(cmd);
  if (const pxl_status s = ForceChannelReselect(channel, kServiceGroup, kChannelSelect)) return s;
  return RemoteSetControl(channel, kServiceGroup, kChannelSelect);
}

pxl_status SetRange(sPxlParser*, const sPxlCommand* cmd, const char**) {
  const sPxlParam* p = ParamAt(cmd, 0);
  // Checked before SelectChannel, so a command without its parameter leaves the selection alone.
  if (!p) return PXL_ERR_MISSING_PARAMETER;
  if (const pxl_status s = SelectChannel(cmd)) return s;
  return RemoteSetControl(p->choice, kServiceGroup, kFrontEndRange);
}
pxl_status QueryRange(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  if (const pxl_status s = SelectChannel(cmd)) return s;
  if (!BeginQueryReply(reply, c)) return PXL_ERR_BAD_CALL;
  // The selection just written may still be pending; without the flush the range read next could
  // belong to the channel selected before.
  FlushControlChanges();
  const int32_t range = ChoiceValue(kFrontEndRange);
  // Guards the array index. A value outside 0 to 4 adds no keyword, and the query still returns 0.
  if (range >= 0 && range < kRangeCount) AppendResponseKeyword(c, kRangeNames[range]);
  return 0;
}

pxl_status SetOffset(sPxlParser*, const sPxlCommand* cmd, const char**) {
  // Selection first, since the offset written next goes to the front end of the selected channel.
  if (const pxl_status s = SelectChannel(cmd)) return s;
  return SetInteger(cmd, kFrontEndOffset);
}
pxl_status QueryOffset(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  if (const pxl_status s = SelectChannel(cmd)) return s;
  // Same order as in QueryRange: select, flush, then read.
  FlushControlChanges();
  return QueryControlRadix(c, cmd, reply, 0, kServiceGroup, kFrontEndOffset);
}

// The front ends' automatic calibration: the channel named, or every channel in turn.
constexpr int32_t kFrontEnds = 4;
// Goes through the application instead of a control. The parameter is optional; without it
// channels 0 to 3 are calibrated in ascending order. The status is 0 either way.
pxl_status CalibrateFrontEnds(sPxlParser*, const sPxlCommand* cmd, const char**) {
  const sPxlParam* channel = ParamAt(cmd, 0);
  cInstrumentCommandNeighbours& n = InstrumentCommandNeighbours();
  if (ParamGiven(channel)) {
    n.CalibrateFrontEnd(channel->choice);
    return 0;
  }
  for (int32_t c = 0; c < kFrontEnds; ++c) n.CalibrateFrontEnd(c);
  return 0;
}

// One instance for each switch, with the control id fixed at compile time.
template <int32_t kId>
pxl_status SetSwitch(sPxlParser*, const sPxlCommand* cmd, const char**) {
  const sPxlParam* p = ParamAt(cmd, 0);
  // Only the low byte of the choice is written, and an absent parameter writes 0.
  return RemoteSetControl(p ? p->choice & 0xFF : 0, kServiceGroup, kId);
}
template <int32_t kId>
pxl_status QuerySwitch(sPxlParser* c, const sPxlCommand*, const char** reply) {
  return ReplyBit(c, reply, kId);
}

}  // namespace service_converter_commands

// Each row holds the command code, the set handler, the query handler and then the parameter list
// of each form. A null handler means that the command lacks that form, as with the init commands,
// which cannot be queried.
std::span<const sCommandHandler> ServiceConverterHandlers() {
  using namespace service_converter_commands;
  static const ParamList kNone = nullptr;
  static const ParamList kInteger = MakeParams({{kParamIntMinMax}});
  static const ParamList kRadix = RadixParams();
  // Static because the returned span only points at the rows; they are built on the first call and
  // live until the program ends. A new item-addressed register needs an id function and one row
  // with SetItem and QueryItem.
  static const sCommandHandler kHandlers[] = {
      {kCodeSarrowInit, InitSarrow, nullptr, kNone},
      {kCodeSarrowFile, AcceptAndIgnore, nullptr, AnyParams()},
      {kCodeTimingBlock, SetTimingBlock, nullptr, MakeParams({{kParamIntOrChoice, "ALLBlocks 8"}})},
      {kCodeGlobalGain, SetItem<GlobalGainId>, QueryItem<GlobalGainId>, kInteger, kRadix},
      {kCodeControlRegister, SetItem<ControlRegisterId>, QueryItem<ControlRegisterId>, kInteger,
       kRadix},
      {kCodeConfigBit, SetConfigBit, QueryConfigBit, BoolParams(), kNone},
      {kCodePowerDown, SetItem<PowerDownId>, QueryItem<PowerDownId>, kInteger, kRadix},
      {kCodeIdleBit, SetItem<IdleBitId>, QueryItem<IdleBitId>, kInteger, kRadix},
      {kCodeSarrowSelfTest, nullptr, HeaderOnlyReply, kNone, kRadix},
      {kCodeDrummelInit, InitDrummel, nullptr, kNone},
      {kCodeDrummelSelfTest, nullptr, HeaderOnlyReply, kNone, kRadix},
      {kCodeDrummelCalibration, CalibrateFrontEnds, nullptr,
       MakeParams({{kParamChoice, kServiceChannelWords, true}})},
      {kCodeRange, SetRange, QueryRange, MakeParams({{kParamChoice, kRangeWords}}), kNone},
      {kCodeOffset, SetOffset, QueryOffset, kInteger, kRadix},
      {kCodeCoupling, SetSwitch<kCouplingSwitch>, QuerySwitch<kCouplingSwitch>, BoolParams(), kNone},
      {kCodeOneMeg, SetSwitch<kOneMegSwitch>, QuerySwitch<kOneMegSwitch>, BoolParams(), kNone},
      {kCodeDiv25, SetSwitch<kDiv25Switch>, QuerySwitch<kDiv25Switch>, BoolParams(), kNone},
      {kCodeDiv10, SetSwitch<kDiv10Switch>, QuerySwitch<kDiv10Switch>, BoolParams(), kNone},
  };
  return kHandlers;
}
