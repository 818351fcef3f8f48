/*
 * Carries register traffic from the trigger code to the secondary chip in two layers. The port
 * forwards each call to the chip interface it was given, or does nothing and returns a neutral
 * value when it has none. The interface checks the register number and drops writes that repeat
 * the cached value, so sending a whole image costs only the registers that changed.
 */
#include "trigger/drivers/krn_reg_port.h"

cKrnRegPort* g_pKrnRegPort = nullptr;

namespace krn_reg_port {
bool ValidRegister(int32_t reg) { return reg >= 0 && reg < kKrnRegisterCount; }
}  // namespace krn_reg_port

cKrnIF::cKrnIF() { cache_.fill(kKrnCacheInvalid); }

void cKrnIF::WriteRegister(int32_t reg, uint32_t value) {
  if (!krn_reg_port::ValidRegister(reg)) return;
  auto& cached = cache_[static_cast<size_t>(reg)];
  if (cached == value) return;
  cached = value;
  WriteChip(reg, value);
}

// Reads go to the chip each time; they neither use nor refresh the cache.
uint32_t cKrnIF::ReadRegister(int32_t reg) { return krn_reg_port::ValidRegister(reg) ? ReadChip(reg) : 0; }

uint32_t cKrnIF::Cached(int32_t reg) const {
  return krn_reg_port::ValidRegister(reg) ? cache_[static_cast<size_t>(reg)] : kKrnCacheInvalid;
}

void cKrnIF::SetCached(int32_t reg, uint32_t value) {
  if (krn_reg_port::ValidRegister(reg)) cache_[static_cast<size_t>(reg)] = value;
}

void cKrnRegPort::Write(int32_t reg, uint32_t value) {
  if (chip_) chip_->WriteRegister(reg, value);
}

// Going downwards means register 0 reaches the chip last, and a control register follows the data
// registers numbered above it. cKrnSecondaryTrigger::PulseLoad depends on this order.
void cKrnRegPort::WriteAll(const uint32_t (&values)[kKrnWriteRegisterCount]) {
  for (int32_t reg = kKrnWriteRegisterCount - 1; reg >= 0; --reg) Write(reg, values[reg]);
}

uint32_t cKrnRegPort::Read(int32_t reg) { return chip_ ? chip_->ReadRegister(reg) : 0; }

void cKrnRegPort::ReadAll(uint32_t (&out)[kKrnRegisterCount]) {
  for (int32_t reg = kKrnRegisterCount - 1; reg >= 0; --reg) out[reg] = Read(reg);
}

void cKrnRegPort::Strobe() {
  if (chip_) chip_->Strobe();
}

void cKrnRegPort::InvalidateCache() {
  if (!chip_) return;
  // Only the marks change here; nothing is sent until the next write.
  for (int32_t reg = 0; reg < kKrnWriteRegisterCount; ++reg) chip_->SetCached(reg, kKrnCacheInvalid);
}

uint32_t cKrnRegPort::GetCached(int32_t reg) const { return chip_ ? chip_->Cached(reg) : kKrnCacheInvalid; }

void cKrnRegPort::GetCachedAll(uint32_t (&out)[kKrnWriteRegisterCount]) const {
  for (int32_t reg = 0; reg < kKrnWriteRegisterCount; ++reg) out[reg] = GetCached(reg);
}

const sKrnCalConstants& KrnCalDefaults() {
  static const sKrnCalConstants kDefaults{};
  return kDefaults;
}
