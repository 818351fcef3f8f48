// Device objects of the driver classes. A request reaches a device object as a call of the
// virtual handler of its major function; a handler the class does not override completes the
// request with STATUS_NOT_IMPLEMENTED. A device's kernel name ("\Device\Quillon0") is a name in
// the framework's object namespace (where KLowerDevice finds it); its symbolic link
// ("\DosDevices\Quillon0") is the name "\\.\Quillon0" in the device seam, whose opens, requests
// and closes arrive as create, device-control, clean-up and close requests.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "drivers/framework/irp.h"
#include "drivers/framework/kdevice_queue.h"
#include "drivers/framework/kustring.h"

namespace kfw {

class KDriver;
class SeamPort;

// Device flags.
constexpr uint32_t DO_BUFFERED_IO = 0x0004;
constexpr uint32_t DO_DIRECT_IO = 0x0010;
constexpr uint32_t DO_DEVICE_INITIALIZING = 0x0080;
constexpr uint32_t FILE_DEVICE_UNKNOWN = 0x22;

class KDevice : public DeviceObject {
 public:
  // Names are given without their "\Device\" and "\DosDevices\" prefixes; an empty link name
  // makes no symbolic link, an empty name an unnamed device.
  KDevice(std::u16string_view name, uint32_t type, std::u16string_view linkName,
          uint32_t characteristics = 0, uint32_t flags = DO_BUFFERED_IO);
  ~KDevice() override;
  KDevice(const KDevice&) = delete;
  KDevice& operator=(const KDevice&) = delete;

  NTSTATUS ConstructorStatus() const { return status_; }
  const KUstring& DeviceName() const { return deviceName_; }
  const KUstring& LinkName() const { return linkName_; }
  uint32_t Flags() const { return flags_; }
  void ClearFlags(uint32_t f) { flags_ &= ~f; }

  // The kernel's entry (DriverIrpDispatch) for this device.
  NTSTATUS Dispatch(IRP* irp) override { return DeviceIrpDispatch(irp); }

  // Destroys the class object (the framework's delete).
  virtual void _self_delete() { delete this; }
  virtual NTSTATUS DeviceIrpDispatch(IRP* irp);

  // One handler per major function.
  virtual NTSTATUS Create(KIrp irp);
  virtual NTSTATUS CreateNamedPipe(KIrp irp);
  virtual NTSTATUS Close(KIrp irp);
  virtual NTSTATUS Read(KIrp irp);
  virtual NTSTATUS Write(KIrp irp);
  virtual NTSTATUS QueryInformation(KIrp irp);
  virtual NTSTATUS SetInformation(KIrp irp);
  virtual NTSTATUS QueryEa(KIrp irp);
  virtual NTSTATUS SetEa(KIrp irp);
  virtual NTSTATUS FlushBuffers(KIrp irp);
  virtual NTSTATUS QueryVolumeInformation(KIrp irp);
  virtual NTSTATUS SetVolumeInformation(KIrp irp);
  virtual NTSTATUS DirectoryControl(KIrp irp);
  virtual NTSTATUS FileSystemControl(KIrp irp);
  virtual NTSTATUS DeviceControl(KIrp irp);
  virtual NTSTATUS InternalDeviceControl(KIrp irp);
  virtual NTSTATUS Shutdown(KIrp irp);
  virtual NTSTATUS LockControl(KIrp irp);
  virtual NTSTATUS CleanUp(KIrp irp);
  virtual NTSTATUS CreateMailslot(KIrp irp);
  virtual NTSTATUS QuerySecurity(KIrp irp);
  virtual NTSTATUS SetSecurity(KIrp irp);
  virtual NTSTATUS Power(KIrp irp);
  virtual NTSTATUS SystemControl(KIrp irp);
  virtual NTSTATUS DeviceChange(KIrp irp);
  virtual NTSTATUS QueryQuota(KIrp irp);
  virtual NTSTATUS SetQuota(KIrp irp);
  virtual NTSTATUS Pnp(KIrp irp);
  virtual void StartIo(KIrp irp);

  // The queue of the requests for StartIo.
  KDeviceQueue& DeviceQueue() { return queue_; }

  // Completes a request the handler has finished: the request's accounting first (a Plug and
  // Play device drops its outstanding count), then status and information.
  NTSTATUS Complete(KIrp irp, NTSTATUS status, size_t information = 0);

 protected:
  // A request this device finished (completed or held): the gate's count.
  virtual void RequestFinished() {}
  // Takes the device's names out of the seam and the object namespace.
  void DeleteNames();

 private:
  KUstring deviceName_;
  KUstring linkName_;
  std::shared_ptr<SeamPort> port_;
  KDeviceQueue queue_{*this};
  uint32_t flags_;
  NTSTATUS status_ = STATUS_SUCCESS;
  bool namedInObjectSpace_ = false;
};

// The kernel name lookup (IoGetDeviceObjectPointer): the device registered under "\Device\..."
// or null.
DeviceObject* FindDeviceObject(std::u16string_view kernelName);

}  // namespace kfw
