/*
 * Builds each converter together with its board interface and calibration manager, and hands all
 * three to the base manager, through which the later calls look them up again. Resetting sets the
 * power field on every chip that exists before the programming pass runs.
 */
#include "families/velmar/velmar_ostrel_mgr.h"

#include <memory>

#include "families/velmar/velmar_ostrel_cal_mgr.h"
#include "families/velmar/velmar_ostrel_if.h"
#include "hardware/chips/ostrel/ostrel_chip.h"
#include "hardware/memctl/quillon_util.h"

namespace Velmar {

namespace velmar_ostrel_mgr {
// The power field of a reset chip.
constexpr int32_t kResetPowerMode = 1;
}  // namespace velmar_ostrel_mgr

cOstrelChip* cVelmarOstrelMgr::CreateChip(
    int32_t n, int32_t /*spare*/, cHWSerialOut* dataOut, cHWSerialOut* addrOut,
    cHWSerialOut* secondOut, cLatchBits<unsigned int>* toggle, cLatchBits<unsigned int>* bist,
    cLatchBits<unsigned int>* ptest, sOstrelCalTable* /*tableA*/, sOstrelCalTable* /*tableB*/) {
  if (n < 0 || n >= kChips) return nullptr;
  auto chip = std::make_unique<cOstrelChip>(n, dataOut, addrOut, secondOut);
  auto ostrelIf = std::make_unique<cVelmarOstrelIF>(n);
  // The calibration manager keeps to plain pointers here, so they are taken before the moves
  // below; moving a unique_ptr does not change the object's address.
  auto cal = std::make_unique<cVelmarOstrelCalMgr>(ostrelIf.get(), chip.get());
  return AddChip(n, std::move(chip), toggle, bist, ptest, std::move(ostrelIf), std::move(cal));
}

cVelmarOstrelCalMgr* cVelmarOstrelMgr::VelmarCalMgr(int32_t n) const {
  // Every calibration manager this manager makes is the family's.
  return static_cast<cVelmarOstrelCalMgr*>(GetCalMgr(n));
}

void cVelmarOstrelMgr::RestartAdcClocks() {
  if (g_pQuillonUtil) g_pQuillonUtil->RestartAdcClocks();
}

void cVelmarOstrelMgr::ResetChips() {
  // Chips not made are passed over, and programming starts only after the last power field is set.
  for (int32_t n = 0; n < kChips; ++n)
    if (cOstrelChip* chip = GetChip(n)) chip->SetPowerMode(velmar_ostrel_mgr::kResetPowerMode);
  ProgramAllChips();
}

bool cVelmarOstrelMgr::ApplyCal(int32_t n, const sVelmarVertChanCal& cal) {
  // The chip is tested first, so a number without a chip gives false rather than a lookup of its
  // manager.
  cVelmarOstrelCalMgr* calMgr = GetChip(n) ? VelmarCalMgr(n) : nullptr;
  return calMgr && calMgr->ApplyCal(cal);
}

}  // namespace Velmar
