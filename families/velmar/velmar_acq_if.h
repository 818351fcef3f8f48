// The Velmar board's acquisition interface: the family's depths, limits and tables, the
// correction-filter choice, the panel codes, the calibration-signal routing, the periodic
// self-calibration and the board's interrupts.
#pragma once
#include <cstdint>

#include "acquisition/acq_if.h"
#include "core/signal_set.h"

namespace Velmar {

// The correction filter of a sample interval (seconds) while correction is on (mode attribute
// bit 0x800): 0 above 200 ps, 1 to 200 ps, 2 to 100 ps, 3 to 50 ps.
int32_t CorrectionFilterForInterval(uint32_t modeAttribute, double interval);
// The same by the ratio of the interval to the fastest one: 0 above 4.001, 1 above 2.001, 2 above
// 1.001, else 3.
int32_t CorrectionFilterForRatio(double ratio);
constexpr uint32_t kCorrectionOn = 0x800;

// The time skew range of a source (seconds as picoseconds: least, greatest, unit) and the
// trigger delay record (least, greatest, resolution, unit).
struct sVelmarSkewRange {
  double least, greatest, unit;
};
struct sVelmarDelayRecord {
  float least, greatest, resolution, unit;
};
constexpr sVelmarSkewRange kVelmarSkewRange = {-200.0, 200.0, 1e-12};
constexpr sVelmarDelayRecord kVelmarDelayRecord = {-5e-05f, 0.00015f, 1e-13f, 1e-12f};

// The entries of the 13-entry selection that only the Velmar board offers (3-10).
constexpr int32_t kVelmarFirstExtraChoice = 3, kVelmarLastExtraChoice = 10;
// Adds the Velmar entries to an allowed set (true) or removes them (false).
void SetVelmarExtraChoices(sSignalSet& allowed, bool on);
// The available-source set gets channels 1-4 unless the board is there on a model with fewer than
// four channels; the acquisition source set then takes the channels from it (the members above
// the available set's stay).
void BuildVelmarChannelMasks(sSignalSet& available, sSignalSet& acquisition, bool hardware,
                             bool fourChannel);

class cVelmarAcqIF : public cAcqIF {
 public:
  // The committed scale of an input without a front end or gain driver.
  static constexpr int32_t kNoCommittedScale = 7;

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
  // The family's self test (families/velmar/selftest) through its hooks.
  void CreateSelfTestObjects() override;
  void DeleteSelfTestObjects() override;
  void BeginPanelTest();
  void EndPanelTest();
  void ResetPanelTest();
  bool IsPanelTestDone();
  void BeginFrontPanelTest() override { BeginPanelTest(); }
  void EndFrontPanelTest() override { EndPanelTest(); }
  void ResetFrontPanelTest() override { ResetPanelTest(); }
  void EnableAcqInterrupts() override;
  int32_t RunPeriodicSelfCal(int32_t force) override;
  // Mode 0 routing 1, mode 1 routing 4, mode 2 routing 2, any other mode off (0).
  void SetCalSignalMode(int32_t mode) override;
  void CalSignalOff() override;
  // The logic trigger's debug write (`LogicTrigDebugWrite`) and one pulse of its test line.
  void TriggerDebugWrite(int32_t first, int32_t select, int32_t pattern, int32_t fourth) override;
  void SetTestLatch() override;
  // After a calibration or test: the board's DACs and interpolator back to the block's state.
  void RestoreHardwareState() override;
  double GetExtTrigCalValue(int32_t, int32_t) override { return 0.0; }
  // The correction filter of the signal's sample interval (0 while correction is off).
  int32_t SelectCorrectionFilter(int32_t signal) override;
  // The gain driver's committed scale of the input (kNoCommittedScale without one); the update
  // commits the driver's current scale.
  int32_t GetCommittedScale(int32_t channel);
  void UpdateFrontEnd(int32_t channel) override;
  const sVelmarSkewRange& GetSkewRange() const { return kVelmarSkewRange; }
  const sVelmarDelayRecord& GetDelayRecord() const { return kVelmarDelayRecord; }
  void SetExtraSourceChoices(sSignalSet& allowed, bool on) { SetVelmarExtraChoices(allowed, on); }
  void BuildChannelMasks() override;
  // The interpolator's delay of the input for the channel the trigger comes from, with the
  // inputs' present scales.
  double GetChannelTimeOffset(int32_t source) override;
  // 0 at the first source of the record whose channel holds a valid real-time analog record
  // that no longer fits its settings (a new acquisition would lose it), 1 when none does: a
  // record that still fits stays to be shown and measured.
  int32_t CheckChannelStates(sAcqRecord* record) override;

  // The board's service tools (families/velmar/velmar_service.h), in the slots of cAcqIF.
  uint32_t ServiceCmd4(intptr_t context, intptr_t reply) override;
  uint32_t ServiceCmd5(intptr_t context, intptr_t reply) override;
  uint32_t ServiceCmd11(intptr_t context, intptr_t params, intptr_t value, intptr_t flag,
                        intptr_t) override;
  uint32_t ServiceCmd12(intptr_t context, intptr_t params, intptr_t reply) override;
  uint32_t ServiceCmd13(intptr_t context, intptr_t params, intptr_t offset,
                        intptr_t value) override;
  uint32_t ServiceCmd14(intptr_t context, intptr_t params, intptr_t offset,
                        intptr_t reply) override;
  uint32_t ServiceCmd15(intptr_t context, intptr_t params, intptr_t offset, intptr_t value,
                        intptr_t count) override;
  uint32_t ServiceCmd16(intptr_t context, intptr_t params, intptr_t offset, intptr_t count,
                        intptr_t reply) override;
  uint32_t ServiceCmd17(intptr_t context, intptr_t offset, intptr_t reply) override;
  uint32_t ServiceCmd18(intptr_t context, intptr_t offset, intptr_t value) override;
  uint32_t ServiceCmd19(intptr_t context, intptr_t offset, intptr_t count,
                        intptr_t reply) override;
  uint32_t ServiceCmd20(intptr_t context, intptr_t offset, intptr_t value,
                        intptr_t count) override;
};

}  // namespace Velmar
