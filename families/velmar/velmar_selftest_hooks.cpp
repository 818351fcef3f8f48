/*
 * Keeps the self-test hooks in one contract object: callers reach the implementation through it,
 * and installing passes ownership of a new one into it.
 */
#include "families/velmar/velmar_selftest_hooks.h"

#include "core/contract.h"

namespace Velmar {

namespace velmar_selftest_hooks {
cContract<cVelmarSelfTestHooks> g_hooks;
}  // namespace velmar_selftest_hooks

cVelmarSelfTestHooks& VelmarSelfTestHooks() { return velmar_selftest_hooks::g_hooks.Get(); }
void InstallVelmarSelfTestHooks(std::unique_ptr<cVelmarSelfTestHooks> impl) {
  velmar_selftest_hooks::g_hooks.Install(std::move(impl));
}

}  // namespace Velmar
