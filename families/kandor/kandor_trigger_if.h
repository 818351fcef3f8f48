// The Kandor board's trigger-chip interfaces: the primary chip's four banks, the secondary
// chip's registers and the logic trigger's registers, each shifted bit by bit through the
// board's serial data register under its select and strobe fields, with read-backs on bit 0x800
// (primary) or 0x10 (secondary, logic) of the read-back register. The primary chip's model on
// this board drives the primary-trigger option field on boards from revision 1.
#pragma once
#include <cstdint>
#include <memory>

#include "acquisition/hw_reg.h"
#include "trigger/drivers/krn_reg_port.h"
#include "trigger/drivers/logic_trig.h"
#include "trigger/drivers/vex_primary.h"
#include "trigger/trigger_latch.h"

namespace Kandor {

// What the interfaces drive: the serial data and read-back registers, a reset register, and the
// fields of the select and strobe registers.
struct sTrigSerialPorts {
  cHwReg<unsigned short>* serialData = nullptr;
  cHwReg<unsigned short>* readBack = nullptr;
  cHwReg<unsigned int>* reset = nullptr;
  cLatchBits<unsigned short>* select = nullptr;   // strobe A, or the chip select
  cLatchBits<unsigned short>* strobe1 = nullptr;  // strobe B, the load strobe, or strobe 1
  cLatchBits<unsigned short>* strobe2 = nullptr;  // the read strobe, or strobe 2
  // The logic chip rewrites this shared probe line from its shadow before each access.
  cLatchBits<unsigned short>* sharedLine = nullptr;
};

class cKandorVexIIIF : public cVexIIIF {
 public:
  static constexpr uint16_t kReadMask = 0x800;
  explicit cKandorVexIIIF(const sTrigSerialPorts& ports) : p_(ports) {}
  // The chip's trigger read-back.
  int32_t IsTriggerLatched() override;
  // The chip's reset.
  void ClearTriggerLatch() override;
  uint16_t Cached(int32_t reg) const { return banks_[reg & 3]; }

 protected:
  // 16 value bits then 2 bank bits, least significant first, between the strobes; a value the
  // bank holds already (the banks start at 0) is not sent.
  void WriteRegister(int32_t reg, uint32_t value) override;

 private:
  sTrigSerialPorts p_;
  uint16_t banks_[kBankCount] = {};
};

class cKandorKrnIF : public cKrnIF {
 public:
  static constexpr uint16_t kReadMask = 0x10;
  static constexpr int32_t kAddressBits = 7, kValueBits = 32;
  // The load strobe starts low.
  explicit cKandorKrnIF(const sTrigSerialPorts& ports);
  void Strobe() override;
  void Reset();

 protected:
  // 32 value bits then 7 address bits, most significant first, then the load strobe pulsed.
  void WriteChip(int32_t reg, uint32_t value) override;
  // The address out, the read strobe pulsed, 32 bits in, most significant first.
  uint32_t ReadChip(int32_t reg) override;

 private:
  void SendBits(uint32_t word, int32_t bits);
  sTrigSerialPorts p_;
};

class cKandorLogicTrigIF : public cLogicTrigIF {
 public:
  static constexpr uint16_t kReadMask = 0x10;
  static constexpr int32_t kRegisters = 50;
  // Strobe 1 starts high.
  explicit cKandorLogicTrigIF(const sTrigSerialPorts& ports);
  uint8_t Cached(int32_t reg) const { return cache_[reg % kRegisters]; }

 protected:
  // The word (index | 0x80) x 256 + value, 16 bits least significant first, every other bit of
  // each data write set; a value the register holds already (they start at 0) is not sent.
  void WriteRegister(int32_t reg, uint32_t value) override;
  // The index | 0x40 out, 8 bits in, least significant first.
  uint32_t ReadRegister(int32_t reg) override;

 private:
  void RestoreSharedLine();
  sTrigSerialPorts p_;
  uint8_t cache_[kRegisters] = {};
};

// The primary chip's model on this board: its option (from board revision 1) in the option field.
class cKandorVexIIPrimaryTrigger : public cVexIIPrimaryTrigger {
 public:
  cKandorVexIIPrimaryTrigger(cVexIITrig* banks, cDac* clockDac, cDac* dataDac,
                             const sVexCalRecord& cal, cLatchBits<unsigned int>* optionField,
                             int32_t revision);
  // The option field takes the flag (1 for source 37); revision-0 boards have no field.
  void SourceHook(int32_t flag) override;

 private:
  cLatchBits<unsigned int>* option_;
  int32_t revision_;
};

}  // namespace Kandor
