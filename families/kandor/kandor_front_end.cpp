#include "families/kandor/kandor_front_end.h"

namespace Kandor {

sKandorPathState cKandorExtTrigFtEnd::GetPathState() const {
  sKandorPathState s = cKandorFrontEnd::GetPathState();
  s.gainRange = kGainRange;
  return s;
}

cKandorFrontEnd* KandorFrontEnd(int32_t input) {
  return dynamic_cast<cKandorFrontEnd*>(GetFrontEnd(input));
}

}  // namespace Kandor
