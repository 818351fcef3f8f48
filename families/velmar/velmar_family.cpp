#include "families/velmar/velmar_family.h"

#include <new>

#include "acquisition/acq_factory.h"
#include "acquisition/acq_status.h"
#include "core/instrument_info.h"
#include "families/velmar/velmar_acq_if.h"
#include "families/velmar/velmar_channel_hw.h"
#include "families/velmar/velmar_correction_filter.h"
#include "families/velmar/velmar_front_end.h"
#include "families/velmar/velmar_hw_obj.h"
#include "families/velmar/velmar_user_int_if.h"

namespace Velmar {

namespace {

cAcqIF* MakeAcqIF() { return new (std::nothrow) cVelmarAcqIF; }
cUserIntIF* MakeUserIntIF() { return new (std::nothrow) cVelmarUserIntIF; }

cHwObj* MakeHwObj() {
  auto* hw = new (std::nothrow) cVelmarHwObj;
  if (hw) hw->MapRegisters();
  return hw;
}

cAcqStatus* MakeAcqStatus(cHwObj* hw) {
  cHwReg<unsigned int>* status = hw ? hw->FindReg(kRegAcqStatus) : nullptr;
  // Without the board the registers are plain memory: the status reads back what the control
  // was given, as on the least family's board, so acquisitions complete.
  const bool board = g_InstrumentInfo.IsHwPresent(cInstrumentInfo::kAllHwPresent) ||
                     g_InstrumentInfo.IsHwPresent(0);
  cHwReg<unsigned int>* control = !hw ? nullptr : board ? hw->FindReg(kRegAcqControl) : status;
  return status && control ? new (std::nothrow) cHSAcqStatus(status, control) : nullptr;
}

// The input's front end over what bring-up made for it (without the hardware object, over
// nothing: the drivers then write nothing).
cFrontEnd* MakeFrontEnd(int32_t input, int32_t group) {
  const sVelmarChannelHw hw =
      g_pVelmarHwObj ? g_pVelmarHwObj->ChannelHw(input) : sVelmarChannelHw{};
  return new (std::nothrow) cVelmarFrontEnd(input, group, hw);
}

}  // namespace

void InstallVelmarFamily() {
  sAcqFamilyMakers makers;
  makers.makeAcqIF = &MakeAcqIF;
  makers.makeHwObj = &MakeHwObj;
  makers.makeAcqStatus = &MakeAcqStatus;
  makers.makeUserIntIF = &MakeUserIntIF;
  makers.makeFrontEnd = &MakeFrontEnd;
  makers.makeCorrectionFilter = &MakeVelmarCorrectionFilter;
  InstallAcqFamily(kAcqFamilyVelmar, makers);
}

}  // namespace Velmar
