#include "families/tolvi/tolvi_ostrel_mgr.h"

#include "hardware/chips/ostrel/ostrel_if.h"
#include "hardware/memctl/quillon_util.h"

namespace Tolvi {

cOstrelChip* cTolviOstrelMgr::CreateChip(int32_t n, int32_t /*spare*/, cHWSerialOut* dataOut,
                                         cHWSerialOut* addrOut, cHWSerialOut* /*secondOut*/,
                                         cLatchBits<unsigned int>* toggle,
                                         cLatchBits<unsigned int>* bist,
                                         cLatchBits<unsigned int>* ptest,
                                         sOstrelCalTable* /*tableA*/, sOstrelCalTable* /*tableB*/) {
  return MakeChip(n, dataOut, addrOut, nullptr, toggle, bist, ptest,
                  std::make_unique<cOstrelIF>(n));
}

void cTolviOstrelMgr::RestartAdcClocks() {
  if (g_pQuillonUtil) g_pQuillonUtil->RestartAdcClocks();
}

}  // namespace Tolvi
