// The model of one memory-controller chip: its kind, port mode and processing blocks in the order
// samples flow through them. Every block keeps shadows of the registers it owns, so a chip's
// configuration can be validated, copied to another chip object and restored without reading the
// chip. The manager keeps three per slot (hardware, simulated, saved state); they differ only in
// their register map.
#pragma once
#include <cstdint>

#include "hardware/memctl/quillon_acq_mem.h"
#include "hardware/memctl/quillon_chip_blocks.h"
#include "hardware/memctl/quillon_frontend_blocks.h"
#include "hardware/memctl/quillon_reducer.h"

class cQuillonHwVars;
class cQuillonHwObjs;
class cQuillonTimer;

class cQuillonChip {
 public:
  cQuillonChip(int32_t slot, int32_t kind, cQuillonHwVars* vars, cQuillonHwObjs* regs,
               cQuillonTimer* timer);
  cQuillonChip(const cQuillonChip&) = delete;
  // CopyFrom(other, 2).
  cQuillonChip& operator=(const cQuillonChip& other);

  void ResetBlocks();
  // Selectors: 0 front and timing blocks, 1 read-out side blocks, 2 everything, other the kind
  // only.
  void CopyFrom(const cQuillonChip& other, int32_t selector);
  bool SetPortMode(int32_t mode);
  int32_t ClearAcqControls(int32_t flag);
  bool ValidateConfig(char* text) const;
  bool ValidateAll(char* text) const;
  int32_t GetFilterDelay() const;
  void RestoreConfiguredKind();
  // Gray pass-thru, compressor reset, timer counters cleared.
  void ResetCompressorAndTimer();
  bool IsTwoChannel() const;
  bool IsDigital() const;

  int32_t slot;
  int32_t kind;
  int32_t configuredKind;
  int32_t master;
  int32_t familyValue;
  uint8_t controlDefault;
  int32_t portMode = 0;
  cQuillonHwVars* vars;
  cQuillonHwObjs* regs;
  cQuillonTimer* timer;

  cQuillonRegCtl regCtl;
  cQuillonChanCfg compressor;
  cQuillonWfmRecon recon;  // before the reducer, which reads it
  cQuillonAcqMem acqMem;   // before the reducer, which reads it
  cQuillonReducer reducer;
  cQuillonLinCor linCor;
  cQuillonSmoothFilter filter;
  cQuillonGosBlock gos;
  cQuillonMinMaxCorrect minMax;
  cQuillonAcqCtl acqCtl;
  cQuillonSliceBlock slice;
  cQuillonTimerBlock timerBlock;
  cQuillonActivity activity;
};
