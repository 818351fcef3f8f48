// The Tolvi board's manager of its four Ostrel ADCs: as the Velmar board's (chips 1-3 serve
// channels 1-3, the ADC clocks restart through the memory controllers), and it holds the family's
// Ostrel input mode and input flag. The chips have no second output on this board.
#pragma once
#include "hardware/chips/ostrel/ostrel_mgr.h"

namespace Tolvi {

class cTolviOstrelMgr : public cOstrelMgr {
 public:
  int32_t MapChannel(int32_t chip) override { return ChannelOfChip(chip); }
  // The second output is never used here: nothing may send the scan chain.
  cOstrelChip* CreateChip(int32_t n, int32_t spare, cHWSerialOut* dataOut, cHWSerialOut* addrOut,
                          cHWSerialOut* secondOut, cLatchBits<unsigned int>* toggle,
                          cLatchBits<unsigned int>* bist, cLatchBits<unsigned int>* ptest,
                          sOstrelCalTable* tableA, sOstrelCalTable* tableB) override;
  int32_t IsSpare() override { return 0; }
  void RestartAdcClocks() override;
  void SetInputMode(int32_t mode) override { inputMode_ = mode; }
  int32_t GetInputMode() override { return inputMode_; }
  void SetInputFlag(int32_t flag) override { inputFlag_ = flag; }
  int32_t GetInputFlag() override { return inputFlag_; }

 private:
  int32_t inputMode_ = 0;
  int32_t inputFlag_ = 0;
};

}  // namespace Tolvi
