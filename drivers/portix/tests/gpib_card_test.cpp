/*
 * Checks the driver against a simulated card, mostly by sending requests straight to the device
 * and partly through its seam name. The tests follow a card's life: binding by hardware id, start
 * and identity, mappings, status waits, Plug and Play states and power. The last test lets the
 * Plug and Play manager do the binding and removal. A handle opened in a test has to be closed
 * before the removal, which otherwise waits for it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "drivers/portix/tests/sim_gpib_card.h"
#include "platform/device/device.h"
#include "platform/os/clock.h"

namespace portix {
namespace gpib_card_test {

using namespace kfw;
using test::Send;
using test::SimCard;

// Stand for two open handles; the driver keys its wait and mapping records by these numbers.
constexpr uint64_t kFileA = 11;
constexpr uint64_t kFileB = 12;

// Leaves the device bound but not started, so that a test can choose the resources or watch the
// start fail.
std::unique_ptr<GpibCard> AddCard(SimCard& card, uint32_t unit) {
  std::unique_ptr<GpibCard> dev;
  EXPECT_EQ(GpibCard::AddDevice(&card.bus, test::HardwareId(card.kind), unit, &dev),
            STATUS_SUCCESS);
  return dev;
}

// Returns the status stored in the finished request, which is the start's outcome.
NTSTATUS Start(GpibCard* dev, SimCard& card) {
  auto r = Send(dev, IRP_MJ_PNP, IRP_MN_START_DEVICE, 0, 0, 0, 0, &card.resources);
  return r.irp->Status;
}

TEST(GpibCardTest, KindFromHardwareIdOnly) {
  SimCard card(kKindPlx);
  std::unique_ptr<GpibCard> dev;
  // Differs from the known id only in its revision, the next one only in letter case; both must
  // fail, as the comparison is exact.
  EXPECT_EQ(GpibCard::AddDevice(&card.bus, "PCI\\VEN_10B5&DEV_9050&SUBSYS_10B01D3F&REV_02", 0,
                                &dev),
            STATUS_UNSUCCESSFUL);
  EXPECT_EQ(GpibCard::AddDevice(&card.bus, "pci\\ven_10b5&dev_9050&subsys_10b01d3f&rev_01", 0,
                                &dev),
            STATUS_UNSUCCESSFUL);
  // A refused id must leave the caller's pointer untouched.
  EXPECT_EQ(dev, nullptr);
  struct Case {
    const char* id;
    uint32_t kind;
  };
  for (const Case& c : {Case{kHardwareIdPlx, kKindPlx}, Case{kHardwareIdIdRom, kKindIdRom}}) {
    ASSERT_EQ(GpibCard::AddDevice(&card.bus, c.id, 0, &dev), STATUS_SUCCESS);
    EXPECT_EQ(dev->Kind(), c.kind);
    EXPECT_EQ(dev->State(), PnpState::NotStarted);
  }
}

TEST(GpibCardTest, StartNeedsInterruptAndMemory) {
  SimCard card(kKindIdRom);
  auto dev = AddCard(card, 20);
  // The interrupt is the last resource, so this list holds it alone, and the list below holds the
  // rest without it.
  ResourceList noMemory = {card.resources.back()};
  auto r = Send(dev.get(), IRP_MJ_PNP, IRP_MN_START_DEVICE, 0, 0, 0, 0, &noMemory);
  EXPECT_EQ(r.irp->Status, STATUS_DEVICE_CONFIGURATION_ERROR);
  ResourceList noInterrupt(card.resources.begin(), card.resources.end() - 1);
  // Uses the same device again, because a failed start leaves it in NotStarted and free to be
  // started once more.
  r = Send(dev.get(), IRP_MJ_PNP, IRP_MN_START_DEVICE, 0, 0, 0, 0, &noInterrupt);
  EXPECT_EQ(r.irp->Status, STATUS_DEVICE_CONFIGURATION_ERROR);
  EXPECT_EQ(dev->State(), PnpState::NotStarted);
}

TEST(GpibCardTest, PlxSerialReadThroughTheBridge) {
  SimCard card(kKindPlx, 5);  // a fifth range is ignored
  auto dev = AddCard(card, 21);
  ASSERT_EQ(Start(dev.get(), card), STATUS_SUCCESS);
  // Five ranges are offered and four kept, the number that kind 6 needs.
  EXPECT_EQ(dev->RangeCount(), kMaxRanges);
  EXPECT_EQ(dev->Serial(), 0x4A5B6C7Du);
  EXPECT_EQ(dev->Revision(), 0u);
  ASSERT_FALSE(card.eeprom->writes.empty());
  // The first and last writes differ only in bit 25, 0x02000000, which is set to select and
  // cleared to deselect.
  EXPECT_EQ(card.eeprom->writes.front(), 0x02C40C9Bu);
  EXPECT_EQ(card.eeprom->writes.back(), 0x00C40C9Bu);
  // The command is nine bits long, 1 1011 0010, which accounts for the 18 command writes counted
  // below.
  EXPECT_EQ(card.eeprom->commands, std::vector<uint32_t>{0x1B2});
  // 1 select + 9 x 2 command + 32 x 2 data + 1 deselect.
  EXPECT_EQ(card.eeprom->writes.size(), 1u + 18u + 64u + 1u);
  EXPECT_EQ(dev->State(), PnpState::Started);
}

TEST(GpibCardTest, IdRomRevisionAndSerial) {
  SimCard card(kKindIdRom);
  auto dev = AddCard(card, 22);
  // The start itself reads the identity, so both values are there without a further request.
  ASSERT_EQ(Start(dev.get(), card), STATUS_SUCCESS);
  EXPECT_EQ(dev->Revision(), 0x0102u);
  EXPECT_EQ(dev->Serial(), 0x00C0FFEEu);
}

TEST(GpibCardTest, IdRomNeverReadyFailsAfterTwentyPolls) {
  // Time moves only when the test advances it, so the polling delays cost no real waiting and can
  // be counted.
  plat::clock::VirtualClock clock;
  SimCard card(kKindIdRom);
  card.idRom->ready = false;
  auto dev = AddCard(card, 23);
  NTSTATUS status = STATUS_PENDING;
  // The start blocks between polls, so it needs its own thread while this one moves the clock.
  std::thread starter([&] { status = Start(dev.get(), card); });
  for (int i = 0; i < 20; ++i) {
    // Waits until the starter is asleep before time moves on; an earlier advance could be missed
    // and leave the starter sleeping.
    ASSERT_TRUE(clock.AwaitBlocked(1, 30'000));
    clock.Advance(1);
  }
  starter.join();
  // Read only after the join, since status is a plain variable written by the other thread.
  EXPECT_EQ(status, STATUS_UNSUCCESSFUL);
  EXPECT_EQ(card.idRom->polls, 20);
  // The failed identity read undoes the ranges and never reaches the interrupt connection.
  EXPECT_EQ(dev->State(), PnpState::NotStarted);
}

TEST(GpibCardTest, CardBlockMapsIntoTheCallerUntilClose) {
  SimCard card(kKindIdRom);
  auto dev = AddCard(card, 24);
  ASSERT_EQ(Start(dev.get(), card), STATUS_SUCCESS);
  auto a = plat::device::Open(dev->SeamName());
  ASSERT_NE(a, nullptr);
  uint8_t block[kCardBlockSize] = {};
  DWORD got = 0;
  // 67 bytes is one short of the block, so the request is refused before anything is mapped.
  EXPECT_FALSE(plat::device::Control(a, IOCTL_GPIB_MAP_CARD, nullptr, 0, block, 67, &got));
  ASSERT_TRUE(plat::device::Control(a, IOCTL_GPIB_MAP_CARD, nullptr, 0, block, sizeof block, &got));
  EXPECT_EQ(got, kCardBlockSize);
  auto u32 = [&](uint32_t off) {
    uint32_t v;
    std::memcpy(&v, block + off, 4);
    return v;
  };
  EXPECT_EQ(u32(kBlockSignature), kCardSignature);
  EXPECT_EQ(u32(kBlockLevel), 11u);
  EXPECT_EQ(u32(kBlockKind), kKindIdRom);
  uint32_t r0 = u32(kBlockRanges);
  // The address given to the caller leads to the card's own memory, not to a copy.
  EXPECT_EQ(plat::device::Resolve(r0, test::kRangeSize), card.resources[0].region->data());
  // Offset 28 + 12 = 40 is the slot of a fourth range.
  EXPECT_EQ(u32(kBlockRanges + 12), 0u);  // three ranges only

  // Another handle cannot unmap this one's mappings.
  auto b = plat::device::Open(dev->SeamName());
  ASSERT_NE(b, nullptr);
  // The block is long enough, so the refusal comes from the addresses, which are not in this
  // handle's record.
  EXPECT_FALSE(plat::device::Control(b, IOCTL_GPIB_UNMAP_CARD, block, sizeof block, nullptr, 0, &got));
  EXPECT_NE(plat::device::Resolve(r0, 1), nullptr);
  // Points inside a live mapping, but it is not the shared address recorded for this handle.
  uint32_t bogus = r0 + 4;
  EXPECT_FALSE(plat::device::Control(b, IOCTL_GPIB_UNMAP_SHARED, &bogus, 4, nullptr, 0, &got));

  // Shared block: mapped, unmapped once, a second unmap refused.
  uint32_t shared = 0;
  ASSERT_TRUE(plat::device::Control(a, IOCTL_GPIB_MAP_SHARED, nullptr, 0, &shared, 4, &got));
  EXPECT_NE(plat::device::Resolve(shared, kSharedBlockSize), nullptr);
  EXPECT_FALSE(plat::device::Control(b, IOCTL_GPIB_UNMAP_SHARED, &shared, 4, nullptr, 0, &got));
  EXPECT_TRUE(plat::device::Control(a, IOCTL_GPIB_UNMAP_SHARED, &shared, 4, nullptr, 0, &got));
  EXPECT_EQ(plat::device::Resolve(shared, 1), nullptr);
  // The first unmap set the recorded address back to 0, so the same address no longer matches.
  EXPECT_FALSE(plat::device::Control(a, IOCTL_GPIB_UNMAP_SHARED, &shared, 4, nullptr, 0, &got));

  // The card's mappings end with the handle's close.
  plat::device::Close(a);
  EXPECT_EQ(plat::device::Resolve(r0, 1), nullptr);
  plat::device::Close(b);
}

TEST(GpibCardTest, RequestSizesAndCodes) {
  SimCard card(kKindPlx);
  auto dev = AddCard(card, 25);
  ASSERT_EQ(Start(dev.get(), card), STATUS_SUCCESS);
  ASSERT_EQ(Send(dev.get(), IRP_MJ_CREATE, 0, kFileA).returned, STATUS_SUCCESS);
  // Each row gives a code, its input and output lengths, and the status and byte count expected.
  // Most rows sit just below or exactly at the size a code requires.
  struct Case {
    uint32_t code;
    uint32_t in;
    uint32_t out;
    NTSTATUS status;
    size_t info;
  };
  const Case cases[] = {
      {IOCTL_GPIB_GET_SERIAL, 0, 3, STATUS_INVALID_PARAMETER, 0},
      {IOCTL_GPIB_GET_SERIAL, 0, 4, STATUS_SUCCESS, 4},
      {IOCTL_GPIB_GET_REVISION, 0, 4, STATUS_SUCCESS, 4},
      {IOCTL_GPIB_WAIT_STATUS, 0, 2, STATUS_INVALID_PARAMETER, 0},
      {IOCTL_GPIB_MAP_SHARED, 0, 3, STATUS_INVALID_PARAMETER, 0},
      {IOCTL_GPIB_UNMAP_SHARED, 3, 0, STATUS_INVALID_PARAMETER, 0},
      {IOCTL_GPIB_UNMAP_CARD, 0, 0, STATUS_INVALID_PARAMETER, 0},
      {IOCTL_GPIB_MAP_CARD, 0, kCardBlockSize, STATUS_INVALID_PARAMETER, 0},  // no caller
      {0x222044, 0, 4, STATUS_INVALID_DEVICE_REQUEST, 0},
      {0x12345678, 0, 0, STATUS_INVALID_DEVICE_REQUEST, 0},
  };
  for (const Case& c : cases) {
    auto r = Send(dev.get(), IRP_MJ_DEVICE_CONTROL, 0, kFileA, c.code, c.in, c.out);
    // Status and byte count mean nothing until the request has finished, so this is checked first.
    ASSERT_TRUE(r.Done()) << std::hex << c.code;
    EXPECT_EQ(r.irp->Status, c.status) << std::hex << c.code << " out " << c.out;
    EXPECT_EQ(r.irp->Information, c.info) << std::hex << c.code;
  }
  auto serial = Send(dev.get(), IRP_MJ_DEVICE_CONTROL, 0, kFileA, IOCTL_GPIB_GET_SERIAL, 0, 4);
  uint32_t v;
  std::memcpy(&v, serial.irp->SystemBuffer.data(), 4);
  EXPECT_EQ(v, 0x4A5B6C7Du);
  // Reads are accepted but transfer nothing.
  EXPECT_EQ(Send(dev.get(), IRP_MJ_READ, 0, kFileA).irp->Status, STATUS_SUCCESS);
  Send(dev.get(), IRP_MJ_CLOSE, 0, kFileA);
}

TEST(GpibCardTest, InterruptStatusWaits) {
  SimCard card(kKindPlx);
  auto dev = AddCard(card, 26);
  ASSERT_EQ(Start(dev.get(), card), STATUS_SUCCESS);
  ASSERT_EQ(Send(dev.get(), IRP_MJ_CREATE, 0, kFileA).returned, STATUS_SUCCESS);
  // Once an abort is set, Isr takes an interrupt only if this bit is set, so the abort step below
  // depends on it.
  card.Controller()[kRegIntControl] = std::byte{kIntEnable};

  // Not the card's interrupt (kind 6 flag clear), nor the controller's.
  card.eeprom->interruptFlag = false;
  // Isr looks at the kind 6 flag first and declines, although status 0x03 has the controller's
  // bit.
  EXPECT_FALSE(card.Interrupt(0x03, 0x40, 0x01));
  card.eeprom->interruptFlag = true;
  // Status 0x01 lacks the controller's bit 0x02, so Isr declines although bus status is present.
  EXPECT_FALSE(card.Interrupt(0x01, 0x40, 0x01));

  // Two interrupts before a wait: the wait gets their OR, the next wait blocks.
  EXPECT_TRUE(card.Interrupt(0x03, 0x40, 0x01));
  // Lets the deferred call run between the interrupts, so that they are combined in the handle's
  // saved bytes and not already in Isr.
  dev->FlushDeferred();
  EXPECT_TRUE(card.Interrupt(0x02, 0x08, 0x10));  // no bus status: registers not read
  dev->FlushDeferred();
  auto first = Send(dev.get(), IRP_MJ_DEVICE_CONTROL, 0, kFileA, IOCTL_GPIB_WAIT_STATUS, 0, 3);
  ASSERT_TRUE(first.Done());
  ASSERT_EQ(first.irp->Information, 3u);
  // 0x03 | 0x02 is 0x03. The second interrupt lacks bit 0x01, so its 0x08 and 0x10 are never read
  // and the other two bytes stay 0x40 and 0x01.
  EXPECT_EQ(first.irp->SystemBuffer[0], std::byte{0x03});
  EXPECT_EQ(first.irp->SystemBuffer[1], std::byte{0x40});
  EXPECT_EQ(first.irp->SystemBuffer[2], std::byte{0x01});
  // The first wait took the saved bytes and cleared them, so this one has to be parked.
  auto next = Send(dev.get(), IRP_MJ_DEVICE_CONTROL, 0, kFileA, IOCTL_GPIB_WAIT_STATUS, 0, 3);
  EXPECT_EQ(next.returned, STATUS_PENDING);
  EXPECT_FALSE(next.Done());
  EXPECT_TRUE(card.Interrupt(0x03, 0x22, 0x33));
  dev->FlushDeferred();
  ASSERT_TRUE(next.Done());
  EXPECT_EQ(next.irp->Information, 3u);
  EXPECT_EQ(next.irp->SystemBuffer[1], std::byte{0x22});

  // Abort: waits complete with no data; the next interrupt clears the enable bit.
  auto aborted = Send(dev.get(), IRP_MJ_DEVICE_CONTROL, 0, kFileA, IOCTL_GPIB_WAIT_STATUS, 0, 3);
  EXPECT_EQ(Send(dev.get(), IRP_MJ_DEVICE_CONTROL, 0, kFileA, IOCTL_GPIB_ABORT_WAITS).irp->Status,
            STATUS_SUCCESS);
  // The abort alone leaves the wait parked. This interrupt is still accepted because the enable
  // bit is set, and its deferred call ends the wait.
  EXPECT_TRUE(card.Interrupt(0x03, 0x22, 0x33));
  dev->FlushDeferred();
  // 0x20 with the enable bit cleared leaves 0.
  EXPECT_EQ(card.Controller()[kRegIntControl], std::byte{0});
  ASSERT_TRUE(aborted.Done());
  EXPECT_EQ(aborted.irp->Status, STATUS_SUCCESS);
  EXPECT_EQ(aborted.irp->Information, 0u);
  EXPECT_FALSE(card.Interrupt(0x03, 0x22, 0x33));  // interrupts now off
  Send(dev.get(), IRP_MJ_CLOSE, 0, kFileA);
}

TEST(GpibCardTest, CloseAndCancelEndAPendingWait) {
  SimCard card(kKindIdRom);
  auto dev = AddCard(card, 27);
  ASSERT_EQ(Start(dev.get(), card), STATUS_SUCCESS);
  Send(dev.get(), IRP_MJ_CREATE, 0, kFileA);
  // A second handle lets the cancel be tested after the close has used up the first.
  Send(dev.get(), IRP_MJ_CREATE, 0, kFileB);
  auto w = Send(dev.get(), IRP_MJ_DEVICE_CONTROL, 0, kFileA, IOCTL_GPIB_WAIT_STATUS, 0, 3);
  ASSERT_EQ(w.returned, STATUS_PENDING);
  // The refusal must not disturb the wait already parked, which the close below still has to end.
  EXPECT_EQ(Send(dev.get(), IRP_MJ_DEVICE_CONTROL, 0, kFileA, IOCTL_GPIB_WAIT_STATUS, 0, 3)
                .irp->Status,
            STATUS_INVALID_PARAMETER);  // one wait per handle
  Send(dev.get(), IRP_MJ_CLOSE, 0, kFileA);
  // The wait is finished by the time the close returns, with no interrupt needed.
  ASSERT_TRUE(w.Done());
  EXPECT_EQ(w.irp->Status, STATUS_CANCELLED);
  auto c = Send(dev.get(), IRP_MJ_DEVICE_CONTROL, 0, kFileB, IOCTL_GPIB_WAIT_STATUS, 0, 3);
  ASSERT_EQ(c.returned, STATUS_PENDING);
  // Ends the wait through CancelWait, while the handle stays open.
  EXPECT_TRUE(IoCancelIrp(c.irp.get()));
  ASSERT_TRUE(c.Done());
  EXPECT_EQ(c.irp->Status, STATUS_CANCELLED);
  Send(dev.get(), IRP_MJ_CLOSE, 0, kFileB);
  // Every reference came back: the removal does not wait.
  EXPECT_EQ(Send(dev.get(), IRP_MJ_PNP, IRP_MN_REMOVE_DEVICE).irp->Status, STATUS_SUCCESS);
}

// Runs each case on a new card and checks the state after each step. All cases end with a removal,
// so the checks after the steps hold for each of them.
TEST(GpibCardTest, PlugAndPlayStates) {
  struct Step {
    uint8_t minor;
    PnpState after;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"stop and start again",
       {{IRP_MN_QUERY_STOP_DEVICE, PnpState::StopPending},
        {IRP_MN_CANCEL_STOP_DEVICE, PnpState::Started},
        {IRP_MN_QUERY_STOP_DEVICE, PnpState::StopPending},
        {IRP_MN_STOP_DEVICE, PnpState::NotStarted},
        {IRP_MN_START_DEVICE, PnpState::Started},
        {IRP_MN_REMOVE_DEVICE, PnpState::Removed}}},
      {"query and cancel remove",
       {{IRP_MN_QUERY_REMOVE_DEVICE, PnpState::RemovePending},
        {IRP_MN_CANCEL_REMOVE_DEVICE, PnpState::Started},
        {IRP_MN_QUERY_REMOVE_DEVICE, PnpState::RemovePending},
        {IRP_MN_REMOVE_DEVICE, PnpState::Removed}}},
      {"surprise removal",
       {{IRP_MN_SURPRISE_REMOVAL, PnpState::SurpriseRemoved},
        {IRP_MN_REMOVE_DEVICE, PnpState::Removed}}},
  };
  uint32_t unit = 30;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimCard card(kKindIdRom);
    // Each case gets its own unit and so its own seam name, from 30 to 32.
    auto dev = AddCard(card, unit++);
    ASSERT_EQ(Start(dev.get(), card), STATUS_SUCCESS);
    EXPECT_NE(plat::device::Open(dev->SeamName()), nullptr);
    for (const Step& s : c.steps) {
      // Resources go along with each request, but the driver reads them only for a start.
      Send(dev.get(), IRP_MJ_PNP, s.minor, 0, 0, 0, 0, &card.resources);
      EXPECT_EQ(dev->State(), s.after) << int(s.minor);
    }
    // The removal has taken the seam name away.
    EXPECT_EQ(plat::device::Open(dev->SeamName()), nullptr);
    EXPECT_FALSE(card.line->Raise());  // disconnected
    // The handle was never created, yet the answer is STATUS_DELETE_PENDING, because the remove
    // lock is tested before any record is looked up.
    EXPECT_EQ(Send(dev.get(), IRP_MJ_DEVICE_CONTROL, 0, kFileA, IOCTL_GPIB_GET_SERIAL, 0, 4)
                  .irp->Status,
              STATUS_DELETE_PENDING);
    EXPECT_EQ(Send(dev.get(), IRP_MJ_POWER, IRP_MN_SET_POWER).irp->Status, STATUS_DELETE_PENDING);
  }
}

TEST(GpibCardTest, PowerPassesDown) {
  SimCard card(kKindIdRom);
  auto dev = AddCard(card, 40);
  ASSERT_EQ(Start(dev.get(), card), STATUS_SUCCESS);
  EXPECT_EQ(Send(dev.get(), IRP_MJ_POWER, IRP_MN_SET_POWER).irp->Status, STATUS_SUCCESS);
  // The bus saw the request last, so the driver passed it on and did not answer it itself.
  EXPECT_EQ(card.bus.Seen().back(), (std::pair<uint8_t, uint8_t>{IRP_MJ_POWER, IRP_MN_SET_POWER}));
}

}  // namespace
}  // namespace portix

namespace portix {
namespace gpib_card_pnp_test {

// The simulated instrument's bus and the driver bound by the Plug and Play manager: the card is
// started at once and reached through its seam name, suspend and resume reach the bus, and the
// removal at shutdown takes the name away.
TEST(GpibCardTest, TheManagerStartsTheSimulatedCardAndRemovesItAtShutdown) {
  // Created outside the manager's scope, so that what the bus saw can still be read after the
  // manager is gone.
  auto bus = std::make_shared<sim::GpibCardBus>();
  {
    kfw::PnpManager manager;
    manager.AddBus(bus);
    manager.AddDriver(GpibDriverEntry());
    ASSERT_EQ(manager.StartDevices(), 1u);
    EXPECT_EQ(manager.DriverName(0), "Portix");
    // The first card gets unit 0, which gives the name its final digit.
    plat::device::FileHandle h = plat::device::Open("\\\\.\\Portix0");
    ASSERT_NE(h, nullptr);
    uint32_t serial = 0;
    DWORD got = 0;
    ASSERT_TRUE(plat::device::Control(h, IOCTL_GPIB_GET_SERIAL, nullptr, 0, &serial, 4, &got));
    EXPECT_EQ(got, 4u);
    EXPECT_EQ(serial, bus->Card().eeprom->serial);
    // An open handle would hold up the removal when the manager goes out of scope.
    plat::device::Close(h);

    manager.Suspend();
    manager.Resume();
    auto seen = bus->Card().bus.Seen();
    size_t setPower = 0;
    for (auto [major, minor] : seen) {
      if (major == kfw::IRP_MJ_POWER && minor == kfw::IRP_MN_SET_POWER) ++setPower;
    }
    // Two requests for the suspend and two for the resume.
    EXPECT_EQ(setPower, 4u);  // system and device state, going to sleep and waking
  }  // the manager removes the card
  EXPECT_EQ(plat::device::Open("\\\\.\\Portix0"), nullptr);
  // The remove request must be the last thing the bus sees, with nothing sent down after it.
  EXPECT_EQ(bus->Card().bus.Seen().back(),
            (std::pair<uint8_t, uint8_t>{kfw::IRP_MJ_PNP, kfw::IRP_MN_REMOVE_DEVICE}));
}

}  // namespace gpib_card_pnp_test
}  // namespace portix
