/*
 * Supplies the calibration block, choosing between manager and static block anew on each call.
 */
#include "families/velmar/velmar_cal_block.h"

#include "families/velmar/velmar_cal_mgr.h"
#include "families/velmar/velmar_hw_obj.h"

namespace Velmar {

sVelmarCalBlock& VelmarCalBlock() {
  // Built on first call, so other static initialisers can use it.
  static sVelmarCalBlock block{};
  return block;
}

sVelmarCalBlock& ActiveVelmarCalBlock() {
  return g_pVelmarCalMgr ? g_pVelmarCalMgr->Block() : VelmarCalBlock();
}

}  // namespace Velmar
