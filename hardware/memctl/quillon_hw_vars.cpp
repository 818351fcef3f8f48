/*
 * Holds the single installed variables object, which InstallQuillonHwVars takes over from its
 * caller, and supplies a default map that keeps bits in place.
 */
#include "hardware/memctl/quillon_hw_vars.h"

#include "core/contract.h"

namespace {
cContract<cQuillonHwVars> g_vars;
}  // namespace

cQuillonHwVars& QuillonHwVars() { return g_vars.Get(); }
void InstallQuillonHwVars(std::unique_ptr<cQuillonHwVars> vars) { g_vars.Install(std::move(vars)); }

const int32_t* cQuillonHwVars::BitMap() {
  static const int32_t kStraight[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  return kStraight;
}
