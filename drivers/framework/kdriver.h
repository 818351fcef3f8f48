// The driver object of a driver class: its entry, the devices the Plug and Play manager adds, and
// its unload, which deletes the devices (last first) and then runs the functions registered to
// run at exit (last first).
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "drivers/framework/kdevice.h"
#include "drivers/framework/ktrace.h"

namespace kfw {

class KDriver {
 public:
  explicit KDriver(std::string_view className);
  virtual ~KDriver();
  KDriver(const KDriver&) = delete;
  KDriver& operator=(const KDriver&) = delete;

  virtual NTSTATUS DriverEntry(std::string_view registryPath);
  virtual void Unload();
  // Makes the device for `pdo`, with the unit number DevicesAdded().
  virtual NTSTATUS AddDevice(DeviceObject* pdo) = 0;

  const std::string& RegistryPath() const { return registryPath_; }
  const std::string& ClassName() const { return className_; }
  uint32_t DevicesAdded() const { return devicesAdded_; }
  KTrace& Trace() { return trace_; }

  // A function to run at unload (the run-time library's atexit).
  void AtExit(std::function<void()> fn) { exitFunctions_.push_back(std::move(fn)); }

  // AddDevice's common end: a device whose construction failed is traced and destroyed and its
  // status returned; a made device joins the driver's devices.
  NTSTATUS AdoptDevice(KDevice* device);
  // A device the driver no longer owns (destroyed by its removal).
  void ForgetDevice(KDevice* device);

 private:
  friend NTSTATUS DriverInit(std::unique_ptr<KDriver> driver, std::string_view registryPath);
  friend NTSTATUS AddDeviceDispatch(DeviceObject* pdo);
  friend void UnloadDispatch();

  std::string className_;
  std::string registryPath_;
  KTrace trace_;
  uint32_t devicesAdded_ = 0;
  std::vector<KDevice*> devices_;
  std::vector<std::function<void()>> exitFunctions_;
};

// The loaded driver of the program (null before DriverInit and after unload).
KDriver* TheDriver();
// Loads the driver: keeps it as the driver object, copies the registry path, calls DriverEntry.
// STATUS_INSUFFICIENT_RESOURCES without a driver.
NTSTATUS DriverInit(std::unique_ptr<KDriver> driver, std::string_view registryPath);
// The Plug and Play manager's add-device call: AddDevice, then every device of the driver is
// initialised (DO_DEVICE_INITIALIZING cleared).
NTSTATUS AddDeviceDispatch(DeviceObject* pdo);
// Unload: the driver's Unload (its devices, last first), the driver object, the exit functions
// (last first).
void UnloadDispatch();

}  // namespace kfw
