/*
 * Exercises a KPnpDevice's device queue and its power policy. QueueDevice passes each device
 * control to the queue, which hands one at a time to StartIo; the request stays in `current` until
 * the test calls Finish, which completes it and lets the next one start. PowerBus sits below,
 * answers the queries, notes the last power state and holds a wait-wake request. The tests own
 * their queued requests, which have to stay allocated until they are served or cancelled.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "drivers/framework/kdevice_queue.h"
#include "drivers/framework/kpnp_device.h"
#include "drivers/framework/tests/pnp_fixture.h"

namespace kfw {
namespace power_queue_test {

using test::MakeIrp;

constexpr auto kWatchdog = std::chrono::seconds(20);

// A device whose device controls go through its device queue; the test finishes them in turn.
class QueueDevice : public KPnpDevice {
 public:
  explicit QueueDevice(DeviceObject* pdo) : KPnpDevice(pdo, u"", FILE_DEVICE_UNKNOWN, u"") {}
  NTSTATUS DeviceControl(KIrp irp) override { return DeviceQueue().StartPacket(irp.get()); }
  // Leaves the request uncompleted on purpose, so a test can look at the queue while one is in
  // progress.
  void StartIo(KIrp irp) override { current.store(irp.get()); }
  // Completes the request in StartIo and starts the next.
  void Finish() {
    // `current` is emptied before the next packet starts, because StartNextPacket can call StartIo
    // at once and fill it again. Call Finish only while a request is in StartIo.
    Complete(KIrp(current.exchange(nullptr)), STATUS_SUCCESS);
    DeviceQueue().StartNextPacket();
  }
  std::atomic<IRP*> current{nullptr};
  void _self_delete() override {}  // the test owns it
};

// A bus that answers the capabilities and power-sequence queries and keeps a wait-wake request
// until it is cancelled.
class PowerBus : public DeviceObject {
 public:
  std::vector<std::pair<uint8_t, uint8_t>> seen;
  uint32_t lastPowerState = 0;
  // Non-null only while a wait-wake request is held; set and cleared under the cancel spin lock.
  IRP* heldWake = nullptr;
  NTSTATUS Dispatch(IRP* irp) override {
    seen.emplace_back(irp->MajorFunction, irp->MinorFunction);
    if (irp->MajorFunction == IRP_MJ_PNP && irp->MinorFunction == IRP_MN_QUERY_CAPABILITIES) {
      sDeviceCapabilities caps;
      std::memcpy(&caps, irp->SystemBuffer.data(), sizeof caps);
      // The sender has to fill in size and version first, so a query sent with a blank structure
      // fails here.
      if (caps.Size != sizeof caps || caps.Version != kDeviceCapabilitiesVersion) {
        return CompleteIrp(irp, STATUS_INVALID_PARAMETER);
      }
      // The index is the system state and the value the device state, both counted from 1: index 1
      // is S0, value 1 is D0 and value 4 is D3.
      const uint32_t map[7] = {0, 1, 2, 4, 4, 4, 9};  // S5's entry is out of range
      std::memcpy(caps.DeviceState, map, sizeof map);
      caps.SystemWake = 4;
      std::memcpy(irp->SystemBuffer.data(), &caps, sizeof caps);
      return CompleteIrp(irp, STATUS_SUCCESS, sizeof caps);
    }
    if (irp->MajorFunction == IRP_MJ_POWER && irp->MinorFunction == IRP_MN_POWER_SEQUENCE) {
      const sPowerSequence seq{3, 5, 7};
      std::memcpy(irp->SystemBuffer.data(), &seq, sizeof seq);
      return CompleteIrp(irp, STATUS_SUCCESS, sizeof seq);
    }
    if (irp->MajorFunction == IRP_MJ_POWER && irp->MinorFunction == IRP_MN_WAIT_WAKE) {
      // Held while the pointer and the cancel routine are set, so a cancellation cannot run
      // between the two.
      IoAcquireCancelSpinLock();
      heldWake = irp;
      // The cancel routine is a plain function without captures, so the bus travels with the
      // request.
      irp->DriverContext = this;
      IoSetCancelRoutine(irp, [](DeviceObject*, IRP* held) {
        static_cast<PowerBus*>(held->DriverContext)->heldWake = nullptr;
        // The routine is entered with the cancel lock held. It is released before completion,
        // which may run code that takes the lock itself.
        IoReleaseCancelSpinLock();
        CompleteIrp(held, STATUS_CANCELLED);
      });
      IoReleaseCancelSpinLock();
      return STATUS_PENDING;
    }
    if (irp->MajorFunction == IRP_MJ_POWER) lastPowerState = irp->PowerState;
    return CompleteIrp(irp, STATUS_SUCCESS);
  }
};

// Reading the status right after the call works because PowerBus completes a start request inside
// Dispatch.
NTSTATUS Start(KPnpDevice& device) {
  auto irp = MakeIrp(IRP_MJ_PNP, IRP_MN_START_DEVICE);
  IoCallDriver(&device, irp.get());
  return irp->Status;
}

TEST(DeviceQueueTest, RequestsStartInTurnAndAreCancelledByHandleOrAlone) {
  PowerBus bus;
  QueueDevice device(&bus);
  ASSERT_EQ(Start(device), STATUS_SUCCESS);
  auto a = MakeIrp(IRP_MJ_DEVICE_CONTROL, 0, 1);
  auto b = MakeIrp(IRP_MJ_DEVICE_CONTROL, 0, 2);
  auto c = MakeIrp(IRP_MJ_DEVICE_CONTROL, 0, 1);
  auto d = MakeIrp(IRP_MJ_DEVICE_CONTROL, 0, 2);
  // `a` goes straight to StartIo while `b` and `c` wait, so Queued() gives 2: the request in
  // progress is not counted.
  for (IRP* irp : {a.get(), b.get(), c.get()}) EXPECT_EQ(IoCallDriver(&device, irp), STATUS_PENDING);
  EXPECT_EQ(device.current.load(), a.get());
  EXPECT_EQ(device.DeviceQueue().Queued(), 2u);

  device.DeviceQueue().PnpCleanUp(1);  // handle 1's queued request, not the one in StartIo
  EXPECT_TRUE(c->done);
  EXPECT_EQ(c->Status, STATUS_CANCELLED);
  EXPECT_FALSE(a->done);
  EXPECT_TRUE(IoCancelIrp(b.get()));
  EXPECT_EQ(b->Status, STATUS_CANCELLED);
  EXPECT_EQ(device.DeviceQueue().Queued(), 0u);

  // The queue is empty but `a` is still in progress, so `d` has to wait until Finish completes
  // `a`.
  IoCallDriver(&device, d.get());
  device.Finish();
  EXPECT_EQ(a->Status, STATUS_SUCCESS);
  EXPECT_EQ(device.current.load(), d.get());
  device.Finish();
  EXPECT_FALSE(device.DeviceQueue().Busy());
  EXPECT_EQ(device.OutstandingRequests(), 1);  // every request, cancelled or served, was counted off
}

TEST(DeviceQueueTest, QueryRemoveCancelsTheQueuedRequestsAndWaitsForTheOneInProgress) {
  PowerBus bus;
  QueueDevice device(&bus);
  ASSERT_EQ(Start(device), STATUS_SUCCESS);
  auto inProgress = MakeIrp(IRP_MJ_DEVICE_CONTROL, 0, 1);
  auto queued = MakeIrp(IRP_MJ_DEVICE_CONTROL, 0, 2);
  IoCallDriver(&device, inProgress.get());
  IoCallDriver(&device, queued.get());

  auto query = MakeIrp(IRP_MJ_PNP, IRP_MN_QUERY_REMOVE_DEVICE);
  // The query blocks until the request in StartIo is finished, so it needs its own thread; this
  // one must stay free to call Finish.
  std::thread remover([&] { IoCallDriver(&device, query.get()); });
  // Bounds the polling loop, so a request that is never cancelled fails the test instead of
  // hanging it.
  auto deadline = std::chrono::steady_clock::now() + kWatchdog;
  while (!queued->done && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  ASSERT_TRUE(queued->done);
  EXPECT_EQ(queued->Status, STATUS_CANCELLED);
  EXPECT_FALSE(query->done);  // still waiting for the request in StartIo
  device.Finish();
  remover.join();
  EXPECT_EQ(query->Status, STATUS_SUCCESS);
  EXPECT_EQ(inProgress->Status, STATUS_SUCCESS);
}

TEST(PowerPolicyTest, CapabilitiesGiveTheDeviceStateForEachSystemState) {
  PowerBus bus;
  QueueDevice device(&bus);
  ASSERT_EQ(device.GetDeviceCapabilities(), STATUS_SUCCESS);
  EXPECT_EQ(device.Capabilities().SystemWake, 4u);
  // D1 becomes the fallback. Its value 2 differs from the table's 0 and 9 at indexes 0 and 6, so a
  // fallback can be told from a plain lookup.
  ASSERT_EQ(device.RequestDevicePowerIrpWait(2), STATUS_SUCCESS);  // the current state is D1
  EXPECT_EQ(bus.lastPowerState, 2u);
  EXPECT_EQ(device.DevicePowerState(), 2u);
  // Pairs of system state and expected device state: state 3 reads entry 4, while 40 lies beyond
  // the seven entries.
  const std::pair<uint32_t, uint32_t> cases[] = {
      {1, 1}, {2, 2}, {3, 4}, {5, 4},
      {0, 2},   // no entry: the current state
      {6, 2},   // an entry outside D0-D3: the current state
      {40, 2},  // no such system state
  };
  for (auto [system, expected] : cases) {
    EXPECT_EQ(device.DetermineNewDevicePowerState(system), expected) << system;
  }
  sPowerSequence seq;
  ASSERT_EQ(device.GetPowerSequence(&seq), STATUS_SUCCESS);
  EXPECT_EQ(seq.SequenceD3, 7u);
  EXPECT_EQ(device.GetPowerSequence(nullptr), STATUS_INVALID_PARAMETER);

  // Reports pending although the bus has already completed the request, so the new state and the
  // resting count show at once.
  EXPECT_EQ(device.RequestDevicePowerIrp(1), STATUS_PENDING);  // runs to its end by itself
  EXPECT_EQ(bus.lastPowerState, 1u);
  EXPECT_EQ(device.OutstandingRequests(), 1);
}

TEST(PowerPolicyTest, OneWaitWakeAtATimeUntilItIsCancelled) {
  PowerBus bus;
  QueueDevice device(&bus);
  // With no wait-wake request out there is nothing to cancel.
  EXPECT_FALSE(device.CancelWaitWakeIrp());
  EXPECT_EQ(device.SendWaitWake(), STATUS_PENDING);
  EXPECT_TRUE(device.WaitWakeOutstanding());
  EXPECT_EQ(device.SendWaitWake(), STATUS_DEVICE_BUSY);
  EXPECT_TRUE(device.CancelWaitWakeIrp());
  EXPECT_FALSE(device.WaitWakeOutstanding());
  // The bus's cancel routine ran before CancelWaitWakeIrp returned.
  EXPECT_EQ(bus.heldWake, nullptr);
  EXPECT_EQ(device.SendWaitWake(), STATUS_PENDING);  // a new one may go out
  // Leaves no request held by the bus when both objects go out of scope.
  EXPECT_TRUE(device.CancelWaitWakeIrp());
}

}  // namespace power_queue_test
}  // namespace kfw
