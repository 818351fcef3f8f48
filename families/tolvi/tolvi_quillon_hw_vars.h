// The Tolvi board's memory-controller variables: the Velmar board's constants, clocks and chip
// list (the Tolvi board never pairs its controllers), with the Tolvi answers of which controller
// slots are present and ready and where their registers lie.
#pragma once
#include <cstdint>

#include "families/velmar/velmar_quillon_hw_vars.h"

namespace Tolvi {

class cTolviQuillonHwVars : public Velmar::cVelmarQuillonHwVars {
 public:
  static constexpr int32_t kSlots = 7;
  // The driver's windows that may hold a controller, and the identity index of slot 0's.
  static constexpr int32_t kFirstChipWindow = 2, kLastChipWindow = 6;

  // Slot i of the present list (the present slots in ascending order, then 6); 6 from i = 6 on.
  int32_t GetPresentSlot(int32_t i) const { return GetModelChip(i); }
  // One chip for every source 0-5 (1: chip 0 with the flag, else 1; 3: chip 2 with the flag,
  // else 3); 0 and nothing written for any other source.
  int32_t GetChipsForSource(int32_t source, int32_t out[2], int32_t flag) const;
  int32_t RawSourcesOf(int32_t index, int32_t out[2], int32_t pair) override {
    return GetChipsForSource(index, out, pair ? 0 : 1);
  }
  // Without the slot's hardware: only slot 0 counts as ready; with it: its registers are mapped
  // and a controller identifies itself there.
  bool IsChipReady(int32_t slot);
  // The window of the controller that identifies itself as the slot (null without its hardware);
  // the windows are looked through once, at the first call for a present slot.
  volatile void* GetChipRegisterBase(int32_t slot);
  volatile void* MappedRegisterBase(int32_t slot) override { return GetChipRegisterBase(slot); }
  // A converter pair's merged record starts on the even chip's sample: the odd chip samples half
  // a sample after it (slice s of the pair's 160 is slice s >> 1 of chip s & 1).
  int32_t MergeOrder(int32_t slot) override { return slot % 2 == 0 ? 1 : 0; }
  // The converter pair interleaves: each controller of a paired channel holds every other sample.
  bool PairedChipsInterleave() override { return true; }

 private:
  volatile void* bases_[kSlots] = {};
  bool basesFilled_ = false;
};

// The slot's controller can be used: simulated with the simulator connected, or its hardware
// present with its registers found.
bool IsQuillonChipAvailable(int32_t slot);

}  // namespace Tolvi
