/*
 * Gives a device its kernel name and its link name, and routes requests to its handlers. The
 * constructor enters the first in a shared map and registers a SeamPort for the second, leaving a
 * failure in status_ for ConstructorStatus to report. Requests enter through DeviceIrpDispatch,
 * which picks a handler by major code; the default handlers finish through Complete. DeleteNames
 * withdraws both names, and the destructor then detaches the port.
 */
#include "drivers/framework/kdevice.h"

#include <map>
#include <mutex>

#include "drivers/framework/seam_port.h"

namespace kfw {
namespace {

constexpr std::u16string_view kDevicePrefix = u"\\Device\\";
constexpr std::u16string_view kDosDevicesPrefix = u"\\DosDevices\\";

// The lock guards the map. The map does not own its devices; each takes its own entry out in
// DeleteNames.
struct sObjectSpace {
  std::mutex lock;
  std::map<std::u16string, DeviceObject*> devices;
};

// Built on first use, so a device constructed during static initialisation also finds the map
// ready.
sObjectSpace& ObjectSpace() {
  static sObjectSpace space;
  return space;
}

using Handler = NTSTATUS (KDevice::*)(KIrp);

// The handler of each major function code, 0 to 27.
constexpr Handler kIrpDispatchTable[kMajorFunctionCount] = {
    &KDevice::Create,                  // 0x00 create
    &KDevice::CreateNamedPipe,         // 0x01
    &KDevice::Close,                   // 0x02
    &KDevice::Read,                    // 0x03
    &KDevice::Write,                   // 0x04
    &KDevice::QueryInformation,        // 0x05
    &KDevice::SetInformation,          // 0x06
    &KDevice::QueryEa,                 // 0x07
    &KDevice::SetEa,                   // 0x08
    &KDevice::FlushBuffers,            // 0x09
    &KDevice::QueryVolumeInformation,  // 0x0A
    &KDevice::SetVolumeInformation,    // 0x0B
    &KDevice::DirectoryControl,        // 0x0C
    &KDevice::FileSystemControl,       // 0x0D
    &KDevice::DeviceControl,           // 0x0E
    &KDevice::InternalDeviceControl,   // 0x0F
    &KDevice::Shutdown,                // 0x10
    &KDevice::LockControl,             // 0x11
    &KDevice::CleanUp,                 // 0x12
    &KDevice::CreateMailslot,          // 0x13
    &KDevice::QuerySecurity,           // 0x14
    &KDevice::SetSecurity,             // 0x15
    &KDevice::Power,                   // 0x16
    &KDevice::SystemControl,           // 0x17
    &KDevice::DeviceChange,            // 0x18
    &KDevice::QueryQuota,              // 0x19
    &KDevice::SetQuota,                // 0x1A
    &KDevice::Pnp,                     // 0x1B
};

}  // namespace

DeviceObject* FindDeviceObject(std::u16string_view kernelName) {
  sObjectSpace& space = ObjectSpace();
  std::lock_guard<std::mutex> g(space.lock);
  auto it = space.devices.find(std::u16string(kernelName));
  return it == space.devices.end() ? nullptr : it->second;
}

KDevice::KDevice(std::u16string_view name, uint32_t /*type*/, std::u16string_view linkName,
                 uint32_t /*characteristics*/, uint32_t flags)
    : flags_(flags | DO_DEVICE_INITIALIZING) {
  if (!name.empty()) {
    CatNames(deviceName_, kDevicePrefix, name);
    sObjectSpace& space = ObjectSpace();
    std::lock_guard<std::mutex> g(space.lock);
    auto [it, added] = space.devices.emplace(std::u16string(deviceName_.View()), this);
    // emplace leaves an existing entry alone, so the first holder keeps the name.
    // namedInObjectSpace_ stays false here, which stops this object's destructor from erasing the
    // other device's entry.
    if (!added) {
      status_ = STATUS_OBJECT_NAME_COLLISION;
      return;
    }
    namedInObjectSpace_ = true;
  }
  if (!linkName.empty()) {
    CatNames(linkName_, kDosDevicesPrefix, linkName);
    auto port = std::make_shared<SeamPort>(this);
    // port_ is set only after this succeeds. On a collision DeleteNames therefore skips the link,
    // which belongs to another port, and withdraws just the kernel name entered above.
    if (!plat::device::Register(SeamNameForLink(KUstring(linkName).Ascii()), port)) {
      status_ = STATUS_OBJECT_NAME_COLLISION;
      DeleteNames();
      return;
    }
    port_ = std::move(port);
  }
}

KDevice::~KDevice() {
  DeleteNames();
  if (port_ != nullptr) port_->Detach();
}

// May run more than once: the link name is emptied and the flag cleared as each name goes, so a
// second call finds nothing to do.
void KDevice::DeleteNames() {
  if (port_ != nullptr && !linkName_.View().empty()) {
    // Registration used the bare link name, so the prefix is cut off again to form the same key:
    // "\DosDevices\Quillon0" gives "Quillon0".
    std::u16string_view link = linkName_.View().substr(kDosDevicesPrefix.size());
    plat::device::Unregister(SeamNameForLink(KUstring(link).Ascii()));
    linkName_ = KUstring();
  }
  if (namedInObjectSpace_) {
    sObjectSpace& space = ObjectSpace();
    std::lock_guard<std::mutex> g(space.lock);
    space.devices.erase(std::u16string(deviceName_.View()));
    namedInObjectSpace_ = false;
  }
}

NTSTATUS KDevice::DeviceIrpDispatch(IRP* irp) {
  // Keeps the table index in range: 27 is the last entry, and 28 to 255 are completed as invalid
  // requests.
  if (irp->MajorFunction >= kMajorFunctionCount) {
    return Complete(KIrp(irp), STATUS_INVALID_DEVICE_REQUEST);
  }
  // The table holds pointers to virtual members, so this call reaches a derived class's override.
  return (this->*kIrpDispatchTable[irp->MajorFunction])(KIrp(irp));
}

// RequestFinished comes first because completion can release the request to a waiter that frees
// it; `irp` must not be touched after CompleteIrp.
NTSTATUS KDevice::Complete(KIrp irp, NTSTATUS status, size_t information) {
  RequestFinished();
  return CompleteIrp(irp.get(), status, information);
}

#define KFW_NOT_IMPLEMENTED(name) \
  NTSTATUS KDevice::name(KIrp irp) { return Complete(irp, STATUS_NOT_IMPLEMENTED); }
KFW_NOT_IMPLEMENTED(Create)
KFW_NOT_IMPLEMENTED(CreateNamedPipe)
KFW_NOT_IMPLEMENTED(Close)
KFW_NOT_IMPLEMENTED(Read)
KFW_NOT_IMPLEMENTED(Write)
KFW_NOT_IMPLEMENTED(QueryInformation)
KFW_NOT_IMPLEMENTED(SetInformation)
KFW_NOT_IMPLEMENTED(QueryEa)
KFW_NOT_IMPLEMENTED(SetEa)
KFW_NOT_IMPLEMENTED(FlushBuffers)
KFW_NOT_IMPLEMENTED(QueryVolumeInformation)
KFW_NOT_IMPLEMENTED(SetVolumeInformation)
KFW_NOT_IMPLEMENTED(DirectoryControl)
KFW_NOT_IMPLEMENTED(FileSystemControl)
KFW_NOT_IMPLEMENTED(DeviceControl)
KFW_NOT_IMPLEMENTED(InternalDeviceControl)
KFW_NOT_IMPLEMENTED(Shutdown)
KFW_NOT_IMPLEMENTED(LockControl)
KFW_NOT_IMPLEMENTED(CleanUp)
KFW_NOT_IMPLEMENTED(CreateMailslot)
KFW_NOT_IMPLEMENTED(QuerySecurity)
KFW_NOT_IMPLEMENTED(SetSecurity)
KFW_NOT_IMPLEMENTED(Power)
KFW_NOT_IMPLEMENTED(SystemControl)
KFW_NOT_IMPLEMENTED(DeviceChange)
KFW_NOT_IMPLEMENTED(QueryQuota)
KFW_NOT_IMPLEMENTED(SetQuota)
KFW_NOT_IMPLEMENTED(Pnp)
#undef KFW_NOT_IMPLEMENTED

void KDevice::StartIo(KIrp /*irp*/) {}

}  // namespace kfw
