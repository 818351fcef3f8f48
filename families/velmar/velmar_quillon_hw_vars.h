// The Velmar board's memory-controller variables: the constants, clock settings and chip maps the
// memory-controller code asks of the family. The chip list of the running model holds the chips
// whose hardware is present, in increasing order, padded with kNoChip.
#pragma once
#include <array>
#include <cstdint>

#include "hardware/memctl/quillon_hw_vars.h"

namespace Velmar {

class cVelmarQuillonHwVars : public cQuillonHwVars {
 public:
  static constexpr int32_t kNoChip = 6;
  static constexpr int32_t kChipListLength = 6;
  static constexpr int32_t kPairedMuxing = 2;
  static constexpr int32_t kInterleaveEntries = 13;

  cVelmarQuillonHwVars();
  ~cVelmarQuillonHwVars() override;

  // Vertical dither of the front end's offset: 16, or 0 with "novertdither".
  int32_t GetVertDither() const;
  int32_t DitherBiasBase() override { return GetVertDither(); }
  // Chip n of the running model's list; kNoChip past the list.
  int32_t GetModelChip(int32_t n) const;
  // The chips that serve a source (up to two into out); their count.
  int32_t GetChipsForSource(int32_t source, int32_t out[2], int32_t flag) const;
  bool IsPartnerSource(int32_t source) const;
  // Raw acquisitions: a partner source's data come in on its chip's partner input; an ADC-slice
  // index reads the chips of its source (both of a pair).
  int32_t PartnerValue(int32_t source) override { return IsPartnerSource(source) ? 1 : 0; }
  int32_t RawSourcesOf(int32_t index, int32_t out[2], int32_t pair) override {
    return GetChipsForSource(index, out, pair ? 0 : 1);
  }
  bool IsPairedMode() const { return muxingMode_ == kPairedMuxing; }
  int32_t GetInterleaveEntry(int32_t i) const;
  // The clock settings: times of index 0 and 1, and the two clock bytes.
  double ClockTime(int32_t i) const { return clockTime_[i == 1 ? 1 : 0]; }
  uint8_t ClockByte(int32_t i) const { return clockByte_[i == 1 ? 1 : 0]; }

  // The muxing mode the muxing configuration chose (2 paired); 0 until it says.
  int32_t MuxingMode() override { return muxingMode_; }
  void SetMuxingMode(int32_t mode) { muxingMode_ = mode; }
  // Chip n's register window: the driver's board-slot window n + 2 (chips 0-3 sit in slots 2-5
  // of the board); null without the board or when the driver did not map it.
  volatile void* MappedRegisterBase(int32_t chip) override;
  int32_t SourcesOfSlot(int32_t slot, int32_t out[2]) override;
  int32_t ChainOrder(int32_t position) override;
  int32_t ClockSetting(int32_t n) override;
  int32_t MasterClockSetting() override { return clockByte_[0]; }
  uint8_t RamCaptureSetting() override { return 250; }

  // Live variables objects.
  static int32_t LiveCount();

 private:
  std::array<int32_t, kChipListLength> modelChips_{};
  double clockTime_[2] = {8e-09, 8e-09};
  uint8_t clockByte_[2] = {7, 7};
  int32_t muxingMode_ = 0;
};

}  // namespace Velmar
