// The calibration manager of one Ostrel chip. The board family makes one with each chip (its own
// class over its cal block) and the Ostrel manager owns it; the calibration steps reach it
// through the manager to load the block's defaults and to write the block into the chip. The
// defaults here are a family without calibration data: nothing is loaded or written.
#pragma once
#include <cstdint>

class cOstrelChip;
class cOstrelIF;

// A family's calibration table, handed through chip creation to the calibration manager.
struct sOstrelCalTable;

class cOstrelCalMgr {
 public:
  cOstrelCalMgr(cOstrelIF* ostrelIf, cOstrelChip* chip) : if_(ostrelIf), chip_(chip) {}
  virtual ~cOstrelCalMgr() = default;
  cOstrelCalMgr(const cOstrelCalMgr&) = delete;
  cOstrelCalMgr& operator=(const cOstrelCalMgr&) = delete;

  // The chip's (or the interleaved pair's) block to its defaults; `full` also the timing.
  virtual void SetDefaults(int32_t /*interleaved*/, int32_t /*full*/) {}
  // The block into the chip (or both chips of the pair), every chain shifted out.
  virtual void ApplyCalData(int32_t /*interleaved*/) {}
  // The families' own effective-bits measurements of a sine at `frequency`.
  virtual int32_t MeasureAt(double /*frequency*/, float* /*enob*/, float* /*maxNoise*/) {
    return 0;
  }
  virtual int32_t MeasureSlices(double /*frequency*/) { return 0; }
  // Runs the slice test of chip `chip`: 0 passed, non-zero failed.
  virtual int32_t RunSliceTest(int32_t /*chip*/) { return 1; }

  cOstrelIF* GetInterface() const { return if_; }
  cOstrelChip* GetChip() const { return chip_; }
  // 1 when the last calibration sequence failed.
  int32_t GetFailed() const { return failed_; }
  void SetFailed(int32_t failed) { failed_ = failed != 0 ? 1 : 0; }

 private:
  cOstrelIF* if_;
  cOstrelChip* chip_;
  int32_t failed_ = 0;
};
