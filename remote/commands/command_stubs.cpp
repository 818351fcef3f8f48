/*
 * Serves parsed commands and queries of the instrument command set. CommandStub looks up the
 * sCodeInfo of the function code, refuses unknown codes and switched-off service codes, then picks
 * the command or query binding. Learn data and handler queries with an output area, streamed data
 * or a setup message go straight into outputs[0]. The other forms answer through a text slot,
 * which CommandStub copies to the output at the end. ServeGeneric covers bindings that need little
 * more than a control's group and id. The observer pointer is the only mutable state kept here.
 */
#include "remote/commands/command_stubs.h"

#include <atomic>
#include <cstring>
#include <string>

#include "remote/command_handlers.h"
#include "remote/commands/command_tree.h"
#include "remote/commands/computed_bindings.h"
#include "remote/commands/numeric_params.h"
#include "remote/commands/service_radix.h"
#include "remote/commands/setup_query.h"
#include "remote/control_handlers.h"
#include "remote/lang/pxl_output.h"
#include "remote/lang/pxl_param.h"
#include "remote/lang/pxl_parser.h"
#include "remote/lang/pxl_semeval.h"
#include "remote/reply.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "platform/os/config.h"

namespace {

constexpr float kPlainFactor = 1.0f;
constexpr float kRangeFactor = 10.0f;
constexpr uint32_t kLearnCode = kFcLrn;

std::atomic<CommandStubObserver> g_observer{nullptr};

// Null when the command is null or carries no parameter. ServeGeneric turns that into
// PXL_ERR_BAD_CALL for Boolean and choice sets and passes it on to SetNumberParam for numbers.
const sPxlParam* FirstParam(const sPxlCommand* cmd) {
  return cmd && cmd->paramCount > 0 && cmd->params ? cmd->params[0] : nullptr;
}

// The query of a generic binding, in the form its row declares, or else the form of the value its
// command sets (a Boolean 1 or 0, a choice by the keyword of the command's list).
pxl_status QueryBoundControl(sPxlParser* parser, const sCodeInfo& info, const sBinding& b,
                             const char** reply) {
  return QueryControlAs(parser, b.group, b.id, QueryReplyForm(info), info.param, reply);
}

pxl_status ServeGeneric(sPxlParser* parser, const sPxlCommand* cmd, const sCodeInfo& info,
                        const sBinding& b, const char** reply) {
  const sPxlParam* p = FirstParam(cmd);
  switch (b.kind) {
    case kBindQuery: return QueryBoundControl(parser, info, b, reply);
    case kBindSetBool:
      // Only the low byte of the choice decides: 0x101 sets 1, 0x100 sets 0.
      return p ? RemoteSetControl(p->choice & 0xFF ? 1 : 0, b.group, b.id) : PXL_ERR_BAD_CALL;
    case kBindSetChoice: return p ? RemoteSetControl(p->choice, b.group, b.id) : PXL_ERR_BAD_CALL;
    case kBindSetInt:
    case kBindSetFloat:
    case kBindSetDouble: return SetNumberParam(p, b.group, b.id);
    case kBindPress: return RemotePressControl(b.group, b.id);
    case kBindChoices:
      return QueryEnumChoicesAs(parser, b.group, b.id, QueryReplyForm(info), info.param, reply);
    case kBindFloatLimits: return QueryFloatLimits(parser, b.group, b.id, kPlainFactor, reply);
    case kBindFloatLimits10: return QueryFloatLimits(parser, b.group, b.id, kRangeFactor, reply);
    case kBindDoubleLimits: return QueryDoubleLimits(parser, b.group, b.id, kPlainFactor, reply);
    case kBindIntLimits: return QueryIntLimits(parser, b.group, b.id, reply);
    case kBindRadix: return QueryControlRadix(parser, cmd, reply, 0, b.group, b.id);
    default: return PXL_ERR_UNDEFINED_HEADER;
  }
}

}  // namespace

bool ServiceCommandsSwitchedOn() {
  return plat::config::GetInt(kServiceCommandsKey, kServiceCommandsDefault) != 0;
}

// Linear search in which the first match wins. Null means that no handler is registered for the
// code; SyntaxOf tests for that too while the tree is built.
const sCommandHandler* FindCommandHandler(uint32_t code) {
  for (const sCommandHandler& h : CommandHandlers())
    if (h.code == code) return &h;
  return nullptr;
}

// Storing null takes the observer out again.
void SetCommandStubObserver(CommandStubObserver observer) { g_observer = observer; }

int32_t CommandStub(void*, void** components, sPxlCommand* cmd, void** outputs) {
  if (!cmd || !cmd->fcode || !components) return PXL_ERR_BAD_CALL;
  // The pointer is loaded once into a local, so a concurrent SetCommandStubObserver cannot change
  // it between the test and the call. The observer runs before the code lookup and therefore also
  // sees commands that would be refused.
  if (CommandStubObserver observe = g_observer.load(); observe && observe(cmd)) return 0;
  auto* parser = static_cast<sPxlParser*>(components[kPxlComponentScpi]);
  const uint32_t code = cmd->fcode->code;
  const sCodeInfo* info = CodeInfo(code);
  // A switched-off service code gets the same error as a code that no header reaches.
  if (!info || (info->service && !ServiceCommandsSwitchedOn())) return PXL_ERR_UNDEFINED_HEADER;
  auto* out = outputs && cmd->query ? static_cast<sPxlParam*>(outputs[0]) : nullptr;
  if (code == kLearnCode && cmd->query) {
    // The learn string goes out as a definite-length block.
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    const pxl_status status = LearnString(&data, &length);
    if (status == 0 && out) out->block = {length, data};
    return status;
  }
  const sBinding& binding = cmd->query ? info->query : info->command;
  // These replies have layouts of their own in outputs[0], so they must return before the text
  // assignment at the end, which would write an sPxlParam over them. The response descriptors that
  // SyntaxOf chooses for the code have to agree with the branch taken here.
  if (binding.kind == kBindHandler && cmd->query) {
    const sCommandHandler* h = FindCommandHandler(code);
    if (h && h->area) {
      if (!outputs || !outputs[0]) return PXL_ERR_BAD_CALL;
      return h->area->handler(parser, cmd, outputs[0]);
    }
    if (h && h->streamed) {
      if (!outputs || !outputs[0]) return PXL_ERR_BAD_CALL;
      return h->streamed(parser, cmd, static_cast<sStreamedBlockReply*>(outputs[0]));
    }
    if (h && h->setupReply && h->query) {
      const char* message = nullptr;
      const pxl_status status = h->query(parser, cmd, &message);
      // A failed query returns its status and hands no message over.
      if (status || !outputs) return status;
      return HandOverSetupMessage(parser, message, outputs[0]);
    }
  }
  const char* reply = nullptr;
  // Command forms pass a null slot, so only queries have somewhere to put a reply.
  const char** slot = cmd->query ? &reply : nullptr;
  pxl_status status = PXL_ERR_UNDEFINED_HEADER;
  if (binding.kind == kBindHandler) {
    const sCommandHandler* h = FindCommandHandler(code);
    const RemoteHandler handler = !h ? nullptr : cmd->query ? h->query : h->command;
    // With no handler for this form the status stays PXL_ERR_UNDEFINED_HEADER.
    if (handler) status = handler(parser, cmd, slot);
  } else if (binding.kind == kBindComputed) {
    status = ServeComputed(parser, cmd, code, slot);
  } else {
    status = ServeGeneric(parser, cmd, *info, binding, slot);
  }
  // Assigned on failure as well, so a query that gets this far leaves a non-null text in its
  // output.
  if (out) out->text = reply ? reply : "";
  return status;
}
