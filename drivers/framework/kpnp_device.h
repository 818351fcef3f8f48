// The Plug and Play device base of the driver classes: it counts the requests in progress, holds
// ordinary requests while the device is not started or a stop or removal is being queried, runs
// the Plug and Play state machine and passes power requests down untouched (no power policy).
#pragma once
#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "drivers/framework/kdevice.h"
#include "drivers/framework/klower_device.h"
#include "drivers/framework/kobjects.h"

namespace kfw {

class KDriver;
class DeviceInterfaces;

// The device capabilities record a bus answers a query-capabilities request with (64 bytes).
struct sDeviceCapabilities {
  uint16_t Size = 0;
  uint16_t Version = 0;
  uint32_t Flags = 0;
  uint32_t Address = 0;
  uint32_t UINumber = 0;
  uint32_t DeviceState[7] = {};  // the device state for each system state S0 (index 1) to S5
  uint32_t SystemWake = 0;
  uint32_t DeviceWake = 0;
  uint32_t D1Latency = 0;
  uint32_t D2Latency = 0;
  uint32_t D3Latency = 0;
};
static_assert(sizeof(sDeviceCapabilities) == 64);
constexpr uint16_t kDeviceCapabilitiesVersion = 1;

// The bus's counts of the device's transitions into D1, D2 and D3.
struct sPowerSequence {
  uint32_t SequenceD1 = 0;
  uint32_t SequenceD2 = 0;
  uint32_t SequenceD3 = 0;
};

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

  // Device interfaces: kept at registration, switched on at start and off at stop and removal;
  // each switch is announced to the drivers that watch the class among the stacks of the
  // device's manager (none when no manager set it up).
  void RegisterInterface(std::string_view classGuid);
  void EnableInterfaces(bool on);
  void SetInterfaceDomain(std::shared_ptr<DeviceInterfaces> domain) { domain_ = std::move(domain); }
  DeviceInterfaces* InterfaceDomain() const { return domain_.get(); }
  bool InterfacesEnabled() const { return interfacesOn_; }

  // Power-policy services, for a driver that sets a power policy (none does: power requests pass
  // down untouched).
  // Asks the bus for the device's capabilities and keeps them on success.
  NTSTATUS GetDeviceCapabilities();
  const sDeviceCapabilities& Capabilities() const { return capabilities_; }
  NTSTATUS GetPowerSequence(sPowerSequence* out);
  // A set-power request for device state `state` sent to this device's stack; the first form
  // returns STATUS_PENDING and lets it run, the second waits for it and gives its status.
  NTSTATUS RequestDevicePowerIrp(uint32_t state);
  NTSTATUS RequestDevicePowerIrpWait(uint32_t state);
  // The wait-wake request, left with the bus until the device wakes the system or it is
  // cancelled: one at a time, a second gives STATUS_DEVICE_BUSY.
  NTSTATUS SendWaitWake();
  // Cancels the wait-wake request; false when none is out.
  bool CancelWaitWakeIrp();
  bool WaitWakeOutstanding() const;
  // The device state for system state `systemState` by the capabilities (1 to 4), else the
  // current device state.
  uint32_t DetermineNewDevicePowerState(uint32_t systemState) const;
  uint32_t DevicePowerState() const { return devicePower_; }
  uint32_t SystemPowerState() const { return systemPower_; }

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
  std::shared_ptr<DeviceInterfaces> domain_;
  sDeviceCapabilities capabilities_;
  std::atomic<uint32_t> devicePower_{1};  // D0
  std::atomic<uint32_t> systemPower_{1};  // S0 (working)
  mutable std::recursive_mutex waitWakeLock_;
  IRP* waitWake_ = nullptr;  // under waitWakeLock_

  static NTSTATUS WaitWakeDone(DeviceObject* device, IRP* irp, void* context);
  static NTSTATUS PowerRequestDone(DeviceObject* device, IRP* irp, void* context);
};

}  // namespace kfw
