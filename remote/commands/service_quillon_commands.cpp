// The service tree's memory-controller commands (:DEBug:QUILLON and :SERVice:INITQUILLONS). The
// registers, peeks and pokes of one controller and of the selected operation are the present
// board family's service operations (cAcqIF::ServiceCmd11-20), reached with the parsed arguments
// as words, context first:
//   11 register set     context, header values (const int16_t*: controller, register), value,
//                       1, the value's data kind
//   12 register query   context, header values, reply slot (const char**)
//   13 poke             context, header values, address, data
//   14 peek             context, header values, address, reply slot
//   15 block poke       context, header values, address, data, count
//   16 block peek       context, header values, address, count, block (sServiceBlockReply*)
//   17 operation peek   context, address, reply slot
//   18 operation poke   context, address, data
//   19 operation block peek   context, address, count, block
//   20 operation block poke   context, address, data, count
// The family checks an address and count against its target's window; a block of nothing, or a
// block read longer than a reply carries, is refused here before the family sees it.
#include <cstdint>
#include <vector>

#include "acquisition/acq_if.h"
#include "acquisition/acq_service.h"
#include "remote/commands/command_params.h"
#include "remote/commands/file_block.h"
#include "remote/commands/instrument_handlers.h"
#include "remote/commands/instrument_neighbours.h"
#include "remote/commands/numeric_params.h"
#include "remote/commands/service_words.h"
#include "remote/commands/setting_support.h"
#include "remote/control_handlers.h"
#include "remote/lang/pxl_param.h"
#include "remote/lang/pxl_parser.h"
#include "remote/lang/pxl_scan.h"

namespace service_quillon_commands {

constexpr uint32_t kCodeInit = 613, kCodeUninit = 614, kCodeRegister = 618, kCodePoke = 619,
                   kCodePeek = 620, kCodeBlockPoke = 621, kCodeBlockPeek = 622,
                   kCodeOperationPeek = 623, kCodeOperationPoke = 624,
                   kCodeOperationBlockPeek = 625, kCodeOperationBlockPoke = 626;

// The longest block a block peek answers.
constexpr intptr_t kBlockPeekLimit = 64 * 1024;
// The register set's flag word: the value was given.
constexpr intptr_t kValueGiven = 1;

intptr_t WholeAt(const sPxlCommand* cmd, int32_t n) {
  const sPxlParam* p = ParamAt(cmd, n);
  return ParamGiven(p) ? p->number.value.i32 : 0;
}
intptr_t Headers(const sPxlCommand* cmd) { return ServiceWord(cmd->headerValues); }

// The bytes a family's block read handed back (none when the read failed).
std::vector<uint8_t> BytesOf(const sServiceBlockReply& block) {
  if (!block.data) return {};
  return std::vector<uint8_t>(block.data, block.data + block.length);
}

// A block's count: at least one item, a read no longer than a reply carries.
bool CountFits(intptr_t count, bool read) {
  return count >= 1 && (!read || count <= kBlockPeekLimit);
}

pxl_status Init(sPxlParser*, const sPxlCommand*, const char**) {
  InstrumentCommandNeighbours().InitMemoryControllers();
  return 0;
}
pxl_status Uninit(sPxlParser*, const sPxlCommand*, const char**) {
  InstrumentCommandNeighbours().UninitMemoryControllers();
  return 0;
}

pxl_status SetRegister(sPxlParser* c, const sPxlCommand* cmd, const char**) {
  const intptr_t kind = cmd->kinds ? cmd->kinds[0] : 0;
  return ServiceStatus16(
      AcqServiceCmd11(ServiceWord(c), Headers(cmd), WholeAt(cmd, 0), kValueGiven, kind));
}
pxl_status QueryRegister(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  return ServiceStatus16(AcqServiceCmd12(ServiceWord(c), Headers(cmd), ServiceWord(reply)));
}
pxl_status Poke(sPxlParser* c, const sPxlCommand* cmd, const char**) {
  return ServiceStatus16(
      AcqServiceCmd13(ServiceWord(c), Headers(cmd), WholeAt(cmd, 0), WholeAt(cmd, 1)));
}
pxl_status Peek(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  return ServiceStatus16(
      AcqServiceCmd14(ServiceWord(c), Headers(cmd), WholeAt(cmd, 0), ServiceWord(reply)));
}
pxl_status BlockPoke(sPxlParser* c, const sPxlCommand* cmd, const char**) {
  const intptr_t count = WholeAt(cmd, 2);
  if (!CountFits(count, false)) return PXL_ERR_OUT_OF_RANGE;
  return ServiceStatus16(
      AcqServiceCmd15(ServiceWord(c), Headers(cmd), WholeAt(cmd, 0), WholeAt(cmd, 1), count));
}
pxl_status BlockPeek(sPxlParser* c, const sPxlCommand* cmd, sStreamedBlockReply* reply) {
  const intptr_t count = WholeAt(cmd, 1);
  if (!CountFits(count, true)) return PXL_ERR_OUT_OF_RANGE;
  sServiceBlockReply block;
  if (const pxl_status s = ServiceStatus16(AcqServiceCmd16(
          ServiceWord(c), Headers(cmd), WholeAt(cmd, 0), count, ServiceWord(&block))))
    return s;
  return ReplyWithBlock(c, reply, BytesOf(block));
}

pxl_status OperationPeek(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  return ServiceStatus16(AcqServiceCmd17(ServiceWord(c), WholeAt(cmd, 0), ServiceWord(reply)));
}
pxl_status OperationPoke(sPxlParser* c, const sPxlCommand* cmd, const char**) {
  return ServiceStatus16(AcqServiceCmd18(ServiceWord(c), WholeAt(cmd, 0), WholeAt(cmd, 1)));
}
pxl_status OperationBlockPeek(sPxlParser* c, const sPxlCommand* cmd, sStreamedBlockReply* reply) {
  const intptr_t count = WholeAt(cmd, 1);
  if (!CountFits(count, true)) return PXL_ERR_OUT_OF_RANGE;
  sServiceBlockReply block;
  if (const pxl_status s = ServiceStatus16(
          AcqServiceCmd19(ServiceWord(c), WholeAt(cmd, 0), count, ServiceWord(&block))))
    return s;
  return ReplyWithBlock(c, reply, BytesOf(block));
}
pxl_status OperationBlockPoke(sPxlParser* c, const sPxlCommand* cmd, const char**) {
  const intptr_t count = WholeAt(cmd, 2);
  if (!CountFits(count, false)) return PXL_ERR_OUT_OF_RANGE;
  return ServiceStatus16(AcqServiceCmd20(ServiceWord(c), WholeAt(cmd, 0), WholeAt(cmd, 1), count));
}

}  // namespace service_quillon_commands

std::span<const sCommandHandler> ServiceQuillonHandlers() {
  using namespace service_quillon_commands;
  static const ParamList kNone = nullptr;
  static const ParamList kOne = MakeParams({{kParamInt}});
  static const ParamList kTwo = MakeParams({{kParamInt}, {kParamInt}});
  static const ParamList kThree = MakeParams({{kParamInt}, {kParamInt}, {kParamInt}});
  static const sCommandHandler kHandlers[] = {
      {kCodeInit, Init, nullptr, kNone},
      {kCodeUninit, Uninit, nullptr, kNone},
      {kCodeRegister, SetRegister, QueryRegister, kOne, kNone},
      {kCodePoke, Poke, nullptr, kTwo},
      {kCodePeek, nullptr, Peek, kNone, kOne},
      {kCodeBlockPoke, BlockPoke, nullptr, kThree},
      {kCodeBlockPeek, nullptr, nullptr, kNone, kTwo, false, false, BlockPeek},
      {kCodeOperationPeek, nullptr, OperationPeek, kNone, kOne},
      {kCodeOperationPoke, OperationPoke, nullptr, kTwo},
      {kCodeOperationBlockPeek, nullptr, nullptr, kNone, kTwo, false, false, OperationBlockPeek},
      {kCodeOperationBlockPoke, OperationBlockPoke, nullptr, kThree},
  };
  return kHandlers;
}
