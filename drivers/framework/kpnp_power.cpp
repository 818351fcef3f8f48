// The Plug and Play device's power-policy services: capabilities and power sequence from the bus,
// device power requests, the wait-wake request, and the device state for a system state.
#include <cstring>
#include <memory>

#include "drivers/framework/kpnp_device.h"

namespace kfw {
namespace {

constexpr uint32_t kLowestDeviceState = 1;   // D0
constexpr uint32_t kHighestDeviceState = 4;  // D3
// Bound for the index into DeviceState, which has 7 entries.
constexpr uint32_t kSystemStates = 7;

}  // namespace

NTSTATUS KPnpDevice::GetDeviceCapabilities() {
  IRP irp;
  irp.MajorFunction = IRP_MJ_PNP;
  irp.MinorFunction = IRP_MN_QUERY_CAPABILITIES;
  sDeviceCapabilities asked;
  asked.Size = sizeof(sDeviceCapabilities);
  asked.Version = kDeviceCapabilitiesVersion;
  irp.SystemBuffer.resize(sizeof(sDeviceCapabilities));
  std::memcpy(irp.SystemBuffer.data(), &asked, sizeof asked);
  irp.OutputLength = sizeof(sDeviceCapabilities);
  irp.Status = STATUS_NOT_IMPLEMENTED;  // what a bus that ignores the query leaves
  // The request can live on the stack because PassDownWait returns only once it has come back.
  NTSTATUS s = PassDownWait(KIrp(&irp));
  // Copied on success only, so a failed query leaves the earlier capabilities in place.
  if (NT_SUCCESS(s)) std::memcpy(&capabilities_, irp.SystemBuffer.data(), sizeof capabilities_);
  return s;
}

NTSTATUS KPnpDevice::GetPowerSequence(sPowerSequence* out) {
  if (out == nullptr) return STATUS_INVALID_PARAMETER;
  IRP irp;
  irp.MajorFunction = IRP_MJ_POWER;
  irp.MinorFunction = IRP_MN_POWER_SEQUENCE;
  irp.SystemBuffer.resize(sizeof(sPowerSequence));
  irp.OutputLength = sizeof(sPowerSequence);
  NTSTATUS s = PassDownWait(KIrp(&irp));
  if (NT_SUCCESS(s)) std::memcpy(out, irp.SystemBuffer.data(), sizeof *out);
  return s;
}

// The request belongs to the power manager: freed here, and kept from the rest of completion.
NTSTATUS KPnpDevice::PowerRequestDone(DeviceObject*, IRP* irp, void*) {
  delete irp;
  return STATUS_MORE_PROCESSING_REQUIRED;
}

NTSTATUS KPnpDevice::RequestDevicePowerIrp(uint32_t state) {
  auto irp = std::make_unique<IRP>();
  irp->MajorFunction = IRP_MJ_POWER;
  irp->MinorFunction = IRP_MN_SET_POWER;
  irp->PowerType = kPowerTypeDevice;
  irp->PowerState = state;
  KIrp(irp.get()).SetCompletionRoutine(&KPnpDevice::PowerRequestDone, nullptr);
  // release hands the request to PowerRequestDone, which may already have freed it when the call
  // returns, so nothing here may touch it afterwards; the final status does not reach the caller.
  IoCallDriver(this, irp.release());
  return STATUS_PENDING;
}

NTSTATUS KPnpDevice::RequestDevicePowerIrpWait(uint32_t state) {
  IRP irp;
  irp.MajorFunction = IRP_MJ_POWER;
  irp.MinorFunction = IRP_MN_SET_POWER;
  irp.PowerType = kPowerTypeDevice;
  irp.PowerState = state;
  return CallWaitComplete(this, &irp);
}

NTSTATUS KPnpDevice::WaitWakeDone(DeviceObject*, IRP* irp, void* context) {
  auto* self = static_cast<KPnpDevice*>(context);
  // The lock covers both clearing waitWake_ and the delete, so CancelWaitWakeIrp cannot be holding
  // a pointer to a freed request.
  std::lock_guard<std::recursive_mutex> g(self->waitWakeLock_);
  if (self->waitWake_ == irp) self->waitWake_ = nullptr;
  delete irp;
  return STATUS_MORE_PROCESSING_REQUIRED;
}

NTSTATUS KPnpDevice::SendWaitWake() {
  DeviceObject* below = Lower().Device();
  if (below == nullptr) return STATUS_INVALID_DEVICE_STATE;
  IRP* irp = nullptr;
  {
    std::lock_guard<std::recursive_mutex> g(waitWakeLock_);
    if (waitWake_ != nullptr) return STATUS_DEVICE_BUSY;
    irp = new IRP;
    irp->MajorFunction = IRP_MJ_POWER;
    irp->MinorFunction = IRP_MN_WAIT_WAKE;
    // Still 0 unless GetDeviceCapabilities has stored a record that says otherwise.
    irp->PowerState = capabilities_.SystemWake;
    KIrp(irp).SetCompletionRoutine(&KPnpDevice::WaitWakeDone, this);
    // Recorded before it is sent: the stack below may complete it at once, and WaitWakeDone must
    // find it here to clear it.
    waitWake_ = irp;
  }
  IoCallDriver(below, irp);
  return STATUS_PENDING;
}

bool KPnpDevice::CancelWaitWakeIrp() {
  std::lock_guard<std::recursive_mutex> g(waitWakeLock_);
  if (waitWake_ == nullptr) return false;
  // Runs under the lock so that WaitWakeDone cannot free the request first. If the cancel
  // completes it on this thread, WaitWakeDone takes the lock again, which the recursive mutex
  // allows. True means the cancel was asked for, not that the request has ended.
  IoCancelIrp(waitWake_);
  return true;
}

bool KPnpDevice::WaitWakeOutstanding() const {
  std::lock_guard<std::recursive_mutex> g(waitWakeLock_);
  return waitWake_ != nullptr;
}

uint32_t KPnpDevice::DetermineNewDevicePowerState(uint32_t systemState) const {
  if (systemState < kSystemStates) {
    // With DeviceState[4] equal to 3, system state 4 gives 3; an entry of 0 or 5, or a system
    // state of 7 or more, falls back to the current device state.
    uint32_t d = capabilities_.DeviceState[systemState];
    if (d >= kLowestDeviceState && d <= kHighestDeviceState) return d;
  }
  return devicePower_;
}

}  // namespace kfw
