// The Velmar board's manager of its four Ostrel ADCs: it makes each chip with the family's chip
// interface and calibration manager, maps chips 1-3 to channels 1-3 (anything else to channel 0)
// and restarts the memory controllers' ADC clocks after a chip was reprogrammed.
#pragma once
#include "hardware/chips/ostrel/ostrel_mgr.h"

namespace Velmar {

class cVelmarOstrelMgr : public cOstrelMgr {
 public:
  int32_t MapChannel(int32_t chip) override { return ChannelOfChip(chip); }
  cOstrelChip* CreateChip(int32_t n, int32_t spare, cHWSerialOut* dataOut, cHWSerialOut* addrOut,
                          cHWSerialOut* secondOut, cLatchBits<unsigned int>* toggle,
                          cLatchBits<unsigned int>* bist, cLatchBits<unsigned int>* ptest,
                          sOstrelCalTable* tableA, sOstrelCalTable* tableB) override;
  int32_t IsSpare() override { return 0; }
  void RestartAdcClocks() override;
};

}  // namespace Velmar
