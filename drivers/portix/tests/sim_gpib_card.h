// The driver's tests over the simulated GPIB card of either kind: requests sent straight to the
// card's device object.
#pragma once
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "drivers/framework/irp.h"
#include "drivers/framework/resources.h"
#include "drivers/portix/gpib_card.h"
#include "sim/gpib_card.h"

namespace portix::test {

constexpr size_t kRangeSize = sim::kGpibRangeSize;
using SimCard = sim::GpibCardModel;

inline const char* HardwareId(uint32_t kind) {
  return kind == kKindPlx ? kHardwareIdPlx : kHardwareIdIdRom;
}

// A request sent straight to the card's device object.
struct Request {
  std::unique_ptr<kfw::IRP> irp = std::make_unique<kfw::IRP>();
  kfw::NTSTATUS returned = kfw::STATUS_PENDING;
  bool Done() const { return irp->done; }
};

inline Request Send(kfw::DeviceObject* dev, uint8_t major, uint8_t minor = 0, uint64_t file = 0,
                    uint32_t code = 0, uint32_t inLen = 0, uint32_t outLen = 0,
                    const kfw::ResourceList* resources = nullptr) {
  Request r;
  r.irp->MajorFunction = major;
  r.irp->MinorFunction = minor;
  r.irp->FileObject = file;
  r.irp->IoControlCode = code;
  r.irp->InputLength = inLen;
  r.irp->OutputLength = outLen;
  r.irp->SystemBuffer.assign(std::max(inLen, outLen), std::byte{0});
  r.irp->Resources = resources;
  r.returned = kfw::IoCallDriver(dev, r.irp.get());
  return r;
}

}  // namespace portix::test
