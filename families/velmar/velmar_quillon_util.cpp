#include "families/velmar/velmar_quillon_util.h"

namespace Velmar {

bool cVelmarQuillonUtil::InitChips() {
  if (ClocksRunning() || Initialised()) return ClocksRunning();
  Init();
  return ClocksRunning();
}

}  // namespace Velmar
