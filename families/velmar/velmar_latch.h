// Writes a board latch field the hardware object may not have made (null: nothing is written).
#pragma once
#include "acquisition/hw_reg.h"

namespace Velmar {

inline void WriteLatch(cLatchBits<unsigned int>* latch, unsigned int value) {
  if (latch) latch->Write(value);
}

}  // namespace Velmar
