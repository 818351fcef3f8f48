// The Velmar calibration steps of the Ostrel converters: each runs one of the sequences of the
// calibration manager of the chip serving its channel (the full calibration "Ostrel", the slice
// calibration "OstrTest", the vertical one "Ostr. Vert", the init step alone "Ostrel Test Cal"
// and the peaking step "Peaking"). Static singletons that the family's manager lists.
#pragma once
#include <cstdint>

#include "calibration/cal_step.h"

namespace Velmar {

class cVelmarOstrelCalMgr;

class cVelmarOstrelStep : public cCal {
 public:
  explicit cVelmarOstrelStep(const char* name) : cCal(1, name) {}
  int32_t Run(int32_t channel) override;
  void NameValues(int32_t /*first*/) override {}
  void RecordValues(int32_t /*first*/) override {}
  int32_t GetChannel() const { return channel_; }

 protected:
  // The sequence of the step on the chip's calibration manager.
  virtual int32_t RunOn(cVelmarOstrelCalMgr& mgr, int32_t channel) = 0;

 private:
  int32_t channel_ = 0;
};

class cOstrelCal : public cVelmarOstrelStep {
 public:
  cOstrelCal() : cVelmarOstrelStep("Ostrel") {}
  // Every chip's calibration data to the defaults, timing included.
  void SetDefaults(int32_t channel) override;

 protected:
  int32_t RunOn(cVelmarOstrelCalMgr& mgr, int32_t channel) override;
};

class cOstrelSliceCal : public cVelmarOstrelStep {
 public:
  cOstrelSliceCal() : cVelmarOstrelStep("OstrTest") {}

 protected:
  int32_t RunOn(cVelmarOstrelCalMgr& mgr, int32_t channel) override;
};

class cOstrelVertCal : public cVelmarOstrelStep {
 public:
  cOstrelVertCal() : cVelmarOstrelStep("Ostr. Vert") {}

 protected:
  int32_t RunOn(cVelmarOstrelCalMgr& mgr, int32_t channel) override;
};

class cOstrelTestCal : public cVelmarOstrelStep {
 public:
  cOstrelTestCal() : cVelmarOstrelStep("Ostrel Test Cal") {}
  void MarkUncal(int32_t /*channel*/) override {}

 protected:
  int32_t RunOn(cVelmarOstrelCalMgr& mgr, int32_t channel) override;
};

class cOstrelPeakingCal : public cVelmarOstrelStep {
 public:
  cOstrelPeakingCal() : cVelmarOstrelStep("Peaking") {}
  void MarkUncal(int32_t /*channel*/) override {}

 protected:
  int32_t RunOn(cVelmarOstrelCalMgr& mgr, int32_t channel) override;
};

cOstrelCal& OstrelCal();
cOstrelSliceCal& OstrelSliceCal();
cOstrelVertCal& OstrelVertCal();
cOstrelTestCal& OstrelTestCal();
cOstrelPeakingCal& OstrelPeakingCal();

// After a converter sequence: the acquisition settings go to the hardware again; the step's
// result (passed, aborted or failed) of the sequence's.
int32_t FinishOstrelSequence(int32_t result);

// Whether the channel list of a board holds the vertical and the peaking step.
bool ListsOstrelVertCal(int32_t boardRevision);
bool ListsOstrelPeakingCal(int32_t boardRevision, int32_t boardId);

}  // namespace Velmar
