#include "families/velmar/velmar_ostrel_mgr.h"

#include "hardware/chips/ostrel/ostrel_if.h"
#include "hardware/memctl/quillon_util.h"

namespace Velmar {

cOstrelChip* cVelmarOstrelMgr::CreateChip(
    int32_t n, int32_t /*spare*/, cHWSerialOut* dataOut, cHWSerialOut* addrOut,
    cHWSerialOut* secondOut, cLatchBits<unsigned int>* toggle, cLatchBits<unsigned int>* bist,
    cLatchBits<unsigned int>* ptest, sOstrelCalTable* /*tableA*/, sOstrelCalTable* /*tableB*/) {
  return MakeChip(n, dataOut, addrOut, secondOut, toggle, bist, ptest,
                  std::make_unique<cOstrelIF>(n));
}

void cVelmarOstrelMgr::RestartAdcClocks() {
  if (g_pQuillonUtil) g_pQuillonUtil->RestartAdcClocks();
}

}  // namespace Velmar
