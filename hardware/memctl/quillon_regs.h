// The register map of one memory-controller chip: its 4096-byte register window (registers at
// chip offsets 0-767, write-only RAM windows at 768-2047, a second register bank at offset + 2048)
// as one object per register, bit field and RAM window, over which the chip's blocks are wired;
// indexed access to the 187 registers of the description table; byte access to the window; and
// the register self test.
//
// Offsets are the chip's own, big-endian within each 32-bit word: the hardware map reaches an
// 8-bit register at host offset n XOR 3 and a 16-bit one at n XOR 2 (the register templates'
// lane swap). Two maps:
//   cHwQuillonHwObjs   the real chip through its mapped window; unmapped (no hardware, or the
//                      saved-state chip) the same objects work on a private 4096-byte image;
//   cSimQuillonHwObjs  the simulated chip: every access is a request of the simulator client at
//                      the slot's simulator base + offset, the same offset for every width.
// Both take an element index for indexed register accesses and a bit number for set and clear.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "acquisition/hw_reg.h"
#include "hardware/memctl/quillon_ram.h"

class cQuillonSimClient;

using u8 = unsigned char;
using u16 = unsigned short;
using u32 = unsigned int;

constexpr uint32_t kQuillonWindowBytes = 4096;
constexpr uint32_t kQuillonSecondBank = 2048;
constexpr int32_t kQuillonRegRows = 187;
constexpr int32_t kQuillonRegObjects = 247;
constexpr uint32_t kQuillonChipIdOffset = 531;
// Rows of the description table the service tools name: the status register and the DI run.
constexpr int32_t kQuillonRowStatus = 138, kQuillonRowDiRun = 175;
// The activeBank argument of WriteReg that writes the first (active) bank.
constexpr int32_t kQuillonFirstBank = 1;

// A row of the register description table.
struct sQuillonRegRow {
  uint16_t offset;
  uint8_t width;  // bits: up to 8 one byte, up to 16 two, else four
  uint8_t tested;
  uint8_t notWritable;
  uint8_t notReadable;
};
// Row 0-186, or null.
const sQuillonRegRow* QuillonRegRow(int32_t row);
// Bytes of an access of `width` bits.
uint32_t QuillonAccessBytes(uint32_t widthBits);

class cQuillonHwObjs {
 public:
  cQuillonHwObjs(const cQuillonHwObjs&) = delete;
  cQuillonHwObjs& operator=(const cQuillonHwObjs&) = delete;
  virtual ~cQuillonHwObjs();

  // count bytes from offset (false when count is 0 or the range leaves the window).
  virtual bool ReadBytes(uint32_t offset, uint8_t* buffer, uint32_t count) = 0;
  virtual bool WriteBytes(uint32_t offset, uint8_t value, uint32_t count) = 0;
  // A table row by its width; false for a row outside the table or without that access. The
  // write goes to the second bank (offset + 2048) when activeBank is 0.
  virtual bool ReadReg(int32_t row, uint32_t* value) = 0;
  virtual bool WriteReg(int32_t row, uint32_t value, int32_t activeBank) = 0;
  // Hooks of the simulated map.
  virtual void SetTwoChannel(int32_t /*slot*/, int32_t /*on*/) {}
  virtual void StepStimulus() {}

  // Writes the two patterns into every tested row, reads them back by register and by byte, and
  // puts the saved values back. True when everything read back.
  bool TestRegisters();

  // The objects, by chip offset (and mask for a field); null when the map has none there.
  cHwReg<u8>* Reg8(uint32_t offset) const;
  cHwReg<u16>* Reg16(uint32_t offset) const;
  cHwReg<u32>* Reg32(uint32_t offset) const;
  cHwRegNoRd<u8>* NoRd8(uint32_t offset) const;
  cHwRegNoRd<u16>* NoRd16(uint32_t offset) const;
  cHwRegNoRd<u32>* NoRd32(uint32_t offset) const;
  cLatchBits<u8>* Latch8(uint32_t offset, u8 mask) const;
  cLatchBits<u16>* Latch16(uint32_t offset, u16 mask) const;
  cLatchBits<u32>* Latch32(uint32_t offset, u32 mask) const;
  cHwRamNoRd<u16>* Ram(uint32_t offset) const;

  uint32_t RegisterBase() const { return base_; }
  uintptr_t Last8() const { return last8_; }
  uintptr_t Last16() const { return last16_; }
  uintptr_t Last32() const { return last32_; }
  struct sMismatch {
    uint32_t count = 0;
    int32_t row = -1;
    uint32_t expected = 0;
    uint32_t read = 0;
  };
  const sMismatch& Mismatch() const { return mismatch_; }

 protected:
  // Builds the 247 objects: over window + offset with the lane swap (hardware map), or, with a
  // client, as requests at simBase + offset (simulated map).
  cQuillonHwObjs() = default;
  void Build(volatile uint8_t* window, cQuillonSimClient* client, uint32_t simBase);
  void SetLast(uint32_t bytes, uintptr_t address);

  uint32_t base_ = 0;

 private:
  struct sObject;
  void Record(int32_t row, uint32_t expected, uint32_t read, bool* ok, bool* stop);

  std::vector<sObject> objects_;  // in declaration order
  uintptr_t last8_ = 0, last16_ = 0, last32_ = 0;
  // Field shadows: 8-bit shadows by number (4-5 and 20-23 are the wider ones below).
  u8 shadow8_[37] = {};
  u16 shadow16_ = 0;
  u32 shadow32_ = 7;
  sMismatch mismatch_;
};

class cHwQuillonHwObjs : public cQuillonHwObjs {
 public:
  // Over the mapped window at `base` when mapped, else over the private image.
  cHwQuillonHwObjs(volatile void* base, bool mapped);
  ~cHwQuillonHwObjs() override;

  bool ReadBytes(uint32_t offset, uint8_t* buffer, uint32_t count) override;
  bool WriteBytes(uint32_t offset, uint8_t value, uint32_t count) override;
  bool ReadReg(int32_t row, uint32_t* value) override;
  bool WriteReg(int32_t row, uint32_t value, int32_t activeBank) override;

  bool IsMapped() const { return mapped_; }
  volatile uint8_t* Window() const { return window_; }

 private:
  volatile uint8_t* Host(uint32_t offset, uint32_t bytes) const;

  bool mapped_;
  std::unique_ptr<uint8_t[]> image_;
  volatile uint8_t* window_;
};

class cSimQuillonHwObjs : public cQuillonHwObjs {
 public:
  // simBase: (slot + 1) x 0x10000000.
  cSimQuillonHwObjs(uint32_t simBase, cQuillonSimClient* client);
  ~cSimQuillonHwObjs() override;

  bool ReadBytes(uint32_t offset, uint8_t* buffer, uint32_t count) override;
  bool WriteBytes(uint32_t offset, uint8_t value, uint32_t count) override;
  bool ReadReg(int32_t row, uint32_t* value) override;
  bool WriteReg(int32_t row, uint32_t value, int32_t activeBank) override;
  void SetTwoChannel(int32_t slot, int32_t on) override;
  void StepStimulus() override;

 private:
  cQuillonSimClient* client_;
};

// The simulator base of a slot: (slot + 1) x 0x10000000.
uint32_t QuillonSimBase(int32_t slot);
// The identity byte of a mapped window (chip offset 531), and the slot index it gives: 1-5 for
// identities 2-6, else 0.
uint8_t GetChipIdByte(volatile const void* mappedBase);
int32_t GetChipIdIndex(volatile const void* mappedBase);
