/*
 * Keeps the one loaded driver in a function-local static and takes it through its life: DriverInit
 * stores it, AddDeviceDispatch lets it add devices, and UnloadDispatch takes it down. AdoptDevice
 * decides whether a new device joins devices_. That list holds raw pointers, so a device is ended
 * by _self_delete and not by the vector.
 */
#include "drivers/framework/kdriver.h"

#include <algorithm>

namespace kfw {
namespace {
std::unique_ptr<KDriver>& Loaded() {
  static std::unique_ptr<KDriver> driver;
  return driver;
}
}  // namespace

KDriver::KDriver(std::string_view className) : className_(className), trace_(className) {}

KDriver::~KDriver() = default;

NTSTATUS KDriver::DriverEntry(std::string_view /*registryPath*/) { return STATUS_SUCCESS; }

void KDriver::Unload() {
  while (!devices_.empty()) {
    KDevice* d = devices_.back();
    // Taken off the list first, so that a ForgetDevice during the deletion finds nothing to erase.
    devices_.pop_back();
    d->_self_delete();
  }
}

NTSTATUS KDriver::AdoptDevice(KDevice* device) {
  uint32_t unit = devicesAdded_;
  if (device == nullptr) {
    trace_.Trace(0, "Error creating device %s %u\n", className_.c_str(), unit);
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  NTSTATUS status = device->ConstructorStatus();
  if (!NT_SUCCESS(status)) {
    trace_.Trace(0, "Error constructing device %s %u status 0x%x\n", className_.c_str(), unit,
                 status);
    device->_self_delete();
    return status;
  }
  devices_.push_back(device);
  // Only adopted devices are counted and ForgetDevice leaves the count alone, so unit numbers are
  // not reused: after units 0 and 1, with 0 forgotten, the next is still 2.
  ++devicesAdded_;
  return STATUS_SUCCESS;
}

void KDriver::ForgetDevice(KDevice* device) {
  devices_.erase(std::remove(devices_.begin(), devices_.end(), device), devices_.end());
}

KDriver* TheDriver() { return Loaded().get(); }

NTSTATUS DriverInit(std::unique_ptr<KDriver> driver, std::string_view registryPath) {
  if (driver == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  driver->registryPath_ = std::string(registryPath);
  Loaded() = std::move(driver);
  return Loaded()->DriverEntry(registryPath);
}

NTSTATUS AddDeviceDispatch(DeviceObject* pdo) {
  KDriver* driver = TheDriver();
  if (driver == nullptr) return STATUS_UNSUCCESSFUL;
  driver->trace_.Trace(0, "AddDevice called\n");
  NTSTATUS status = driver->AddDevice(pdo);
  if (NT_SUCCESS(status)) {
    for (KDevice* d : driver->devices_) d->ClearFlags(DO_DEVICE_INITIALIZING);
  }
  return status;
}

void UnloadDispatch() {
  // Moved out first, so TheDriver() is already null while the devices are deleted.
  std::unique_ptr<KDriver> driver = std::move(Loaded());
  if (driver == nullptr) return;
  driver->Unload();
  // Taken out of the driver object because they run after it is destroyed.
  std::vector<std::function<void()>> exits = std::move(driver->exitFunctions_);
  driver.reset();
  for (auto it = exits.rbegin(); it != exits.rend(); ++it) (*it)();
}

}  // namespace kfw
