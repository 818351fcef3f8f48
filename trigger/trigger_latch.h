// The primary trigger chip's access: its four bank registers with their write cache, and its
// trigger-seen latch, which the autoscale searches read.
//
// The board family installs the chip interface of its primary trigger chip (a `cVexIIIF`
// subclass) in the chip's access object (`cVexIITrig`). Until it does, the stand-in interface
// writes nowhere and never latches, so that an autoscale without trigger hardware finds nothing
// instead of inventing a signal.
#pragma once
#include <cstdint>

// The chip interface of the primary trigger chip.
class cVexIIIF {
 public:
  static constexpr int32_t kBankCount = 4;
  // The cache's mark for a register whose value is not known.
  static constexpr uint32_t kUnknown = 0x7FFFFFFF;

  virtual ~cVexIIIF() = default;
  // Writes bank register n (0-3) and caches the value; other registers are ignored.
  void WriteReg(int32_t reg, uint32_t value);
  // The value last written to register n (kUnknown when not known or outside 0-3).
  uint32_t GetCached(int32_t reg) const;
  void InvalidateCache();

  // 1 when the chip has seen a trigger since the latch was last cleared, else 0.
  virtual int32_t IsTriggerLatched() { return 0; }
  // Clears the trigger-seen latch.
  virtual void ClearTriggerLatch() {}

 protected:
  // The family's register write.
  virtual void WriteRegister(int32_t /*reg*/, uint32_t /*value*/) {}

 private:
  uint32_t cache_[kBankCount] = {kUnknown, kUnknown, kUnknown, kUnknown};
};

// The access object of the primary trigger chip (one per process). It holds the chip interface
// the family installed, or a stand-in.
class cVexIITrig {
 public:
  cVexIIIF* GetChipIF() { return chip_ ? chip_ : &none_; }
  // The family's chip interface (not owned; null puts the stand-in back).
  void SetChipIF(cVexIIIF* chip) { chip_ = chip; }

  // Writes the four bank words, register 3 first and register 0 last.
  void WriteBanks(const uint32_t words[4]);
  // Marks the four cached values unknown (the families call it at bring-up).
  void InvalidateBanks();
  // The four cached values (the hardware is not read).
  void ReadBanks(uint32_t words[4]);

 private:
  cVexIIIF none_;
  cVexIIIF* chip_ = nullptr;
};

cVexIITrig& PrimaryTriggerChip();
