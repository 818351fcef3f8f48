/*
 * Moves a software generator to the requested position, then writes its state to the register.
 * Each load starts again from a given seed, so equal arguments write equal words.
 */
#include "hardware/memctl/prbs_regs.h"

namespace {
// Without a register the value is still returned, and the callers' models still move.
template <class T>
T WriteReg(cHwRegNoRd<T>* reg, T v) {
  return reg ? reg->Write(v) : v;
}
}  // namespace

uint32_t cLfsrReg::Load(uint32_t seed, int32_t n) {
  lastSeed_ = seed;
  gen_.state = seed;
  if (n >= 0)
    gen_.Advance(static_cast<uint32_t>(n));
  else
    gen_.Retreat(static_cast<uint32_t>(-static_cast<int64_t>(n)));
  return WriteReg(reg_, gen_.state);
}

// Stepping back from state 1 gives the start value; a negative n steps forwards.
void cLfsrCounterReg::Load(int32_t n) {
  lastCount_ = n;
  gen_.state = 1;
  if (n >= 0)
    gen_.Retreat(static_cast<uint32_t>(n));
  else
    gen_.Advance(static_cast<uint32_t>(-static_cast<int64_t>(n)));
  WriteReg(reg_, static_cast<unsigned short>(gen_.state));
}

// Only the state is written, not the lane: for n = 2, steps 0 to 3 all write the seed.
uint32_t cPrbsReg::Load(uint32_t n, uint32_t seed, int32_t step) {
  model_.Reset(n, seed);
  model_.Step(step);
  return WriteReg(reg_, model_.Generator().state);
}

void cPatternReg::Load(uint32_t n, int32_t type, int32_t mode, uint32_t start, int32_t eightLanes,
                       int32_t seed, uint32_t step) {
  model_.Reset(n, type, mode, start, eightLanes, seed);
  model_.Step(step);
  WriteReg(reg_, model_.Generator().state);
}
