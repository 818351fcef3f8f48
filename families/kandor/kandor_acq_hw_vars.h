// The Kandor board's acquisition hardware variables (memory depths, the fixed digital depth, the
// chips of a channel kind and the converter-test chip lists) and its memory-controller variables
// (one controller per source, the source table by model, the controllers' register windows, the
// coarse clock, no pairing).
#pragma once
#include <cstdint>

#include "acquisition/acq_hw_vars.h"
#include "hardware/memctl/quillon_hw_vars.h"

namespace Kandor {

class cKandorAcqHwVars : public cAcqHwVars {
 public:
  static constexpr int32_t kAnalogDepth = 8200000, kDigitalKindDepth = 4100000;
  static constexpr int32_t kReducedDepthCap = 1048576;
  static constexpr int32_t kDigitalDepth = 32768;
  // The record the acquisition interface answers: the model's time resolution, then 20 and 1e-11.
  struct sRecord {
    float timeResolution, second, third;
  };

  cKandorAcqHwVars();

  // The depth of the kind (0 analog, else the second kind's); kind 0 in mode 1 is capped at
  // 1,048,576 when above it, and halved otherwise.
  int32_t GetMaxMemoryDepth(int32_t kind, int32_t mode, int32_t unused) const;
  int32_t GetMaxDepth(int32_t zero, int32_t kind, int32_t mode) override {
    return GetMaxMemoryDepth(kind, mode, zero);
  }
  // Kind 0 the chips {0, 1}, kind 1 {2, 3} (the first only with `single`); the count. Any other
  // kind: 1, nothing written.
  int32_t GetKindChips(int32_t kind, int32_t out[2], int32_t single) const;
  // Kinds 2 and 3 are the digital ones.
  static bool IsDigitalKind(int32_t kind) { return kind == 2 || kind == 3; }
  // The converter tests' chip lists: of a source ({1, 3}, or {1, 3, 0, 2} with the flag, for
  // sources 0 and 2; else {0, 2}, or none with the flag), the pair of a kind and of an ADC.
  static int32_t GetSourceTestChips(int32_t source, int32_t out[4], int32_t flag);
  static int32_t GetKindChipPair(int32_t kind, int32_t out[2]);
  static int32_t GetAdcChipPair(int32_t adc, int32_t out[2]);
  const sRecord& Record() const { return record_; }

 private:
  sRecord record_{};
};

class cKandorQuillonHwVars : public cQuillonHwVars {
 public:
  static constexpr int32_t kNoSource = 6;
  static constexpr int32_t kSlots = 7;
  static constexpr int32_t kFirstChipWindow = 2, kLastChipWindow = 6;

  cKandorQuillonHwVars();
  ~cKandorQuillonHwVars() override;

  // One chip for a source: 0 gives 0, 1 gives 0 with the flag and 1 without, 2 gives 2, 3 gives 2
  // with the flag and 3 without, 4 and 5 themselves; the count 1. Any other source: 1, nothing
  // written.
  int32_t GetChipsForSource(int32_t source, int32_t out[2], int32_t flag) const;
  // Entry `index` of the model's source table (four- or two-channel, with or without digital
  // channels); 6 past index 5.
  int32_t GetModelSource(int32_t index) const;
  // The chip captures in two interleaved halves: every chip but 0 and 2.
  static bool IsInterleavedChip(int32_t chip) { return chip != 0 && chip != 2; }
  // The coarse counter's period: 50 ns for 0, 8 ns for 1.
  static double CoarseClockPeriod(int32_t which) { return which == 0 ? 5e-8 : 8e-9; }
  // The window of the controller that identifies itself as `chip` (null without the hardware);
  // the driver's windows are looked through once.
  volatile void* GetChipWindow(int32_t chip);
  bool IsChipSlotPresent(int32_t slot);

  volatile void* MappedRegisterBase(int32_t slot) override { return GetChipWindow(slot); }
  int32_t RawSourcesOf(int32_t index, int32_t out[2], int32_t pair) override {
    return GetChipsForSource(index, out, pair ? 0 : 1);
  }
  // The Kandor board never pairs its controllers.
  int32_t MuxingMode() override { return 1; }
  // A board with a controller per channel pair: the controller of the pair's first channel
  // (0 or 2) stores both, the second on its partner port, and no controller identifies as the
  // second channel's, whose slot serves nothing. Else each slot serves its own source.
  int32_t SourcesOfSlot(int32_t slot, int32_t out[2]) override;
  // Such a pair's controller is a two-channel chip.
  int32_t ChipKind(int32_t slot) override;

  static int32_t LiveCount();

 private:
  // The slot's chip is the controller of a channel pair (slot 0 or 2 with no controller
  // identifying as the pair's second channel); `second` asks of the pair's second slot instead.
  bool PairController(int32_t slot, bool* second = nullptr);
  volatile void* windows_[kSlots] = {};
  bool windowsFilled_ = false;
};

}  // namespace Kandor
