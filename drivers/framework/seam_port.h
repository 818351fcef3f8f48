// The device seam's side of a framework device: a seam device registered under the symbolic
// link's name whose opens, control requests and closes become create, device-control, clean-up
// and close requests to the device object. Each request waits for its completion.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "drivers/framework/irp.h"
#include "platform/device/device.h"

namespace kfw {

class SeamPort : public plat::device::Device {
 public:
  explicit SeamPort(DeviceObject* device) : device_(device) {}

  DWORD Open(plat::device::File& file) override;
  void Close(plat::device::File& file) override;
  DWORD Control(plat::device::File& file, DWORD code, std::span<const std::byte> in,
                std::span<std::byte> out, DWORD& returned) override;

  // The device object is going: waits for the requests in flight (other than the caller's own)
  // to leave it; later requests fail with ERROR_FILE_NOT_FOUND.
  void Detach();

 private:
  // Sends a request and waits for it; STATUS_DELETE_PENDING once detached.
  NTSTATUS Send(IRP& irp);

  std::atomic<DeviceObject*> device_;
  std::atomic<uint32_t> inFlight_{0};
  std::atomic<bool> detaching_{false};
  std::mutex lock_;  // for Detach's wait only
  std::condition_variable drained_;
};

// "\\.\" + link for the seam.
std::string SeamNameForLink(std::string_view link);

}  // namespace kfw
