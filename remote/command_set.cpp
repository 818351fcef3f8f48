/*
 * Hands out the three tables of one command set made on demand, and reads command parameters with
 * defaults in place of errors. The language getters share one locked lookup that runs the
 * installed maker; the parameter readers share one bounds-checked fetch, so a null command or an
 * index out of range reads as absent.
 */
#include "remote/command_set.h"

#include <mutex>

#include "remote/lang/pxl_param.h"
#include "remote/lang/pxl_parser.h"

namespace {

std::mutex g_commandSetLock;
RemoteCommandSetMaker g_commandSetMaker = nullptr;  // under g_commandSetLock
const sRemoteCommandSet* g_madeCommandSet = nullptr;  // under g_commandSetLock

const sRemoteCommandSet* MadeCommandSet() {
  std::lock_guard<std::mutex> hold(g_commandSetLock);
  // The lock stays held while the maker runs, so sessions asking at once share one set; a maker
  // calling these getters would deadlock.
  if (!g_madeCommandSet && g_commandSetMaker) g_madeCommandSet = &g_commandSetMaker();
  return g_madeCommandSet;
}

const sPxlParam* Param(const sPxlCommand* command, int32_t n) {
  if (!command || n < 0 || n >= command->paramCount || !command->params) return nullptr;
  return command->params[n];
}

}  // namespace

const sCmdLanguage* RemoteMainLanguage() {
  const sRemoteCommandSet* set = MadeCommandSet();
  return set ? set->main : nullptr;
}

const sCmdLanguage* RemoteCommonLanguage() {
  const sRemoteCommandSet* set = MadeCommandSet();
  return set ? set->common : nullptr;
}

const sSemevalConfig* RemoteSemevalConfig() {
  const sRemoteCommandSet* set = MadeCommandSet();
  return set ? set->semeval : nullptr;
}

void SetRemoteCommandSetMaker(RemoteCommandSetMaker maker) {
  std::lock_guard<std::mutex> hold(g_commandSetLock);
  g_commandSetMaker = maker;
  // Makes the next request run the new maker; pointers already given out stay as they were.
  g_madeCommandSet = nullptr;
}

bool HasParam(const sPxlCommand* command, int32_t n) {
  const sPxlParam* p = Param(command, n);
  // The default marker is recognised by its address and counts as not given.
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
