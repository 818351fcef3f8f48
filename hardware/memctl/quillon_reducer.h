// The reducer: the read-out side of a memory-controller chip. It reduces the stored samples once
// more on the way out (decimation by an interval, peak or averaging modes, row skip), scales
// averaged results, selects the read-out channel and addresses the read-out transfer, driven by
// the reducer table of (decimation type, reducer mode) rows (reducer_rules.h).
#pragma once
#include <cstdint>
#include <memory>

#include "hardware/memctl/prbs_regs.h"
#include "hardware/memctl/quillon_regs.h"

class cQuillonHwVars;
class cQuillonAcqMem;
class cQuillonChanCfg;
class cQuillonWfmRecon;

class cQuillonReducer {
 public:
  cQuillonReducer(cQuillonHwVars* vars, const int32_t* kind, const int32_t* portMode,
                  const cQuillonAcqMem* acqMem, const cQuillonChanCfg* compressor,
                  const cQuillonWfmRecon* recon, const cQuillonHwObjs& regs);

  void LoadFromConfig();
  // False (nothing written) for a mode outside 0-10.
  bool SetDecimationMode(int32_t mode);
  void SetInterval(uint32_t n);
  void SetReadoutScale(uint32_t n);
  void SetOutputMode(int32_t twoChannel);
  void Reset();
  int32_t GetPatternSeed() const;
  bool IsSeedValid(int32_t seed) const;
  bool IsChannelEnabled(int32_t channel) const;
  bool Validate(char* text) const;
  void SetReadout(uint32_t start, uint32_t address, uint32_t count);
  void SetReadoutAt(uint32_t address, uint32_t count);
  bool IsReadoutValid(uint32_t start, uint32_t count, uint32_t extra) const;
  uint32_t GetMinStart(int32_t channelSelect) const;
  void LoadPattern(int32_t seed, uint32_t start, uint32_t step);
  cQuillonReducer& CopyFrom(const cQuillonReducer& other);
  uint32_t GetInterval() const { return intervalReg->GetShadow(); }
  uint32_t GetSampleInterval() const;
  // Words of one memory row: devices x 4 on the digital chip, x 8 otherwise.
  uint32_t RowSize() const;
  // Whether the read-out may skip rows: in a mode that skips (1 or 9, or 2 from interval 16 on)
  // with rows shorter than the interval.
  bool CanSkipRows() const;
  // The type the filters check: the decimation type with 0 taken as 1 and 8 as 9.
  int32_t EffectiveDataType() const;

  int32_t Mode() const { return mode_; }
  int32_t Type() const { return type_; }
  uint32_t Divisor() const { return divisor_; }
  int32_t Shift() const { return shift_; }
  int32_t ShiftBase() const { return shiftBase_; }

  cLatchBits<u8>* modeCode;     // F8[264]/0xFC
  cLatchBits<u8>* twoChannel;   // F8[264]/0x02
  cLatchBits<u8>* rowSkip;      // F8[264]/0x01
  cLatchBits<u8>* readoutCode;  // F8[280]/0x1F
  cLatchBits<u8>* channelSelect;  // F8[280]/0x20
  cLatchBits<u8>* f293_40;
  cLatchBits<u8>* readoutAt;    // F8[451]/0x04
  cLatchBits<u8>* f36_02;
  cHwRegNoRd<u8>* portWait;     // W8[467]
  cHwRegNoRd<u8>* hiResShift;   // W8[265]
  cHwRegNoRd<u16>* scale;       // W16[266]
  std::unique_ptr<cPatternReg> pattern;  // W32[272]
  cHwRegNoRd<u32>* intervalReg;  // W32[276]
  cHwRegNoRd<u32>* readoutStart; // W32[288]
  cHwRegNoRd<u32>* readoutAddress;  // W32[452]
  cHwRegNoRd<u32>* w456;
  cHwReg<u32>* transferCount;    // R32[460]

 private:
  void UpdateRowSkip();
  bool IsRowSkipMode() const;

  cQuillonHwVars* vars_;
  const int32_t* kind_;
  const int32_t* portMode_;
  const cQuillonAcqMem* acqMem_;
  const cQuillonChanCfg* compressor_;
  const cQuillonWfmRecon* recon_;
  int32_t type_ = 0;
  uint32_t interval_ = 1;
  uint32_t divisor_ = 1;
  int32_t shift_ = 0;
  int32_t shiftBase_ = 8;
  int32_t mode_ = 0;
};
