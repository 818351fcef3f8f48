// The service tree's acquisition-board, analyzer and trigger-register commands
// (:DEBug:ACQuisition, :DEBug:ANALyzer, :DEBug:TRIGger). Each sets or reads service controls of
// the board family (group 40); the commands bound straight to a control are rows of the command
// table.
#include <cstdint>

#include "remote/commands/command_params.h"
#include "remote/commands/command_stubs.h"
#include "remote/commands/instrument_handlers.h"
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

namespace service_board_commands {

// Turns parsed remote commands into reads and writes of numbered controls in one control group.
// ServiceBoardHandlers pairs a command code with a set function, a query function and their
// parameter lists; the functions pick a control id, from a template argument, a channel or the
// item in the header, and pass it to shared helpers. The state lives in the controls themselves,
// so order matters: a channel, sensor, test point or register number has to be written before the
// value that depends on it is read or written. A failed selection returns its status at once and
// leaves the dependent control alone.
constexpr uint32_t kCodeOffset = 666, kCodeSarrowReference = 667, kCodePodReference = 668,
                   kCodePll = 669, kCodeCoupling = 672, kCodeImpedance = 673, kCodeDiv25 = 674,
                   kCodeRange = 675, kCodeOscillator = 679, kCodeMeasureSource = 680,
                   kCodeMeasureCompare = 683, kCodeTemperature = 730, kCodeConverterReading = 731,
                   kCodeAnalyzerNumber = 661, kCodeAnalyzerSwitch = 662, kCodeRegisterName = 732,
                   kCodeRegisterNumber = 733, kCodeRegisterData = 734, kCodeBitData = 735,
                   kCodeRegisterPeek = 736, kCodeRegisterPoke = 737;

// Group-40 controls of the acquisition board.
constexpr int32_t kChannelSelect = 71, kCouplingControl = 89, kImpedanceControl = 90,
                  kDiv25Control = 91, kRangeControl = 93, kOffsetControl = 94,
                  kOscillatorFirst = 98, kMeasureSourceControl = 102, kPodReferenceFirst = 113,
                  kSarrowReferenceFirst = 115, kPllFirst = 118, kTemperatureSelect = 135,
                  kTemperatureReading = 136, kTemperatureRead = 137, kTestPointSelect = 141,
                  kTestPointReading = 142, kTestPointRead = 143, kRegisterNumber = 37,
                  kRegisterData = 38, kRegisterName = 39, kBitData = 40;
// The analyzer's numbers (SOURce, DHISTory, RRATe, LINE) and switches (XDATa, YDATa, AUToscale,
// PLOTHIST, MDATa) by the item's header value; RRATe has no control.
constexpr int32_t kNoControl = -1;
// Indexed by the header value, so the order of the entries is part of the command definition:
// value 1 gives control 17, value 2 gives kNoControl and value 3 gives control 12.
constexpr int32_t kAnalyzerNumbers[] = {11, 17, kNoControl, 12};
// The ids do not ascend: header value 2 gives control 13, while 0 and 1 give 14 and 15. Sorting
// the entries would redirect the commands.
constexpr int32_t kAnalyzerSwitches[] = {14, 15, 13, 16, 20};

// Size in bytes of the stack buffer into which ReplyReading formats a reading.
constexpr size_t kServiceReadingText = 64;

// The numbers here are written unchanged to the range control, and the query uses the control's
// value as an index into kRangeNames. Both lists must therefore keep the same order: MEDium is 2
// here and entry 2 there.
constexpr const char* kRangeWords = "BIG 0,HIGH 1,MEDium 2,LOW 3,SMALl 4";
constexpr const char* kRangeNames[] = {"BIG", "HIGH", "MEDium", "LOW", "SMALl"};
// Entry order must match the values in the impedance row of the handler table, FIFTy 0 and ONEMeg
// 1.
constexpr const char* kImpedanceNames[] = {"FIFTy", "ONEMeg"};

template <size_t N>
int32_t Lookup(const int32_t (&table)[N], int32_t index) {
  // The sign is tested before the cast, because a negative index converted to size_t would become
  // a huge number. An index outside the table gives kNoControl, the same result as an entry
  // without a control, so callers cannot tell the two apart.
  return index >= 0 && static_cast<size_t>(index) < N ? table[index] : kNoControl;
}


// The keyword of a control's value from `names`, or nothing for a value outside them.
template <size_t N>
pxl_status ReplyName(sPxlParser* c, const char** reply, int32_t id, const char* const (&names)[N]) {
  if (!BeginQueryReply(reply, c)) return PXL_ERR_BAD_CALL;
  FlushControlChanges();
  const sControl* control = FindControl(kServiceGroup, id);
  // A one-of-N control is read through its own accessor; other kinds, and an id for which no
  // control is found, go through GetControlInt.
  const int32_t value =
      control && IsOneOfN(control) ? GetOneOfNValue(control) : GetControlInt(kServiceGroup, id);
  // A value outside the names adds no keyword, yet the query still returns 0. With the two
  // impedance names, a value of 2 would take this path.
  if (value >= 0 && static_cast<size_t>(value) < N) AppendResponseKeyword(c, names[value]);
  return 0;
}

// ---- the channels' switches: a set selects the channel anew (so that the board latches it),
// a query only selects it

pxl_status Reselect(const sPxlCommand* cmd) {
  // Runs before the value is written in the channel setters. The forced reselect has to come
  // first, since it prepares the selection that the following RemoteSetControl makes; if it fails,
  // the channel is not written.
  const int32_t channel = InputOf(cmd);
  if (const pxl_status s = ForceChannelReselect(channel, kServiceGroup, kChannelSelect)) return s;
  return RemoteSetControl(channel, kServiceGroup, kChannelSelect);
}
pxl_status Select(const sPxlCommand* cmd) {
  const pxl_status s = RemoteSetControl(InputOf(cmd), kServiceGroup, kChannelSelect);
  // Flushed only after a successful selection, so that the caller's read of a per-channel control
  // follows the channel change.
  if (s == 0) FlushControlChanges();
  return s;
}

pxl_status SetOffset(sPxlParser*, const sPxlCommand* cmd, const char**) {
  // The offset control is shared by the channels, so the channel must be selected before the
  // number is written.
  if (const pxl_status s = Reselect(cmd)) return s;
  return SetNumberParam(ParamAt(cmd, 0), kServiceGroup, kOffsetControl);
}
pxl_status QueryOffset(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  if (const pxl_status s = Select(cmd)) return s;
  return QueryControlRadix(c, cmd, reply, 0, kServiceGroup, kOffsetControl);
}

// A choice or Boolean of the selected channel: the parameter's value (a Boolean's low byte).
template <int32_t kId>
pxl_status SetChannelChoice(sPxlParser*, const sPxlCommand* cmd, const char**) {
  const sPxlParam* p = ParamAt(cmd, 0);
  // Checked before Reselect, so a missing parameter returns an error without disturbing the
  // selected channel.
  if (!p) return PXL_ERR_MISSING_PARAMETER;
  if (const pxl_status s = Reselect(cmd)) return s;
  // Only the low byte of a Boolean counts: a stored choice of 0x0101 is written as 1. Other
  // choices are written whole, for example AC as 2.
  return RemoteSetControl(p->type == PXL_PARAM_BOOL ? p->choice & 0xFF : p->choice, kServiceGroup, kId);
}
// The control's own text form.
template <int32_t kId>
pxl_status QueryChannelText(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  // The selection comes before the reply is begun, so a channel that cannot be selected returns
  // its status with no reply started.
  if (const pxl_status s = Select(cmd)) return s;
  if (!BeginQueryReply(reply, c)) return PXL_ERR_BAD_CALL;
  return ReplyControlRadix(c, kServiceGroup, kId, kRadixDecimal, false, 0, false);
}
pxl_status QueryImpedance(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  if (const pxl_status s = Select(cmd)) return s;
  return ReplyName(c, reply, kImpedanceControl, kImpedanceNames);
}
pxl_status QueryRange(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  if (const pxl_status s = Select(cmd)) return s;
  return ReplyName(c, reply, kRangeControl, kRangeNames);
}

// ---- references, loop counts and oscillators: the member or item picks the control

template <int32_t kFirst, int32_t kCount>
int32_t Indexed(const sPxlCommand* cmd) {
  const int32_t item = LastHeaderValue(cmd);
  // Items map to consecutive control ids. With kFirst 118 and kCount 3, items 0 to 2 give 118 to
  // 120, and item 3 or a negative item gives kNoControl.
  return item >= 0 && item < kCount ? kFirst + item : kNoControl;
}
// The id function is a template argument, so each instantiation has the plain handler signature
// that the table needs and no extra data has to be passed.
template <int32_t (*IdOf)(const sPxlCommand*)>
pxl_status SetIndexed(sPxlParser*, const sPxlCommand* cmd, const char**) {
  const int32_t id = IdOf(cmd);
  // kNoControl is -1 and must not reach the setter as an id, so it is turned into an
  // undefined-header error here.
  return id == kNoControl ? PXL_ERR_UNDEFINED_HEADER
                          : SetNumberParam(ParamAt(cmd, 0), kServiceGroup, id);
}
template <int32_t (*IdOf)(const sPxlCommand*)>
pxl_status QueryIndexed(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  const int32_t id = IdOf(cmd);
  return id == kNoControl ? PXL_ERR_UNDEFINED_HEADER
                          : QueryControlRadix(c, cmd, reply, 0, kServiceGroup, id);
}
// A constexpr function pointer, which lets it serve as the template argument of SetIndexed and
// QueryIndexed. It covers controls 115 and 116.
constexpr auto SarrowReference = Indexed<kSarrowReferenceFirst, 2>;
constexpr auto PodReference = Indexed<kPodReferenceFirst, 2>;
constexpr auto PllCount = Indexed<kPllFirst, 3>;
constexpr auto Oscillator = Indexed<kOscillatorFirst, 2>;

pxl_status QueryMeasureSource(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  return QueryControlRadix(c, cmd, reply, 0, kServiceGroup, kMeasureSourceControl);
}

// A reading: the selections written, the read action pressed, then the reading as its control
// writes it.
pxl_status ReplyReading(sPxlParser* c, int32_t reading) {
  // The caller must already have begun the reply, made its selections and pressed the read
  // control; this function only flushes, formats and appends. Flushing later than the formatting
  // could report the reading from before the press.
  FlushControlChanges();
  char text[kServiceReadingText];
  const sControl* control = FindControl(kServiceGroup, reading);
  if (!control) return PXL_ERR_UNDEFINED_HEADER;
  FormatControlReply(c, control, text, sizeof text);
  AppendToReply(c, text);
  return 0;
}
pxl_status QueryTemperature(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  if (!BeginQueryReply(reply, c)) return PXL_ERR_BAD_CALL;
  const sPxlParam* sensor = ParamAt(cmd, 0);
  // An absent sensor parameter selects 0. The selection must precede the press, as the press
  // starts the read for whichever sensor is selected.
  if (const pxl_status s = RemoteSetControl(sensor ? sensor->number.value.i32 : 0, kServiceGroup,
                                            kTemperatureSelect))
    return s;
  if (const pxl_status s = RemotePressControl(kServiceGroup, kTemperatureRead)) return s;
  return ReplyReading(c, kTemperatureReading);
}
pxl_status QueryConverterReading(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  if (!BeginQueryReply(reply, c)) return PXL_ERR_BAD_CALL;
  const sPxlParam* channel = ParamAt(cmd, 0);
  const sPxlParam* point = ParamAt(cmd, 1);
  // This writes the same channel selection that the channel commands use, and it is not restored
  // afterwards. Those commands select their own channel each time, so they do not depend on what
  // is left here.
  if (const pxl_status s = RemoteSetControl(channel ? channel->number.value.i32 : 0, kServiceGroup,
                                            kChannelSelect))
    return s;
  // Channel and test point both have to be set before the press below; an absent parameter counts
  // as 0.
  if (const pxl_status s = RemoteSetControl(point ? point->number.value.i32 : 0, kServiceGroup,
                                            kTestPointSelect))
    return s;
  if (const pxl_status s = RemotePressControl(kServiceGroup, kTestPointRead)) return s;
  return ReplyReading(c, kTestPointReading);
}

// ---- the analyzer

int32_t AnalyzerNumber(const sPxlCommand* cmd) { return Lookup(kAnalyzerNumbers, LastHeaderValue(cmd)); }
int32_t AnalyzerSwitch(const sPxlCommand* cmd) { return Lookup(kAnalyzerSwitches, LastHeaderValue(cmd)); }

// RRATe has no control: its set is accepted and its query answers empty.
pxl_status SetAnalyzerNumber(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  // The early return also catches a header value outside the table, so the undefined-header branch
  // in SetIndexed is not reached from here.
  return AnalyzerNumber(cmd) == kNoControl ? 0 : SetIndexed<AnalyzerNumber>(c, cmd, reply);
}
pxl_status QueryAnalyzerNumber(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  // Tested first because QueryIndexed would answer kNoControl with an undefined-header error.
  if (AnalyzerNumber(cmd) == kNoControl) return HeaderOnlyReply(c, cmd, reply);
  return QueryIndexed<AnalyzerNumber>(c, cmd, reply);
}
pxl_status SetAnalyzerSwitch(sPxlParser*, const sPxlCommand* cmd, const char**) {
  const int32_t id = AnalyzerSwitch(cmd);
  // Unlike the analyzer's numbers, the switches have no entry without a control, so kNoControl
  // here means a header value outside 0 to 4 and is an error.
  if (id == kNoControl) return PXL_ERR_UNDEFINED_HEADER;
  const sPxlParam* p = ParamAt(cmd, 0);
  // An absent parameter switches off, and a given one is cut to its low byte as in
  // SetChannelChoice.
  return RemoteSetControl(p ? p->choice & 0xFF : 0, kServiceGroup, id);
}
pxl_status QueryAnalyzerSwitch(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  const int32_t id = AnalyzerSwitch(cmd);
  if (id == kNoControl) return PXL_ERR_UNDEFINED_HEADER;
  if (!BeginQueryReply(reply, c)) return PXL_ERR_BAD_CALL;
  sControl* control = FindControl(kServiceGroup, id);
  return control ? QueryControlFolded(c, control) : PXL_ERR_UNDEFINED_HEADER;
}

// ---- the trigger chip's registers

pxl_status SetRegisterName(sPxlParser*, const sPxlCommand* cmd, const char**) {
  const sPxlParam* p = ParamAt(cmd, 0);
  return p ? RemoteSetControl(p->choice, kServiceGroup, kRegisterName) : PXL_ERR_MISSING_PARAMETER;
}
pxl_status QueryRegisterName(sPxlParser* c, const sPxlCommand*, const char** reply) {
  return QueryControlById(c, kServiceGroup, kRegisterName, reply);
}
// One body serves the register number, register data and bit data; the control id is fixed when
// the template is instantiated.
template <int32_t kId>
pxl_status SetRegisterValue(sPxlParser*, const sPxlCommand* cmd, const char**) {
  return SetNumberParam(ParamAt(cmd, 0), kServiceGroup, kId);
}
template <int32_t kId>
pxl_status QueryRegisterValue(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  return QueryControlRadix(c, cmd, reply, 0, kServiceGroup, kId);
}
pxl_status PeekRegister(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  if (!BeginQueryReply(reply, c)) return PXL_ERR_BAD_CALL;
  // Reading a register changes state: the register number stays set after the query, so later
  // register data commands refer to it.
  if (const pxl_status s = SetNumberParam(ParamAt(cmd, 0), kServiceGroup, kRegisterNumber)) return s;
  // The new register number has to take effect before the data control is read, or the reply could
  // belong to the previously selected register.
  FlushControlChanges();
  // The 1 is the position of the first radix parameter, because parameter 0 holds the register
  // number. The plain queries pass 0, as their lists start with the radix.
  return QueryControlRadix(c, cmd, reply, 1, kServiceGroup, kRegisterData);
}
pxl_status PokeRegister(sPxlParser*, const sPxlCommand* cmd, const char**) {
  // Number first, then data: if the number is refused, its status is returned and no data is
  // written to the register selected before.
  if (const pxl_status s = SetNumberParam(ParamAt(cmd, 0), kServiceGroup, kRegisterNumber)) return s;
  return SetNumberParam(ParamAt(cmd, 1), kServiceGroup, kRegisterData);
}

}  // namespace service_board_commands

// Builds the table on the first call and returns a view of it on later ones. The table and the
// lists are static because the returned span does not own its elements and must stay valid after
// the return.
std::span<const sCommandHandler> ServiceBoardHandlers() {
  using namespace service_board_commands;
  static const ParamList kNone = nullptr;
  static const ParamList kInteger = MakeParams({{kParamIntMinMax}});
  static const ParamList kRadix = RadixParams();
  // Like the radix list but with the register number in front, which shifts the radix choice to
  // position 1, where PeekRegister looks for it.
  static const ParamList kRegisterRadix =
      MakeParams({{kParamInt},
                  {kParamChoice, "DECimal 0,HEX 1,OCTal 2,BINary 3", true},
                  {kParamIntOrChoice, "MINimum 1,MAXimum 2", true}});
  // A row holds the code, the set function, the query function, the set's parameters and the
  // query's parameters. nullptr marks a direction without a function. Choice numbers in the lists
  // are what the setters write, so changing one changes the control's value, not just the
  // spelling.
  static const sCommandHandler kHandlers[] = {
      {kCodeOffset, SetOffset, QueryOffset, kInteger, kRadix},
      {kCodeCoupling, SetChannelChoice<kCouplingControl>, QueryChannelText<kCouplingControl>,
       MakeParams({{kParamChoice, "DC 1,AC 2"}}), kNone},
      {kCodeImpedance, SetChannelChoice<kImpedanceControl>, QueryImpedance,
       MakeParams({{kParamChoice, "FIFTy 0,ONEMeg 1"}}), kNone},
      {kCodeDiv25, SetChannelChoice<kDiv25Control>, QueryChannelText<kDiv25Control>, BoolParams(),
       kNone},
      {kCodeRange, SetChannelChoice<kRangeControl>, QueryRange,
       MakeParams({{kParamChoice, kRangeWords}}), kNone},
      {kCodeSarrowReference, SetIndexed<SarrowReference>, QueryIndexed<SarrowReference>, kInteger,
       kRadix},
      {kCodePodReference, SetIndexed<PodReference>, QueryIndexed<PodReference>, kInteger, kRadix},
      {kCodePll, SetIndexed<PllCount>, QueryIndexed<PllCount>, kInteger, kRadix},
      {kCodeOscillator, SetIndexed<Oscillator>, QueryIndexed<Oscillator>, kInteger, kRadix},
      {kCodeMeasureSource, AcceptAndIgnore, QueryMeasureSource,
       MakeParams({{kParamIntOrChoice, "SARROWCH12 0,SARROWCH34 1,VOLTSENSE 2,TEMPDAC 3"}}), kRadix},
      {kCodeMeasureCompare, nullptr, HeaderOnlyReply, kNone, kRadix},
      {kCodeTemperature, nullptr, QueryTemperature, kNone, MakeParams({{kParamInt}})},
      {kCodeConverterReading, nullptr, QueryConverterReading, kNone,
       MakeParams({{kParamInt}, {kParamInt}})},
      {kCodeAnalyzerNumber, SetAnalyzerNumber, QueryAnalyzerNumber, kInteger, kRadix},
      {kCodeAnalyzerSwitch, SetAnalyzerSwitch, QueryAnalyzerSwitch, BoolParams(), kNone},
      {kCodeRegisterName, SetRegisterName, QueryRegisterName,
       MakeParams({{kParamChoice, "UPINIT 0,UPBIT3_0 1,UPMXS1S0 2"}}), kNone},
      {kCodeRegisterNumber, SetRegisterValue<kRegisterNumber>, QueryRegisterValue<kRegisterNumber>,
       kInteger, kRadix},
      {kCodeRegisterData, SetRegisterValue<kRegisterData>, QueryRegisterValue<kRegisterData>,
       kInteger, kRadix},
      {kCodeBitData, SetRegisterValue<kBitData>, QueryRegisterValue<kBitData>, kInteger, kRadix},
      {kCodeRegisterPeek, nullptr, PeekRegister, kNone, kRegisterRadix},
      {kCodeRegisterPoke, PokeRegister, nullptr, MakeParams({{kParamInt}, {kParamInt}})},
  };
  return kHandlers;
}
