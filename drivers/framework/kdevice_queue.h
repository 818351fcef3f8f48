// A device's queue of requests for its StartIo: a request started while the device is busy waits
// in the queue and starts when the one before it ends (StartNextPacket). A queued request can be
// cancelled; the Plug and Play clean-up cancels the queued requests of one handle or of all.
#pragma once
#include <cstdint>
#include <deque>
#include <mutex>

#include "drivers/framework/irp.h"

namespace kfw {

class KDevice;

class KDeviceQueue {
 public:
  // Every handle's requests, for PnpCleanUp.
  static constexpr uint64_t kAllFiles = ~uint64_t{0};

  explicit KDeviceQueue(KDevice& device) : device_(device) {}
  KDeviceQueue(const KDeviceQueue&) = delete;
  KDeviceQueue& operator=(const KDeviceQueue&) = delete;

  // Starts the request in the device's StartIo at once when the device is idle, else queues it
  // (STATUS_PENDING either way: StartIo completes it).
  NTSTATUS StartPacket(IRP* irp);
  // The request in StartIo is done: starts the next queued one, or leaves the device idle.
  void StartNextPacket();
  // Completes with STATUS_CANCELLED, through the device (so its request count drops), the queued
  // requests of `fileObject` (kAllFiles: all of them).
  void PnpCleanUp(uint64_t fileObject);
  size_t Queued() const;
  bool Busy() const;

 private:
  static void CancelQueued(DeviceObject* device, IRP* irp);

  KDevice& device_;
  mutable std::mutex lock_;
  std::deque<IRP*> queue_;
  bool busy_ = false;
};

}  // namespace kfw
