/*
 * Feeds a device one request at a time: StartPacket hands a request straight to StartIo when the
 * device is idle and queues it otherwise, and StartNextPacket passes the turn on. lock_ guards
 * busy_ and queue_, and where both locks are held the cancel spin lock is taken second. Whoever
 * takes a request out of queue_ under lock_ is the one to start or complete it.
 */
#include "drivers/framework/kdevice_queue.h"

#include <algorithm>
#include <vector>

#include "drivers/framework/kdevice.h"

namespace kfw {

NTSTATUS KDeviceQueue::StartPacket(IRP* irp) {
  // Set first, since another thread may complete the request as soon as it is queued or started.
  irp->PendingReturned = true;
  {
    std::lock_guard<std::mutex> g(lock_);
    if (busy_) {
      // Queued under the cancel lock, so that a cancel finds it either queued or not at all.
      IoAcquireCancelSpinLock();
      if (irp->Cancel) {
        IoReleaseCancelSpinLock();
        device_.Complete(KIrp(irp), STATUS_CANCELLED);
        return STATUS_PENDING;
      }
      irp->DriverContext = this;
      queue_.push_back(irp);
      IoSetCancelRoutine(irp, &KDeviceQueue::CancelQueued);
      IoReleaseCancelSpinLock();
      return STATUS_PENDING;
    }
    busy_ = true;
  }
  device_.StartIo(KIrp(irp));
  return STATUS_PENDING;
}

void KDeviceQueue::StartNextPacket() {
  IRP* next = nullptr;
  {
    std::lock_guard<std::mutex> g(lock_);
    IoAcquireCancelSpinLock();
    if (!queue_.empty()) {
      next = queue_.front();
      queue_.pop_front();
      IoSetCancelRoutine(next, nullptr);
    }
    IoReleaseCancelSpinLock();
    // busy_ stays true across a hand-over, so a StartPacket arriving before the StartIo below
    // queues its request instead of running it beside `next`.
    busy_ = next != nullptr;
  }
  if (next != nullptr) device_.StartIo(KIrp(next));
}

// Called with the cancel spin lock held, which it releases.
void KDeviceQueue::CancelQueued(DeviceObject* /*device*/, IRP* irp) {
  auto* self = static_cast<KDeviceQueue*>(irp->DriverContext);
  // Released before lock_ is taken, because the other methods take lock_ first and the opposite
  // order could deadlock. In the gap StartNextPacket or PnpCleanUp may take the request, so it is
  // completed here only if it is still queued.
  IoReleaseCancelSpinLock();
  bool mine = false;
  {
    std::lock_guard<std::mutex> g(self->lock_);
    auto it = std::find(self->queue_.begin(), self->queue_.end(), irp);
    if (it != self->queue_.end()) {
      self->queue_.erase(it);
      mine = true;
    }
  }
  if (mine) self->device_.Complete(KIrp(irp), STATUS_CANCELLED);
}

void KDeviceQueue::PnpCleanUp(uint64_t fileObject) {
  std::vector<IRP*> cancelled;
  {
    std::lock_guard<std::mutex> g(lock_);
    IoAcquireCancelSpinLock();
    for (auto it = queue_.begin(); it != queue_.end();) {
      if (fileObject == kAllFiles || (*it)->FileObject == fileObject) {
        IoSetCancelRoutine(*it, nullptr);
        cancelled.push_back(*it);
        it = queue_.erase(it);
      } else {
        ++it;
      }
    }
    IoReleaseCancelSpinLock();
  }
  // Completed after both locks are released, so that a completion may call back into this queue.
  for (IRP* irp : cancelled) device_.Complete(KIrp(irp), STATUS_CANCELLED);
}

size_t KDeviceQueue::Queued() const {
  std::lock_guard<std::mutex> g(lock_);
  return queue_.size();
}

bool KDeviceQueue::Busy() const {
  std::lock_guard<std::mutex> g(lock_);
  return busy_;
}

}  // namespace kfw
