/*
 * Sends Plug and Play, power, create, close and device control requests to a TestDevice and checks
 * which ones are served, held or failed in each state. Requests that finish at once go through
 * SendNow, while a held one is owned by the test, since the device completes it in a later step.
 * Further tests cover interface state, waiting for outstanding requests on a virtual clock, and
 * the path through the platform's device seam. A remove request destroys the device at once when
 * no handle is open, otherwise the last close does, so tests that remove it allocate it with new.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>

#include "drivers/framework/tests/pnp_fixture.h"
#include "platform/device/device.h"
#include "platform/os/clock.h"

namespace kfw {
namespace pnp_test {

using test::BusDevice;
using test::sLife;
using test::TestDevice;

enum class Op {
  Start, QueryStop, CancelStop, Stop, QueryRemove, CancelRemove, Remove, Surprise,
  Open, Close,      // a handle (file 1)
  Control,          // a device control that completes at once
  ControlHeld,      // a device control that is held (kept as the pending one)
  Pending,          // the held control has now completed with `status`
  CancelPending,    // cancels the held control
  SetPower,
};

// `status` is the result of the step's own request, except for Pending and CancelPending, where it
// is the final status of the control held earlier.
struct Step {
  Op op;
  NTSTATUS status;
};

struct Case {
  const char* name;
  std::vector<Step> steps;
  int destroyed;  // device objects destroyed at the end
};

// Create, control and close requests all carry this value, so they refer to one and the same
// handle.
constexpr uint64_t kFile = 1;

TEST(PnpGateTest, RequestSequences) {
  const Case cases[] = {
      {"held after query remove, served after cancel",
       {{Op::Start, STATUS_SUCCESS}, {Op::QueryRemove, STATUS_SUCCESS},
        {Op::ControlHeld, STATUS_PENDING}, {Op::CancelRemove, STATUS_SUCCESS},
        {Op::Pending, STATUS_SUCCESS}, {Op::Control, STATUS_SUCCESS}},
       0},
      {"held before start, served at start... after stop-cancel",
       {{Op::ControlHeld, STATUS_PENDING}, {Op::Start, STATUS_SUCCESS},
        {Op::QueryStop, STATUS_SUCCESS}, {Op::CancelStop, STATUS_SUCCESS},
        {Op::Pending, STATUS_SUCCESS}},
       0},
      {"query stop with a handle open is busy",
       {{Op::Start, STATUS_SUCCESS}, {Op::Open, STATUS_SUCCESS},
        {Op::QueryStop, STATUS_DEVICE_BUSY}, {Op::QueryRemove, STATUS_DEVICE_BUSY},
        {Op::Control, STATUS_SUCCESS}, {Op::Close, STATUS_SUCCESS}},
       0},
      {"stop holds requests until started again",
       {{Op::Start, STATUS_SUCCESS}, {Op::QueryStop, STATUS_SUCCESS}, {Op::Stop, STATUS_SUCCESS},
        {Op::ControlHeld, STATUS_PENDING}, {Op::Start, STATUS_SUCCESS},
        {Op::CancelStop, STATUS_SUCCESS}, {Op::Pending, STATUS_SUCCESS}},
       0},
      {"remove with a handle open: object goes at the last close",
       {{Op::Start, STATUS_SUCCESS}, {Op::Open, STATUS_SUCCESS}, {Op::Remove, STATUS_SUCCESS},
        {Op::Control, STATUS_DELETE_PENDING}, {Op::Open, STATUS_DELETE_PENDING},
        {Op::Close, STATUS_SUCCESS}},
       1},
      {"held request failed by remove",
       {{Op::Start, STATUS_SUCCESS}, {Op::QueryRemove, STATUS_SUCCESS},
        {Op::ControlHeld, STATUS_PENDING}, {Op::Remove, STATUS_SUCCESS},
        {Op::Pending, STATUS_DELETE_PENDING}},
       1},
      {"held request cancelled",
       {{Op::ControlHeld, STATUS_PENDING}, {Op::CancelPending, STATUS_CANCELLED},
        {Op::Start, STATUS_SUCCESS}, {Op::Control, STATUS_SUCCESS}},
       0},
      {"surprise removal then remove",
       {{Op::Start, STATUS_SUCCESS}, {Op::Open, STATUS_SUCCESS}, {Op::Surprise, STATUS_SUCCESS},
        {Op::Control, STATUS_PENDING}, {Op::SetPower, STATUS_DELETE_PENDING},
        {Op::Open, STATUS_DELETE_PENDING}, {Op::Remove, STATUS_SUCCESS},
        {Op::Pending, STATUS_DELETE_PENDING}, {Op::Close, STATUS_SUCCESS}},
       1},
      {"power passes down",
       {{Op::Start, STATUS_SUCCESS}, {Op::SetPower, STATUS_SUCCESS}, {Op::Remove, STATUS_SUCCESS}},
       1},
  };
  int unit = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BusDevice bus;
    sLife life;
    // `unit` runs on across the cases, so each device has its own name: PnpGateA, then PnpGateB
    // and so on.
    std::u16string name = u"PnpGate" + std::u16string(1, static_cast<char16_t>(u'A' + unit++));
    auto* dev = new TestDevice(&bus, name, &life);
    ASSERT_EQ(dev->ConstructorStatus(), STATUS_SUCCESS);
    // Owns the held request across steps. It has to stay allocated until the device completes it,
    // as the device is still working with the raw pointer.
    std::unique_ptr<IRP> pending;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      SCOPED_TRACE(i);
      // SendNow destroys its request on return, so this suits only requests that complete within
      // the call.
      auto pnp = [&](uint8_t minor) { return test::SendNow(dev, IRP_MJ_PNP, minor); };
      switch (s.op) {
        case Op::Start: EXPECT_EQ(pnp(IRP_MN_START_DEVICE), s.status); break;
        case Op::QueryStop: EXPECT_EQ(pnp(IRP_MN_QUERY_STOP_DEVICE), s.status); break;
        case Op::CancelStop: EXPECT_EQ(pnp(IRP_MN_CANCEL_STOP_DEVICE), s.status); break;
        case Op::Stop: EXPECT_EQ(pnp(IRP_MN_STOP_DEVICE), s.status); break;
        case Op::QueryRemove: EXPECT_EQ(pnp(IRP_MN_QUERY_REMOVE_DEVICE), s.status); break;
        case Op::CancelRemove: EXPECT_EQ(pnp(IRP_MN_CANCEL_REMOVE_DEVICE), s.status); break;
        case Op::Remove: EXPECT_EQ(pnp(IRP_MN_REMOVE_DEVICE), s.status); break;
        case Op::Surprise: EXPECT_EQ(pnp(IRP_MN_SURPRISE_REMOVAL), s.status); break;
        case Op::SetPower:
          EXPECT_EQ(test::SendNow(dev, IRP_MJ_POWER, IRP_MN_SET_POWER), s.status);
          break;
        case Op::Open: EXPECT_EQ(test::SendNow(dev, IRP_MJ_CREATE, 0, kFile), s.status); break;
        case Op::Close: EXPECT_EQ(test::SendNow(dev, IRP_MJ_CLOSE, 0, kFile), s.status); break;
        case Op::Control:
          // After a surprise removal a control is held, not failed, and the later Remove fails it.
          // The request must therefore outlive this step, which SendNow would not allow.
          if (s.status == STATUS_PENDING) {
            pending = test::MakeIrp(IRP_MJ_DEVICE_CONTROL, 0, kFile);
            EXPECT_EQ(IoCallDriver(dev, pending.get()), STATUS_PENDING);
          } else {
            EXPECT_EQ(test::SendNow(dev, IRP_MJ_DEVICE_CONTROL, 0, kFile), s.status);
          }
          break;
        case Op::ControlHeld:
          pending = test::MakeIrp(IRP_MJ_DEVICE_CONTROL, 0, kFile);
          EXPECT_EQ(IoCallDriver(dev, pending.get()), s.status);
          // A pending status alone does not show that the request is held; it must also still be
          // uncompleted.
          EXPECT_FALSE(pending->done);
          break;
        case Op::Pending:
          ASSERT_NE(pending, nullptr);
          // Completed by an earlier step, such as the CancelRemove that lets held requests through
          // or the Remove that fails them.
          EXPECT_TRUE(pending->done);
          EXPECT_EQ(pending->Status, s.status);
          break;
        case Op::CancelPending:
          ASSERT_NE(pending, nullptr);
          // The cancellation completes the request before the call returns, so its status can be
          // read straight away.
          EXPECT_TRUE(IoCancelIrp(pending.get()));
          EXPECT_TRUE(pending->done);
          EXPECT_EQ(pending->Status, s.status);
          break;
      }
    }
    // Read before the cleanup below, so the count reflects the steps alone.
    EXPECT_EQ(life.destroyed, c.destroyed);
    // Asks `life` and not the device, because `dev` dangles once the count is 1.
    if (life.destroyed == 0) {
      // A started device without handles leaves by a remove request, which destroys it; one left
      // in another state is deleted directly.
      if (dev->IsStarted() && dev->OpenHandles() == 0) {
        EXPECT_EQ(test::SendNow(dev, IRP_MJ_PNP, IRP_MN_REMOVE_DEVICE), STATUS_SUCCESS);
      } else {
        delete dev;
      }
    }
  }
}

TEST(PnpGateTest, PowerAndInterfacesFollowTheStack) {
  BusDevice bus;
  sLife life;
  auto* dev = new TestDevice(&bus, u"PnpPower", &life);
  // Interfaces follow the device's state: off before the start, on after it, and off again once
  // stopped.
  EXPECT_FALSE(dev->InterfacesEnabled());
  EXPECT_EQ(test::SendNow(dev, IRP_MJ_PNP, IRP_MN_START_DEVICE), STATUS_SUCCESS);
  EXPECT_TRUE(dev->InterfacesEnabled());
  EXPECT_EQ(test::SendNow(dev, IRP_MJ_POWER, IRP_MN_SET_POWER), STATUS_SUCCESS);
  EXPECT_EQ(test::SendNow(dev, IRP_MJ_POWER, IRP_MN_QUERY_POWER), STATUS_SUCCESS);
  EXPECT_EQ(test::SendNow(dev, IRP_MJ_PNP, IRP_MN_QUERY_STOP_DEVICE), STATUS_SUCCESS);
  EXPECT_EQ(test::SendNow(dev, IRP_MJ_PNP, IRP_MN_STOP_DEVICE), STATUS_SUCCESS);
  EXPECT_FALSE(dev->InterfacesEnabled());
  // All five requests must reach the bus in the order sent, the stop query included.
  std::vector<std::pair<uint8_t, uint8_t>> want = {
      {IRP_MJ_PNP, IRP_MN_START_DEVICE},       {IRP_MJ_POWER, IRP_MN_SET_POWER},
      {IRP_MJ_POWER, IRP_MN_QUERY_POWER},      {IRP_MJ_PNP, IRP_MN_QUERY_STOP_DEVICE},
      {IRP_MJ_PNP, IRP_MN_STOP_DEVICE}};
  EXPECT_EQ(bus.seen, want);
  // One is the resting value with nothing in progress, so all five requests have been counted off.
  EXPECT_EQ(dev->OutstandingRequests(), 1);
  EXPECT_EQ(test::SendNow(dev, IRP_MJ_PNP, IRP_MN_REMOVE_DEVICE), STATUS_SUCCESS);
  EXPECT_EQ(life.destroyed, 1);
}

TEST(PnpGateTest, WaitStopTimesOut) {
  // Time moves only through Advance, so the timeout does not depend on the speed of the machine.
  plat::clock::VirtualClock clock;
  BusDevice bus;
  sLife life;
  TestDevice dev(&bus, u"PnpWait", &life);
  // Lifts the count above its resting value of one, so WaitStop cannot succeed until the matching
  // decrement.
  dev.IncrementOutstandingRequestCount();  // a request in progress
  NTSTATUS got = STATUS_PENDING;
  // The timeout is in units of 100 ns: 50 ms here, matched by Advance(50) below. WaitStop blocks
  // its caller, so it runs on a thread of its own.
  std::thread waiter([&] { got = dev.WaitStop(50 * kHundredNsPerMs); });
  // The clock may move only once the waiter is blocked. Advanced earlier, the 50 ms would pass
  // before its wait began and it would not time out.
  ASSERT_TRUE(clock.AwaitBlocked(1, 30'000));
  clock.Advance(50);
  waiter.join();
  EXPECT_EQ(got, STATUS_TIMEOUT);
  dev.DecrementOutstandingRequestCount();
  // Nothing is outstanding now, so this returns without the clock moving.
  EXPECT_EQ(dev.WaitStop(kHundredNsPerMs), STATUS_SUCCESS);
  // A thread must not block at DISPATCH_LEVEL, so WaitStop fails there even though there is
  // nothing to wait for.
  KIRQL old = KeRaiseIrql(DISPATCH_LEVEL);
  EXPECT_EQ(dev.WaitStop(), STATUS_UNSUCCESSFUL);
  KeLowerIrql(old);
}

// Through the seam: open, control and close arrive as create, device control and close, and a
// removal takes the name away at once.
TEST(PnpGateTest, SeamRequestsReachTheDevice) {
  BusDevice bus;
  sLife life;
  auto* dev = new TestDevice(&bus, u"PnpSeam0", &life);
  ASSERT_EQ(test::SendNow(dev, IRP_MJ_PNP, IRP_MN_START_DEVICE), STATUS_SUCCESS);
  auto file = plat::device::Open("\\\\.\\PnpSeam0");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(dev->OpenHandles(), 1);
  // The echo request adds one to the four-byte value, so 41 comes back as 42 with four bytes
  // returned.
  uint32_t in = 41, out = 0;
  DWORD got = 0;
  ASSERT_TRUE(plat::device::Control(file, test::kEchoCode, &in, 4, &out, 4, &got));
  EXPECT_EQ(out, 42u);
  EXPECT_EQ(got, 4u);
  // TestDevice completes an unknown code with STATUS_INVALID_DEVICE_REQUEST, which the caller sees
  // as a false result.
  EXPECT_FALSE(plat::device::Control(file, 0x999, &in, 4, &out, 4, &got));
  // A handle opened through the seam counts like one from a direct create request, so the query is
  // busy.
  EXPECT_EQ(test::SendNow(dev, IRP_MJ_PNP, IRP_MN_QUERY_STOP_DEVICE), STATUS_DEVICE_BUSY);
  EXPECT_EQ(test::SendNow(dev, IRP_MJ_PNP, IRP_MN_REMOVE_DEVICE), STATUS_SUCCESS);
  EXPECT_EQ(plat::device::Open("\\\\.\\PnpSeam0"), nullptr);  // the name went at once
  // The handle is still open, but the removed device no longer serves controls on it.
  EXPECT_FALSE(plat::device::Control(file, test::kEchoCode, &in, 4, &out, 4, &got));
  EXPECT_EQ(life.destroyed, 0);
  plat::device::Close(file);
  EXPECT_EQ(life.destroyed, 1);  // at the last close
}

}  // namespace
}  // namespace kfw
