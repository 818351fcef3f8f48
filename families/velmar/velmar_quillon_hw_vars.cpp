/*
 * Answers what the memory-controller code asks about the board: which chips are present, which
 * chips serve a source, the clock and dither settings, and where a chip's registers are mapped.
 * The constructor fixes the chip list and the clocks from the hardware found and the command
 * switches, so a later change of either does not reach them. The source maps instead look at the
 * muxing mode on each call, so the same source can answer with other chips after SetMuxingMode.
 */
#include "families/velmar/velmar_quillon_hw_vars.h"

#include <atomic>

#include "core/instrument_info.h"
#include "core/options.h"
#include "drivers/scope_device.h"

namespace Velmar {

namespace {

std::atomic<int32_t> g_liveCount{0};

// The interleave map of the Velmar variant (the memory controller's variant row 2).
constexpr int32_t kInterleaveMap[cVelmarQuillonHwVars::kInterleaveEntries] = {6, 2, 6, 0, 4, 4, 0,
                                                                              2, 6, 2, 7, 0, 5};
constexpr int32_t kVertDither = 16;
// The board slot of memory-controller chip 0.
constexpr int32_t kFirstChipSlot = 2;
// "clkkludge" slows the memory-controller clocks.
constexpr double kKludgeClockTime = 1.6e-08;
constexpr uint8_t kKludgeClockByte0 = 3;
// The third port setting of every chip.
constexpr int32_t kPortSettings[3] = {7, 2, 4};

}  // namespace

cVelmarQuillonHwVars::cVelmarQuillonHwVars() {
  ++g_liveCount;
  if (g_CmdSwitches.clkKludge) {
    clockTime_[0] = clockTime_[1] = kKludgeClockTime;
    clockByte_[0] = kKludgeClockByte0;
  }
  // Filling with kNoChip first lets the present chips close up at the front: with chips 0, 2 and 3
  // present the list reads 0, 2, 3, 6, 6, 6.
  modelChips_.fill(kNoChip);
  int32_t next = 0;
  for (int32_t chip = 0; chip < kChipListLength; ++chip)
    if (g_InstrumentInfo.IsHwPresent(chip)) modelChips_[next++] = chip;
}

cVelmarQuillonHwVars::~cVelmarQuillonHwVars() { --g_liveCount; }

int32_t cVelmarQuillonHwVars::LiveCount() { return g_liveCount.load(); }

int32_t cVelmarQuillonHwVars::GetVertDither() const {
  return g_CmdSwitches.noVertDither ? 0 : kVertDither;
}

int32_t cVelmarQuillonHwVars::GetModelChip(int32_t n) const {
  return n >= 0 && n < kChipListLength ? modelChips_[n] : kNoChip;
}

int32_t cVelmarQuillonHwVars::GetChipsForSource(int32_t source, int32_t out[2],
                                                int32_t flag) const {
  // out[1] is written only when the count is 2. Source 1 shows the cases: paired it gives chips 2
  // and 3, or chip 2 alone with flag set; unpaired it gives chip 1, or chip 0 with flag set.
  const bool paired = IsPairedMode();
  switch (source) {
    case 0:
      out[0] = 0;
      if (paired && !flag) {
        out[1] = 1;
        return 2;
      }
      return 1;
    case 1:
      if (paired && !flag) {
        out[0] = 2;
        out[1] = 3;
        return 2;
      }
      out[0] = paired ? 2 : (flag ? 0 : 1);
      return 1;
    case 2: out[0] = 2; return 1;
    case 3: out[0] = flag ? 2 : 3; return 1;
    case 4: out[0] = 4; return 1;
    case 5: out[0] = 5; return 1;
    default: return 1;
  }
}

bool cVelmarQuillonHwVars::IsPartnerSource(int32_t source) const {
  return IsPairedMode() && (source == 1 || source == 3);
}

int32_t cVelmarQuillonHwVars::GetInterleaveEntry(int32_t i) const {
  return i >= 0 && i < kInterleaveEntries ? kInterleaveMap[i] : 0;
}

volatile void* cVelmarQuillonHwVars::MappedRegisterBase(int32_t chip) {
  const int32_t slot = chip + kFirstChipSlot;
  // The range tests come first, so neither the presence query nor the window table sees a chip
  // number outside the slots.
  if (chip < 0 || slot >= kScopeSlotCount || !g_InstrumentInfo.IsHwPresent(chip)) return nullptr;
  return g_pSlotWindows[slot];
}

int32_t cVelmarQuillonHwVars::SourcesOfSlot(int32_t slot, int32_t out[2]) {
  // In paired mode chips 0 and 1 both serve channel 1, chips 2 and 3 channel 2.
  out[0] = IsPairedMode() && slot < 4 ? slot / 2 : slot;
  return 1;
}

int32_t cVelmarQuillonHwVars::ChainOrder(int32_t position) { return GetModelChip(position); }

int32_t cVelmarQuillonHwVars::ClockSetting(int32_t n) {
  return n >= 0 && n < 3 ? kPortSettings[n] : 0;
}

}  // namespace Velmar
