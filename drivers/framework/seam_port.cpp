#include "drivers/framework/seam_port.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace kfw {
namespace {

// The port whose request this thread is running (a close that ends the device object runs
// inside one).
thread_local const SeamPort* t_currentPort = nullptr;

}  // namespace

std::string SeamNameForLink(std::string_view link) { return "\\\\.\\" + std::string(link); }

NTSTATUS SeamPort::Send(IRP& irp) {
  // Counted before the device is read, so that Detach, which clears the device first, waits for
  // every request that may have read it.
  ++inFlight_;
  DeviceObject* device = device_.load();
  NTSTATUS status = STATUS_DELETE_PENDING;
  if (device != nullptr) {
    const SeamPort* outer = std::exchange(t_currentPort, this);
    IoCallDriver(device, &irp);
    irp.WaitDone();
    t_currentPort = outer;
    status = irp.Status;
  }
  --inFlight_;
  if (detaching_) {
    std::lock_guard<std::mutex> g(lock_);
    drained_.notify_all();
  }
  return status;
}

void SeamPort::Detach() {
  detaching_ = true;
  device_ = nullptr;
  uint32_t own = t_currentPort == this ? 1 : 0;
  std::unique_lock<std::mutex> g(lock_);
  drained_.wait(g, [&] { return inFlight_ <= own; });
}

DWORD SeamPort::Open(plat::device::File& file) {
  IRP irp;
  irp.MajorFunction = IRP_MJ_CREATE;
  irp.FileObject = file.Id();
  irp.CallerFile = &file;
  return ErrorFromStatus(Send(irp));
}

void SeamPort::Close(plat::device::File& file) {
  IRP cleanup;
  cleanup.MajorFunction = IRP_MJ_CLEANUP;
  cleanup.FileObject = file.Id();
  cleanup.CallerFile = &file;
  Send(cleanup);
  IRP close;
  close.MajorFunction = IRP_MJ_CLOSE;
  close.FileObject = file.Id();
  close.CallerFile = &file;
  Send(close);
}

DWORD SeamPort::Control(plat::device::File& file, DWORD code, std::span<const std::byte> in,
                        std::span<std::byte> out, DWORD& returned) {
  IRP irp;
  SetUpDeviceControl(irp, file, code, in, out.size());
  NTSTATUS status = Send(irp);
  size_t n = NT_SUCCESS(status) ? std::min(irp.Information, out.size()) : 0;
  if (n != 0) std::memcpy(out.data(), irp.SystemBuffer.data(), n);
  returned = static_cast<DWORD>(n);
  return ErrorFromStatus(status);
}

}  // namespace kfw
