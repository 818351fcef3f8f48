// Blocks of a memory-controller chip that shape the ADC data before the compressor and start and
// stop runs: the register-control block (the chip's front end: per port an XOR byte and bit
// manipulations, port order and Gray decoding), the gain/offset/saturation block, the linear
// corrector (two correction RAMs and a vertical-dither PRBS), and the acquisition-control block.
// Each holds pointers to objects of the chip's register map; only the linear corrector owns an
// object of its own (its dither seed register).
#pragma once
#include <cstdint>
#include <memory>

#include "hardware/memctl/prbs_regs.h"
#include "hardware/memctl/quillon_regs.h"

class cQuillonHwVars;

class cQuillonRegCtl {
 public:
  cQuillonRegCtl(cQuillonHwVars* vars, const int32_t* kind, const int32_t* portMode,
                 const cQuillonHwObjs& regs);
  void Reset();
  cQuillonRegCtl& CopyFrom(const cQuillonRegCtl& other);
  // on = 1: the port delivers the constant value; any other on: the family's XOR default again.
  void SetPortOverride(int32_t port, int32_t on, int32_t value);
  void SetZeroPortBits(int32_t port, int32_t on);
  // The swap-order field from the chip's setup and the family's port select.
  void UpdatePortSelect();

  cHwRegNoRd<u8>* xorByte[2];
  cLatchBits<u8>* reverseBits[2];
  cLatchBits<u8>* zeroLsb[2];
  cLatchBits<u8>* zeroBits[2];
  cLatchBits<u8>* swapOrder;
  cLatchBits<u8>* grayPassThru;
  cLatchBits<u8>* grayMode;
  cLatchBits<u8>* zeroWord[2];

 private:
  cQuillonHwVars* vars_;
  const int32_t* kind_;
  const int32_t* portMode_;
};

class cQuillonGosBlock {
 public:
  explicit cQuillonGosBlock(const cQuillonHwObjs& regs);
  void Reset();
  void ResetChannel(int32_t channel);
  cQuillonGosBlock& CopyFrom(const cQuillonGosBlock& other);
  // Setters of one channel (1 for a non-zero channel, else 0): the post-shift scaling code
  // (0-4: /1, /4, /16, /64, /256), the scaling for a range x (below 4, 16, 64, 256, else /256),
  // the saturation levels, the outputs at saturation, the gain and the offset.
  void SetScaling(int32_t channel, int32_t code);
  void SetScalingForRange(int32_t channel, double x);
  void SetHighLevel(int32_t channel, int32_t value);
  void SetLowLevel(int32_t channel, int32_t value);
  void SetHighOut(int32_t channel, int32_t value);
  void SetLowOut(int32_t channel, int32_t value);
  void SetGain(int32_t channel, int32_t value);
  void SetOffset(int32_t channel, int32_t value);

  cLatchBits<u8>* first;  // F8[51]/0x01
  cLatchBits<u8>* scaling[2];
  cLatchBits<u8>* passThru;
  // Per channel: high level, low level, high output, low output, gain, offset.
  cHwRegNoRd<u16>* hiLevel[2];
  cHwRegNoRd<u16>* loLevel[2];
  cHwRegNoRd<u16>* hiOut[2];
  cHwRegNoRd<u16>* loOut[2];
  cHwRegNoRd<u16>* gain[2];
  cHwRegNoRd<u16>* offset[2];
};

class cQuillonLinCor {
 public:
  cQuillonLinCor(cQuillonHwVars* vars, const int32_t* kind, const cQuillonHwObjs& regs);
  void Reset();
  // True in pass-thru; else false on a digital chip, and on an analog chip with increment-by-2.
  bool Validate(char* text) const;
  cQuillonLinCor& CopyFrom(const cQuillonLinCor& other);
  void SetPrbsScaling(int32_t s);
  // The corrector's pass-thru with option B (the families' operation).
  void SetPassThru(int32_t on, int32_t value);

  cHwRamNoRd<u16>* ram[2];
  std::unique_ptr<cLfsrReg> seed;
  cHwRegNoRd<u8>* bias;
  cLatchBits<u8>* scaling;
  cLatchBits<u8>* incrBy2;
  cLatchBits<u8>* optionA;
  cLatchBits<u8>* optionB;
  cLatchBits<u8>* passThru;
  cLatchBits<u8>* minMaxPassThru;
  uint32_t ramWords;

 private:
  cQuillonHwVars* vars_;
  const int32_t* kind_;
};

class cQuillonAcqCtl {
 public:
  cQuillonAcqCtl(cQuillonHwVars* vars, const cQuillonHwObjs& regs);
  void Reset();
  void EndReadout();
  cQuillonAcqCtl& CopyFrom(const cQuillonAcqCtl& other);

  cHwRegNoRd<u8>* portWait;  // W8[467]
  cHwRegNoRd<u8>* control;   // W8[327]
  cHwRegNoRd<u8>* value1;    // W8[328]
  cHwRegNoRd<u8>* value2;    // W8[329]
  cHwReg<u8>* status;        // R8[368]
  cHwRegNoRd<u8>* run;       // W8[527]
  cLatchBits<u8>* field450;
  cHwReg<u8>* limit[2];      // R8[376], R8[377]
  cHwRegNoRd<u8>* mode[2];   // W8[378], W8[379]

 private:
  cQuillonHwVars* vars_;
};

// Writes text (null allowed) into a caller buffer of kQuillonTextBytes.
constexpr size_t kQuillonTextBytes = 64;
void SetQuillonText(char* text, const char* s);
