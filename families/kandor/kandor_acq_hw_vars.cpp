/*
 * Answers memory-depth and chip-list questions from constants and small index rules, and finds
 * each memory controller's register window by the identity the chip reports. The slot questions
 * (which sources a slot stores, what kind its chip is) go through one pair test, which in turn
 * asks for the chip windows. Those windows are cached at the first request made with hardware
 * present, so the driver's slot windows must be mapped before then.
 */
#include "families/kandor/kandor_acq_hw_vars.h"

#include <atomic>

#include "core/instrument_info.h"
#include "drivers/scope_device.h"
#include "hardware/memctl/quillon_regs.h"
#include "hardware/memctl/quillon_types.h"

namespace Kandor {

namespace kandor_acq_hw_vars {
constexpr float kSecondField = 20.0f, kThirdField = 1e-11f;
// The source tables: four-channel, two-channel, four-channel mixed-signal, two-channel
// mixed-signal.
constexpr int32_t kSourceTables[4][6] = {
    {0, 2, 3, 1, 6, 6}, {0, 1, 6, 6, 6, 6}, {0, 2, 4, 3, 1, 6}, {0, 4, 1, 6, 6, 6}};
constexpr int32_t kLastTableIndex = 5;
constexpr int32_t kLastSource = 5;
std::atomic<int32_t> g_live{0};
}  // namespace kandor_acq_hw_vars

cKandorAcqHwVars::cKandorAcqHwVars() {
  record_ = {g_InstrumentInfo.GetTimeResolution(), kandor_acq_hw_vars::kSecondField,
             kandor_acq_hw_vars::kThirdField};
}

int32_t cKandorAcqHwVars::GetMaxMemoryDepth(int32_t kind, int32_t mode, int32_t /*unused*/) const {
  int32_t depth = kind == 0 ? kAnalogDepth : kDigitalKindDepth;
  // Kind 0 in mode 1 comes out as 1,048,576, since 8,200,000 is above the cap; the halving would
  // apply only to an analog depth at or below it. Kind 1 keeps 4,100,000 in either mode.
  if (kind == 0 && mode == 1) depth = depth > kReducedDepthCap ? kReducedDepthCap : depth / 2;
  return depth;
}

int32_t cKandorAcqHwVars::GetKindChips(int32_t kind, int32_t out[2], int32_t single) const {
  if ((kind != 0 && kind != 1) || !out) return 1;
  out[0] = kind == 0 ? 0 : 2;
  if (single) return 1;
  out[1] = out[0] + 1;
  return 2;
}

int32_t cKandorAcqHwVars::GetSourceTestChips(int32_t source, int32_t out[4], int32_t flag) {
  if (source == 0 || source == 2) {
    out[0] = 1;
    out[1] = 3;
    // With the flag the caller's array needs room for four entries.
    if (!flag) return 2;
    out[2] = 0;
    out[3] = 2;
    return 4;
  }
  if (flag) return 0;
  out[0] = 0;
  out[1] = 2;
  return 2;
}

int32_t cKandorAcqHwVars::GetKindChipPair(int32_t kind, int32_t out[2]) {
  const bool odd = kind == 0 || kind == 2;
  out[0] = odd ? 1 : 0;
  out[1] = odd ? 3 : 2;
  return 2;
}

int32_t cKandorAcqHwVars::GetAdcChipPair(int32_t adc, int32_t out[2]) {
  // Adc 1 gives {2, 3}; out is written for 0 and 1 only.
  if (adc == 0 || adc == 1) {
    out[0] = adc * 2;
    out[1] = adc * 2 + 1;
  }
  return 2;
}

cKandorQuillonHwVars::cKandorQuillonHwVars() { ++kandor_acq_hw_vars::g_live; }
cKandorQuillonHwVars::~cKandorQuillonHwVars() { --kandor_acq_hw_vars::g_live; }
int32_t cKandorQuillonHwVars::LiveCount() { return kandor_acq_hw_vars::g_live.load(); }

int32_t cKandorQuillonHwVars::GetChipsForSource(int32_t source, int32_t out[2],
                                                int32_t flag) const {
  if (source < 0 || source > kandor_acq_hw_vars::kLastSource || !out) return 1;
  // Sources 1 and 3 lie on the chip of their pair's first source when the flag asks for it.
  out[0] = (source == 1 || source == 3) && flag ? source - 1 : source;
  return 1;
}

int32_t cKandorQuillonHwVars::GetModelSource(int32_t index) const {
  using namespace kandor_acq_hw_vars;
  if (index < 0 || index > kLastTableIndex) return kNoSource;
  const bool four = g_InstrumentInfo.IsFourChannel();
  const bool mixed = g_InstrumentInfo.IsMixedSignal();
  // Mixed-signal adds 2 and two-channel adds 1, which must match the row order of kSourceTables: a
  // two-channel mixed-signal model uses row 3, where index 1 is source 4.
  const int32_t row = (mixed ? 2 : 0) + (four ? 0 : 1);
  return kSourceTables[row][index];
}

bool cKandorQuillonHwVars::PairController(int32_t slot, bool* second) {
  const bool odd = slot == 1 || slot == 3;
  // Written before the slot is judged, so the callers can read it whatever the result.
  if (second) *second = odd;
  if (!odd && slot != 0 && slot != 2) return false;
  const int32_t first = odd ? slot - 1 : slot;
  // Slot 3 tests chips 2 and 3, and is a pair when 2 answers and 3 does not. Without hardware both
  // windows are null, so no slot counts as paired.
  return GetChipWindow(first) && !GetChipWindow(first + 1);
}

int32_t cKandorQuillonHwVars::SourcesOfSlot(int32_t slot, int32_t out[2]) {
  bool second = false;
  const bool pair = PairController(slot, &second);
  // In a pair 0/1, slot 1 returns 0 with out untouched, while slot 0 returns {0, 1}.
  if (pair && second) return 0;
  out[0] = slot;
  if (!pair) return 1;
  out[1] = slot + 1;
  return 2;
}

int32_t cKandorQuillonHwVars::ChipKind(int32_t slot) {
  bool second = false;
  return PairController(slot, &second) && !second ? kQuillonTwoChannel
                                                  : cQuillonHwVars::ChipKind(slot);
}

volatile void* cKandorQuillonHwVars::GetChipWindow(int32_t chip) {
  if (chip < 0 || chip >= kSlots || !g_InstrumentInfo.IsHwPresent(cInstrumentInfo::kAllHwPresent))
    return nullptr;
  // The scan runs once per object, so a window still null at that moment stays unknown here
  // afterwards. The hardware check above comes first, so a call without hardware does not use up
  // the scan.
  if (!windowsFilled_) {
    windowsFilled_ = true;
    for (int32_t k = kFirstChipWindow; k <= kLastChipWindow && k < kScopeSlotCount; ++k) {
      volatile void* window = g_pSlotWindows[k];
      if (!window) continue;
      // The index comes from the chip, not from the window number k; if two windows report the
      // same index, the higher k wins.
      const int32_t index = GetChipIdIndex(window);
      if (index >= 0 && index < kSlots) windows_[index] = window;
    }
  }
  return windows_[chip];
}

bool cKandorQuillonHwVars::IsChipSlotPresent(int32_t slot) {
  if (!g_InstrumentInfo.IsHwPresent(cInstrumentInfo::kAllHwPresent)) return slot == 0;
  volatile void* window = GetChipWindow(slot);
  return window && GetChipIdIndex(window) != 0;
}

}  // namespace Kandor
