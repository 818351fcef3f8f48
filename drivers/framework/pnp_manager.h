// The Plug and Play manager of the drivers that run in the instrument's process. Bus providers
// offer physical devices (a hardware id, the translated resources and the bus's device object at
// the bottom of the stack); a driver that serves the hardware id adds its device over it, and the
// manager sends the stack the requests a kernel would: start, query and cancel stop and removal,
// stop, removal and surprise removal. Suspend and resume send set-power requests (system state
// first, then device state) down every started stack. The application starts the stacks at
// start-up and removes them, last first, at shutdown.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "drivers/framework/device_interfaces.h"
#include "drivers/framework/irp.h"
#include "drivers/framework/resources.h"

namespace kfw {

// Power states as the set-power requests carry them.
enum : uint32_t { PowerSystemWorking = 1, PowerSystemSleeping3 = 4 };
enum : uint32_t { PowerDeviceD0 = 1, PowerDeviceD3 = 4 };

struct sPhysicalDevice {
  std::string hardwareId;
  ResourceList resources;
  DeviceObject* pdo = nullptr;  // the bus's device object; it lives as long as its provider
};

class BusProvider {
 public:
  virtual ~BusProvider() = default;
  // The devices the bus has now.
  virtual std::vector<sPhysicalDevice> Devices() = 0;
};

// What a driver's add-device gives back: the top of the stack it built over the physical device,
// and the object the manager keeps alive for it when the driver does not own its devices itself.
struct sAddedDevice {
  DeviceObject* top = nullptr;
  std::unique_ptr<DeviceObject> owned;
};

struct sDriverEntry {
  std::string name;
  std::vector<std::string> hardwareIds;  // compared without regard to case
  // Adds the device for `device`; `unit` counts the devices this driver was given before.
  std::function<NTSTATUS(const sPhysicalDevice& device, uint32_t unit, sAddedDevice* out)>
      addDevice;
};

enum class NodeState : uint8_t {
  Added,            // added, not (or no longer) started
  Started,
  StopPending,      // query stop granted
  RemovePending,    // query remove granted
  SurpriseRemoved,  // gone from its bus; a remove still follows
  Removed,
  StartFailed,
};

class PnpManager {
 public:
  PnpManager() = default;
  ~PnpManager();  // removes what is still there
  PnpManager(const PnpManager&) = delete;
  PnpManager& operator=(const PnpManager&) = delete;

  void AddBus(std::shared_ptr<BusProvider> bus);
  void AddDriver(sDriverEntry driver);

  // Enumerates the buses: every device not seen before that a driver serves is added and started.
  // The number of devices started by this call.
  size_t StartDevices();

  // The device stacks, in the order they were added.
  size_t NodeCount() const;
  NodeState State(size_t node) const;
  std::string HardwareId(size_t node) const;
  std::string DriverName(size_t node) const;
  // The top of the node's stack, for the drivers in the process that call it; null once removed.
  DeviceObject* TopDevice(size_t node) const;

  // The requests of the state machine; each gives the final status of its request.
  // STATUS_INVALID_DEVICE_STATE for a request the node's state does not allow (a stop that was not
  // queried, anything on a removed node), STATUS_INVALID_PARAMETER for a node that does not exist.
  NTSTATUS Start(size_t node);  // a stopped node again
  NTSTATUS QueryStop(size_t node);
  NTSTATUS CancelStop(size_t node);
  NTSTATUS Stop(size_t node);
  NTSTATUS QueryRemove(size_t node);
  NTSTATUS CancelRemove(size_t node);
  NTSTATUS Remove(size_t node);
  NTSTATUS SurpriseRemove(size_t node);

  // The system goes to sleep and wakes: set-power down every started stack.
  void Suspend();
  void Resume();

  // Shutdown: every node not yet removed is removed, last first.
  void RemoveAll();

  // The device interfaces of this manager's stacks.
  DeviceInterfaces& Interfaces() { return *interfaces_; }

 private:
  struct sNode {
    sPhysicalDevice device;
    std::shared_ptr<BusProvider> bus;  // keeps the physical device object alive
    std::string driver;
    sAddedDevice added;
    NodeState state = NodeState::Added;
  };

  // Sends one request to the node's stack and waits for its completion.
  static NTSTATUS Send(sNode& node, uint8_t major, uint8_t minor, uint32_t powerType = 0,
                       uint32_t powerState = 0);
  NTSTATUS Step(size_t node, uint8_t minor, std::initializer_list<NodeState> allowed,
                NodeState onSuccess);
  void SetPower(uint32_t system, uint32_t device);
  const sDriverEntry* DriverFor(const std::string& hardwareId) const;
  bool Known(const sPhysicalDevice& device) const;

  mutable std::recursive_mutex lock_;
  std::vector<std::shared_ptr<BusProvider>> buses_;
  std::vector<sDriverEntry> drivers_;
  std::vector<uint32_t> units_;  // per driver: devices added so far
  std::vector<std::unique_ptr<sNode>> nodes_;
  std::shared_ptr<DeviceInterfaces> interfaces_ = std::make_shared<DeviceInterfaces>();
};

const char* NodeStateName(NodeState state);

}  // namespace kfw
