#include "hardware/memctl/quillon_hw_vars.h"

#include "core/contract.h"

namespace {
cContract<cQuillonHwVars> g_vars;
}  // namespace

cQuillonHwVars& QuillonHwVars() { return g_vars.Get(); }
void InstallQuillonHwVars(std::unique_ptr<cQuillonHwVars> vars) { g_vars.Install(std::move(vars)); }
