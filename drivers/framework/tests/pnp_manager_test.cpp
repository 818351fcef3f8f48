/*
 * Drives PnpManager with a test bus that reports physical devices and driver entries whose
 * callbacks build a TestDevice or refuse. Each test adds the bus and the entry, calls StartDevices
 * to enumerate and build stacks, then addresses nodes by index and compares counts, statuses and
 * states. The bus device's list of requests and the sLife counter show what reached the bottom of
 * a stack and when its device object was destroyed. Stacks have to be removed while the bus
 * devices under them still exist.
 */
#include "drivers/framework/pnp_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drivers/framework/tests/pnp_fixture.h"
#include "platform/device/device.h"

namespace kfw {
namespace pnp_manager_test {

using test::BusDevice;
using test::sLife;
using test::TestDevice;

constexpr const char* kServedId = "PCI\\VEN_1234&DEV_0001";

// A bus with the devices a test puts on it.
class TestBus : public BusProvider {
 public:
  // The same BusDevice may stand here under several ids. The pointers are not owned, so each
  // device has to outlive the stacks built over it.
  std::vector<std::pair<std::string, BusDevice*>> devices;
  // Builds its answer from `devices` at each call, so a device appended between two StartDevices
  // calls is found by the second.
  std::vector<sPhysicalDevice> Devices() override {
    std::vector<sPhysicalDevice> out;
    for (auto& [id, pdo] : devices) out.push_back(sPhysicalDevice{id, {}, pdo});
    return out;
  }
};

// Members go in reverse order of declaration. The manager's stacks also need `life` until they are
// gone, because ~TestDevice counts through that pointer.
struct Rig {
  std::shared_ptr<TestBus> bus = std::make_shared<TestBus>();
  BusDevice pdo;
  sLife life;
  std::vector<uint32_t> units;
  PnpManager manager;  // last: it removes its stacks before the bus devices go

  explicit Rig(std::vector<std::string> ids = {kServedId}) {
    // Every id gets the same `pdo`, so a rig with three ids still describes one physical device.
    for (const std::string& id : ids) bus->devices.emplace_back(id, &pdo);
    manager.AddBus(bus);
    sDriverEntry driver;
    driver.name = "cTest";
    // Lower case against the upper case of kServedId: a match shows that hardware ids compare
    // without regard to case.
    driver.hardwareIds = {"pci\\ven_1234&dev_0001"};
    // Captures the rig's address, so a Rig has to stay where it was constructed.
    driver.addDevice = [this](const sPhysicalDevice& d, uint32_t unit, sAddedDevice* out) {
      units.push_back(unit);
      // The unit becomes a single character, which gives a digit only for units 0 to 9. Unit 0
      // yields PnpMgr0, the name that the Open steps use.
      std::u16string name = u"PnpMgr" + std::u16string(1, static_cast<char16_t>(u'0' + unit));
      out->top = new TestDevice(d.pdo, name, &life);  // removal destroys it
      return STATUS_SUCCESS;
    };
    manager.AddDriver(std::move(driver));
  }
};

enum class Act { QueryStop, CancelStop, Stop, Start, QueryRemove, CancelRemove, Remove, Surprise,
                 Open, Close };

// `after` is checked for refused acts too, which shows that a refusal leaves the state as it was.
struct sStep {
  Act act;
  NTSTATUS status;
  NodeState after;
};

struct sCase {
  const char* name;
  std::vector<sStep> steps;
};

TEST(PnpManagerTest, StateMachineSequences) {
  const sCase cases[] = {
      {"stop and start again",
       {{Act::QueryStop, STATUS_SUCCESS, NodeState::StopPending},
        {Act::Stop, STATUS_SUCCESS, NodeState::Added},
        {Act::Start, STATUS_SUCCESS, NodeState::Started}}},
      {"a cancelled stop keeps it started",
       {{Act::QueryStop, STATUS_SUCCESS, NodeState::StopPending},
        {Act::CancelStop, STATUS_SUCCESS, NodeState::Started}}},
      {"a stop that was not queried is refused",
       {{Act::Stop, STATUS_INVALID_DEVICE_STATE, NodeState::Started},
        {Act::CancelRemove, STATUS_INVALID_DEVICE_STATE, NodeState::Started}}},
      {"an open handle makes both queries busy",
       {{Act::Open, STATUS_SUCCESS, NodeState::Started},
        {Act::QueryStop, STATUS_DEVICE_BUSY, NodeState::Started},
        {Act::QueryRemove, STATUS_DEVICE_BUSY, NodeState::Started},
        {Act::Close, STATUS_SUCCESS, NodeState::Started},
        {Act::QueryRemove, STATUS_SUCCESS, NodeState::RemovePending},
        {Act::CancelRemove, STATUS_SUCCESS, NodeState::Started}}},
      {"query remove then remove",
       {{Act::QueryRemove, STATUS_SUCCESS, NodeState::RemovePending},
        {Act::Remove, STATUS_SUCCESS, NodeState::Removed},
        {Act::Start, STATUS_INVALID_DEVICE_STATE, NodeState::Removed},
        {Act::Remove, STATUS_INVALID_DEVICE_STATE, NodeState::Removed}}},
      {"surprise removal then remove",
       {{Act::Surprise, STATUS_SUCCESS, NodeState::SurpriseRemoved},
        {Act::QueryStop, STATUS_INVALID_DEVICE_STATE, NodeState::SurpriseRemoved},
        {Act::Remove, STATUS_SUCCESS, NodeState::Removed}}},
      {"remove with a handle open",
       {{Act::Open, STATUS_SUCCESS, NodeState::Started},
        {Act::Remove, STATUS_SUCCESS, NodeState::Removed},
        {Act::Close, STATUS_SUCCESS, NodeState::Removed}}},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    ASSERT_EQ(rig.manager.StartDevices(), 1u);
    ASSERT_EQ(rig.manager.State(0), NodeState::Started);
    // Lives outside the step loop so that a handle opened in one step stays open across later
    // ones, such as a Remove between Open and Close.
    plat::device::FileHandle handle;
    for (const sStep& s : c.steps) {
      NTSTATUS got = STATUS_SUCCESS;
      switch (s.act) {
        case Act::QueryStop: got = rig.manager.QueryStop(0); break;
        case Act::CancelStop: got = rig.manager.CancelStop(0); break;
        case Act::Stop: got = rig.manager.Stop(0); break;
        case Act::Start: got = rig.manager.Start(0); break;
        case Act::QueryRemove: got = rig.manager.QueryRemove(0); break;
        case Act::CancelRemove: got = rig.manager.CancelRemove(0); break;
        case Act::Remove: got = rig.manager.Remove(0); break;
        case Act::Surprise: got = rig.manager.SurpriseRemove(0); break;
        case Act::Open:
          handle = plat::device::Open("\\\\.\\PnpMgr0");
          got = handle != nullptr ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
          break;
        case Act::Close:
          got = plat::device::Close(handle) ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
          handle.reset();
          break;
      }
      EXPECT_EQ(got, s.status) << static_cast<int>(s.act);
      EXPECT_EQ(rig.manager.State(0), s.after) << NodeStateName(rig.manager.State(0));
    }
    // Some cases end Started and others already Removed. The count of exactly one below holds for
    // both, so a removed node is not destroyed again.
    rig.manager.RemoveAll();
    EXPECT_EQ(rig.life.destroyed, 1);
    EXPECT_EQ(plat::device::Open("\\\\.\\PnpMgr0"), nullptr);
  }
}

TEST(PnpManagerTest, OnlyServedHardwareIdsGetAStackAndUnitsCount) {
  Rig rig({kServedId, "PCI\\VEN_9999&DEV_0001", kServedId});
  // The first and third ids match the driver, but both carry the same `pdo`; the middle one
  // matches no entry.
  EXPECT_EQ(rig.manager.StartDevices(), 1u);  // the same physical device is added once
  EXPECT_EQ(rig.manager.NodeCount(), 1u);
  EXPECT_EQ(rig.manager.DriverName(0), "cTest");
  EXPECT_EQ(rig.manager.StartDevices(), 0u);  // enumerating again adds nothing new

  BusDevice second;
  rig.bus->devices.emplace_back(kServedId, &second);
  EXPECT_EQ(rig.manager.StartDevices(), 1u);
  // The device with the unserved id used up no unit number, so the second stack gets 1.
  EXPECT_EQ(rig.units, (std::vector<uint32_t>{0, 1}));
  EXPECT_EQ(rig.manager.State(5), NodeState::Removed);
  EXPECT_EQ(rig.manager.Remove(5), STATUS_INVALID_PARAMETER);
  rig.manager.RemoveAll();  // before `second`, its bus device, goes
}

TEST(PnpManagerTest, SuspendAndResumeSendSetPowerDownStartedStacks) {
  Rig rig;
  rig.manager.StartDevices();
  // Drops the requests recorded while starting, so that the comparison covers power requests only.
  rig.pdo.seen.clear();
  rig.manager.Suspend();
  rig.manager.Resume();
  // Four is the total for Suspend and Resume together.
  const std::vector<std::pair<uint8_t, uint8_t>> setPower(4, {IRP_MJ_POWER, IRP_MN_SET_POWER});
  EXPECT_EQ(rig.pdo.seen, setPower);

  // Stop is refused unless a query came before it, hence the pair.
  rig.manager.QueryStop(0);
  rig.manager.Stop(0);
  rig.pdo.seen.clear();
  rig.manager.Suspend();
  EXPECT_TRUE(rig.pdo.seen.empty());  // a stopped stack gets no power request
}

TEST(PnpManagerTest, ARefusedDeviceGetsNoNode) {
  auto bus = std::make_shared<TestBus>();
  BusDevice pdo;
  PnpManager manager;
  bus->devices.emplace_back(kServedId, &pdo);
  manager.AddBus(bus);
  sDriverEntry driver;
  driver.name = "cRefuses";
  driver.hardwareIds = {kServedId};
  // Fails without setting the output, so there is no stack to keep and StartDevices must not count
  // the device.
  driver.addDevice = [](const sPhysicalDevice&, uint32_t, sAddedDevice*) {
    return STATUS_INSUFFICIENT_RESOURCES;
  };
  manager.AddDriver(std::move(driver));
  EXPECT_EQ(manager.StartDevices(), 0u);
  EXPECT_EQ(manager.NodeCount(), 0u);
}

}  // namespace pnp_manager_test
}  // namespace kfw
