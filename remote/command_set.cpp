#include "remote/command_set.h"

#include <atomic>

#include "remote/lang/pxl_param.h"
#include "remote/lang/pxl_parser.h"

namespace {

std::atomic<const sCmdLanguage*> g_main{nullptr};
std::atomic<const sCmdLanguage*> g_common{nullptr};
std::atomic<const sSemevalConfig*> g_semeval{nullptr};

const sPxlParam* Param(const sPxlCommand* command, int32_t n) {
  if (!command || n < 0 || n >= command->paramCount || !command->params) return nullptr;
  return command->params[n];
}

}  // namespace

const sCmdLanguage* RemoteMainLanguage() { return g_main; }
const sCmdLanguage* RemoteCommonLanguage() { return g_common; }
const sSemevalConfig* RemoteSemevalConfig() { return g_semeval; }

void SetRemoteCommandSet(const sCmdLanguage* main, const sCmdLanguage* common,
                         const sSemevalConfig* semeval) {
  g_main = main;
  g_common = common;
  g_semeval = semeval;
}

bool HasParam(const sPxlCommand* command, int32_t n) {
  const sPxlParam* p = Param(command, n);
  return p && p != &kPxlDefaultParam;
}

int32_t IntParam(const sPxlCommand* command, int32_t n) {
  const sPxlParam* p = Param(command, n);
  return p && p->type == PXL_PARAM_NUMBER ? p->number.value.i32 : 0;
}

int32_t ChoiceParam(const sPxlCommand* command, int32_t n) {
  const sPxlParam* p = Param(command, n);
  return p && (p->type == PXL_PARAM_ENUM || p->type == PXL_PARAM_BOOL) ? p->choice : 0;
}
