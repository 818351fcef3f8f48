// The command stub every header of the instrument command set is bound to, and the handlers it
// reaches. The stub unpacks the handler context and the reply slot, then serves the form by its
// binding: a generic control handler, a binding computed from the header values, or the handler
// registered for the function code. A form with neither answers -32 (undefined header).
#pragma once
#include <cstdint>
#include <span>

#include "remote/command_set.h"
#include "remote/commands/command_params.h"

struct sPxlCommand;
struct sResponseDesc;
struct sStreamedBlockReply;

// A query whose reply the response function streams in chunks (the reply record is filled, the
// data follow from its producer).
using StreamedHandler = pxl_status (*)(sPxlParser* context, const sPxlCommand* command,
                                       sStreamedBlockReply* reply);

// A query that fills the output area its own response descriptors name (the header help).
using AreaHandler = pxl_status (*)(sPxlParser* context, const sPxlCommand* command, void* area);
struct sAreaReply {
  AreaHandler handler;
  const sResponseDesc* responses;
};

// The service trees, the memory peeks and pokes and CRASH answer -113 unless platform.conf sets
// this key to 1. The file lies outside every drive, so no remote command can change it.
inline constexpr const char* kServiceCommandsKey = "remote.service_commands";
inline constexpr int64_t kServiceCommandsDefault = 0;
bool ServiceCommandsSwitchedOn();

struct sCommandHandler {
  uint32_t code;
  RemoteHandler command;  // null: not built
  RemoteHandler query;
  ParamList commandParams = nullptr;  // null: none
  ParamList queryParams = nullptr;
  bool blockReply = false;  // the query answers a definite-length block
  // A whole-subsystem setup query: the query handler answers, in its reply slot, the message of
  // queries the session replays (remote/commands/setup_query.h).
  bool setupReply = false;
  StreamedHandler streamed = nullptr;  // the query answers a streamed block
  const sAreaReply* area = nullptr;    // the query fills an output area of its own
};

// The handlers built so far.
std::span<const sCommandHandler> CommandHandlers();
const sCommandHandler* FindCommandHandler(uint32_t code);

// The stub of every direct-call entry of the command set.
int32_t CommandStub(void* istate, void** components, sPxlCommand* command, void** outputs);

// Tests: sees every command before it is served; true keeps it from being served (status 0).
using CommandStubObserver = bool (*)(const sPxlCommand* command);
void SetCommandStubObserver(CommandStubObserver observer);
