#include "remote/commands/command_stubs.h"

#include <atomic>
#include <cstring>
#include <string>

#include "remote/command_handlers.h"
#include "remote/commands/command_tree.h"
#include "remote/commands/computed_bindings.h"
#include "remote/commands/numeric_params.h"
#include "remote/control_handlers.h"
#include "remote/lang/pxl_param.h"
#include "remote/lang/pxl_parser.h"
#include "remote/lang/pxl_semeval.h"
#include "remote/reply.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_values.h"

namespace {

constexpr float kPlainFactor = 1.0f;
constexpr float kRangeFactor = 10.0f;
constexpr uint32_t kLearnCode = kFcLrn;
constexpr size_t kValueTextSize = 256;

std::atomic<CommandStubObserver> g_observer{nullptr};

const sPxlParam* FirstParam(const sPxlCommand* cmd) {
  return cmd && cmd->paramCount > 0 && cmd->params ? cmd->params[0] : nullptr;
}

// The keyword of `value` in a set command's choice list ("LEFT 0, CENTer 1"), or empty.
std::string ChoiceKeyword(const char* list, int32_t value) {
  std::string text = list ? list : "";
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(',', at);
    if (end == std::string::npos) end = text.size();
    std::string item = text.substr(at, end - at);
    while (!item.empty() && item.front() == ' ') item.erase(item.begin());
    const size_t blank = item.rfind(' ');
    if (blank != std::string::npos && std::stoi(item.substr(blank + 1)) == value)
      return item.substr(0, blank);
    at = end + 1;
  }
  return {};
}

// The query of a choice or boolean the command form sets: a choice without a remote name of its
// own answers the keyword its command takes for the value, a boolean 1 or 0; everything else
// answers the control's value text.
pxl_status QueryBoundControl(sPxlParser* parser, const sCodeInfo& info, const sBinding& b,
                             const char** reply) {
  const sControl* control = FindControl(b.group, b.id);
  const bool choice = info.command.kind == kBindSetChoice,
             boolean = info.command.kind == kBindSetBool;
  if (!IsOneOfN(control) || !(choice || boolean) || !(info.forms & kC))
    return QueryControlById(parser, b.group, b.id, reply);
  if (!BeginReplyAt(reply, parser)) return PXL_ERR_BAD_CALL;  // flushes pending changes first
  const int32_t value = GetOneOfNValue(control);
  const std::string keyword = boolean ? (value ? "1" : "0") : ChoiceKeyword(info.param, value);
  if (HasAlternateName(control) || keyword.empty()) {
    char text[kValueTextSize] = {};
    FormatControlReply(parser, control, text, sizeof text);
    AppendToReply(parser, text);
  } else {
    AppendResponseKeyword(parser, keyword.c_str());
  }
  return 0;
}

pxl_status ServeGeneric(sPxlParser* parser, const sPxlCommand* cmd, const sCodeInfo& info,
                        const sBinding& b, const char** reply) {
  const sPxlParam* p = FirstParam(cmd);
  switch (b.kind) {
    case kBindQuery: return QueryBoundControl(parser, info, b, reply);
    case kBindSetBool:
      return p ? RemoteSetControl(p->choice & 0xFF ? 1 : 0, b.group, b.id) : PXL_ERR_BAD_CALL;
    case kBindSetChoice: return p ? RemoteSetControl(p->choice, b.group, b.id) : PXL_ERR_BAD_CALL;
    case kBindSetInt:
    case kBindSetFloat:
    case kBindSetDouble: return SetNumberParam(p, b.group, b.id);
    case kBindPress: return RemotePressControl(b.group, b.id);
    case kBindChoices: return QueryEnumChoices(parser, b.group, b.id, reply);
    case kBindFloatLimits: return QueryFloatLimits(parser, b.group, b.id, kPlainFactor, reply);
    case kBindFloatLimits10: return QueryFloatLimits(parser, b.group, b.id, kRangeFactor, reply);
    case kBindDoubleLimits: return QueryDoubleLimits(parser, b.group, b.id, kPlainFactor, reply);
    case kBindIntLimits: return QueryIntLimits(parser, b.group, b.id, reply);
    default: return PXL_ERR_UNDEFINED_HEADER;
  }
}

}  // namespace

const sCommandHandler* FindCommandHandler(uint32_t code) {
  for (const sCommandHandler& h : CommandHandlers())
    if (h.code == code) return &h;
  return nullptr;
}

void SetCommandStubObserver(CommandStubObserver observer) { g_observer = observer; }

int32_t CommandStub(void*, void** components, sPxlCommand* cmd, void** outputs) {
  if (!cmd || !cmd->fcode || !components) return PXL_ERR_BAD_CALL;
  if (CommandStubObserver observe = g_observer.load(); observe && observe(cmd)) return 0;
  auto* parser = static_cast<sPxlParser*>(components[kPxlComponentScpi]);
  const uint32_t code = cmd->fcode->code;
  const sCodeInfo* info = CodeInfo(code);
  if (!info) return PXL_ERR_UNDEFINED_HEADER;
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
  const char* reply = nullptr;
  const char** slot = cmd->query ? &reply : nullptr;
  pxl_status status = PXL_ERR_UNDEFINED_HEADER;
  if (binding.kind == kBindHandler) {
    const sCommandHandler* h = FindCommandHandler(code);
    const RemoteHandler handler = !h ? nullptr : cmd->query ? h->query : h->command;
    if (handler) status = handler(parser, cmd, slot);
  } else if (binding.kind == kBindComputed) {
    status = ServeComputed(parser, cmd, code, slot);
  } else {
    status = ServeGeneric(parser, cmd, *info, binding, slot);
  }
  if (out) out->text = reply ? reply : "";
  return status;
}
