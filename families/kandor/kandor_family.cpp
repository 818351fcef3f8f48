#include "families/kandor/kandor_family.h"

#include <new>

#include "acquisition/acq_factory.h"
#include "families/kandor/kandor_acq_if.h"
#include "families/kandor/kandor_hw_obj.h"

namespace Kandor {

namespace kandor_family {

cAcqIF* MakeAcqIF() { return new (std::nothrow) cKandorAcqIF; }
cHwObj* MakeHwObj() { return new (std::nothrow) cKandorHwObj; }
// The status lies on the registers the bring-up makes: it is made there, not by the factory.
cAcqStatus* MakeNoAcqStatus(cHwObj* /*hw*/) { return nullptr; }

}  // namespace kandor_family

void InstallKandorFamily() {
  sAcqFamilyMakers makers;
  makers.makeAcqIF = &kandor_family::MakeAcqIF;
  makers.makeHwObj = &kandor_family::MakeHwObj;
  makers.makeAcqStatus = &kandor_family::MakeNoAcqStatus;
  InstallAcqFamily(kAcqFamilyKandor, makers);
}

}  // namespace Kandor
