// The Tolvi board's memory-controller utility: the Velmar board's chip bring-up before the first
// acquisition, once per run (the Tolvi interpolator needs no capture pulse in it).
#pragma once
#include "families/velmar/velmar_quillon_util.h"

namespace Tolvi {

class cTolviQuillonUtil : public Velmar::cVelmarQuillonUtil {};

}  // namespace Tolvi
