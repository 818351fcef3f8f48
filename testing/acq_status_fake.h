// An acquisition status over one word of ordinary memory, as on a board without a family of its
// own: the status word reads back what the control writes left in it, and a test sets the word
// to play the board.
#pragma once
#include <cstdint>

#include "acquisition/acq_status.h"
#include "acquisition/hw_reg.h"

namespace fake {

struct sStatusWord {
  alignas(4) uint32_t word = 0;
  cHwReg<unsigned int> reg{&word, 0};
};

class MemoryAcqStatus : public sStatusWord, public cHSAcqStatus {
 public:
  MemoryAcqStatus() : cHSAcqStatus(&reg, &reg) {}
};

}  // namespace fake
