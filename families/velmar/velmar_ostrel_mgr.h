// The Velmar board's manager of its four Ostrel ADCs: it makes each chip with the family's chip
// interface (cVelmarOstrelIF) and calibration manager (cVelmarOstrelCalMgr), maps chips 1-3 to
// channels 1-3 (anything else to channel 0), resets and reprograms the chips before a run, has
// each chip's calibration manager put the chip's calibration data of the family block into the
// chip, and restarts the memory controllers' ADC clocks after a chip was reprogrammed.
#pragma once
#include <cstdint>

#include "hardware/chips/ostrel/ostrel_mgr.h"

namespace Velmar {

struct sVelmarVertChanCal;
class cVelmarOstrelCalMgr;

class cVelmarOstrelMgr : public cOstrelMgr {
 public:
  int32_t MapChannel(int32_t chip) override { return ChannelOfChip(chip); }
  cOstrelChip* CreateChip(int32_t n, int32_t spare, cHWSerialOut* dataOut, cHWSerialOut* addrOut,
                          cHWSerialOut* secondOut, cLatchBits<unsigned int>* toggle,
                          cLatchBits<unsigned int>* bist, cLatchBits<unsigned int>* ptest,
                          sOstrelCalTable* tableA, sOstrelCalTable* tableB) override;
  int32_t IsSpare() override { return 0; }
  void RestartAdcClocks() override;
  // Every chip: its lines to 0, powered, then its complete programming.
  void ResetChips();
  // Chip n's calibration data into the chip (cVelmarOstrelCalMgr::ApplyCal). False when chip n
  // is not made or the timing read back differs from what was written.
  bool ApplyCal(int32_t n, const sVelmarVertChanCal& cal);
  // Chip n's calibration manager (null when it is not made).
  cVelmarOstrelCalMgr* VelmarCalMgr(int32_t n) const;
};

}  // namespace Velmar
