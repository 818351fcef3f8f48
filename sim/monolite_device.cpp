/*
 * Answers the display board's device requests by sending each control code through one switch,
 * which settles a status and completes the request at its end. Window requests go to the slot
 * window, codes the switch does not list go down as configuration access, and the rest are checked
 * and kept here. The shared page, the two events and the timer words are guarded by one lock,
 * while run state and persistence are atomics read without it. The window is started from the
 * resources of the start request and stopped with the device.
 */
#include "sim/monolite_device.h"

#include <cstring>

#include "drivers/framework/kernel_space.h"
#include "drivers/kandor/kandor_device.h"
#include "drivers/lower/config_access.h"
#include "drivers/lower/unit_device.h"
#include "drivers/scope_ioctl.h"
#include "platform/device/device.h"
#include "platform/device/region.h"
#include "platform/os/sync.h"

namespace sim {

using kfw::KIrp;
using kfw::NTSTATUS;

namespace {

// The persistence commands of four bytes, and the one of sixteen.
constexpr uint32_t kPersistenceShortCommands[] = {1, 2, 4, 5};
constexpr uint32_t kPersistenceLongCommand = 3;
constexpr uint32_t kPersistenceLongInput = 16;
constexpr uint32_t kAreaInput = 16;
constexpr uint32_t kColourInput = 8;

kfw::KTrace& Trace() {
  static kfw::KTrace trace("Monolite");
  return trace;
}

// Reads the 32-bit word at bytes 4 * index onwards, so index 1 is bytes 4 to 7. Nothing is checked
// here: the caller must have compared InputLength first.
uint32_t InputWord(const kfw::IRP& irp, size_t index) {
  uint32_t v = 0;
  std::memcpy(&v, irp.SystemBuffer.data() + 4 * index, sizeof v);
  return v;
}

}  // namespace

cMonoliteDevice::cMonoliteDevice(kfw::DeviceObject* pdo, uint32_t unit)
    : KPnpDevice(pdo, lower::UnitName("Monolite", unit), kfw::FILE_DEVICE_UNKNOWN,
                 lower::UnitName("Monolite", unit)) {
  RegisterInterface(kandor::kMonoliteGuid);
}

NTSTATUS cMonoliteDevice::Create(KIrp irp) { return Complete(irp, kfw::STATUS_SUCCESS); }

NTSTATUS cMonoliteDevice::Close(KIrp irp) {
  // Only the user mapping ends with the handle; the window itself stays started until
  // OnStopDevice.
  window_.EndUserMapping();
  return Complete(irp, kfw::STATUS_SUCCESS);
}

NTSTATUS cMonoliteDevice::OnStartDevice(KIrp irp) {
  irp->Information = 0;
  window_.Start(irp->Resources, Trace());
  return kfw::STATUS_SUCCESS;
}

NTSTATUS cMonoliteDevice::OnStopDevice(KIrp) {
  window_.Stop();
  return kfw::STATUS_SUCCESS;
}

std::shared_ptr<plat::device::Region> cMonoliteDevice::SharedPage() const {
  std::lock_guard<std::mutex> g(lock_);
  // The caller gets its own reference, so the region outlives a later hand-over that replaces
  // page_.
  return page_;
}

uint64_t cMonoliteDevice::DroppedWords() const {
  std::lock_guard<std::mutex> g(lock_);
  return timerWords_.Dropped();
}

NTSTATUS cMonoliteDevice::Persistence(const kfw::IRP& irp) {
  // Command 3 counts only with its full 16 bytes. Sent with 4, it falls through to the short list,
  // which lacks it, and is refused with the stored command unchanged.
  if (irp.InputLength >= kPersistenceLongInput && InputWord(irp, 0) == kPersistenceLongCommand) {
    persistence_.store(kPersistenceLongCommand);
    return kfw::STATUS_SUCCESS;
  }
  if (irp.InputLength >= sizeof(uint32_t)) {
    for (uint32_t c : kPersistenceShortCommands)
      if (InputWord(irp, 0) == c) {
        persistence_.store(c);
        return kfw::STATUS_SUCCESS;
      }
  }
  return kfw::STATUS_INVALID_PARAMETER;
}

NTSTATUS cMonoliteDevice::SetEvents(const kfw::IRP& irp) {
  if (irp.InputLength < 2 * sizeof(uint32_t)) return kfw::STATUS_INVALID_PARAMETER;
  // Only events of the seam: anything else is refused and the events set before stay.
  auto timer = plat::device::ReferenceEvent(InputWord(irp, 0));
  auto key = plat::device::ReferenceEvent(InputWord(irp, 1));
  // Both events must resolve before either member changes, so the pair is replaced together or not
  // at all.
  if (!timer || !key) return kfw::STATUS_INVALID_PARAMETER;
  std::lock_guard<std::mutex> g(lock_);
  // The events set before are released here.
  timerEvent_ = std::move(timer);
  keyEvent_ = std::move(key);
  return kfw::STATUS_SUCCESS;
}

NTSTATUS cMonoliteDevice::PopTimer(kfw::IRP& irp) {
  // The length is checked before the pop, so a buffer that is too short does not cost the caller a
  // word.
  if (irp.OutputLength < sizeof(uint32_t)) return kfw::STATUS_INVALID_PARAMETER;
  std::optional<uint32_t> word;
  {
    std::lock_guard<std::mutex> g(lock_);
    word = timerWords_.Pop();
  }
  // An empty queue gives the same status as a short buffer.
  if (!word) return kfw::STATUS_INVALID_PARAMETER;
  std::memcpy(irp.SystemBuffer.data(), &*word, sizeof *word);
  irp.Information = sizeof *word;
  return kfw::STATUS_SUCCESS;
}

NTSTATUS cMonoliteDevice::DeviceControl(KIrp irp) {
  kfw::IRP& r = *irp.get();
  r.Information = 0;
  NTSTATUS s = kfw::STATUS_SUCCESS;
  switch (r.IoControlCode) {
    case IOCTL_LOWER_GET_RESOURCES: s = window_.GetResources(r); break;
    case IOCTL_LOWER_MAP_WINDOW: s = window_.MapWindow(r); break;
    case IOCTL_LOWER_START: break;
    case IOCTL_LOWER_DISPLAY_WINDOW:
      if (r.InputLength < sizeof(uint32_t)) s = kfw::STATUS_INVALID_PARAMETER;
      break;
    // The braces give page and the lock guard a scope of their own: later case labels could not
    // jump past their initialisation, and the lock is let go before Complete runs.
    case IOCTL_LOWER_ALLOC_DMA: {
      // The scope driver's shared page, by its kernel address.
      auto page = r.InputLength < sizeof(uint32_t) ? nullptr
                                                   : kfw::KernelSpaceRegion(InputWord(r, 0));
      // Null stands for a short input as well as for an address that resolves to no region; either
      // way the page held before stays.
      if (!page) {
        s = kfw::STATUS_INVALID_PARAMETER;
        break;
      }
      std::lock_guard<std::mutex> g(lock_);
      page_ = std::move(page);
      break;
    }
    case IOCTL_DISPLAY_PERSISTENCE: s = Persistence(r); break;
    case IOCTL_DISPLAY_AREA:
      if (r.InputLength < kAreaInput) s = kfw::STATUS_INVALID_PARAMETER;
      break;
    case IOCTL_DISPLAY_STOPPED:
    case IOCTL_DISPLAY_RUNNING:
      // Both codes land here, so after the first of them the state is 0 or 1 and does not return
      // to -1.
      runState_ = r.IoControlCode == IOCTL_DISPLAY_RUNNING ? 1 : 0;
      break;
    case IOCTL_DISPLAY_READ_TICKS:
      if (r.OutputLength < sizeof(uint32_t)) {
        s = kfw::STATUS_INVALID_PARAMETER;
      } else {
        std::memcpy(r.SystemBuffer.data(), &kFramePeriodTicks, sizeof kFramePeriodTicks);
        r.Information = sizeof kFramePeriodTicks;
      }
      break;
    case IOCTL_DISPLAY_COLOUR:
      if (r.InputLength < kColourInput) s = kfw::STATUS_INVALID_PARAMETER;
      break;
    case IOCTL_DISPLAY_READ_TIMER: s = PopTimer(r); break;
    case IOCTL_DISPLAY_SET_EVENTS: s = SetEvents(r); break;
    default:
      // Configuration access; any other code is refused.
      s = lower::ConfigRequest(Lower().Device(), r, IOCTL_LOWER_WRITE_REG8);
  }
  // A failed request reports no bytes, whatever a handler left in Information.
  return Complete(irp, s, kfw::NT_SUCCESS(s) ? r.Information : 0);
}

kfw::sDriverEntry MonoliteDriverEntry() {
  kfw::sDriverEntry entry;
  entry.name = "Monolite";
  entry.hardwareIds = {kDisplayBoardHardwareId};
  entry.addDevice = [](const kfw::sPhysicalDevice& device, uint32_t unit, kfw::sAddedDevice* out) {
    // The device is built with the number AddAtFreeUnit passes in, not with the unit asked for,
    // because the constructor forms its names from it.
    return lower::AddAtFreeUnit(unit, [&](uint32_t u) { return new cMonoliteDevice(device.pdo, u); },
                                out);
  };
  return entry;
}

}  // namespace sim
