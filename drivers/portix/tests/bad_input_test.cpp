/*
 * Stresses the driver's request handling in two ways. The first test sends each listed control
 * code with many buffer sizes and random contents, and accepts only a fixed set of statuses. The
 * second lets waits, cancels, interrupts and closes on several threads race a removal, and passes
 * only if each request ends and the removal returns.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "drivers/portix/tests/sim_gpib_card.h"

namespace portix {
namespace bad_input_test {

using namespace kfw;
using test::Request;
using test::Send;
using test::SimCard;

// Goes well past the 68 bytes of the card block, the largest size a control asks for.
constexpr uint32_t kMaxSize = 128;

// The last two codes have no case in DeviceControl and reach its default branch.
const uint32_t kCodes[] = {IOCTL_GPIB_MAP_CARD,    IOCTL_GPIB_WAIT_STATUS, IOCTL_GPIB_UNMAP_CARD,
                           IOCTL_GPIB_ABORT_WAITS, IOCTL_GPIB_MAP_SHARED,  IOCTL_GPIB_UNMAP_SHARED,
                           IOCTL_GPIB_GET_SERIAL,  IOCTL_GPIB_GET_REVISION, 0x222004, 0};

TEST(GpibBadInputTest, EveryCodeAndSizeGivesADefinedStatus) {
  SimCard card(kKindPlx);
  std::unique_ptr<GpibCard> dev;
  ASSERT_EQ(GpibCard::AddDevice(&card.bus, kHardwareIdPlx, 50, &dev), STATUS_SUCCESS);
  ASSERT_EQ(Send(dev.get(), IRP_MJ_PNP, IRP_MN_START_DEVICE, 0, 0, 0, 0, &card.resources)
                .irp->Status,
            STATUS_SUCCESS);
  const uint64_t file = 7;
  Send(dev.get(), IRP_MJ_CREATE, 0, file);
  const std::set<NTSTATUS> defined = {STATUS_SUCCESS, STATUS_INVALID_PARAMETER,
                                      STATUS_INVALID_DEVICE_REQUEST, STATUS_PENDING};
  std::mt19937 rng(1234);
  for (uint32_t code : kCodes) {
    // 33 input sizes times 129 output sizes give 4257 requests for each code.
    for (uint32_t in = 0; in <= kMaxSize; in += 4) {
      for (uint32_t out = 0; out <= kMaxSize; ++out) {
        Request r;
        r.irp->MajorFunction = IRP_MJ_DEVICE_CONTROL;
        r.irp->FileObject = file;
        r.irp->IoControlCode = code;
        r.irp->InputLength = in;
        r.irp->OutputLength = out;
        r.irp->SystemBuffer.resize(std::max(in, out));
        for (auto& b : r.irp->SystemBuffer) b = std::byte(rng());
        NTSTATUS s = IoCallDriver(dev.get(), r.irp.get());
        ASSERT_TRUE(defined.count(s)) << std::hex << code << " " << s;
        if (s == STATUS_PENDING) {
          // The wait has to end in this round: the request dies with r, and a parked wait would
          // make the handle's next one fail.
          IoCancelIrp(r.irp.get());
          ASSERT_TRUE(r.Done());
        } else {
          ASSERT_LE(r.irp->Information, out);
        }
      }
    }
  }
  // The removal waits for open handles, so without this close the single thread would block for
  // ever.
  Send(dev.get(), IRP_MJ_CLOSE, 0, file);
  EXPECT_EQ(Send(dev.get(), IRP_MJ_PNP, IRP_MN_REMOVE_DEVICE).irp->Status, STATUS_SUCCESS);
}

TEST(GpibBadInputTest, RequestsRacingRemovalAndCancellation) {
  SimCard card(kKindIdRom);
  std::unique_ptr<GpibCard> dev;
  ASSERT_EQ(GpibCard::AddDevice(&card.bus, kHardwareIdIdRom, 51, &dev), STATUS_SUCCESS);
  ASSERT_EQ(Send(dev.get(), IRP_MJ_PNP, IRP_MN_START_DEVICE, 0, 0, 0, 0, &card.resources)
                .irp->Status,
            STATUS_SUCCESS);
  card.Controller()[kRegIntControl] = std::byte{kIntEnable};
  constexpr int kThreads = 3;
  constexpr int kRounds = 300;
  std::atomic<bool> removed{false};
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&, t] {
      const uint64_t file = 100 + t;
      // The removal may win the race before this handle opens; the worker then has nothing to do.
      if (Send(dev.get(), IRP_MJ_CREATE, 0, file).irp->Status != STATUS_SUCCESS) return;
      for (int i = 0; i < kRounds; ++i) {
        auto w = Send(dev.get(), IRP_MJ_DEVICE_CONTROL, 0, file, IOCTL_GPIB_WAIT_STATUS, 0, 3);
        if (w.returned == STATUS_PENDING) {
          // Even rounds cancel before the interrupt, odd rounds let the interrupt try first. The
          // later cancel ends a wait that the interrupt could not reach because the card was
          // already disconnected.
          if (i % 2 == 0) IoCancelIrp(w.irp.get());
          card.Interrupt(0x03, 1, 2);
          IoCancelIrp(w.irp.get());
          w.irp->WaitDone();
        }
        Send(dev.get(), IRP_MJ_DEVICE_CONTROL, 0, file, IOCTL_GPIB_GET_SERIAL, 0, 4);
      }
      // A pending wait is ended by the close.
      auto last = Send(dev.get(), IRP_MJ_DEVICE_CONTROL, 0, file, IOCTL_GPIB_WAIT_STATUS, 0, 3);
      // Close works during removal too, and it releases the reference the remover is waiting for.
      Send(dev.get(), IRP_MJ_CLOSE, 0, file);
      last.irp->WaitDone();
    });
  }
  std::thread remover([&] {
    Send(dev.get(), IRP_MJ_PNP, IRP_MN_SURPRISE_REMOVAL);
    Send(dev.get(), IRP_MJ_PNP, IRP_MN_REMOVE_DEVICE);  // waits for the handles' references
    removed = true;
  });
  for (auto& w : workers) w.join();
  remover.join();
  EXPECT_TRUE(removed);
  EXPECT_EQ(dev->State(), PnpState::Removed);
  dev->FlushDeferred();
}

}  // namespace
}  // namespace portix
