// The calibration manager of one Velmar Ostrel chip: the chip's area of the Velmar calibration
// block (its gain and offset DACs, slice weights, timing verniers and peaking DACs), its defaults,
// its programming into the chip, the chip's effective-bits measurements and the calibration
// sequences the family's Ostrel steps run. The Ostrel steps work on a copy of the area laid out
// as the Ostrel cal block; applying it copies it back and programs the chip.
#pragma once
#include <cstdint>

#include "hardware/chips/ostrel/cal/ostrel_cal_sequence.h"
#include "hardware/chips/ostrel/ostrel_cal_block.h"

class cOstrelIF;

namespace Velmar {

struct sVelmarVertChanCal;

class cVelmarOstrelCalMgr : public cOstrelSequenceCalMgr {
 public:
  static constexpr int32_t kDefaultGroupDac = 24, kDefaultSliceGainDac = 24,
                           kDefaultSliceOffsetDac = 8;
  static constexpr int32_t kDefaultTiming[3] = {0, -100, 96};
  // The chip's fields hold 5 and 4 bits: the steps' 32 and 16 go in as 31 and 15.
  static constexpr int32_t kMostChipGainDac = 31, kMostChipOffsetDac = 15;
  // The effective-bits captures: one record of this many points.
  static constexpr int32_t kEffBitsPoints = 160000;

  cVelmarOstrelCalMgr(cOstrelIF* ostrelIf, cOstrelChip* chip);

  // The block's chip area to the defaults; `full` (and no stored block loaded) the timing too.
  void SetDefaults(int32_t interleaved, int32_t full) override;
  // The working block into the area, then the area into the chip.
  void ApplyCalData(int32_t interleaved) override;
  int32_t MeasureAt(double frequency, float* enob, float* maxNoise) override;
  int32_t MeasureSlices(double frequency) override;
  int32_t RunSliceTest(int32_t chip) override;

  // The sequences: the result of the first failing step (the failed flag then set), or 0 (the
  // flag cleared).
  int32_t RunInitStep(int32_t channel);
  int32_t RunFullCal(int32_t channel);
  int32_t RunSliceCal(int32_t channel);
  int32_t RunVertCal(int32_t channel);
  int32_t RunPeakingCal(int32_t channel);

  // The area `cal` into the chip image and out to the chip: the timing of both halves (read back
  // and compared), the gain DACs and timing verniers, and the radix coefficients built from the
  // slices' bit weights; with a non-zero slice mode the ADC clocks restart after. Both long
  // chains always go out whole: a test may have shifted other bits into the chip while the image
  // stayed as it was (the register test sends random patterns and puts only the image back).
  // False when the timing read back differs from what was written ("ERRROR!!!..." logged).
  bool ApplyCal(const sVelmarVertChanCal& cal);
  static void SetCalDefaults(sVelmarVertChanCal& cal, bool timing);

  // The chip's area of the block (null before the family's calibration manager exists).
  sVelmarVertChanCal* Area() const;
  // The working block the steps run on (copied from the area by every sequence, and back into
  // it at the sequence's end).
  sOstrelCalBlock& Block() { return block_; }
  void LoadBlocks() override { LoadBlockFromArea(); }
  void StoreBlocks() override { StoreBlockInArea(); }
  void LoadBlockFromArea();
  // The working block into the area, not applied.
  void StoreBlockInArea();

 protected:
  sOstrelStepSetup StageSetup(int32_t channel) override;

 private:
  cOstrelIF* ostrelIf_;
  sOstrelCalBlock block_{};
};

// The effective bits of a sine at `frequency` in one timed record of kEffBitsPoints codes of the
// chip (1, 0 when the record fails), and the per-slice dump of such a record (0, or the failure).
int32_t MeasureTimedEffBits(cOstrelIF* ostrelIf, double frequency, float* enob, float* maxNoise);
int32_t MeasureTimedSliceEffBits(cOstrelIF* ostrelIf, double frequency);

}  // namespace Velmar
