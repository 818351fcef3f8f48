#include "sim/hs_status_machine.h"

#include <mutex>

namespace sim {

uint32_t cHsStatusMachine::Read(uint32_t, uint32_t, cBoardAccess&) {
  std::lock_guard<std::mutex> hold(acq_.Mutex());
  return acq_.ReadStatus();
}

void cHsStatusMachine::Write(uint32_t, uint32_t value, uint32_t, cBoardAccess&) {
  std::lock_guard<std::mutex> hold(acq_.Mutex());
  acq_.WriteControl(value);
}

}  // namespace sim
