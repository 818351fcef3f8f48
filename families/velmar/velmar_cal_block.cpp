#include "families/velmar/velmar_cal_block.h"

namespace Velmar {

sVelmarCalBlock& VelmarCalBlock() {
  static sVelmarCalBlock block{};
  return block;
}

}  // namespace Velmar
