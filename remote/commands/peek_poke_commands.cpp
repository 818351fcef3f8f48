// The root commands that read and write the program's own memory (PEKW?, PEKL?, PEKF?, PEKD?,
// POKB, POKW, POKL, BPEK?), the acquisition framework's block placeholders (BPAD, BPOK, BPKA) and
// CRASH. Like the service trees they answer only where the owner switched the service commands
// on; the memory reads and writes and CRASH also need the internal mode given on the command line.
// An address must lie, with the whole access, in one mapping of the process that allows it, else
// the command answers -222 and nothing is read or written.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/options.h"
#include "platform/os/process_memory.h"
#include "remote/commands/command_params.h"
#include "remote/commands/command_stubs.h"
#include "remote/commands/file_block.h"
#include "remote/commands/instrument_handlers.h"
#include "remote/commands/service_radix.h"
#include "remote/commands/setting_support.h"
#include "remote/lang/pxl_param.h"
#include "remote/lang/pxl_parser.h"
#include "remote/reply.h"
#include "settings/control_db.h"

namespace peek_poke_commands {

constexpr uint32_t kCodeBlockKeepAlive = 17, kCodeBlockPoke = 18, kCodeBlockPad = 19,
                   kCodeBlockPeek = 20, kCodePokeByte = 21, kCodePokeWord = 22,
                   kCodePokeLong = 23, kCodePeekWord = 24, kCodePeekLong = 25,
                   kCodePeekDouble = 26, kCodePeekFloat = 27, kCodeCrash = 210;

// The longest block BPEK? reads.
constexpr size_t kBlockPeekLimit = 64 * 1024;
// Addresses are given as numbers; a double holds every user-space address exactly.
constexpr double kHighestAddress = 140737488355327.0;  // 2^47 - 1
constexpr size_t kNumberText = 48;

bool InternalFromCommandLine() {
  return g_CmdSwitches.internalMode && !g_CmdSwitches.internalByMarker;
}

// The address parameter: a whole number within user space.
bool AddressAt(const sPxlCommand* cmd, int32_t n, uintptr_t* address) {
  const sPxlParam* p = ParamAt(cmd, n);
  if (!p || p->type != PXL_PARAM_NUMBER) return false;
  const double value = p->number.value.d;
  if (!std::isfinite(value) || value < 0 || value > kHighestAddress || value != std::floor(value))
    return false;
  *address = static_cast<uintptr_t>(value);
  return true;
}

template <typename T>
pxl_status Peek(const sPxlCommand* cmd, T* value) {
  if (!InternalFromCommandLine()) return PXL_ERR_UNDEFINED_HEADER;
  uintptr_t address = 0;
  if (!AddressAt(cmd, 0, &address) || !plat::memory::ReadOwnMemory(address, value, sizeof(T)))
    return PXL_ERR_OUT_OF_RANGE;
  return 0;
}

template <typename T>
pxl_status Poke(const sPxlCommand* cmd) {
  if (!InternalFromCommandLine()) return PXL_ERR_UNDEFINED_HEADER;
  uintptr_t address = 0;
  const sPxlParam* v = ParamAt(cmd, 1);
  if (!AddressAt(cmd, 0, &address) || !v || v->type != PXL_PARAM_NUMBER ||
      !std::isfinite(v->number.value.d))
    return PXL_ERR_OUT_OF_RANGE;
  const T value = static_cast<T>(static_cast<int64_t>(v->number.value.d));
  return plat::memory::WriteOwnMemory(address, &value, sizeof value) ? 0 : PXL_ERR_OUT_OF_RANGE;
}

pxl_status ReplyNumber(sPxlParser* c, const char** reply, const char* format, auto value) {
  if (!BeginQueryReply(reply, c)) return PXL_ERR_BAD_CALL;
  char text[kNumberText];
  std::snprintf(text, sizeof text, format, value);
  AppendToReply(c, text);
  return 0;
}

pxl_status PeekWord(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  uint16_t value = 0;
  if (const pxl_status s = Peek(cmd, &value)) return s;
  return ReplyNumber(c, reply, "%u", static_cast<unsigned>(value));
}
pxl_status PeekLong(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  int32_t value = 0;
  if (const pxl_status s = Peek(cmd, &value)) return s;
  return ReplyNumber(c, reply, "%d", value);
}
pxl_status PeekFloat(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  float value = 0;
  if (const pxl_status s = Peek(cmd, &value)) return s;
  FlushControlChanges();
  return ReplyNumber(c, reply, "%.5e", static_cast<double>(value));
}
pxl_status PeekDouble(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  double value = 0;
  if (const pxl_status s = Peek(cmd, &value)) return s;
  FlushControlChanges();
  return ReplyNumber(c, reply, "%.14le", value);
}

pxl_status PokeByte(sPxlParser*, const sPxlCommand* cmd, const char**) { return Poke<uint8_t>(cmd); }
pxl_status PokeWord(sPxlParser*, const sPxlCommand* cmd, const char**) { return Poke<uint16_t>(cmd); }
pxl_status PokeLong(sPxlParser*, const sPxlCommand* cmd, const char**) { return Poke<uint32_t>(cmd); }

pxl_status BlockPeek(sPxlParser* c, const sPxlCommand* cmd, sStreamedBlockReply* reply) {
  if (!InternalFromCommandLine()) return PXL_ERR_UNDEFINED_HEADER;
  uintptr_t address = 0;
  const sPxlParam* length = ParamAt(cmd, 1);
  if (!AddressAt(cmd, 0, &address) || !length || length->type != PXL_PARAM_NUMBER)
    return PXL_ERR_OUT_OF_RANGE;
  const double count = length->number.value.d;
  if (!(count >= 1 && count <= static_cast<double>(kBlockPeekLimit))) return PXL_ERR_OUT_OF_RANGE;
  std::vector<uint8_t> bytes(static_cast<size_t>(count));
  if (!plat::memory::ReadOwnMemory(address, bytes.data(), bytes.size()))
    return PXL_ERR_OUT_OF_RANGE;
  return ReplyWithBlock(c, reply, std::move(bytes));
}

pxl_status Crash(sPxlParser*, const sPxlCommand*, const char**) {
  if (!InternalFromCommandLine()) return PXL_ERR_UNDEFINED_HEADER;
  std::abort();
}

}  // namespace peek_poke_commands

std::span<const sCommandHandler> PeekPokeHandlers() {
  using namespace peek_poke_commands;
  static const ParamList kNone = nullptr;
  static const ParamList kAddress = MakeParams({{kParamNumber}});
  static const ParamList kAddressValue = MakeParams({{kParamNumber}, {kParamNumber}});
  static const ParamList kBlock = MakeParams({{kParamBlock}});
  static const sCommandHandler kHandlers[] = {
      {kCodePeekWord, nullptr, PeekWord, kNone, kAddress},
      {kCodePeekLong, nullptr, PeekLong, kNone, kAddress},
      {kCodePeekFloat, nullptr, PeekFloat, kNone, kAddress},
      {kCodePeekDouble, nullptr, PeekDouble, kNone, kAddress},
      {kCodePokeByte, PokeByte, nullptr, kAddressValue},
      {kCodePokeWord, PokeWord, nullptr, kAddressValue},
      {kCodePokeLong, PokeLong, nullptr, kAddressValue},
      {kCodeBlockPeek, nullptr, nullptr, kNone, kAddressValue, false, false, BlockPeek},
      // The block placeholders take their parameter and do nothing with it.
      {kCodeBlockPad, AcceptAndIgnore, nullptr, MakeParams({{kParamInt}})},
      {kCodeBlockPoke, AcceptAndIgnore, nullptr, kBlock},
      {kCodeBlockKeepAlive, AcceptAndIgnore, nullptr, kBlock},
      {kCodeCrash, Crash, nullptr, kNone},
  };
  return kHandlers;
}
