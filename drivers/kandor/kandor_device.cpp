/*
 * Joins the separately driven acquisition, display and memory controller boards into one scope
 * device. Interface notifications open each arriving board into its place in slots_, and WrapUp
 * then allocates the channel memory once the expected number of controllers is bound and marks the
 * device ready. Until then DeviceControl refuses every request; afterwards it answers from the
 * recorded state or forwards to a board's driver. Buffers come from the first memory controller,
 * are mapped into user space on request and lose their recorded mappings on Close. The buffer
 * tables are changed under buffersLock_.
 */
#include "drivers/kandor/kandor_device.h"

#include <cstring>

#include "drivers/framework/kernel_space.h"
#include "drivers/framework/registry_key.h"
#include "drivers/lower/unit_device.h"
#include "drivers/quillon/quillon_device.h"
#include "drivers/velmacq/board_layout.h"
#include "platform/device/region.h"
#include "platform/os/clock.h"

namespace kandor {

using kfw::KIrp;
using kfw::NTSTATUS;

namespace {

constexpr const char* kBuildDate = __DATE__;
constexpr const char* kBuildTime = __TIME__;
constexpr const char* kDriverName = "Kandor";
constexpr uint32_t kPageSize = 0x1000;
constexpr uint8_t kPageFill = 0xCD;
// Byte offset, not a word index: OnStartDevice stores a 32-bit 1 in bytes 32 to 35 of the shared
// page.
constexpr uint32_t kPageStartWord = 32;
constexpr uint32_t kPageMarkOffset = kPageSize - 1;
constexpr uint8_t kPageMark = 99;
constexpr uint8_t kBlockFill = 0xCD;
// This size and the two below are each a power of two plus one 4 KiB page: 8 MiB, 64 MiB and 128
// MiB.
constexpr uint32_t kInterleaveSize = 0x801000;
constexpr uint32_t kTerrazoCommonBuffer = 0x4001000;
constexpr uint32_t kLargeCommonBuffer = 0x8001000;
// Identity word bits of a Terrazo board.
// The display board's requests, forwarded: every fourth code of this range.
constexpr DWORD kFirstDisplayCode = 0x222400, kLastDisplayCode = 0x22242C;
// Control codes keep the transfer method in their low two bits, so adding 4 moves to the next
// function number. The display range above therefore holds 0x2C / 4 + 1 = 12 codes.
constexpr DWORD kCodeStep = 4;
// Configuration access: the slot's driver's byte write, then the wider ones and the reads.
constexpr DWORD kConfigReadDistance = IOCTL_LOWER_READ_REG8 - IOCTL_LOWER_WRITE_REG8;
constexpr uint32_t kConfigSpaceBytes = 256;

enum Watched : size_t { kWatchQuillon, kWatchTerrazo, kWatchMonolite, kWatchVelmacq, kWatchTolvi };

// Reads the 32-bit word at a word index, so index 2 means bytes 8 to 11. There is no bounds check
// here: the caller must have tested InputLength first. Copying avoids any alignment demand on the
// byte buffer.
uint32_t InputWord(const kfw::IRP& irp, size_t index) {
  uint32_t v = 0;
  std::memcpy(&v, irp.SystemBuffer.data() + 4 * index, sizeof v);
  return v;
}

// Writes the result over the start of the buffer that also carried the input, so a handler must
// have read its input before calling this, and must have checked OutputLength. An array argument
// keeps its array type, so sizeof covers all its elements.
template <class T>
NTSTATUS Reply(kfw::IRP& irp, const T& value) {
  std::memcpy(irp.SystemBuffer.data(), &value, sizeof value);
  irp.Information = sizeof value;
  return kfw::STATUS_SUCCESS;
}

// Indexed by the minor function code, so the order is fixed. Code 14 has no name and keeps a
// placeholder; without it the entries from IRP_MN_READ_CONFIG (15) on would shift by one.
const char* const kMinorNames[] = {
    "IRP_MN_START_DEVICE",          "IRP_MN_QUERY_REMOVE_DEVICE",
    "IRP_MN_REMOVE_DEVICE",         "IRP_MN_CANCEL_REMOVE_DEVICE",
    "IRP_MN_STOP_DEVICE",           "IRP_MN_QUERY_STOP_DEVICE",
    "IRP_MN_CANCEL_STOP_DEVICE",    "IRP_MN_QUERY_DEVICE_RELATIONS",
    "IRP_MN_QUERY_INTERFACE",       "IRP_MN_QUERY_CAPABILITIES",
    "IRP_MN_QUERY_RESOURCES",       "IRP_MN_QUERY_RESOURCE_REQUIREMENTS",
    "IRP_MN_QUERY_DEVICE_TEXT",     "IRP_MN_FILTER_RESOURCE_REQUIREMENTS",
    "<unknown minor function>",     "IRP_MN_READ_CONFIG",
    "IRP_MN_WRITE_CONFIG",          "IRP_MN_EJECT",
    "IRP_MN_SET_LOCK",              "IRP_MN_QUERY_ID",
    "IRP_MN_QUERY_PNP_DEVICE_STATE", "IRP_MN_QUERY_BUS_INFORMATION",
    "IRP_MN_DEVICE_USAGE_NOTIFICATION", "IRP_MN_SURPRISE_REMOVAL",
};

// Fills in a real sleep when the caller gave no delay function, so setup_.delay can be called
// without a test.
sKandorSetup WithDefaults(sKandorSetup setup) {
  if (!setup.delay) setup.delay = [](uint32_t ms) { plat::Sleep(ms); };
  return setup;
}

}  // namespace

// A function-local static is built on first use, so the driver entry and every device share one
// trace object whatever the initialization order.
kfw::KTrace& Trace() {
  static kfw::KTrace trace(kDriverName);
  return trace;
}

// A missing key or value leaves the defaults of sKandorSettings in place. Apart from
// InitializeMemory, the overrides are read only when PrototypeStatus is nonzero.
sKandorSettings ReadKandorSettings() {
  sKandorSettings s;
  kfw::KRegistryKey key(kfw::RegistryRoot::Services, kDriverName, "Parameters", false);
  if (kfw::NT_SUCCESS(key.Status())) {
    key.QueryValue("PrototypeStatus", s.prototypeStatus);
    uint32_t v = 0;
    if (kfw::NT_SUCCESS(key.QueryValue("InitializeMemory", v))) s.initializeMemory = v != 0;
    if (s.prototypeStatus != 0) {
      // The has flags tell a stored value from a default; InstallAcquisition replaces what the
      // board reported only where a flag is set.
      s.hasNumChannels = kfw::NT_SUCCESS(key.QueryValue("NumChannels", s.numChannels));
      s.hasNumQuillons = kfw::NT_SUCCESS(key.QueryValue("NumQuillons", s.numQuillons));
      // The assignment inside the condition is intended: it records whether the value exists, and
      // v is used only if it does.
      if ((s.hasIsMso = kfw::NT_SUCCESS(key.QueryValue("IsMSO", v)))) s.isMso = v != 0;
      if (kfw::NT_SUCCESS(key.QueryValue("UseMonolNVRAM", v))) s.useMonolNvram = v != 0;
      key.QueryValue("CommonBufferSize", s.commonBufferSize);
      key.QueryValue("DisplayBufferSize", s.displayBufferSize);
    }
  }
  Trace().Trace(0, "Prototype Status = %i\n", static_cast<int>(s.prototypeStatus));
  Trace().Trace(0, "Common Buffer Size = %i\n", static_cast<int>(s.commonBufferSize));
  Trace().Trace(0, "Display Buffer Size %i\n", static_cast<int>(s.displayBufferSize));
  return s;
}

// The device name is built from the unit number, and a link of the same name is passed on only if
// setup.ownLink asks for it. Settings are read here because InstallAcquisition and AllocateBlock
// need them as soon as boards arrive.
cKandorDevice::cKandorDevice(kfw::DeviceObject* pdo, uint32_t unit, const sKandorSetup& setup)
    : KPnpDevice(pdo, lower::UnitName("Scope", unit), kfw::FILE_DEVICE_UNKNOWN,
                 setup.ownLink ? lower::UnitName("Scope", unit) : std::u16string()),
      setup_(WithDefaults(setup)) {
  Trace().Trace(0, "Entering cKandorDevice::cKandorDevice (constructor)\n");
  Trace().Trace(0, "Build Time %s %s\n", kBuildDate, kBuildTime);
  settings_ = ReadKandorSettings();
}

cKandorDevice::~cKandorDevice() {
  if (kfw::DeviceInterfaces* domain = InterfaceDomain()) {
    // The registered callbacks capture this, so they must be gone before the object is.
    // OnRemoveDevice zeroes the ids it has unregistered, which keeps this loop from doing it
    // twice.
    for (uint64_t& id : notifications_) {
      if (id != 0) domain->Unregister(id);
      id = 0;
    }
  }
  if (pageKernel_ != 0) kfw::UnmapKernelSpace(pageKernel_);
}

// Opening succeeds even before any board is bound; it is DeviceControl that turns requests away
// until then.
NTSTATUS cKandorDevice::Create(KIrp irp) {
  Trace().Trace(0, "Entering cKandorDevice::Create, IRP 0x%llX\n",
                static_cast<unsigned long long>(irp->FileObject));
  return Complete(irp, kfw::STATUS_SUCCESS);
}

NTSTATUS cKandorDevice::OnStartDevice(KIrp irp) {
  irp->Information = 0;
  // The page outlives a stop, so a second start reuses it with its contents.
  if (!page_) {
    page_ = plat::device::Region::Create(kPageSize);
    if (!page_) return kfw::STATUS_INSUFFICIENT_RESOURCES;
    std::memset(page_->data(), kPageFill, kPageSize);
    const uint32_t one = 1;
    std::memcpy(page_->data() + kPageStartWord, &one, sizeof one);
    pageKernel_ = kfw::MapKernelSpace(page_);
    if (pageKernel_ == 0) return kfw::STATUS_INSUFFICIENT_RESOURCES;
  }
  kfw::DeviceInterfaces* domain = InterfaceDomain();
  // A nonzero first id means the notifications are already registered, as after a stop and
  // restart; registering again would install every board twice. The page is set up before this
  // point because InstallMonolite hands its kernel address to the display driver.
  if (domain != nullptr && notifications_[0] == 0) {
    const char* guids[] = {quillon::kQuillonGuid, velmacq::kTerrazoLayout.interfaceGuid,
                           kMonoliteGuid, velmacq::kVelmacqLayout.interfaceGuid, kTolviAcqGuid};
    for (size_t i = 0; i < notifications_.size(); ++i) {
      notifications_[i] = domain->Register(
          guids[i], true, [this](const kfw::sInterfaceChange& c) { return Notification(c); });
    }
  }
  return kfw::STATUS_SUCCESS;
}

// Slots, notifications and buffers all stay as they are, so a later start finds the boards still
// bound.
NTSTATUS cKandorDevice::OnStopDevice(KIrp) {
  Trace().Trace(0, "Entering cKandorDevice::OnStopDevice\n");
  return kfw::STATUS_SUCCESS;
}

NTSTATUS cKandorDevice::OnRemoveDevice(KIrp) {
  Trace().Trace(0, "Entering cKandorDevice::OnRemoveDevice\n");
  // Notifications go first, so that no new arrival fills a slot while the slots are being emptied.
  if (kfw::DeviceInterfaces* domain = InterfaceDomain()) {
    for (uint64_t& id : notifications_) {
      if (id != 0) domain->Unregister(id);
      id = 0;
    }
  }
  // Lowered before the slots are closed, so that requests arriving from now on are refused.
  ready_ = false;
  for (sSlot& slot : slots_) {
    slot.device = kfw::KLowerDevice();
    slot.open = false;
  }
  return kfw::STATUS_SUCCESS;
}

NTSTATUS cKandorDevice::DefaultPnp(KIrp irp) {
  const uint8_t minor = irp->MinorFunction;
  Trace().Trace(0, "Entering cKandorDevice::DefaultPnp with IRP minor function=%s\n",
                minor < std::size(kMinorNames) ? kMinorNames[minor] : "<unknown minor function>");
  return KPnpDevice::DefaultPnp(irp);
}

NTSTATUS cKandorDevice::DefaultPower(KIrp irp) {
  Trace().Trace(0, "Entering cKandorDevice::DefaultPower\n");
  return KPnpDevice::DefaultPower(irp);
}

// --- Binding -------------------------------------------------------------------------------

NTSTATUS cKandorDevice::Notification(const kfw::sInterfaceChange& change) {
  // A departure opens or closes nothing here; it only reaches the WrapUp call below.
  if (change.arrival) {
    if (kfw::SameInterfaceClass(change.classGuid, quillon::kQuillonGuid)) {
      InstallQuillon(change);
    } else if (kfw::SameInterfaceClass(change.classGuid, velmacq::kTerrazoLayout.interfaceGuid)) {
      InstallAcquisition(kBoardTerrazo, change);
    } else if (kfw::SameInterfaceClass(change.classGuid, kMonoliteGuid)) {
      InstallMonolite(change);
    } else if (kfw::SameInterfaceClass(change.classGuid, velmacq::kVelmacqLayout.interfaceGuid)) {
      InstallAcquisition(kBoardVelmacq, change);
    } else if (kfw::SameInterfaceClass(change.classGuid, kTolviAcqGuid)) {
      InstallAcquisition(kBoardTolviAcq, change);
    }
  }
  // Boards may arrive in any order, so each change checks again whether the set is complete.
  WrapUp();
  return kfw::STATUS_SUCCESS;
}

// Opens the named driver into a slot and returns whether that worked. Other methods go by the open
// flag. After a failure the status is traced before the device object is replaced by an empty one,
// which would lose it.
bool cKandorDevice::OpenSlot(int32_t slot, const std::u16string& name, const char* what) {
  sSlot& s = slots_[static_cast<size_t>(slot)];
  s.device = kfw::KLowerDevice(name);
  s.open = kfw::NT_SUCCESS(s.device.Status());
  if (!s.open) {
    Trace().Trace(0, "Unable to open %s Device Driver 0x%x\n", what, s.device.Status());
    s.device = kfw::KLowerDevice();
  }
  return s.open;
}

void cKandorDevice::FetchResources(int32_t slot, const char* name) {
  sSlot& s = slots_[static_cast<size_t>(slot)];
  // Starts as zeros because a kernel address of 0 is how SlotAddresses recognizes a slot with
  // nothing to map.
  sSlotResource record{};
  s.device.DeviceIoControl(IOCTL_LOWER_GET_RESOURCES, nullptr, 0, &record, sizeof record, false);
  // The user address and the mapping object are Kandor's own.
  record.userAddress = 0;
  record.mappingObject = 0;
  s.resource = record;
  Trace().Trace(0, "%s Base Address 0x%x\n", name, record.kernelAddress);
}

// Binds an acquisition board of any of the three kinds and settles the channel and controller
// counts that WrapUp and AllocateChannelMemory use. The kind is the index into the string tables
// below, so their order must match the board kind constants.
void cKandorDevice::InstallAcquisition(uint32_t kind, const kfw::sInterfaceChange& change) {
  static const char* const kInstalled[] = {"Terrazo Driver Installed", "Velmar Driver Installed",
                                           "Tolvi Driver Installed"};
  static const char* const kWhat[] = {"Terrazo", "Velmar", "Tolvi"};
  static const char* const kOpened[] = {"Terrazo Device Driver opened",
                                        "Velmar Device Driver opened", "TOLVI Device Driver opened"};
  static const char* const kBase[] = {"Terrazo", "VelmarAcq", "TolviAcq"};
  Trace().Trace(0, "%s", kInstalled[kind]);
  // Set before the open is tried, so WrapUp counts the board as arrived even if its driver cannot
  // be opened.
  acqBound_ = true;
  boardKind_ = kind;
  settings_.commonBufferSize = kind == kBoardTerrazo ? kTerrazoCommonBuffer : kLargeCommonBuffer;
  if (!OpenSlot(kScopeSlotAcquisition, change.deviceName, kWhat[kind])) return;
  Trace().Trace(0, "%s", kOpened[kind]);
  FetchResources(kScopeSlotAcquisition, kBase[kind]);
  if (kind == kBoardTerrazo) {
    // Only a Terrazo board describes its own equipment through the identity word; the other kinds
    // are taken as four channels, four controllers and no logic channel.
    const uint16_t id = IdentityWord();
    isMso_ = (id & kIdLogic) != 0;
    numChannels_ = TerrazoChannels(id);
    numQuillons_ = TerrazoControllers(id);
  } else {
    isMso_ = false;
    numChannels_ = 4;
    numQuillons_ = 4;
  }
  // Registry overrides are applied after detection so that they win, but before the limits below
  // so that they are bounded too.
  if (settings_.prototypeStatus != 0) {
    if (settings_.hasNumChannels) numChannels_ = settings_.numChannels;
    if (settings_.hasNumQuillons) numQuillons_ = settings_.numQuillons;
    if (settings_.hasIsMso) isMso_ = settings_.isMso;
  }
  // Four analog channel slots and five controller slots: larger counts are bounded.
  numChannels_ = std::min<uint32_t>(numChannels_, kAnalogChannelSlots);
  // WrapUp waits for the bound count to equal this number, and InstallQuillon stops counting at
  // the last slot. An override of 7 would never be met; cut to 5, it can be.
  numQuillons_ = std::min<uint32_t>(numQuillons_, kMaxMemoryControllers);
  Trace().Trace(0, "Number of Channels %d\n", static_cast<int>(numChannels_));
  Trace().Trace(0, "Is MSO %s\n", isMso_ ? "true" : "false");
  Trace().Trace(0, "Number of Quillons %d\n", static_cast<int>(numQuillons_));
}

void cKandorDevice::InstallMonolite(const kfw::sInterfaceChange& change) {
  Trace().Trace(0, "Monolite Driver Installed");
  displayBound_ = true;
  if (!OpenSlot(kScopeSlotDisplay, change.deviceName, "Monolite")) return;
  Trace().Trace(0, "Monolite Device Driver opened");
  FetchResources(kScopeSlotDisplay, "Monolite");
  // The same control code has a different input here: the display driver is given the kernel
  // address of the shared page, while AllocateBlock sends a size and expects addresses back.
  slots_[kScopeSlotDisplay].device.DeviceIoControl(IOCTL_LOWER_ALLOC_DMA, &pageKernel_,
                                                   sizeof pageKernel_, nullptr, 0, false);
}

void cKandorDevice::InstallQuillon(const kfw::sInterfaceChange& change) {
  Trace().Trace(0, "Quillon Driver Installed");
  // Controllers past the last slot have nowhere to go.
  if (quillonsBound_ >= static_cast<uint32_t>(kMaxMemoryControllers)) {
    Trace().Trace(0, "No slot for another Quillon\n");
    return;
  }
  // Controllers take slots in order of arrival. The count rises before the open, so one that fails
  // to open keeps its slot and still counts towards numQuillons_.
  const uint32_t n = quillonsBound_++;
  const int32_t slot = kScopeSlotFirstMemoryController + static_cast<int32_t>(n);
  if (!OpenSlot(slot, change.deviceName, "Quillon")) return;
  Trace().Trace(0, "Quillon Device Driver opened");
  FetchResources(slot, "Quillon");
}

// Runs after every interface change and does whatever the boards bound so far allow. Nothing
// happens before the acquisition board arrives, because the expected controller count comes from
// it.
void cKandorDevice::WrapUp() {
  if (!acqBound_) return;
  if (displayBound_ && slots_[kScopeSlotDisplay].open) {
    // The display driver is told its own window address; this is repeated on every later change
    // while the slot is open.
    const uint32_t window = slots_[kScopeSlotDisplay].resource.kernelAddress;
    slots_[kScopeSlotDisplay].device.DeviceIoControl(IOCTL_LOWER_DISPLAY_WINDOW, &window,
                                                     sizeof window, nullptr, 0, false);
  }
  // The flag makes allocation happen once, although this method runs again on later changes. With
  // four controllers expected, the first three arrivals skip this and the fourth allocates.
  if (quillonsBound_ == numQuillons_ && !buffersAllocated_) {
    if (boardKind_ != kBoardTerrazo) InitializeOstrel();
    buffersAllocated_ = true;
    AllocateChannelMemory();
  }
  // One controller is enough to serve requests, so ready can precede the channel buffers;
  // ChannelBuffers then reports them as missing. The release order makes the slot data written
  // before it visible to a thread that sees the flag with acquire order.
  if (quillonsBound_ > 0) ready_.store(true, std::memory_order_release);
}

// Gets a block from the first memory controller, whichever board will use it. There is no return
// value: callers detect failure by a kernel address of 0, since the size is recorded either way.
void cKandorDevice::AllocateBlock(uint32_t size, tBufferInfo& buffer) {
  tAddressInfo info{};
  sSlot& q = slots_[kScopeSlotFirstMemoryController];
  // A failed allocation is taken as all zeros.
  if (!q.open || !kfw::NT_SUCCESS(q.device.DeviceIoControl(IOCTL_LOWER_ALLOC_DMA, &size,
                                                           sizeof size, &info, sizeof info, false)))
    info = {};
  buffer.kernelAddress = info.kernelAddress;
  buffer.physicalAddress = info.physicalAddress;
  buffer.size = size;
  // The fill is limited to the smaller of the requested size and the region's size, so it cannot
  // run past the region.
  if (info.kernelAddress != 0 && settings_.initializeMemory) {
    if (auto region = kfw::KernelSpaceRegion(info.kernelAddress))
      std::memset(region->data(), kBlockFill, std::min<size_t>(size, region->size()));
  }
}

bool cKandorDevice::FreeBlock(uint32_t kernelAddress) {
  sSlot& q = slots_[kScopeSlotFirstMemoryController];
  if (!q.open || kernelAddress == 0) return false;
  return kfw::NT_SUCCESS(q.device.DeviceIoControl(IOCTL_LOWER_FREE_DMA, &kernelAddress,
                                                  sizeof kernelAddress, nullptr, 0, false));
}

void cKandorDevice::AllocateChannelMemory() {
  std::lock_guard<std::mutex> g(buffersLock_);
  const uint32_t d = settings_.displayBufferSize;
  // The three buffers grow with the display buffer size d: for d = 1000 they take 1000, 2000 and
  // 4004 bytes.
  const uint32_t sizes[kBuffersPerChannel] = {d, 2 * d, 4 * d + 4};
  auto channel = [&](int32_t c) {
    for (int32_t b = 0; b < kBuffersPerChannel; ++b) {
      auto buffer = std::make_unique<tBufferInfo>();
      AllocateBlock(sizes[b], *buffer);
      // Stored even when the allocation failed; ChannelBuffers checks the kernel address before
      // using it.
      channels_[static_cast<size_t>(c)][static_cast<size_t>(b)] = std::move(buffer);
    }
  };
  for (int32_t c = 0; c < static_cast<int32_t>(numChannels_); ++c) channel(c);
  // The logic channel takes the slot after the analog ones, whatever numChannels_ is, so its index
  // does not move on a board with fewer channels.
  if (isMso_) channel(kAnalogChannelSlots);
  // The common buffer is added to blocks_ first, so GetBlock finds it at index 0 until a block is
  // removed from before or at that place.
  blocks_.emplace_back();
  AllocateBlock(settings_.commonBufferSize, blocks_.back());
  if (boardKind_ != kBoardVelmacq) {
    AllocateBlock(kInterleaveSize, interleave_);
  } else {
    // A size of 0 is the sign by which Interleave refuses the request on this board kind.
    interleave_ = {};
  }
}

// --- Requests ------------------------------------------------------------------------------

uint32_t cKandorDevice::CreateUserAddress(tBufferInfo& buffer, const kfw::IRP& irp) {
  // A recorded mapping serves again until a handle closes.
  if (buffer.userAddress != 0) return buffer.userAddress;
  // A block that could not be allocated is never mapped.
  std::shared_ptr<plat::device::Region> region =
      buffer.kernelAddress == 0 ? nullptr : kfw::KernelSpaceRegion(buffer.kernelAddress);
  if (!region) return 0;
  // The mapping is cut to the region's real length in case the recorded size is larger.
  auto mapping = std::make_unique<kfw::KMemory>(region, 0, std::min<size_t>(buffer.size, region->size()));
  const uint32_t user = mapping->MapToUserSpace(irp);
  if (user == 0) return 0;
  // Recorded only after the mapping succeeded, so a failure leaves the buffer as it was and the
  // next request can try again. The buffer owns the mapping object from here on.
  buffer.mapping = std::move(mapping);
  buffer.userAddress = user;
  return user;
}

// Drops the user mapping but keeps the memory itself, so the buffer can be mapped again. A buffer
// that was never mapped passes through unchanged.
void cKandorDevice::FreeUserAddress(tBufferInfo& buffer) {
  if (buffer.userAddress != 0) plat::device::Unmap(buffer.userAddress);
  buffer.userAddress = 0;
  buffer.mapping.reset();
}

NTSTATUS cKandorDevice::Close(KIrp irp) {
  Trace().Trace(0, "Entering cKandorDevice::Close, IRP 0x%llX\n",
                static_cast<unsigned long long>(irp->FileObject));
  {
    // Mappings are recorded per buffer, not per handle, so closing a handle clears all of them;
    // the next request for a buffer maps it anew. The lock keeps requests from recording a mapping
    // meanwhile.
    std::lock_guard<std::mutex> g(buffersLock_);
    for (sSlot& s : slots_) {
      s.resource.userAddress = 0;
      s.resource.mappingObject = 0;
    }
    FreeUserAddress(pageMapping_);
    for (auto& channel : channels_) {
      for (auto& buffer : channel) {
        if (buffer) FreeUserAddress(*buffer);
      }
    }
    for (tBufferInfo& block : blocks_) FreeUserAddress(block);
    FreeUserAddress(interleave_);
  }
  if (Ready()) QuillonExit();
  Trace().Trace(0, "cKandorDevice::Close Status 0x%x\n", kfw::STATUS_SUCCESS);
  return Complete(irp, kfw::STATUS_SUCCESS);
}

NTSTATUS cKandorDevice::DeviceControl(KIrp irp) {
  kfw::IRP& r = *irp.get();
  r.Information = 0;
  // Nothing is served before the acquisition board and a memory controller are bound.
  if (!Ready()) return Complete(irp, kfw::STATUS_DRIVER_INTERNAL_ERROR);
  const DWORD code = r.IoControlCode;
  // Only codes on the 4-byte grid are display requests: 0x222404 is forwarded, while 0x222402
  // falls through to the switch.
  if (code >= kFirstDisplayCode && code <= kLastDisplayCode && (code - kFirstDisplayCode) % kCodeStep == 0) {
    // A key held at power-up drops the stored setup. The board's key word keeps the last key
    // pressed, so only the first look after start-up tells of power-up: later ones would drop
    // the setup for any key pressed since.
    if (code == IOCTL_DISPLAY_READ_TICKS && !powerUpKeySeen_.exchange(true) && IsKeyDownPowerUp())
      InvalidateNvramSetup();
    const NTSTATUS s = Forward(kScopeSlotDisplay, r);
    return Complete(irp, s, r.Information);
  }
  NTSTATUS s = kfw::STATUS_SUCCESS;
  switch (code) {
    case IOCTL_SCOPE_GET_VERSION: break;
    case IOCTL_SCOPE_GET_SLOT_ADDRESSES: s = SlotAddresses(r, false); break;
    case IOCTL_SCOPE_GET_SLOT_MAPPINGS: s = SlotAddresses(r, true); break;
    case IOCTL_SCOPE_START_ALL: s = StartAll(); break;
    case IOCTL_SCOPE_GET_CHANNEL_BUFFERS: s = ChannelBuffers(r); break;
    case IOCTL_SCOPE_ALLOC_BLOCK: s = AllocBlock(r); break;
    case IOCTL_SCOPE_FREE_BLOCK: s = FreeBlockRequest(r); break;
    case IOCTL_SCOPE_GET_BLOCK: s = GetBlock(r); break;
    case IOCTL_SCOPE_GET_DISPLAY_PAGE: s = DisplayPage(r); break;
    case IOCTL_SCOPE_GET_BOARD_KIND:
      if (r.OutputLength < sizeof(uint32_t)) {
        s = kfw::STATUS_INVALID_ADDRESS;
      } else {
        s = Reply(r, boardKind_);
      }
      break;
    case IOCTL_SCOPE_GET_BOARD_FLAGS:
      if (r.OutputLength < sizeof(uint16_t)) {
        s = kfw::STATUS_INVALID_ADDRESS;
      } else {
        s = Reply(r, IdentityWord());
      }
      break;
    case IOCTL_SCOPE_GET_INTERLEAVE_BUFFER: s = Interleave(r); break;
    case IOCTL_SCOPE_WRITE_REG8:
    case IOCTL_SCOPE_WRITE_REG16:
    case IOCTL_SCOPE_WRITE_REG32:
    case IOCTL_SCOPE_READ_REG8:
    case IOCTL_SCOPE_READ_REG16:
    case IOCTL_SCOPE_READ_REG32: s = ConfigAccess(r); break;
    case IOCTL_ACQ_SET_LED:
    case IOCTL_ACQ_CLEAR_LED:
    case IOCTL_ACQ_POP_TIMER:
    case IOCTL_ACQ_POP_KEY:
    case IOCTL_ACQ_SET_EVENTS:
    case IOCTL_ACQ_SEND_PANEL_REVISION:
    case IOCTL_ACQ_SEND_PANEL_ID:
    case IOCTL_ACQ_SEND_PANEL_POWER_STATE:
    case IOCTL_ACQ_PANEL_INIT:
    case IOCTL_ACQ_START_KEYS:
    case IOCTL_ACQ_DISABLE_KEYS:
    case IOCTL_ACQ_ENABLE_KEYS: s = Forward(kScopeSlotAcquisition, r); break;
    default: s = kfw::STATUS_INVALID_PARAMETER;
  }
  // A failed request reports zero bytes, so a handler that set Information before failing returns
  // no data.
  return Complete(irp, s, kfw::NT_SUCCESS(s) ? r.Information : 0);
}

// Sends a copy of the request to a slot's driver and waits for it. The copy has its own buffer, so
// the caller's request stays open and is completed by DeviceControl alone.
NTSTATUS cKandorDevice::Forward(int32_t slot, kfw::IRP& irp) {
  sSlot& s = slots_[static_cast<size_t>(slot)];
  if (!s.open) {
    irp.Information = 0;
    return kfw::STATUS_INVALID_PARAMETER;
  }
  kfw::IRP down;
  down.MajorFunction = irp.MajorFunction;
  down.MinorFunction = irp.MinorFunction;
  down.IoControlCode = irp.IoControlCode;
  down.InputLength = irp.InputLength;
  down.OutputLength = irp.OutputLength;
  down.FileObject = irp.FileObject;
  down.CallerFile = irp.CallerFile;
  down.SystemBuffer.assign(irp.SystemBuffer.size(), std::byte{0});
  if (!irp.SystemBuffer.empty())
    std::memcpy(down.SystemBuffer.data(), irp.SystemBuffer.data(), irp.SystemBuffer.size());
  size_t got = 0;
  const NTSTATUS status = s.device.CallWaitComplete(&down, &got);
  // The byte count reported below is cut to the caller's buffer: 8 bytes reported for a 4-byte
  // buffer copy back only 4.
  irp.Information = std::min(got, irp.SystemBuffer.size());
  if (irp.Information != 0) std::memcpy(irp.SystemBuffer.data(), down.SystemBuffer.data(), irp.Information);
  return status;
}

// Maps every slot's register window into the caller's address space and returns either bare
// addresses or records with length and physical address. Entries stay at their slot index; a slot
// without a window is left as zeros rather than skipped.
NTSTATUS cKandorDevice::SlotAddresses(kfw::IRP& irp, bool withRecords) {
  const size_t need = kScopeSlotCount * (withRecords ? sizeof(sSlotMapping) : sizeof(uint32_t));
  if (irp.OutputLength < need) return kfw::STATUS_INVALID_PARAMETER;
  sSlotMapping mappings[kScopeSlotCount] = {};
  uint32_t addresses[kScopeSlotCount] = {};
  for (int32_t i = 0; i < kScopeSlotCount; ++i) {
    const sSlotResource& res = slots_[static_cast<size_t>(i)].resource;
    auto region = res.kernelAddress == 0 ? nullptr : kfw::KernelSpaceRegion(res.kernelAddress);
    if (!region) continue;
    // Not recorded: these mappings last as long as the caller's handle.
    addresses[i] = kfw::KMemory(region).MapToUserSpace(irp);
    mappings[i] = {addresses[i], res.length, static_cast<uint32_t>(res.physicalAddress)};
  }
  if (withRecords) return Reply(irp, mappings);
  return Reply(irp, addresses);
}

NTSTATUS cKandorDevice::StartAll() {
  for (sSlot& s : slots_) {
    // Results of the single starts are not collected: the request succeeds whichever boards
    // answer.
    if (s.open) s.device.DeviceIoControl(IOCTL_LOWER_START, nullptr, 0, nullptr, 0, false);
  }
  return kfw::STATUS_SUCCESS;
}

NTSTATUS cKandorDevice::ChannelBuffers(kfw::IRP& irp) {
  constexpr uint32_t kOut = kBuffersPerChannel * sizeof(sBufferInfo);
  if (irp.InputLength < sizeof(uint32_t) || irp.OutputLength < kOut) {
    Trace().Trace(0, "Invalid Input or Output Parameters");
    Trace().Trace(0, "N_CHANNEL_BUFFERS = %d\n", kBuffersPerChannel);
    Trace().Trace(0, "sizeof(tAddressInfo) = %d\n", static_cast<int>(sizeof(tAddressInfo)));
    Trace().Trace(0, "Expected Input Size %d\n", static_cast<int>(sizeof(uint32_t)));
    Trace().Trace(0, "Input Size %d\n", static_cast<int>(irp.InputLength));
    Trace().Trace(0, "Expected Output Size %d\n", static_cast<int>(kOut));
    Trace().Trace(0, "Output Size %d\n", static_cast<int>(irp.OutputLength));
    return kfw::STATUS_INVALID_PARAMETER;
  }
  // The signed cast turns an input of 0xFFFFFFFF into -1, which the lower bound then rejects.
  const int32_t channel = static_cast<int32_t>(InputWord(irp, 0));
  if (channel < 0 || channel >= kChannelSlots) {
    Trace().Trace(0, "Channel value is out of range");
    return kfw::STATUS_INVALID_PARAMETER;
  }
  static const char* const kMissing[kBuffersPerChannel] = {
      "No Information for Display 1Pt Buffer", "No Information for Display PD Buffer",
      "No Information for Measure Buffer"};
  std::lock_guard<std::mutex> g(buffersLock_);
  sBufferInfo infos[kBuffersPerChannel] = {};
  for (int32_t b = 0; b < kBuffersPerChannel; ++b) {
    tBufferInfo* buffer = channels_[static_cast<size_t>(channel)][static_cast<size_t>(b)].get();
    // One missing buffer fails the whole request. Mappings already made for earlier buffers stay
    // recorded and serve the next call.
    if (buffer == nullptr || buffer->kernelAddress == 0) {
      Trace().Trace(0, "%s", kMissing[b]);
      return kfw::STATUS_INVALID_PARAMETER;
    }
    infos[b] = {CreateUserAddress(*buffer, irp), static_cast<uint32_t>(buffer->physicalAddress),
                buffer->size};
    std::memcpy(irp.SystemBuffer.data() + b * sizeof(sBufferInfo), &infos[b], sizeof infos[b]);
  }
  return Reply(irp, infos);
}

NTSTATUS cKandorDevice::AllocBlock(kfw::IRP& irp) {
  if (irp.InputLength < sizeof(uint32_t) || irp.OutputLength < sizeof(sBufferInfo))
    return kfw::STATUS_INVALID_PARAMETER;
  // The block stays local until it is both allocated and mapped, so nobody can find a half-made
  // one in blocks_, and a failed mapping only has to free the memory.
  tBufferInfo block;
  AllocateBlock(InputWord(irp, 0), block);
  if (block.kernelAddress == 0) return kfw::STATUS_INSUFFICIENT_RESOURCES;
  const uint32_t user = CreateUserAddress(block, irp);
  if (user == 0) {
    FreeBlock(block.kernelAddress);
    return kfw::STATUS_INSUFFICIENT_RESOURCES;
  }
  // Filled before the block is moved into the list, since the moved-from object should not be read
  // afterwards.
  const sBufferInfo info{user, static_cast<uint32_t>(block.physicalAddress), block.size};
  std::lock_guard<std::mutex> g(buffersLock_);
  blocks_.push_back(std::move(block));
  return Reply(irp, info);
}

NTSTATUS cKandorDevice::FreeBlockRequest(kfw::IRP& irp) {
  // An unknown address, or none, changes nothing and still succeeds.
  if (irp.InputLength < sizeof(uint32_t)) return kfw::STATUS_SUCCESS;
  const uint32_t user = InputWord(irp, 0);
  // Blocks without a mapping hold a user address of 0, so searching for 0 would free the first of
  // them.
  if (user == 0) return kfw::STATUS_SUCCESS;
  std::lock_guard<std::mutex> g(buffersLock_);
  for (auto it = blocks_.begin(); it != blocks_.end(); ++it) {
    // Blocks are known to the caller by user address only. Once a Close has cleared the addresses,
    // a block must be fetched with GetBlock before it can be freed.
    if (it->userAddress != user) continue;
    // The user mapping goes before the memory behind it is given back, so the caller is not left
    // with an address into freed memory.
    FreeUserAddress(*it);
    FreeBlock(it->kernelAddress);
    blocks_.erase(it);
    // The erase invalidates the iterator, so the loop must end here.
    break;
  }
  return kfw::STATUS_SUCCESS;
}

NTSTATUS cKandorDevice::GetBlock(kfw::IRP& irp) {
  if (irp.InputLength < sizeof(uint32_t) || irp.OutputLength < sizeof(sBufferInfo))
    return kfw::STATUS_INVALID_PARAMETER;
  uint32_t index = InputWord(irp, 0);
  std::lock_guard<std::mutex> g(buffersLock_);
  for (tBufferInfo& block : blocks_) {
    // Counts down to the wanted position: index 2 passes two blocks and stops at the third. It is
    // a position and not a lasting id, so freeing a block shifts those after it.
    if (index-- != 0) continue;
    const uint32_t user = CreateUserAddress(block, irp);
    if (user == 0) return kfw::STATUS_INVALID_PARAMETER;
    return Reply(irp, sBufferInfo{user, static_cast<uint32_t>(block.physicalAddress), block.size});
  }
  return kfw::STATUS_INVALID_PARAMETER;
}

NTSTATUS cKandorDevice::DisplayPage(kfw::IRP& irp) {
  if (irp.OutputLength < sizeof(uint32_t)) return kfw::STATUS_INVALID_ADDRESS;
  // The mark in the last byte, offset 4095, is written again on each request before the page is
  // mapped.
  page_->data()[kPageMarkOffset] = std::byte{kPageMark};
  std::lock_guard<std::mutex> g(buffersLock_);
  pageMapping_.kernelAddress = pageKernel_;
  pageMapping_.size = kPageSize;
  // Each request maps the page afresh; the new address is recorded in place of the last.
  pageMapping_.userAddress = 0;
  const uint32_t user = CreateUserAddress(pageMapping_, irp);
  Trace().Trace(0, "User Space Monolite Shared Addr: 0x%X\n", user);
  return Reply(irp, user);
}

NTSTATUS cKandorDevice::Interleave(kfw::IRP& irp) {
  if (irp.OutputLength < sizeof(sBufferInfo)) return kfw::STATUS_INVALID_PARAMETER;
  std::lock_guard<std::mutex> g(buffersLock_);
  // Size 0 means that no interleave buffer was set up. One whose allocation failed has a size but
  // no kernel address, and is refused by the mapping step below.
  if (interleave_.size == 0) return kfw::STATUS_INVALID_PARAMETER;
  const uint32_t user = CreateUserAddress(interleave_, irp);
  if (user == 0) return kfw::STATUS_INVALID_PARAMETER;
  return Reply(irp, sBufferInfo{user, static_cast<uint32_t>(interleave_.physicalAddress),
                                interleave_.size});
}

// Reads or writes 1, 2 or 4 bytes of a board's configuration space. The input holds the slot in
// its first byte, the offset in word 1 and, for a write, the value in word 2. The request is
// translated to the matching code of the slot's driver.
NTSTATUS cKandorDevice::ConfigAccess(kfw::IRP& irp) {
  const bool write = irp.IoControlCode <= IOCTL_SCOPE_WRITE_REG32;
  // The width follows from the distance to the 8-bit code of the same direction: the 16-bit write
  // lies 4 above it, which gives step 1 and width 1 << 1 = 2 bytes. The codes must therefore stay
  // consecutive.
  const uint32_t step =
      (irp.IoControlCode - (write ? IOCTL_SCOPE_WRITE_REG8 : IOCTL_SCOPE_READ_REG8)) / kCodeStep;
  const uint32_t width = 1u << step;
  if (irp.InputLength < (write ? 12u : 8u)) return kfw::STATUS_INVALID_ADDRESS;
  const int32_t slot = static_cast<uint8_t>(irp.SystemBuffer[0]);
  if (slot >= kScopeSlotCount || !slots_[static_cast<size_t>(slot)].open)
    return kfw::STATUS_INVALID_ADDRESS;
  if (!write && irp.OutputLength < width) return kfw::STATUS_INVALID_ADDRESS;
  // The acquisition driver has its own code range. The same read distance is added to either base,
  // so both ranges must be laid out alike.
  const DWORD base = slot == kScopeSlotAcquisition ? IOCTL_LOWER_ACQ_WRITE_REG8 : IOCTL_LOWER_WRITE_REG8;
  const DWORD code = base + step * kCodeStep + (write ? 0 : kConfigReadDistance);
  const uint32_t offset = InputWord(irp, 1);
  // The board drivers report success for what their bus could not reach: an access past the
  // space fails here instead, and nothing is sent.
  if (offset > kConfigSpaceBytes - width) return kfw::STATUS_INVALID_ADDRESS;
  kfw::KLowerDevice& device = slots_[static_cast<size_t>(slot)].device;
  size_t got = 0;
  if (write) {
    // The lower driver takes the value first and the offset second, the reverse of the request's
    // order.
    const uint32_t input[2] = {InputWord(irp, 2), offset};
    return device.DeviceIoControl(code, input, sizeof input, nullptr, 0, false, &got);
  }
  uint32_t value = 0;
  const NTSTATUS s = device.DeviceIoControl(code, &offset, sizeof offset, &value, width, false, &got);
  if (!kfw::NT_SUCCESS(s)) return s;
  // Only the low bytes of value were asked for, and on a little-endian machine they come first, so
  // copying width bytes returns exactly the register.
  std::memcpy(irp.SystemBuffer.data(), &value, width);
  irp.Information = width;
  return s;
}

kfw::sDriverEntry KandorDriverEntry(sKandorSetup setup) {
  Trace().Trace(0, "In DriverEntry\n");
  kfw::sDriverEntry entry;
  entry.name = kDriverName;
  entry.hardwareIds = {kScopeHardwareId};
  // The setup is captured by copy because addDevice is called after this function has returned.
  // The inner function builds the device with the unit number it is handed, while the error trace
  // names the one first requested.
  entry.addDevice = [setup](const kfw::sPhysicalDevice& device, uint32_t unit,
                            kfw::sAddedDevice* out) {
    const NTSTATUS s = lower::AddAtFreeUnit(
        unit, [&](uint32_t u) { return new cKandorDevice(device.pdo, u, setup); }, out);
    if (!kfw::NT_SUCCESS(s)) {
      Trace().Trace(0, "Error constructing device KandorDevice%u status 0x%x\n", unit, s);
    }
    return s;
  };
  return entry;
}

}  // namespace kandor
