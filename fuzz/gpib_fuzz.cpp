// Fuzz target: the GPIB card driver's requests and interrupts against a simulated card. Each
// input is a script of steps: a device control with fuzzed code, sizes and bytes, an interrupt
// with fuzzed controller registers, a handle opened or closed, a pending wait cancelled.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "drivers/portix/tests/sim_gpib_card.h"
#include "fuzz/byte_reader.h"

namespace {

using namespace kfw;
using portix::test::Request;
using portix::test::Send;

// A kControl step indexes this table with a byte modulo its length, so the listed codes come up
// often without the fuzzer having to hit on a full 32-bit value.
constexpr uint32_t kCodes[] = {
    portix::IOCTL_GPIB_MAP_CARD,     portix::IOCTL_GPIB_WAIT_STATUS, portix::IOCTL_GPIB_UNMAP_CARD,
    portix::IOCTL_GPIB_ABORT_WAITS,  portix::IOCTL_GPIB_MAP_SHARED,  portix::IOCTL_GPIB_UNMAP_SHARED,
    portix::IOCTL_GPIB_GET_SERIAL,   portix::IOCTL_GPIB_GET_REVISION};
constexpr size_t kCodeCount = sizeof kCodes / sizeof kCodes[0];
constexpr uint64_t kHandles = 3;

// The step byte is taken modulo kStepCount, so that name must stay last and the values must run on
// from 0: byte 8 gives 8 % 6 = 2, an interrupt. A new step changes what existing inputs do.
enum Step : uint8_t { kControl, kRawControl, kInterrupt, kOpen, kClose, kCancel, kStepCount };

using Reader = cFuzzByteReader;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in(data, size);
  uint32_t kind = (in.Byte() & 1) != 0 ? portix::kKindPlx : portix::kKindIdRom;
  portix::test::SimCard card(kind);
  // Declared after the card, so it is destroyed before the card whose bus it was given.
  std::unique_ptr<portix::GpibCard> dev;
  if (portix::GpibCard::AddDevice(&card.bus, portix::test::HardwareId(kind), 0, &dev) !=
      STATUS_SUCCESS) {
    return 0;
  }
  Send(dev.get(), IRP_MJ_PNP, IRP_MN_START_DEVICE, 0, 0, 0, 0, &card.resources);
  bool open[kHandles] = {};
  std::vector<Request> pending;
  while (in.More()) {
    uint8_t step = in.Byte() % kStepCount;
    // Handles run from 1 to 3: byte 5 gives 1 + 5 % 3 = 3. Controls do not look at open[], so they
    // also arrive on handles that were never opened or are closed.
    uint64_t file = 1 + in.Byte() % kHandles;
    switch (step) {
      case kControl:
      case kRawControl: {
        uint32_t code = step == kControl ? kCodes[in.Byte() % kCodeCount] : in.Word();
        uint32_t inLen = in.Byte() % 129;
        uint32_t outLen = in.Byte() % 129;
        Request r;
        r.irp->MajorFunction = IRP_MJ_DEVICE_CONTROL;
        r.irp->FileObject = file;
        r.irp->IoControlCode = code;
        r.irp->InputLength = inLen;
        r.irp->OutputLength = outLen;
        // One buffer serves both directions and takes the larger length: 10 in and 40 out make 40
        // bytes, all filled from the input.
        r.irp->SystemBuffer.resize(std::max(inLen, outLen));
        for (auto& b : r.irp->SystemBuffer) b = std::byte{in.Byte()};
        // A pending request must outlive this block, so it moves to the list; the others end here.
        if (IoCallDriver(dev.get(), r.irp.get()) == STATUS_PENDING) pending.push_back(std::move(r));
        break;
      }
      case kInterrupt:
        card.Controller()[portix::kRegIntControl] = std::byte{in.Byte()};
        card.Controller()[portix::kRegIntMask] = std::byte{in.Byte()};
        card.Interrupt(in.Byte(), in.Byte(), in.Byte());
        dev->FlushDeferred();
        break;
      case kOpen:
        if (!open[file - 1]) open[file - 1] = Send(dev.get(), IRP_MJ_CREATE, 0, file).Done();
        break;
      case kClose:
        if (open[file - 1]) Send(dev.get(), IRP_MJ_CLOSE, 0, file);
        open[file - 1] = false;
        break;
      case kCancel:
        // Cancelled requests stay in the list, so a later step or the final loop may cancel them
        // again.
        for (Request& r : pending) IoCancelIrp(r.irp.get());
        break;
    }
  }
  for (uint64_t f = 1; f <= kHandles; ++f) {
    if (open[f - 1]) Send(dev.get(), IRP_MJ_CLOSE, 0, f);
  }
  // Each request is cancelled and waited for before the device is removed and the list is
  // destroyed, so that none is still outstanding by then.
  for (Request& r : pending) {
    IoCancelIrp(r.irp.get());
    r.irp->WaitDone();
  }
  Send(dev.get(), IRP_MJ_PNP, IRP_MN_REMOVE_DEVICE);
  dev->FlushDeferred();
  return 0;
}
