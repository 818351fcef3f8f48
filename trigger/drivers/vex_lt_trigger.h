// The primary-chip trigger driver: the trigger driver of boards with the primary trigger chip and
// the logic trigger but no secondary chip. It keeps the logic register image and the primary chip
// model up to date as the trigger settings change, computes the chip's banks for the mode, and
// writes everything in Apply. The Velmar family derives its driver from it.
#pragma once
#include <cstdint>
#include <memory>

#include "trigger/drivers/logic_trig.h"
#include "trigger/drivers/vex_driver_base.h"

class cVexLTTrigger : public cVexDriverBase {
 public:
  // The driver owns `primary`; the calibration words (pairs A, B, C of registers 2 and 3) and the
  // input map stay the family's. The image goes to the process-wide logic trigger.
  cVexLTTrigger(std::unique_ptr<cVexIIPrimaryTrigger> primary,
                const int32_t* const calibrationWords[6], const int32_t* inputMap);
  ~cVexLTTrigger() override;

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
  void SetMode(int32_t mode, int32_t subMode, int32_t extra) override;
  void SetPatternTimeQual(int32_t on) override;
  void SetSingleEdgeSource(int32_t source, int32_t slope) override;
  void SetSourcePattern(int32_t source, int32_t value) override;
  void SetSourceSlope(int32_t source, int32_t slope) override;
  void SelectSingleSource(int32_t source) override;
  void SetHoldoffEvents(int32_t count) override;
  void SetHoldoffTime(double seconds) override;
  void SetLogicAuxControl(int32_t value) override;
  bool ProbeComparator(int32_t source, int32_t expected) override;
  void Apply(int32_t mode, int32_t subMode) override;
  float GetTrigDelayOffset() override;
  void ReArm() override;
  // Computes the primary chip's four banks for the mode (only Apply calls it).
  virtual void ComputeMainMode(int32_t mode, int32_t subMode);

  // What the tests and the register debug screen read.
  sLogicImage& LogicImage() { return logic_; }

 protected:
  // Writes 0 to the board's trigger-path latch bit.
  void ClearTriggerPathLatch();

  sLogicImage logic_;
};

// Creates the trigger driver of a board without the secondary trigger chip for a family (0
// Kandor, 1 Velmar, 2 Tolvi) over the process-wide chip access objects, unless the family made
// one already. The delay DACs may be null (nothing is written then).
void CreateTriggerDriver(int32_t family, cDac* clockDac, cDac* dataDac);
