// The calibration manager of one Tolvi Ostrel chip (chip n calibrates channel n): the channel
// record's converter data at 20 GSa/s (the chip alone, 80 slices) and at 40 GSa/s (the channel on
// its interleaved pair, 160 slices, slice j on chip j & 1 of the pair at j >> 1), their defaults,
// their programming into the chips, and the full and vertical sequences of the family's
// converter steps, which set the input mode, the timing set and the capture flag of the board's
// Ostrel manager around each generic step.
#pragma once
#include <cstdint>

#include "hardware/chips/ostrel/cal/ostrel_cal_sequence.h"
#include "hardware/chips/ostrel/ostrel_cal_block.h"

namespace Tolvi {

struct sTolviChannelCal;
class cTolviOstrelMgr;

class cTolviOstrelCalMgr : public cOstrelSequenceCalMgr {
 public:
  cTolviOstrelCalMgr(cOstrelIF* ostrelIf, cOstrelChip* chip);

  // The base's: the stored channel's data to their defaults (SetAdcDefaults), into the chip.
  void SetDefaults(int32_t interleaved, int32_t full) override {
    SetAdcDefaults(interleaved, full);
  }
  // The steps' working blocks into the record, then ApplyAdcCalData.
  void ApplyCalData(int32_t interleaved) override;
  int32_t MeasureAt(double frequency, float* enob, float* maxNoise) override;
  int32_t MeasureSlices(double frequency) override;
  int32_t RunSliceTest(int32_t chip) override;

  // The channel's 20 (is40 0) or 40 GSa/s data to their defaults; 0 or the time delays' 127.
  int32_t SetAdcDefaults(int32_t is40, int32_t withFrontEnd);
  // The channel record's data into the chip (is40 0) or into both chips of the pair; the
  // converters' clocks restart after. Answers 1.
  int32_t ApplyAdcCalData(int32_t is40);
  // This chip's share of its channel's 40 GSa/s data (channels 1 and 3 the odd entries).
  void ApplyAdcCalDataToChip();

  // The sequences on channel `channel` (0-3): the result of the first failing stage, or 0.
  int32_t RunFullCal(int32_t channel, int32_t is40);
  int32_t RunVertCal(int32_t channel, int32_t is40);
  int32_t RunInitStep(int32_t channel);

  // The input mode a channel's 40 GSa/s calibration takes: 1 for channels 1 and 3, 4 for 2, 4.
  static int32_t PairCalMode(int32_t channel) { return (channel & 1) ? 4 : 1; }

  sOstrelCalBlock& Block() { return block_; }
  sOstrelPairCalBlock& PairBlock() { return pairBlock_; }
  // The channel record of this chip (null outside 0-3).
  sTolviChannelCal* Record() const;
  void LoadBlocks() override;
  void StoreBlocks() override;

 protected:
  // The working blocks, the pair block and interleaving at 40 GSa/s, the chip's inversion.
  sOstrelStepSetup StageSetup(int32_t channel) override;
  // The family's init step for kInit.
  cOstrelCalStep* MakeStage(eOstrelStage stage, const sOstrelStepSetup& setup) override;
  // The input mode of the rate (and at 40 GSa/s of a full sequence the first timing set).
  void BeginSequence(int32_t channel) override;
  void BeginStage(const sOstrelStage& stage) override;
  // The timing step's adjustment sum (and at 40 GSa/s its second result) into the calibrator's
  // record.
  void EndStage(eOstrelStage stage, cOstrelCalStep& step) override;
  // The capture flag cleared.
  void EndSequence() override;

 private:
  cTolviOstrelMgr* Manager() const;

  cOstrelIF* ostrelIf_;
  sOstrelCalBlock block_{};
  sOstrelPairCalBlock pairBlock_{};
  int32_t is40_ = 0;
  bool timingSet_ = false;
};

}  // namespace Tolvi
