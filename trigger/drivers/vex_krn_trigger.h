// The trigger driver of boards with the primary trigger chip and the secondary trigger chip. For
// each set-up it decides whether the primary chip triggers alone or whether the secondary chip,
// which also sees the digital channels and holds the long counters, qualifies the trigger and
// hands it to the primary chip. The secondary chip's model is embedded; the driver owns the
// primary chip model. The Tolvi family derives its driver from it.
#pragma once
#include <bitset>
#include <cstdint>
#include <memory>

#include "trigger/drivers/krn_secondary.h"
#include "trigger/drivers/vex_driver_base.h"

class cVexKrnTrigger : public cVexDriverBase {
 public:
  // The DACs and the primary chip's calibration record are the family's (the primary model holds
  // what it needs of them); `secondaryCal`, the source sense and the input map go to the
  // embedded model, which writes the chip once.
  cVexKrnTrigger(std::unique_ptr<cVexIIPrimaryTrigger> primary, const sKrnCalRecord& secondaryCal,
                 cKrnRegPort* port, const int32_t* sourceSense, const int32_t* inputMap);
  ~cVexKrnTrigger() override;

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
  void SetHoldoffTime(double seconds) override;
  bool ProbeComparator(int32_t source, int32_t expected) override;
  void Apply(int32_t mode, int32_t subMode) override;
  float GetTrigDelayOffset() override;
  void ReArm() override;
  // Computes both chips' words for the mode (only Apply calls it).
  virtual void ComputeMainMode(int32_t mode, int32_t subMode);

  // The secondary chip's calibration steps force the secondary chip into use while they measure.
  void SetForceSecondary() { forceSecondary_ = 1; }
  void ClearForceSecondary() { forceSecondary_ = 0; }
  cKrnSecondaryTrigger& GetSecondaryChip() { return secondary_; }

  // No digital source is selected and the secondary chip is not forced.
  bool PrimaryAlone() const;
  // The secondary chip's counters (and its own clock) time the trigger in this mode.
  bool SecondaryCounts(int32_t mode, int32_t subMode) const;
  bool DelayElementsNeeded(int32_t mode, int32_t subMode) const;
  bool IsSelected(int32_t source) const;

 protected:
  // The qualifier counters of the active qualifier for a time bound.
  void ProgramQualifierCounters(int32_t upper, int32_t single, double seconds, bool krnClock);
  void SetTriggerPathLatch();
  void SelectSource(int32_t source, int32_t code);
  const sKrnCalConstants& Constants() const;

  cKrnSecondaryTrigger secondary_;
  int32_t delayVariant_ = 1;
  double qualifierTime_ = 5.0;
  int32_t qualifierSingle_ = 1;
  int32_t qualifierUpper_ = 1;
  int32_t stateLogic_ = 1;
  std::bitset<krn::kSources> selected_;
  int32_t forceSecondary_ = 0;
};
