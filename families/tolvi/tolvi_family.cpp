#include "families/tolvi/tolvi_family.h"

#include <new>

#include "acquisition/acq_factory.h"
#include "acquisition/acq_status.h"
#include "core/instrument_info.h"
#include "families/tolvi/tolvi_acq_if.h"
#include "families/tolvi/tolvi_cal_block.h"
#include "families/tolvi/tolvi_correction_filter.h"
#include "families/tolvi/tolvi_front_end.h"
#include "families/tolvi/tolvi_hw_obj.h"

namespace Tolvi {

namespace tolvi_family {

cAcqIF* MakeAcqIF() { return new (std::nothrow) cTolviAcqIF; }

cHwObj* MakeHwObj() {
  auto* hw = new (std::nothrow) cTolviHwObj;
  if (hw) hw->MapRegisters();
  return hw;
}

// The status machine of the memory controllers' board: status word at 0x1000, control at 0x1004,
// as on the Velmar board. Without the board the registers are plain memory: the status reads back
// what the control was given, so acquisitions complete.
cAcqStatus* MakeAcqStatus(cHwObj* hw) {
  auto* tolvi = dynamic_cast<cTolviHwObj*>(hw);
  cHwReg<unsigned int>* status = tolvi ? tolvi->Map().Reg(kRegAcqControl) : nullptr;
  const bool board = g_InstrumentInfo.IsHwPresent(cInstrumentInfo::kAllHwPresent) ||
                     g_InstrumentInfo.IsHwPresent(0);
  cHwReg<unsigned int>* control = !tolvi ? nullptr
                                  : board ? tolvi->Map().Reg(kRegAcqStatus)
                                          : status;
  return status && control ? new (std::nothrow) cHSAcqStatus(status, control) : nullptr;
}

// The input's front end over what bring-up made for it (without the hardware object, over
// nothing: the drivers then write nothing).
cFrontEnd* MakeFrontEnd(int32_t input, int32_t group) {
  const sTolviChannelHw hw = g_pTolviHwObj ? g_pTolviHwObj->ChannelHw(input) : sTolviChannelHw{};
  sTolviAuxTrigHw aux;
  if (g_pTolviHwObj) {
    aux.dac = g_pTolviHwObj->Map().Dac(kDacExtTrig.chip);
    aux.channel = kDacExtTrig.channel;
    aux.block = &g_TolviCalBlock;
    aux.interp = g_pTolviHwObj->Interp();
    aux.writeSwitch = [](unsigned int mask, unsigned int value) {
      if (auto* f = g_pTolviHwObj ? g_pTolviHwObj->Map().Field(kRegSwitches, mask) : nullptr)
        f->Write(value);
    };
  }
  return new (std::nothrow) cTolviFrontEnd(input, group, hw, aux);
}

}  // namespace tolvi_family

void InstallTolviFamily() {
  sAcqFamilyMakers makers;
  makers.makeAcqIF = &tolvi_family::MakeAcqIF;
  makers.makeHwObj = &tolvi_family::MakeHwObj;
  makers.makeAcqStatus = &tolvi_family::MakeAcqStatus;
  makers.makeFrontEnd = &tolvi_family::MakeFrontEnd;
  makers.makeCorrectionFilter = &MakeTolviCorrectionFilter;
  InstallAcqFamily(kAcqFamilyTolvi, makers);
}

}  // namespace Tolvi
