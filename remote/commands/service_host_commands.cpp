// The service tree's register and memory access through the board family's service controls
// (:DEBug:HOST and :DEBug:MMHW) and the Ostrel converter chips' settings, captures and shift
// registers (:DEBug:OSTrel): each command but a shift-register write writes the family's controls
// of group 40 in order and lets the family execute the access; what the board does with them is
// the family's business. A shift register goes to the chip through the application.
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "core/file_utils.h"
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

namespace service_host_commands {

constexpr uint32_t kCodePoke = 663, kCodePeek = 664, kCodeBlockPoke = 665, kCodeOstrelReset = 706,
                   kCodeOstrelAcquire = 708, kCodeOstrelStream = 709, kCodeOstrelDump = 710,
                   kCodeOstrelRegister = 711, kCodeOstrelDecimation = 712, kCodeOstrelDelay = 718,
                   kCodeOstrelTwoChannel = 719;

// Group-40 controls of the access: the block (HOST 0, MMHW 1), per block its operation, address
// and data controls, the target, the execute action and a block write's count.
constexpr int32_t kAccessBlock = 1, kAccessTarget = 9, kAccessExecute = 10, kAccessCount = 21;
constexpr int32_t kOperationControl[] = {2, 3}, kAddressControl[] = {4, 5}, kDataControl[] = {6, 7};
enum eAccess : int32_t { kAccessPeek = 0, kAccessPoke = 1, kAccessBlockPoke = 2 };

// Group-40 controls of the Ostrel chips.
constexpr int32_t kOstrelChip = 97, kOstrelReset = 103, kOstrelTwoChannel = 107,
                  kOstrelDecimation = 108, kOstrelDelay = 109, kCapturePoints = 113,
                  kCaptureOffset = 114, kCaptureFile = 115, kCaptureAcquire = 116,
                  kCaptureStream = 117, kCaptureDump = 118;
constexpr int32_t kOstrelChipCount = 4;
constexpr int32_t kDefaultCapturePoints = 1000000;
// The decimations with a code (their position); any other is written as -1.
constexpr int32_t kDecimations[] = {1, 2, 4, 5, 8, 10, 16, 20, 40, 80};
constexpr int32_t kNoDecimationCode = -1;

int32_t WholeAt(const sPxlCommand* cmd, int32_t n) {
  const sPxlParam* p = ParamAt(cmd, n);
  return ParamGiven(p) ? p->number.value.i32 : 0;
}
bool Given(const sPxlCommand* cmd, int32_t n) { return ParamGiven(ParamAt(cmd, n)); }

// ---- host and memory-hardware access

// The block (the HOST or MMHW keyword's value, the header's first) and the target (the target
// keyword's value, its last).
int32_t BlockOf(const sPxlCommand* cmd) { return HeaderValueAt(cmd, 0) == 1 ? 1 : 0; }
int32_t TargetOf(const sPxlCommand* cmd) { return LastHeaderValue(cmd); }

// Writes the access's controls in order and executes it; the first failing write ends it.
pxl_status Access(const sPxlCommand* cmd, eAccess operation) {
  const int32_t block = BlockOf(cmd);
  const int32_t count = operation == kAccessBlockPoke ? WholeAt(cmd, 2) : 1;
  if (count <= 0) return PXL_ERR_OUT_OF_RANGE;
  struct sWrite {
    int32_t id;
    int32_t value;
  };
  const sWrite writes[] = {{kAccessBlock, block},
                           {kOperationControl[block], operation},
                           {kAccessTarget, TargetOf(cmd)},
                           {kAddressControl[block], WholeAt(cmd, 0)}};
  for (const sWrite& w : writes)
    if (const pxl_status s = RemoteSetControl(w.value, kServiceGroup, w.id)) return s;
  if (operation != kAccessPeek)
    if (const pxl_status s = RemoteSetControl(WholeAt(cmd, 1), kServiceGroup, kDataControl[block]))
      return s;
  if (operation == kAccessBlockPoke)
    if (const pxl_status s = RemoteSetControl(count, kServiceGroup, kAccessCount)) return s;
  return RemoteSetControl(0, kServiceGroup, kAccessExecute);
}

pxl_status Poke(sPxlParser*, const sPxlCommand* cmd, const char**) {
  return Access(cmd, kAccessPoke);
}
pxl_status BlockPoke(sPxlParser*, const sPxlCommand* cmd, const char**) {
  return Access(cmd, kAccessBlockPoke);
}
pxl_status Peek(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  if (const pxl_status s = Access(cmd, kAccessPeek)) return s;
  FlushControlChanges();
  return QueryControlRadix(c, cmd, reply, 1, kServiceGroup, kDataControl[BlockOf(cmd)]);
}

// ---- Ostrel chips

// The chip parameter (0 to 3), written into the chip select.
pxl_status SelectChip(const sPxlCommand* cmd) {
  const int32_t chip = WholeAt(cmd, 0);
  if (chip < 0 || chip >= kOstrelChipCount) return PXL_ERR_ILLEGAL_VALUE;
  return RemoteSetControl(chip, kServiceGroup, kOstrelChip);
}

int32_t DecimationCode(int32_t decimation) {
  for (int32_t code = 0; code < static_cast<int32_t>(std::size(kDecimations)); ++code)
    if (kDecimations[code] == decimation) return code;
  return kNoDecimationCode;
}

pxl_status SetDecimation(sPxlParser*, const sPxlCommand* cmd, const char**) {
  if (const pxl_status s = SelectChip(cmd)) return s;
  return RemoteSetControl(DecimationCode(WholeAt(cmd, 1)), kServiceGroup, kOstrelDecimation);
}
template <int32_t kId>
pxl_status SetChipValue(sPxlParser*, const sPxlCommand* cmd, const char**) {
  if (const pxl_status s = SelectChip(cmd)) return s;
  return RemoteSetControl(WholeAt(cmd, 1), kServiceGroup, kId);
}
pxl_status ResetChip(sPxlParser*, const sPxlCommand* cmd, const char**) {
  if (const pxl_status s = SelectChip(cmd)) return s;
  RemotePressControl(kServiceGroup, kOstrelReset);
  return 0;
}

// A shift register of a chip written from a text of bits, the first the highest position; a chip
// or register the board lacks, or more bits than the register holds, is refused.
pxl_status WriteRegister(sPxlParser*, const sPxlCommand* cmd, const char**) {
  const int32_t chip = WholeAt(cmd, 0);
  const sPxlParam* bits = ParamAt(cmd, 2);
  if (chip < 0 || chip >= kOstrelChipCount || !bits || bits->type != PXL_PARAM_STRING)
    return PXL_ERR_ILLEGAL_VALUE;
  // Character i of a text of L bits is position L - 1 - i.
  const size_t length = bits->text ? bits->length : 0;
  std::vector<uint8_t> byPosition(length);
  for (size_t i = 0; i < length; ++i) byPosition[length - 1 - i] = bits->text[i] == '1' ? 1 : 0;
  const auto written =
      InstrumentCommandNeighbours().WriteConverterRegister(chip, WholeAt(cmd, 1), byPosition);
  return written == cInstrumentCommandNeighbours::kRegisterWritten ? 0 : PXL_ERR_ILLEGAL_VALUE;
}

// A capture into a file of the user's folders: chip, points (1000000 when omitted), offset (0),
// the file name, then the capture's action.
template <int32_t kAction>
pxl_status Capture(sPxlParser*, const sPxlCommand* cmd, const char**) {
  const sPxlParam* name = ParamAt(cmd, 1);
  if (!name || name->type != PXL_PARAM_STRING) return PXL_ERR_ILLEGAL_VALUE;
  const std::string file(name->text ? name->text : "", name->text ? name->length : 0);
  if (file.empty() || CheckPathAllowed(file) != 0) return PXL_ERR_ILLEGAL_VALUE;
  if (const pxl_status s = SelectChip(cmd)) return s;
  RemoteSetControl(Given(cmd, 2) ? WholeAt(cmd, 2) : kDefaultCapturePoints, kServiceGroup,
                   kCapturePoints);
  RemoteSetControl(Given(cmd, 3) ? WholeAt(cmd, 3) : 0, kServiceGroup, kCaptureOffset);
  if (sControl* text = FindControl(kServiceGroup, kCaptureFile)) SetTextControl(text, name);
  RemotePressControl(kServiceGroup, kAction);
  return 0;
}

}  // namespace service_host_commands

std::span<const sCommandHandler> ServiceHostHandlers() {
  using namespace service_host_commands;
  static const ParamList kTwoIntegers = MakeParams({{kParamInt}, {kParamInt}});
  static const ParamList kCapture = MakeParams(
      {{kParamInt}, {kParamString}, {kParamInt, nullptr, true}, {kParamInt, nullptr, true}});
  static const sCommandHandler kHandlers[] = {
      {kCodePoke, Poke, nullptr, kTwoIntegers},
      {kCodeBlockPoke, BlockPoke, nullptr, MakeParams({{kParamInt}, {kParamInt}, {kParamInt}})},
      {kCodePeek, nullptr, Peek, nullptr,
       MakeParams({{kParamInt},
                   {kParamChoice, "DECimal 0,HEX 1,OCTal 2,BINary 3", true},
                   {kParamIntOrChoice, "MINimum 1,MAXimum 2", true}})},
      {kCodeOstrelDecimation, SetDecimation, nullptr, kTwoIntegers},
      {kCodeOstrelDelay, SetChipValue<kOstrelDelay>, nullptr, kTwoIntegers},
      {kCodeOstrelTwoChannel, SetChipValue<kOstrelTwoChannel>, nullptr, kTwoIntegers},
      {kCodeOstrelRegister, WriteRegister, nullptr,
       MakeParams({{kParamInt}, {kParamInt}, {kParamString}})},
      {kCodeOstrelReset, ResetChip, nullptr, MakeParams({{kParamInt}})},
      {kCodeOstrelAcquire, Capture<kCaptureAcquire>, nullptr, kCapture},
      {kCodeOstrelStream, Capture<kCaptureStream>, nullptr, kCapture},
      {kCodeOstrelDump, Capture<kCaptureDump>, nullptr, kCapture},
  };
  return kHandlers;
}
