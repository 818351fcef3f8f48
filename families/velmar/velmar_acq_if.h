// The Velmar board's acquisition interface: the family's depths, limits and tables, the
// correction-filter choice, the panel codes, the calibration-signal routing, the periodic
// self-calibration and the board's interrupts.
#pragma once
#include <cstdint>

#include "acquisition/acq_if.h"

namespace Velmar {

// The correction filter of a sample interval (seconds) while correction is on (mode attribute
// bit 0x800): 0 above 200 ps, 1 to 200 ps, 2 to 100 ps, 3 to 50 ps.
int32_t CorrectionFilterForInterval(uint32_t modeAttribute, double interval);
constexpr uint32_t kCorrectionOn = 0x800;

class cVelmarAcqIF : public cAcqIF {
 public:
  static constexpr int32_t kMaxFunctionDepth = 0x2000000;
  static constexpr int32_t kMaxDisplayDepth = 0x4000000;
  static constexpr double kMinSampleInterval = 2.001e-10;
  static constexpr int32_t kSampleBlock = 80;

  // Marks memory-controller chips 0-3 present (with the board present) and sets the Ostrel flag.
  void Init() override;
  int32_t GetMaxFunctionDepth() override { return kMaxFunctionDepth; }
  int32_t GetMaxMemoryDepth() override;
  int32_t GetMaxDisplayDepth() override { return kMaxDisplayDepth; }
  double GetMinSampleInterval() override { return kMinSampleInterval; }
  int32_t GetSampleBlockSize() override { return kSampleBlock; }
  void GetMemoryDepthTable(const int32_t** table, int32_t* count) override;
  int32_t GetFixedDigitalDepth() override;
  uint32_t MapPanelCode(uint32_t code) override { return code; }
  bool IsValidPanelCode(uint32_t code) override;
  void EnableAcqInterrupts() override;
  int32_t RunPeriodicSelfCal(int32_t force) override;
  // Mode 0 routing 1, mode 1 routing 4, mode 2 routing 2, any other mode off (0).
  void SetCalSignalMode(int32_t mode) override;
  void CalSignalOff() override;
  // After a calibration or test: the board's DACs and interpolator back to the block's state.
  void RestoreHardwareState() override;
  double GetExtTrigCalValue(int32_t, int32_t) override { return 0.0; }
};

}  // namespace Velmar
