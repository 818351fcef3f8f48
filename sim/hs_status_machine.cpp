#include "sim/hs_status_machine.h"

#include <algorithm>
#include <mutex>

#include "platform/os/clock.h"

namespace sim {

uint64_t cHsStatusMachine::ReadDelayNs(uint32_t) {
  // Time stands still on a virtual clock: nothing to wait for.
  if (plat::clock::IsVirtual()) return 0;
  std::lock_guard<std::mutex> hold(acq_.Mutex());
  if (acq_.ReadStatus() != lastStatus_) {
    quietReads_ = 0;
    return 0;
  }
  const std::optional<uint64_t> next = acq_.NextStatusChangeNs();
  if (!next) return ++quietReads_ > kQuietReadsBeforePause ? kQuietReadPauseNs : 0;
  quietReads_ = 0;
  const uint64_t now = plat::clock::NowNs();
  if (*next < now + kLeastWaitNs + kWakeEarlyNs) return 0;
  return std::min(*next - kWakeEarlyNs - now, kLongestWaitNs);
}

uint32_t cHsStatusMachine::Read(uint32_t, uint32_t, cBoardAccess&) {
  const uint32_t extra = extra_ ? extra_() : 0;
  std::lock_guard<std::mutex> hold(acq_.Mutex());
  lastStatus_ = acq_.ReadStatus();
  return (lastStatus_ ^ inverted_) | extra;
}

void cHsStatusMachine::Write(uint32_t, uint32_t value, uint32_t, cBoardAccess&) {
  std::lock_guard<std::mutex> hold(acq_.Mutex());
  // A strobed arm arms again even when the last write carried the bit too.
  if (arm_ == eArm::kEveryWrite && (value & cSimAcquisition::kArm) != 0)
    acq_.WriteControl(value & ~cSimAcquisition::kArm);
  acq_.WriteControl(value);
}

}  // namespace sim
