#include "families/kandor/kandor_family.h"

#include <new>

#include "acquisition/acq_factory.h"
#include "families/kandor/kandor_acq_if.h"
#include "families/kandor/kandor_front_end.h"
#include "families/kandor/kandor_hw_obj.h"

namespace Kandor {

namespace kandor_family {

cAcqIF* MakeAcqIF() { return new (std::nothrow) cKandorAcqIF; }
cHwObj* MakeHwObj() { return new (std::nothrow) cKandorHwObj; }
// The status lies on the registers the bring-up makes: it is made there, not by the factory.
cAcqStatus* MakeNoAcqStatus(cHwObj* /*hw*/) { return nullptr; }
cFrontEnd* MakeFrontEnd(int32_t input, int32_t group) {
  return new (std::nothrow) cKandorFrontEnd(input, group);
}
cFrontEnd* MakeExtTrigFrontEnd(int32_t input, int32_t group) {
  return new (std::nothrow) cKandorExtTrigFtEnd(input, group);
}

}  // namespace kandor_family

void InstallKandorFamily() {
  sAcqFamilyMakers makers;
  makers.makeAcqIF = &kandor_family::MakeAcqIF;
  makers.makeHwObj = &kandor_family::MakeHwObj;
  makers.makeAcqStatus = &kandor_family::MakeNoAcqStatus;
  makers.makeFrontEnd = &kandor_family::MakeFrontEnd;
  makers.makeExtTrigFrontEnd = &kandor_family::MakeExtTrigFrontEnd;
  InstallAcqFamily(kAcqFamilyKandor, makers);
}

}  // namespace Kandor
