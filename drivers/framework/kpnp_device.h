// The Plug and Play device base of the driver classes: it counts the requests in progress, holds
// ordinary requests while the device is not started or a stop or removal is being queried, runs
// the Plug and Play state machine and passes power requests down untouched (no power policy).
#pragma once
#include <atomic>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include "drivers/framework/kdevice.h"
#include "drivers/framework/klower_device.h"
#include "drivers/framework/kobjects.h"

namespace kfw {

class KDriver;

class KPnpDevice : public KDevice {
 public:
  KPnpDevice(DeviceObject* pdo, std::u16string_view name, uint32_t type,
             std::u16string_view linkName, uint32_t characteristics = 0,
             uint32_t flags = DO_BUFFERED_IO);
  ~KPnpDevice() override;

  // The driver that owns the device (it forgets the device when the removal destroys it).
  void SetOwner(KDriver* driver) { owner_ = driver; }

  NTSTATUS DeviceIrpDispatch(IRP* irp) override;
  NTSTATUS Pnp(KIrp irp) override;
  NTSTATUS Power(KIrp irp) override;

  // The Plug and Play steps a driver overrides (success by default).
  virtual NTSTATUS OnStartDevice(KIrp irp);
  virtual NTSTATUS OnStopDevice(KIrp irp);
  virtual NTSTATUS OnQueryRemoveDevice(KIrp irp);
  virtual NTSTATUS OnRemoveDevice(KIrp irp);
  virtual NTSTATUS OnCancelRemoveDevice(KIrp irp);
  virtual NTSTATUS OnQueryStopDevice(KIrp irp);
  virtual NTSTATUS OnCancelStopDevice(KIrp irp);
  virtual NTSTATUS OnQueryDeviceState(KIrp irp);
  virtual NTSTATUS OnSurpriseRemoval(KIrp irp);
  virtual NTSTATUS OnWaitWake(KIrp irp) { return DefaultPower(irp); }
  virtual NTSTATUS OnPowerSequence(KIrp irp) { return DefaultPower(irp); }
  virtual NTSTATUS OnSetPower(KIrp irp) { return DefaultPower(irp); }
  virtual NTSTATUS OnQueryPower(KIrp irp) { return DefaultPower(irp); }
  // Pass the request to the device below (and end this device's part in it).
  virtual NTSTATUS DefaultPnp(KIrp irp);
  virtual NTSTATUS DefaultPower(KIrp irp);

  NTSTATUS HoldIrp(KIrp irp);
  // Ends the held requests: fail with STATUS_DELETE_PENDING, or dispatch them again.
  void ProcessHeldRequests(bool fail);
  // Cancels the held requests of one handle.
  void CleanUpHeldRequests(uint64_t fileObject);
  // Wait for the outstanding requests to drop to the device's own reference (stop) or to none
  // (remove); `timeout` in 100 ns units, 0 forever. STATUS_TIMEOUT when it passes.
  NTSTATUS WaitStop(int64_t timeout = 0);
  NTSTATUS WaitRemove(int64_t timeout = 0);

  void IncrementOutstandingRequestCount();
  void DecrementOutstandingRequestCount();

  // Device interfaces: kept at registration, switched on at start and off at stop and removal.
  void RegisterInterface(std::string_view classGuid);
  void EnableInterfaces(bool on);
  bool InterfacesEnabled() const { return interfacesOn_; }

  // State, for the drivers and their tests.
  bool IsStarted() const { return started_; }
  bool IsRemoved() const { return removed_; }
  int32_t OpenHandles() const { return openHandles_; }
  int32_t OutstandingRequests() const { return outstanding_; }

 protected:
  void RequestFinished() override { DecrementOutstandingRequestCount(); }
  KPnpLowerDevice& Lower() { return lower_; }
  // Passes down, waits, and leaves the request with this device.
  NTSTATUS PassDownWait(KIrp irp);

 private:
  static void CancelHeldIrp(DeviceObject* device, IRP* irp);
  NTSTATUS Refuse(IRP* irp, NTSTATUS status);
  NTSTATUS Remove(KIrp irp);

  KPnpLowerDevice lower_;
  KDriver* owner_ = nullptr;
  std::atomic<int32_t> outstanding_{1};
  std::atomic<int32_t> openHandles_{0};
  std::recursive_mutex pnpLock_;
  KEvent stopEvent_{EventType::Notification, false};
  std::atomic<int32_t> stopWaiters_{0};
  KEvent removeEvent_{EventType::Notification, false};
  std::list<IRP*> held_;  // under the cancel spin lock
  std::atomic<bool> started_{false};
  std::atomic<bool> queryStop_{false};
  std::atomic<bool> queryRemove_{false};
  std::atomic<bool> removed_{false};
  std::atomic<bool> surpriseRemoved_{false};
  bool removeDone_ = false;  // under the Plug and Play lock: the class object is the last close's
  std::vector<std::string> interfaces_;
  std::atomic<bool> interfacesOn_{false};
};

}  // namespace kfw
