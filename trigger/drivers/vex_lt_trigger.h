// The primary-chip trigger driver: the trigger driver of boards with the primary trigger chip and
// the logic trigger but no secondary chip. It keeps the logic register image and the primary chip
// model up to date as the trigger settings change, computes the chip's banks for the mode, and
// writes everything in Apply. The Velmar family derives its driver from it.
#pragma once
#include <cstdint>
#include <memory>

#include "trigger/drivers/logic_trig.h"
#include "trigger/drivers/vex_primary.h"
#include "trigger/trig_driver.h"

class cVexLTTrigger : public cTrigDriver {
 public:
  // The driver owns `primary`; the calibration words (pairs A, B, C of registers 2 and 3) and the
  // input map stay the family's. The image goes to the process-wide logic trigger.
  cVexLTTrigger(std::unique_ptr<cVexIIPrimaryTrigger> primary,
                const int32_t* const calibrationWords[6], const int32_t* inputMap);
  ~cVexLTTrigger() override;

  void ClearChipBanks() override;
  void DumpState() override;
  void ClearSources() override;
  void SetEdgeSource(int32_t source, int32_t slope) override;
  void SetDelayEvents(int32_t count) override;
  void SetQualSource(int32_t source, int32_t value) override;
  void SetDelayTime(double seconds) override;
  void SetPatternSource(int32_t source, int32_t value) override;
  void SetFrameHoldoffQual(int32_t source, int32_t value) override;
  void SetQualInput(int32_t source, int32_t value) override;
  void SetLogicInput(int32_t source, int32_t code) override;
  void SetQualifierTime(int32_t upper, int32_t single, double seconds) override;
  void SetPatternLogic(int32_t type) override;
  void SetStateLogicType(int32_t logic) override;
  void SetViolationSource(int32_t source) override;
  void SetMode(int32_t mode, int32_t subMode, int32_t extra) override;
  void SetPatternTimeQual(int32_t on) override;
  void SetSingleEdgeSource(int32_t source, int32_t slope) override;
  void SetWidthCompare(int32_t less) override { widthCompare_ = less; }
  void SetSourcePattern(int32_t source, int32_t value) override;
  void SetRuntPolarity(int32_t polarity) override;
  void SetRuntTimeQual(int32_t on) override;
  void SetSetupHoldMode(int32_t mode) override;
  void SetSourceSlope(int32_t source, int32_t slope) override;
  void SelectSingleSource(int32_t source) override;
  void SetTransitionCompare(int32_t greater) override;
  void SetTransitionDirection(int32_t direction) override;
  void SetSetupHoldClock(int32_t source) override;
  void SetViolationType(int32_t type) override { violationType_ = type; }
  void SetHoldoffEvents(int32_t count) override;
  void SetHoldoffTime(double seconds) override;
  void SetLogicAuxControl(int32_t value) override;
  void SetClockDelay(double seconds, int32_t offsetMode) override;
  void SetDataDelay(double seconds, int32_t offsetMode) override;
  bool ProbeComparator(int32_t source, int32_t expected) override;
  void Apply(int32_t mode, int32_t subMode) override;
  float GetTrigDelayOffset() override;
  void ReArm() override;
  void SetAlternateSlope(int32_t phase) override;
  int32_t GetSourceSlope(int32_t source) override;
  // Computes the primary chip's four banks for the mode (only Apply calls it).
  virtual void ComputeMainMode(int32_t mode, int32_t subMode);

  // What the tests and the register debug screen read.
  cVexIIPrimaryTrigger& Primary() { return *primary_; }
  sLogicImage& LogicImage() { return logic_; }
  int32_t Mode() const { return mode_; }
  int32_t SubMode() const { return subMode_; }
  bool Counted() const { return counted_ != 0; }
  float ClockDelayTime() const { return clockDelayTime_; }
  int32_t ClockDelayCode() const { return clockDelayCode_; }
  float DataDelayTime() const { return dataDelayTime_; }
  int32_t DataDelayCode() const { return dataDelayCode_; }
  // The number of the next debug dump file.
  static int32_t NextDumpNumber();
  // A delay DAC code for time t (already offset) from its record.
  static int32_t DelayCode(const sVexDelayCoefficients& r, double t);

 protected:
  // Writes 0 to the board's trigger-path latch bit.
  void ClearTriggerPathLatch();
  double OffsetDelay(double t, int32_t offsetMode) const;

  float clockDelayTime_ = 0;
  int32_t clockDelayCode_ = 0;
  float dataDelayTime_ = 0;
  int32_t dataDelayCode_ = 0;
  std::unique_ptr<cVexIIPrimaryTrigger> primary_;
  sLogicImage logic_;
  int32_t mode_ = 3;
  int32_t subMode_ = 6;
  int32_t modeArg_ = 0;
  int32_t counted_ = 0;
  int32_t violationType_ = 0;
  int32_t widthCompare_ = 0;
  int32_t logicType_ = 0;
  int32_t patternTimed_ = 0;
};

// The primary chip's analog delays as the primary-chip drivers program them: the time kept (the
// offset one for the data delay) and the DAC code written.
struct sVexDelaySetting {
  float time = 0;
  int32_t code = 0;
};
double OffsetVexDelay(const cVexIIPrimaryTrigger& primary, double t, int32_t offsetMode);
sVexDelaySetting ProgramClockDelay(cVexIIPrimaryTrigger& primary, double seconds,
                                   int32_t offsetMode);
sVexDelaySetting ProgramDataDelay(cVexIIPrimaryTrigger& primary, double seconds,
                                  int32_t offsetMode);

// Creates the trigger driver of a board without the secondary trigger chip for a family (0
// Kandor, 1 Velmar, 2 Tolvi) over the process-wide chip access objects, unless the family made
// one already. The delay DACs may be null (nothing is written then).
void CreateTriggerDriver(int32_t family, cDac* clockDac, cDac* dataDac);
