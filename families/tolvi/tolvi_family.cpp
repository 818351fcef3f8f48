#include "families/tolvi/tolvi_family.h"

#include <new>

#include "acquisition/acq_factory.h"
#include "acquisition/acq_status.h"
#include "core/instrument_info.h"
#include "families/tolvi/tolvi_acq_if.h"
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

}  // namespace tolvi_family

void InstallTolviFamily() {
  sAcqFamilyMakers makers;
  makers.makeAcqIF = &tolvi_family::MakeAcqIF;
  makers.makeHwObj = &tolvi_family::MakeHwObj;
  makers.makeAcqStatus = &tolvi_family::MakeAcqStatus;
  InstallAcqFamily(kAcqFamilyTolvi, makers);
}

}  // namespace Tolvi
