/*
 * Talks to three trigger chips by shifting address and value bits through one serial data
 * register, framed by each chip's select and strobe fields. Each chip has its own bit order and
 * strobe pattern, so the sequences are not interchangeable. The primary chip and the logic trigger
 * keep a copy of what was last sent and skip repeated values, while the secondary chip is written
 * each time. Absent registers or fields are skipped, and an absent read-back reads as 0.
 */
#include "families/kandor/kandor_trigger_if.h"

namespace Kandor {

namespace kandor_trigger_if {
constexpr int32_t kBankValueBits = 16, kBankBits = 2;
constexpr uint32_t kKrnAddressMask = 0x7F;
constexpr int32_t kLogicWordBits = 16, kLogicReadBits = 8;
constexpr uint32_t kLogicIndexMask = 0x3F, kLogicWriteFlag = 0x80, kLogicReadFlag = 0x40;
constexpr uint16_t kOtherBitsSet = 0xFFFE;
constexpr int32_t kFirstOptionRevision = 1;

template <class T>
void Set(cLatchBits<T>* field, T value) {
  if (field) field->Write(value);
}

void Shift(cHwReg<unsigned short>* data, uint16_t bit) {
  if (data) data->Write(bit);
}
}  // namespace kandor_trigger_if

// ---- the primary chip

void cKandorVexIIIF::WriteRegister(int32_t reg, uint32_t value) {
  using namespace kandor_trigger_if;
  const int32_t bank = reg & 3;
  const uint16_t v = static_cast<uint16_t>(value & 0xFFFF);
  // The copy must match the chip for this shortcut to hold; a register changed by another route
  // would not be rewritten.
  if (banks_[bank] == v) return;
  banks_[bank] = v;
  Set<unsigned short>(p_.select, 1);
  Set<unsigned short>(p_.strobe1, 1);
  for (int32_t b = 0; b < kBankValueBits; ++b) Shift(p_.serialData, (v >> b) & 1);
  // The bank follows its value, low bit first: register 6 is bank 2 (6 & 3) and goes out as 0,
  // then 1.
  for (int32_t b = 0; b < kBankBits; ++b) Shift(p_.serialData, (bank >> b) & 1);
  // Strobe 1 rests high here, and the low-to-high pulse comes once all 18 bits are out.
  Set<unsigned short>(p_.strobe1, 0);
  Set<unsigned short>(p_.strobe1, 1);
  Set<unsigned short>(p_.select, 0);
}

int32_t cKandorVexIIIF::IsTriggerLatched() {
  return p_.readBack && (p_.readBack->Read() & kReadMask) ? 1 : 0;
}

void cKandorVexIIIF::ClearTriggerLatch() {
  if (p_.reset) p_.reset->Write(1);
}

// ---- the secondary chip

cKandorKrnIF::cKandorKrnIF(const sTrigSerialPorts& ports) : p_(ports) {
  kandor_trigger_if::Set<unsigned short>(p_.strobe1, 0);
}

// Counts down from the top bit, so word 5 in 3 bits goes out as 1, 0, 1.
void cKandorKrnIF::SendBits(uint32_t word, int32_t bits) {
  for (int32_t b = bits - 1; b >= 0; --b) kandor_trigger_if::Shift(p_.serialData, (word >> b) & 1);
}

void cKandorKrnIF::WriteChip(int32_t reg, uint32_t value) {
  using namespace kandor_trigger_if;
  Set<unsigned short>(p_.select, 1);
  Set<unsigned short>(p_.strobe1, 0);
  Set<unsigned short>(p_.strobe2, 0);
  SendBits(value, kValueBits);
  SendBits(static_cast<uint32_t>(reg) & kKrnAddressMask, kAddressBits);
  Set<unsigned short>(p_.strobe1, 1);
  Set<unsigned short>(p_.strobe1, 0);
  Set<unsigned short>(p_.select, 0);
}

uint32_t cKandorKrnIF::ReadChip(int32_t reg) {
  using namespace kandor_trigger_if;
  Set<unsigned short>(p_.select, 1);
  Set<unsigned short>(p_.strobe1, 0);
  Set<unsigned short>(p_.strobe2, 0);
  SendBits(static_cast<uint32_t>(reg) & kKrnAddressMask, kAddressBits);
  Set<unsigned short>(p_.strobe2, 1);
  Set<unsigned short>(p_.strobe2, 0);
  uint32_t result = 0;
  for (int32_t b = kValueBits - 1; b >= 0; --b) {
    // The first bit is already present after the read strobe, so each pass samples before it
    // shifts. The logic trigger's read does the reverse.
    if (p_.readBack && (p_.readBack->Read() & kReadMask)) result |= 1u << b;
    Shift(p_.serialData, 0);
  }
  Set<unsigned short>(p_.select, 0);
  return result;
}

// Leaves the strobe high; the next chip access drives it low again before shifting.
void cKandorKrnIF::Strobe() { kandor_trigger_if::Set<unsigned short>(p_.strobe1, 1); }

void cKandorKrnIF::Reset() {
  if (p_.reset) p_.reset->Write(1);
}

// ---- the logic trigger

cKandorLogicTrigIF::cKandorLogicTrigIF(const sTrigSerialPorts& ports) : p_(ports) {
  kandor_trigger_if::Set<unsigned short>(p_.strobe1, 1);
}

void cKandorLogicTrigIF::RestoreSharedLine() {
  if (p_.sharedLine) p_.sharedLine->Write(p_.sharedLine->GetValue());
}

void cKandorLogicTrigIF::WriteRegister(int32_t reg, uint32_t value) {
  using namespace kandor_trigger_if;
  // Done ahead of the cache test, so the shared line is rewritten even when nothing is sent.
  RestoreSharedLine();
  const uint32_t index = static_cast<uint32_t>(reg) & kLogicIndexMask;
  const uint8_t v = static_cast<uint8_t>(value & 0xFF);
  // The mask lets through indexes up to 63 but the cache holds 50, so 50 to 63 are dropped here
  // before they can index past its end.
  if (index >= static_cast<uint32_t>(kRegisters) || cache_[index] == v) return;
  cache_[index] = v;
  Set<unsigned short>(p_.select, 1);
  // Register 3 with value 0x12 gives 0x8312, sent from its lowest bit up.
  const uint32_t word = ((index | kLogicWriteFlag) << 8) | v;
  for (int32_t b = 0; b < kLogicWordBits; ++b)
    Shift(p_.serialData, static_cast<uint16_t>(((word >> b) & 1) | kOtherBitsSet));
  // Strobe 2 pulses inside the low period of strobe 1; reads use the same pulse to end the
  // address.
  Set<unsigned short>(p_.strobe1, 0);
  Set<unsigned short>(p_.strobe2, 0);
  Set<unsigned short>(p_.strobe2, 1);
  Set<unsigned short>(p_.strobe1, 1);
  Set<unsigned short>(p_.select, 0);
}

uint32_t cKandorLogicTrigIF::ReadRegister(int32_t reg) {
  using namespace kandor_trigger_if;
  RestoreSharedLine();
  Set<unsigned short>(p_.select, 1);
  // Register 3 becomes 0x43. The read goes to the chip and leaves the cache alone.
  const uint32_t address = (static_cast<uint32_t>(reg) & kLogicIndexMask) | kLogicReadFlag;
  for (int32_t b = 0; b < kLogicReadBits; ++b) Shift(p_.serialData, (address >> b) & 1);
  Set<unsigned short>(p_.strobe1, 0);
  Set<unsigned short>(p_.strobe2, 0);
  Set<unsigned short>(p_.strobe2, 1);
  uint32_t result = 0;
  for (int32_t b = 0; b < kLogicReadBits; ++b) {
    // The shift comes first and brings out the bit sampled next.
    Shift(p_.serialData, 0);
    if (p_.readBack && (p_.readBack->Read() & kReadMask)) result |= 1u << b;
  }
  Set<unsigned short>(p_.strobe1, 1);
  Set<unsigned short>(p_.select, 0);
  return result;
}

// ---- the primary chip's model

cKandorVexIIPrimaryTrigger::cKandorVexIIPrimaryTrigger(cVexIITrig* banks, cDac* clockDac,
                                                       cDac* dataDac, const sVexCalRecord& cal,
                                                       cLatchBits<unsigned int>* optionField,
                                                       int32_t revision)
    : cVexIIPrimaryTrigger(banks, clockDac, dataDac, cal, VexBitTable(eVexFamily::kKandor)),
      option_(optionField),
      revision_(revision) {}

void cKandorVexIIPrimaryTrigger::SourceHook(int32_t flag) {
  // Both tests are needed: a board of a later revision may still have been given a null field.
  if (revision_ >= kandor_trigger_if::kFirstOptionRevision && option_)
    option_->Write(flag ? 1 : 0);
}

}  // namespace Kandor
