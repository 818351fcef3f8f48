// Chip registers programmed with the state of a pseudo-random generator: the state the hardware
// generator has after the requested steps is computed in software and written.
#pragma once
#include <cstdint>

#include "acquisition/hw_reg.h"
#include "hardware/memctl/prbs_models.h"

// A 32-bit seed register (the linear corrector's dither seed).
class cLfsrReg {
 public:
  explicit cLfsrReg(cHwRegNoRd<unsigned int>* reg) : reg_(reg) { lastSeed_ = gen_.state; }
  // The seed advanced n steps is written; the value written.
  uint32_t Load(uint32_t seed, int32_t n);
  uint32_t LastSeed() const { return lastSeed_; }

 private:
  cHwRegNoRd<unsigned int>* reg_;
  cPrbsGen gen_;
  uint32_t lastSeed_;
};

// A 15-bit counter register: loaded with the state from which the hardware, counting forwards,
// reaches state 1 after n steps.
class cLfsrCounterReg {
 public:
  explicit cLfsrCounterReg(cHwRegNoRd<unsigned short>* reg) : reg_(reg), gen_(15, 1) {}
  void Load(int32_t n);
  int32_t LastCount() const { return lastCount_; }

 private:
  int32_t lastCount_ = 0;
  cHwRegNoRd<unsigned short>* reg_;
  cPrbsGen gen_;
};

// A compressor PRBS register and its model.
class cPrbsReg {
 public:
  explicit cPrbsReg(cHwRegNoRd<unsigned int>* reg) : reg_(reg) {}
  // The model reset to range n and seed and stepped `step` positions; its state is written.
  uint32_t Load(uint32_t n, uint32_t seed, int32_t step);
  const cPrbsModel& Model() const { return model_; }
  cHwRegNoRd<unsigned int>* Register() const { return reg_; }

 private:
  cHwRegNoRd<unsigned int>* reg_;
  cPrbsModel model_;
};

// The reducer's pattern register and its model.
class cPatternReg {
 public:
  explicit cPatternReg(cHwRegNoRd<unsigned int>* reg) : reg_(reg) {}
  void Load(uint32_t n, int32_t type, int32_t mode, uint32_t start, int32_t eightLanes,
            int32_t seed, uint32_t step);
  const cPatternModel& Model() const { return model_; }
  cHwRegNoRd<unsigned int>* Register() const { return reg_; }

 private:
  cHwRegNoRd<unsigned int>* reg_;
  cPatternModel model_;
};
