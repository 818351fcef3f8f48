// The Kandor calibration manager: the family's block behind the frame calibration file, its
// field registry, its defaults, which stored blocks it takes, and the three step lists with the
// named groups beside them. The lists hold the family's steps that exist, in run order: the
// secondary trigger chip's steps on boards that carry the chip.
#pragma once
#include <cstdint>

#include "calibration/cal_mgr.h"
#include "families/kandor/kandor_cal_block.h"

namespace Kandor {

class cKandorCalMgr : public cCalMgr {
 public:
  static constexpr const char* kCalRevision = "A.03.60";
  // The revision byte of the header the family writes and takes.
  static constexpr uint8_t kBlockRevision = 1;
  // The calibrator DAC's defaults: its mid code and codes per volt.
  static constexpr double kCalibratorDacOffset = 32767.5;
  static constexpr double kCalibratorDacGain = 13107.2;

  explicit cKandorCalMgr(sKandorCalBlock* block = &KandorCalBlock());

  void BuildCalLists() override;
  void BuildLogEntries() override { BuildCalGroups(); }
  void BuildCalGroups();
  // Takes an image of exactly the block's length whose revision byte is 1 (copied over the
  // block); 0 otherwise, the block unchanged.
  int32_t Validate(const void* data, int32_t length) override;
  const char* GetRevisionText() const override { return kCalRevision; }
  void SetFamilyDefaults() override { SetDefaultCalBlock(); }
  // The default header (the current model), the calibrator's coefficients and the Sarrow
  // inputs' defaults, then the check sum.
  void SetDefaultCalBlock();
  void DescribeCalBlock() override;

  sKandorCalBlock& Block() { return *block_; }

 private:
  sKandorCalBlock* block_;
};

// The defaults of one Sarrow converter input: zeroes, and the pipeline's binary-scaled weights
// for every slice.
void SetSarrowInputDefaults(sSarrowInputCal& input);

}  // namespace Kandor
