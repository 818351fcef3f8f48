/*
 * Builds a device stack for each physical device a registered driver accepts and moves it through
 * its Plug and Play states. StartDevices matches what the buses offer against the drivers, so both
 * must be registered before it runs. Later state requests pass through Step, which checks the
 * node's state, has Send deliver the request and records the new state; power requests go straight
 * to Send and leave the state alone. One recursive lock guards the lists and stays held while a
 * request completes. Nodes are not erased on removal, so an index keeps its meaning.
 */
#include "drivers/framework/pnp_manager.h"

#include "drivers/framework/kpnp_device.h"

#include <algorithm>
#include <cctype>

namespace kfw {
namespace {

bool SameId(const std::string& a, const std::string& b) {
  // The size test comes first because std::equal reads as many characters from b as a has. The
  // casts are needed since tolower is undefined for negative char values.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

const char* NodeStateName(NodeState state) {
  switch (state) {
    case NodeState::Added: return "added";
    case NodeState::Started: return "started";
    case NodeState::StopPending: return "stop pending";
    case NodeState::RemovePending: return "remove pending";
    case NodeState::SurpriseRemoved: return "surprise removed";
    case NodeState::Removed: return "removed";
    case NodeState::StartFailed: return "start failed";
  }
  return "?";
}

// The stacks get their removal requests here, while the buses, drivers and interfaces are still
// alive as members.
PnpManager::~PnpManager() { RemoveAll(); }

void PnpManager::AddBus(std::shared_ptr<BusProvider> bus) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  // A null bus is dropped here, so StartDevices can dereference each entry unchecked.
  if (bus != nullptr) buses_.push_back(std::move(bus));
}

void PnpManager::AddDriver(sDriverEntry driver) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  drivers_.push_back(std::move(driver));
  // Grows in step with drivers_: a driver and its counter share one index.
  units_.push_back(0);
}

// The first registered match wins, and an entry without an addDevice function is passed over. The
// pointer leads into drivers_, so it is good only until the next AddDriver, which may move the
// entries.
const sDriverEntry* PnpManager::DriverFor(const std::string& hardwareId) const {
  for (const sDriverEntry& d : drivers_) {
    for (const std::string& id : d.hardwareIds) {
      if (SameId(id, hardwareId) && d.addDevice) return &d;
    }
  }
  return nullptr;
}

// Identity is the bus's device object, not the hardware id, so two equal boards get a node each.
// Removed nodes still count: a device offered again with the same object is not added a second
// time.
bool PnpManager::Known(const sPhysicalDevice& device) const {
  return std::any_of(nodes_.begin(), nodes_.end(), [&](const std::unique_ptr<sNode>& n) {
    return n->device.pdo == device.pdo;
  });
}

NTSTATUS PnpManager::Send(sNode& node, uint8_t major, uint8_t minor, uint32_t powerType,
                          uint32_t powerState) {
  IRP irp;
  irp.MajorFunction = major;
  irp.MinorFunction = minor;
  irp.PowerType = powerType;
  irp.PowerState = powerState;
  // Only a start request carries resources. They belong to the node, which stays alive until the
  // wait below ends.
  if (major == IRP_MJ_PNP && minor == IRP_MN_START_DEVICE) irp.Resources = &node.device.resources;
  IoCallDriver(node.added.top, &irp);
  // The request is a local variable, so returning before it completes would leave the stack with a
  // dangling pointer.
  irp.WaitDone();
  return irp.Status;
}

size_t PnpManager::StartDevices() {
  std::lock_guard<std::recursive_mutex> g(lock_);
  size_t started = 0;
  for (const std::shared_ptr<BusProvider>& bus : buses_) {
    for (sPhysicalDevice& device : bus->Devices()) {
      if (device.pdo == nullptr || Known(device)) continue;
      const sDriverEntry* driver = DriverFor(device.hardwareId);
      if (driver == nullptr) continue;  // no driver serves it: it stays without a stack
      // The distance from the start of drivers_ is the driver's index: the third one registered
      // uses units_[2].
      uint32_t& unit = units_[static_cast<size_t>(driver - drivers_.data())];
      auto node = std::make_unique<sNode>();
      node->device = std::move(device);
      node->bus = bus;
      node->driver = driver->name;
      // Success without a top device counts as a refusal too, since Send needs a device to call.
      // The unit number is not used up and no node is kept, so the next StartDevices tries the
      // device again.
      if (!NT_SUCCESS(driver->addDevice(node->device, unit, &node->added)) ||
          node->added.top == nullptr) {
        continue;  // the driver refused the device; it was not added
      }
      ++unit;
      // Set before the start request, so the domain is in place when the device handles it.
      if (auto* pnp = dynamic_cast<KPnpDevice*>(node->added.top)) pnp->SetInterfaceDomain(interfaces_);
      NTSTATUS s = Send(*node, IRP_MJ_PNP, IRP_MN_START_DEVICE);
      node->state = NT_SUCCESS(s) ? NodeState::Started : NodeState::StartFailed;
      if (NT_SUCCESS(s)) ++started;
      // A node whose start failed is kept as well, so that Start can retry it or Remove can take
      // it down.
      nodes_.push_back(std::move(node));
    }
  }
  return started;
}

size_t PnpManager::NodeCount() const {
  std::lock_guard<std::recursive_mutex> g(lock_);
  return nodes_.size();
}

NodeState PnpManager::State(size_t node) const {
  std::lock_guard<std::recursive_mutex> g(lock_);
  return node < nodes_.size() ? nodes_[node]->state : NodeState::Removed;
}

std::string PnpManager::HardwareId(size_t node) const {
  std::lock_guard<std::recursive_mutex> g(lock_);
  return node < nodes_.size() ? nodes_[node]->device.hardwareId : std::string();
}

std::string PnpManager::DriverName(size_t node) const {
  std::lock_guard<std::recursive_mutex> g(lock_);
  return node < nodes_.size() ? nodes_[node]->driver : std::string();
}

DeviceObject* PnpManager::TopDevice(size_t node) const {
  std::lock_guard<std::recursive_mutex> g(lock_);
  // A surprise-removed node still gives its top device; only a completed removal hides it.
  if (node >= nodes_.size() || nodes_[node]->state == NodeState::Removed) return nullptr;
  return nodes_[node]->added.top;
}

// Check, request and state change happen under one hold of the lock. Stop on a started node sends
// nothing and gives STATUS_INVALID_DEVICE_STATE; after a granted QueryStop the node is
// StopPending, so Stop is sent and leaves it Added.
NTSTATUS PnpManager::Step(size_t node, uint8_t minor, std::initializer_list<NodeState> allowed,
                          NodeState onSuccess) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  if (node >= nodes_.size()) return STATUS_INVALID_PARAMETER;
  sNode& n = *nodes_[node];
  if (std::find(allowed.begin(), allowed.end(), n.state) == allowed.end()) {
    return STATUS_INVALID_DEVICE_STATE;
  }
  NTSTATUS s = Send(n, IRP_MJ_PNP, minor);
  // A removal happens whatever the drivers answer; the other steps change the state only when
  // the stack granted them.
  if (NT_SUCCESS(s) || minor == IRP_MN_REMOVE_DEVICE || minor == IRP_MN_SURPRISE_REMOVAL) {
    n.state = onSuccess;
  }
  return s;
}

NTSTATUS PnpManager::Start(size_t node) {
  // A failed retry leaves the state as it was; StartFailed is set by StartDevices alone.
  return Step(node, IRP_MN_START_DEVICE, {NodeState::Added, NodeState::StartFailed},
              NodeState::Started);
}

NTSTATUS PnpManager::QueryStop(size_t node) {
  return Step(node, IRP_MN_QUERY_STOP_DEVICE, {NodeState::Started}, NodeState::StopPending);
}

NTSTATUS PnpManager::CancelStop(size_t node) {
  return Step(node, IRP_MN_CANCEL_STOP_DEVICE, {NodeState::StopPending}, NodeState::Started);
}

NTSTATUS PnpManager::Stop(size_t node) {
  // Added is the state Start accepts, which is what lets a stopped node run again.
  return Step(node, IRP_MN_STOP_DEVICE, {NodeState::StopPending}, NodeState::Added);
}

NTSTATUS PnpManager::QueryRemove(size_t node) {
  return Step(node, IRP_MN_QUERY_REMOVE_DEVICE,
              {NodeState::Added, NodeState::Started, NodeState::StartFailed},
              NodeState::RemovePending);
}

// Back to started: only a started device was queried in this manager's use of the query.
NTSTATUS PnpManager::CancelRemove(size_t node) {
  return Step(node, IRP_MN_CANCEL_REMOVE_DEVICE, {NodeState::RemovePending}, NodeState::Started);
}

NTSTATUS PnpManager::Remove(size_t node) {
  return Step(node, IRP_MN_REMOVE_DEVICE,
              {NodeState::Added, NodeState::Started, NodeState::StartFailed,
               NodeState::RemovePending, NodeState::SurpriseRemoved},
              NodeState::Removed);
}

NTSTATUS PnpManager::SurpriseRemove(size_t node) {
  return Step(node, IRP_MN_SURPRISE_REMOVAL,
              {NodeState::Started, NodeState::StopPending, NodeState::RemovePending},
              NodeState::SurpriseRemoved);
}

void PnpManager::SetPower(uint32_t system, uint32_t device) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  for (const std::unique_ptr<sNode>& n : nodes_) {
    // Nodes that are not started, including those with a stop or removal pending, get no power
    // request. The statuses are ignored, so one stack's failure does not keep the rest from being
    // told.
    if (n->state != NodeState::Started) continue;
    Send(*n, IRP_MJ_POWER, IRP_MN_SET_POWER, kPowerTypeSystem, system);
    Send(*n, IRP_MJ_POWER, IRP_MN_SET_POWER, kPowerTypeDevice, device);
  }
}

void PnpManager::Suspend() { SetPower(PowerSystemSleeping3, PowerDeviceD3); }
void PnpManager::Resume() { SetPower(PowerSystemWorking, PowerDeviceD0); }

void PnpManager::RemoveAll() {
  std::lock_guard<std::recursive_mutex> g(lock_);
  // The test comes before the decrement: three nodes give 2, 1, 0, and an empty list never wraps
  // the unsigned index. Remove takes the lock again, which works because it is recursive.
  for (size_t i = nodes_.size(); i-- > 0;) {
    if (nodes_[i]->state != NodeState::Removed) Remove(i);
  }
}

}  // namespace kfw
