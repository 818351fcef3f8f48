// The calibration manager of one Ostrel chip. The board family makes one with each chip and the
// Ostrel manager owns it; the calibration steps and their data blocks come with the chips'
// calibration.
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

  cOstrelIF* GetInterface() const { return if_; }
  cOstrelChip* GetChip() const { return chip_; }

 private:
  cOstrelIF* if_;
  cOstrelChip* chip_;
};
