// The Tolvi board's acquisition interface: the family's depths, limits and tables, the
// correction-filter choice, the external 10 MHz reference, the panel codes, the calibration-signal
// paths, the Ostrel input modes, the periodic self-calibration and the board's interrupts. It
// holds nothing of its own: it answers constants or asks the objects the bring-up made.
#pragma once
#include <cstdint>

#include "acquisition/acq_if.h"
#include "core/signal_set.h"

namespace Tolvi {

// The allowed calibration-signal modes (13 entries): the extended modes 3-10 in or out.
sSignalSet& CalSignalModeChoices();

class cTolviAcqIF : public cAcqIF {
 public:
  static constexpr int32_t kMaxFunctionDepth = 0x2000000;
  static constexpr int32_t kMaxRecordDepth = 0x2000000;
  static constexpr int32_t kMaxDisplayDepth = 0x4000000;
  static constexpr double kMinSampleInterval = 5.01e-11;
  static constexpr int32_t kFamilyConstant = 80;
  static constexpr int32_t kDepthCount = 28;

  // Inputs 0-3 present, and the family flag the memory-controller and Ostrel code read.
  void Init() override;
  void GetSkewLimits(sOffsetLimits* out) override;
  int32_t GetMaxFunctionDepth() override { return kMaxFunctionDepth; }
  int32_t GetMaxAcqDepth() override { return kMaxRecordDepth; }
  int32_t GetMaxMemoryDepth() override;
  int32_t GetMaxDisplayDepth() override { return kMaxDisplayDepth; }
  int32_t GetSampleRateCode(int32_t flag) override;
  int32_t SelectCorrectionFilter(int32_t signal) override;
  // The correction filter's scale class of a channel: every channel takes its ..._0010 file.
  static int32_t GetChannelScaleClass(int32_t /*channel*/) { return 0; }
  double GetMinSampleInterval() override { return kMinSampleInterval; }
  int32_t GetSampleBlockSize() override { return kFamilyConstant; }
  uint32_t GetFirmwareRevision() override;
  void SetExtendedFeatures(int32_t on) override;
  // The Ostrel manager's per-chip apply and input mode (with the Pellow output enables).
  void SetInputModeA(int32_t value) override;
  void SetInputModeB(int32_t mode) override;
  int32_t GetInputMode() override;
  // The Ostrel manager's interleave routing of a mode and, in modes 1-4, the Pellow output
  // enables of the four channels; mode 0 puts every channel back on its own converter, outputs
  // and data; any other mode changes no output.
  void SetOstrelInputMode(int32_t mode);
  static bool OutputEnabledInMode(int32_t mode, int32_t channel);
  void EndFrontPanelTest() override;
  void BuildChannelMasks() override;
  int32_t RunPeriodicSelfCal(int32_t arg) override;
  void EnableAcqInterrupts() override;
  void SetCalSignalMode(int32_t kind) override;
  void CalSignalOff() override;
  int32_t SelectExternalReference(int32_t on) override;
  double GetChannelTimeOffset(int32_t channel) override;
  uint32_t MapPanelCode(uint32_t code) override;
  bool IsValidPanelCode(uint32_t code) override;
  void SetTriggerPathLatch(int32_t flag) override;
  // The front-end chip's register file of a channel, read from or written to a text file on
  // the instrument's drives: 0, or non-zero (nothing changed) for a channel outside 0-3 or a
  // file that does not open.
  uint16_t ReadFrontEndReg(intptr_t ignored, intptr_t channel, intptr_t path) override;
  uint16_t WriteFrontEndReg(intptr_t ignored, intptr_t channel, intptr_t path) override;

  sTimebaseLimits GetTimebaseLimits() override;
  sPositionLimits GetPositionLimits() override;
  void GetMemoryDepthTable(const int32_t** table, int32_t* count) override;
  int32_t GetFixedDigitalDepth() override;
};

}  // namespace Tolvi
