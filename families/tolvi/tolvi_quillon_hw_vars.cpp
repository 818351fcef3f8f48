/*
 * Answers which memory controllers are present and where their registers lie. The driver's windows
 * are scanned once, on the first request for a present slot, and the addresses are kept in bases_;
 * the readiness and availability checks build on that lookup.
 */
#include "families/tolvi/tolvi_quillon_hw_vars.h"

#include "core/instrument_info.h"
#include "drivers/scope_device.h"
#include "hardware/memctl/quillon_mgr.h"
#include "hardware/memctl/quillon_regs.h"

namespace Tolvi {

namespace tolvi_quillon_hw_vars {
constexpr int32_t kLastSource = 5;
}  // namespace tolvi_quillon_hw_vars

int32_t cTolviQuillonHwVars::GetChipsForSource(int32_t source, int32_t out[2],
                                               int32_t flag) const {
  if (source < 0 || source > tolvi_quillon_hw_vars::kLastSource || !out) return 0;
  return cVelmarQuillonHwVars::GetChipsForSource(source, out, flag);
}

volatile void* cTolviQuillonHwVars::GetChipRegisterBase(int32_t slot) {
  if (slot < 0 || slot >= kSlots || !g_InstrumentInfo.IsHwPresent(slot)) return nullptr;
  if (!basesFilled_) {
    // Set before the scan, so a slot whose controller was not found stays null and is not searched
    // for again.
    basesFilled_ = true;
    for (int32_t k = kFirstChipWindow; k <= kLastChipWindow && k < kScopeSlotCount; ++k) {
      volatile void* window = g_pSlotWindows[k];
      if (!window) continue;
      // The slot comes from the identity, not the window's position: identity 5 in window 3 fills
      // slot 3, and identity 0 gives -2 and is dropped.
      const int32_t s = GetChipIdIndex(window) - kFirstChipWindow;
      if (s >= 0 && s < kSlots) bases_[s] = window;
    }
  }
  return bases_[slot];
}

bool cTolviQuillonHwVars::IsChipReady(int32_t slot) {
  if (slot < 0 || slot >= kSlots) return false;
  if (!g_InstrumentInfo.IsHwPresent(slot)) return slot == 0;
  volatile void* base = GetChipRegisterBase(slot);
  return base && GetChipIdIndex(base) != 0;
}

bool IsQuillonChipAvailable(int32_t slot) {
  cQuillonMgr* mgr = g_pQuillonMgr;
  // A simulated slot has no need of registers, so it is accepted before the hardware checks.
  if (mgr && mgr->IsSimulated(slot)) return true;
  auto* vars = mgr ? dynamic_cast<cTolviQuillonHwVars*>(mgr->Vars()) : nullptr;
  return vars && g_InstrumentInfo.IsHwPresent(slot) && vars->GetChipRegisterBase(slot);
}

}  // namespace Tolvi
