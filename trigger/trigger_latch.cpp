/*
 * Bank words pass through the chip interface, which caches each one before the family's register
 * write, so reading the banks back returns the last words written without touching the hardware.
 */
#include "trigger/trigger_latch.h"

void cVexIIIF::WriteReg(int32_t reg, uint32_t value) {
  if (reg < 0 || reg >= kBankCount) return;
  cache_[reg] = value;
  WriteRegister(reg, value);
}

uint32_t cVexIIIF::GetCached(int32_t reg) const {
  return reg >= 0 && reg < kBankCount ? cache_[reg] : kUnknown;
}

void cVexIIIF::InvalidateCache() {
  for (uint32_t& v : cache_) v = kUnknown;
}

void cVexIITrig::WriteBanks(const uint32_t words[4]) {
  cVexIIIF* chip = GetChipIF();
  for (int32_t reg = cVexIIIF::kBankCount - 1; reg >= 0; --reg) chip->WriteReg(reg, words[reg]);
}

void cVexIITrig::InvalidateBanks() { GetChipIF()->InvalidateCache(); }

void cVexIITrig::ReadBanks(uint32_t words[4]) {
  cVexIIIF* chip = GetChipIF();
  for (int32_t reg = 0; reg < cVexIIIF::kBankCount; ++reg) words[reg] = chip->GetCached(reg);
}

cVexIITrig& PrimaryTriggerChip() {
  // Built on the first call; C++ makes that construction thread-safe, though not later use.
  static cVexIITrig chip;
  return chip;
}
