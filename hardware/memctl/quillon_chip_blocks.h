// The configuration blocks of a memory-controller chip that sit between the front end and the
// acquisition memory or on the read-out side: the compressor (first decimation stage, its
// interval, type, channel delays and PRBS seeds), the baseline (smoothing) filter, the waveform
// reconstruction, the min/max correction, the ADC-slice block (clock control latches and the 22
// slice delays) and the activity monitor. Each block holds pointers to objects of the chip's
// register map and keeps no state of its own beyond what the register shadows hold, so that a
// configuration can be checked and copied without reading the chip.
//
// Arguments outside the chip's tables (decimation types 0-11, interval 0, delay indexes 0-21,
// phases 0-7, channels 0-1) are refused: the operation returns false and writes nothing.
#pragma once
#include <cstdint>
#include <memory>

#include "hardware/memctl/prbs_regs.h"
#include "hardware/memctl/quillon_regs.h"

class cQuillonHwVars;
class cQuillonTimer;

// Compressor.
class cQuillonChanCfg {
 public:
  cQuillonChanCfg(cQuillonHwVars* vars, const int32_t* kind, const int32_t* portMode,
                  const cQuillonHwObjs& regs);

  // flag in a two-channel setup, its negation in a one-channel setup: the register set (0 or 1)
  // that serves logical channel `flag`.
  int32_t SelectChannelSet(int32_t flag) const;
  bool Validate(char* text) const;
  cQuillonChanCfg& CopyFrom(const cQuillonChanCfg& other);
  void ResetForMode();
  int32_t SetChannelEnable(int32_t flag);
  // The compressor's input: 1 takes the partner chip's input (the second-set latch), 0 its own.
  void SetInputSelect(int32_t partner) { secondSet->Write(static_cast<u8>(partner ? 1 : 0)); }
  void SetRateRange(double rate);
  uint32_t RoundInterval(uint32_t n) const;
  static uint32_t MaxDelay(uint32_t n, uint32_t div);
  void GetIntervalLimits(uint32_t* minimum, uint32_t* step, uint32_t* maximum) const;
  bool IsTypeAllowed(int32_t type) const;
  uint32_t GetDelay(int32_t channel) const;
  uint32_t GetSeed(int32_t channel) const;
  uint8_t GetFieldSkip(int32_t channel) const;

  // Interval register, output sample rate, HiRes shift and rate range; false for interval 0.
  bool SetInterval(uint32_t n);
  // The type's code and, for types 0, 8 and 11, its interval; false outside 0-11.
  bool SetType(int32_t type);
  // The PRBS register of the set serving the channel and that set's delay (lane position);
  // false for a channel other than 0 and 1.
  bool LoadPrbsSeed(int32_t channel, uint32_t seed, int32_t step);
  // A random non-zero seed when the type needs one and the channel is used, else 0.
  uint32_t GetPrbsSeed(int32_t channel) const;
  void Reset();

  int32_t Type() const { return type_; }
  double OutputRate() const { return rate_; }
  uint32_t Interval() const { return interval->GetShadow(); }

  cHwRegNoRd<u32>* interval;
  cHwRegNoRd<u32>* delay[2];
  std::unique_ptr<cPrbsReg> prbs[2];
  cHwRegNoRd<u8>* hiResShift;
  cHwRegNoRd<u8>* fieldSkip[2];
  cLatchBits<u16>* typeCode;
  cLatchBits<u16>* channelEnable;
  cLatchBits<u8>* rateRange;
  cLatchBits<u8>* secondSet;

 private:
  bool TwoChannel() const;
  bool ChannelUsed(int32_t channel) const;

  cQuillonHwVars* vars_;
  const int32_t* kind_;
  const int32_t* portMode_;
  int32_t type_ = 0;
  double rate_ = 1.0;
};

// Baseline (smoothing) filter.
class cQuillonSmoothFilter {
 public:
  cQuillonSmoothFilter(const int32_t* kind, const cQuillonHwObjs& regs);
  bool Check(int32_t dataType, char* text) const;
  void Reset();
  cQuillonSmoothFilter& CopyFrom(const cQuillonSmoothFilter& other);

  cLatchBits<u8>* threshold;
  cLatchBits<u8>* passThru;

 private:
  const int32_t* kind_;
};

// Waveform reconstruction.
class cQuillonWfmRecon {
 public:
  static constexpr int32_t kRams = 8;
  cQuillonWfmRecon(const int32_t* kind, const cQuillonHwObjs& regs);
  bool Check(int32_t dataType, char* text) const;
  void Reset();
  cQuillonWfmRecon& CopyFrom(const cQuillonWfmRecon& other);
  // False for an index past the eight RAMs.
  bool WriteCoef(uint32_t index, uint16_t value);
  // 1 bypasses the chip's reconstruction (the software reconstructs), 0 enables it.
  void SetReconBypass(int32_t flag) { passThru->Write(flag ? 1 : 0); }

  cLatchBits<u8>* ratio;
  cLatchBits<u8>* passThru;
  cLatchBits<u8>* phase;
  cLatchBits<u8>* coefId;
  cLatchBits<u8>* control;
  uint32_t state[2] = {0, 1};
  uint32_t ramWords;
  cHwRamNoRd<u16>* ram[kRams];

 private:
  const int32_t* kind_;
};

// Min/max correction.
class cQuillonMinMaxCorrect {
 public:
  explicit cQuillonMinMaxCorrect(const cQuillonHwObjs& regs);
  void Reset();
  cQuillonMinMaxCorrect& CopyFrom(const cQuillonMinMaxCorrect& other);
  void Strobe() { strobe->Write(1); }

  cHwRegNoRd<u8>* select;
  cHwRegNoRd<u8>* strobe;
  cHwRegNoRd<u8>* value[16];
  cHwReg<u32>* word[16];
};

// ADC-slice block.
class cQuillonSliceBlock {
 public:
  static constexpr int32_t kLatches = 15;
  cQuillonSliceBlock(cQuillonHwVars* vars, const int32_t* kind, const int32_t* master,
                     int32_t familyValue, cQuillonTimer* timer, const cQuillonHwObjs& regs);
  // False for an index outside 0-21 or a phase outside 0-7.
  bool SetDelay(int32_t index, int32_t phase);
  void LoadDefaults();
  void StepPhases();
  void RestorePhases();
  void Clear();
  // Latch n, counted 1-15; null outside.
  cLatchBits<u8>* Latch(int32_t n) const;
  // A read of R3: posted writes reach the chip.
  void Flush() { reg[2]->Read(); }
  cQuillonTimer* Timer() const { return timer_; }
  int32_t FamilyValue() const { return familyValue_; }
  int32_t IsMaster() const { return *master_; }

  cLatchBits<u8>* latch[kLatches];
  cHwReg<u8>* reg[3];  // R1, R2, R3 (the status register)
  cHwRegNoRd<u8>* delay[22];

 private:
  uint8_t Adjusted(int32_t phase) const;

  cQuillonHwVars* vars_;
  const int32_t* kind_;
  const int32_t* master_;
  int32_t familyValue_;
  cQuillonTimer* timer_;
  int32_t oddStep_ = 2, evenStep_ = 0, saved_ = 0;
  uint8_t savedDelay_[22] = {};
};

// Activity monitor.
class cQuillonActivity {
 public:
  cQuillonActivity(cQuillonHwVars* vars, const int32_t* kind, const cQuillonHwObjs& regs);
  void Reset();
  cQuillonActivity& CopyFrom(const cQuillonActivity& other);

  cHwReg<u16>* capture[2];   // max in the high byte, min in the low
  cHwReg<u16>* activity[2];  // low half, high half
  cHwReg<u32>* readout;
  cLatchBits<u8>* familyDefault;
  cLatchBits<u8>* analogEnable;

 private:
  cQuillonHwVars* vars_;
  const int32_t* kind_;
};
