/*
 * Runs one GPIB card from Plug and Play start to removal and serves its callers' requests. A start
 * collects the memory ranges, reads the card's identity and connects Isr. Isr gathers status bytes
 * and queues Dpc, which completes the waits that WaitStatus parked or saves the bytes for handles
 * that are not waiting. Open handles, parked waits and running device controls each hold a
 * remove-lock reference, and removal blocks until they are given back. A handle must go through
 * Create before it can wait, since WaitStatus looks up the record made there.
 */
#include "drivers/portix/gpib_card.h"

#include <algorithm>
#include <cstring>

#include "drivers/framework/klower_device.h"
#include "drivers/framework/seam_port.h"
#include "platform/device/mmio.h"
#include "platform/device/region.h"

namespace portix {

using namespace kfw;

namespace {

constexpr uint32_t kIdRegistersOpaqueBase = 0x0C000000;  // the card id in the block: base + unit

// Copies in the machine's byte order, with no alignment needed. The buffer's end is not checked
// here, so callers compare the request's length with what they need first; the same holds for
// GetU32.
void PutU32(kfw::IoBuffer& buffer, uint32_t offset, uint32_t value) {
  std::memcpy(buffer.data() + offset, &value, sizeof value);
}

uint32_t GetU32(const kfw::IoBuffer& buffer, uint32_t offset) {
  uint32_t v = 0;
  std::memcpy(&v, buffer.data() + offset, sizeof v);
  return v;
}

}  // namespace

// The id must match exactly, letter case and revision included. *out is written only on success.
NTSTATUS GpibCard::AddDevice(DeviceObject* pdo, const std::string& hardwareId, uint32_t unit,
                             std::unique_ptr<GpibCard>* out) {
  uint32_t kind = 0;
  if (hardwareId == kHardwareIdPlx) {
    kind = kKindPlx;
  } else if (hardwareId == kHardwareIdIdRom) {
    kind = kKindIdRom;
  } else {
    return STATUS_UNSUCCESSFUL;
  }
  if (pdo == nullptr) return STATUS_DEVICE_REMOVED;
  std::unique_ptr<GpibCard> card(new GpibCard(pdo, kind, unit));
  // A constructor cannot return a status, so a shared block that could not be created is noticed
  // here. The card is destroyed on this return, with nothing registered or connected yet.
  if (card->shared_ == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  *out = std::move(card);
  return STATUS_SUCCESS;
}

// Touches no hardware, because the ranges arrive with the start request. The controller's
// registers are in range 1 for kind 6 and in range 0 for kind 7.
GpibCard::GpibCard(DeviceObject* pdo, uint32_t kind, uint32_t unit)
    : lower_(pdo),
      kind_(kind),
      controllerRange_(kind == kKindPlx ? 1 : 0),
      unit_(unit),
      seamName_("\\\\.\\Portix" + std::to_string(unit)),
      shared_(plat::device::Region::Create(kSharedBlockSize)),
      dpc_(std::make_unique<KDpc>(&GpibCard::Dpc, this)) {
  // With this byte non-zero, Isr also reads register 0x10; a caller that has mapped the block can
  // clear it. The null test is needed because AddDevice checks the block only afterwards.
  if (shared_ != nullptr) shared_->data()[kSharedReadBusStatus] = std::byte{1};
}

GpibCard::~GpibCard() {
  // The order counts: first no new opens, then no interrupt that could queue Dpc again, then a
  // flush so that a queued Dpc ends while the members it uses still exist.
  EnableInterface(false);
  UndoCard();
  dpc_->Flush();
}

// port_ is non-null only while the name is registered, so a repeated call does nothing. A start
// after a stop relies on this, since a stop leaves the name in place.
void GpibCard::EnableInterface(bool on) {
  if (on && port_ == nullptr) {
    auto port = std::make_shared<SeamPort>(this);
    if (plat::device::Register(seamName_, port)) port_ = std::move(port);
  } else if (!on && port_ != nullptr) {
    plat::device::Unregister(seamName_);
    port_->Detach();
    port_.reset();
  }
}

// --- Remove lock -------------------------------------------------------------------------------

bool GpibCard::AcquireRemoveLock() {
  // Test and increment share one lock, so no reference can be gained once removing_ is set.
  std::lock_guard<std::mutex> g(removeLock_);
  if (removing_) return false;
  ++removeCount_;
  return true;
}

void GpibCard::ReleaseRemoveLock() {
  std::lock_guard<std::mutex> g(removeLock_);
  if (--removeCount_ == 0) removeEvent_.Set();
}

void GpibCard::ReleaseRemoveLockAndWait() {
  {
    // Only the remove request comes here, holding a reference of its own. With no handle open the
    // count goes 2, 1, 0 and the wait ends at once. With one open handle it goes 3, 2, 1 and the
    // wait lasts until Close.
    std::lock_guard<std::mutex> g(removeLock_);
    removing_ = true;
  }
  ReleaseRemoveLock();  // the request's own reference
  ReleaseRemoveLock();  // the device's
  removeEvent_.Wait();
}

// --- Dispatch ----------------------------------------------------------------------------------

NTSTATUS GpibCard::Dispatch(IRP* irp) {
  switch (irp->MajorFunction) {
    case IRP_MJ_CREATE: return Create(irp);
    case IRP_MJ_CLOSE: return Close(irp);
    case IRP_MJ_READ:
    case IRP_MJ_WRITE: return CompleteIrp(irp, STATUS_SUCCESS, 0);
    case IRP_MJ_DEVICE_CONTROL: return DeviceControl(irp);
    case IRP_MJ_POWER: return Power(irp);
    case IRP_MJ_PNP: return Pnp(irp);
    default: return CompleteIrp(irp, STATUS_INVALID_DEVICE_REQUEST);
  }
}

// On success the reference is kept for the life of the handle and given back by Close.
NTSTATUS GpibCard::Create(IRP* irp) {
  if (!AcquireRemoveLock()) return CompleteIrp(irp, STATUS_DELETE_PENDING);
  {
    std::lock_guard<std::mutex> g(waitLock_);
    waits_[irp->FileObject] = sWaitRecord{};
  }
  {
    std::lock_guard<std::mutex> g(mappingLock_);
    mappings_[irp->FileObject] = sMappingRecord{};
  }
  ++openHandles_;
  return CompleteIrp(irp, STATUS_SUCCESS);
}

// Takes no remove-lock reference: a removal in progress would refuse it, and that removal is
// itself waiting for this close.
NTSTATUS GpibCard::Close(IRP* irp) {
  IRP* cancelled = nullptr;
  bool had = false;
  {
    std::lock_guard<std::mutex> g(waitLock_);
    auto it = waits_.find(irp->FileObject);
    if (it != waits_.end()) {
      had = true;
      IRP* pending = it->second.pending;
      // A wait whose cancel routine is already running is that routine's to complete.
      if (pending != nullptr && IoSetCancelRoutine(pending, nullptr) != nullptr) {
        cancelled = pending;
      }
      waits_.erase(it);
    }
  }
  // Completed after waitLock_ is dropped, so that whatever the completion runs does not meet a
  // held lock. The reference released here is the parked wait's; the handle's own follows below.
  if (cancelled != nullptr) {
    CompleteIrp(cancelled, STATUS_CANCELLED, 0);
    ReleaseRemoveLock();
  }
  {
    // The handle's mappings end with the handle (the seam removes them at its close); only the
    // record goes here.
    std::lock_guard<std::mutex> g(mappingLock_);
    mappings_.erase(irp->FileObject);
  }
  // A handle whose Create was refused has no record, and closing it must change neither count.
  if (had) {
    --openHandles_;
    ReleaseRemoveLock();
  }
  return CompleteIrp(irp, STATUS_SUCCESS);
}

NTSTATUS GpibCard::DeviceControl(IRP* irp) {
  if (!AcquireRemoveLock()) return CompleteIrp(irp, STATUS_DELETE_PENDING);
  NTSTATUS s;
  switch (irp->IoControlCode) {
    case IOCTL_GPIB_MAP_CARD: s = MapCard(irp); break;
    case IOCTL_GPIB_WAIT_STATUS:
      s = WaitStatus(irp);
      if (s == STATUS_PENDING) return s;  // keeps its reference until it completes
      break;
    case IOCTL_GPIB_UNMAP_CARD: s = UnmapCard(irp); break;
    case IOCTL_GPIB_ABORT_WAITS:
      // Ends no wait by itself. A parked wait ends at the next controller interrupt, when Isr
      // turns the card's interrupts off and Dpc completes the wait with no bytes.
      abort_ = true;
      s = CompleteIrp(irp, STATUS_SUCCESS, 0);
      break;
    case IOCTL_GPIB_MAP_SHARED: s = MapShared(irp); break;
    case IOCTL_GPIB_UNMAP_SHARED: s = UnmapShared(irp); break;
    case IOCTL_GPIB_GET_SERIAL:
    case IOCTL_GPIB_GET_REVISION:
      if (irp->OutputLength < sizeof(uint32_t)) {
        s = CompleteIrp(irp, STATUS_INVALID_PARAMETER);
      } else {
        PutU32(irp->SystemBuffer, 0,
               irp->IoControlCode == IOCTL_GPIB_GET_SERIAL ? serial_ : revision_);
        s = CompleteIrp(irp, STATUS_SUCCESS, sizeof(uint32_t));
      }
      break;
    default: s = CompleteIrp(irp, STATUS_INVALID_DEVICE_REQUEST); break;
  }
  ReleaseRemoveLock();
  return s;
}

// --- Mappings ----------------------------------------------------------------------------------

NTSTATUS GpibCard::MapCard(IRP* irp) {
  if (irp->OutputLength < kCardBlockSize) return CompleteIrp(irp, STATUS_INVALID_PARAMETER);
  if (irp->CallerFile == nullptr) return CompleteIrp(irp, STATUS_INVALID_PARAMETER);
  // Keeps the addresses made so far, so that a failure at range 2 unmaps 0 and 1 and the caller
  // gets all ranges or none.
  std::vector<uint32_t> made;
  for (uint32_t i = 0; i < rangeCount_; ++i) {
    uint32_t a = plat::device::Map(*irp->CallerFile, ranges_[i].region);
    if (a == 0) {
      for (uint32_t m : made) plat::device::Unmap(m);
      return CompleteIrp(irp, STATUS_INSUFFICIENT_RESOURCES);
    }
    made.push_back(a);
  }
  // Range i goes to offset 28 + 4 * i, so four ranges take bytes 28 to 43, short of the signature
  // at 56.
  for (uint32_t i = 0; i < made.size(); ++i) PutU32(irp->SystemBuffer, kBlockRanges + 4 * i, made[i]);
  PutU32(irp->SystemBuffer, kBlockCardId, kIdRegistersOpaqueBase + unit_);
  PutU32(irp->SystemBuffer, kBlockSignature, kCardSignature);
  PutU32(irp->SystemBuffer, kBlockLevel, level_);
  PutU32(irp->SystemBuffer, kBlockKind, kind_);
  {
    std::lock_guard<std::mutex> g(mappingLock_);
    auto it = mappings_.find(irp->FileObject);
    if (it != mappings_.end()) it->second.card.insert(it->second.card.end(), made.begin(), made.end());
  }
  return CompleteIrp(irp, STATUS_SUCCESS, kCardBlockSize);
}

NTSTATUS GpibCard::UnmapCard(IRP* irp) {
  // The addresses are expected at the offsets MapCard wrote them to. With three ranges that takes
  // 28 + 12 = 40 bytes.
  if (irp->InputLength < kBlockRanges + 4 * rangeCount_) {
    return CompleteIrp(irp, STATUS_INVALID_PARAMETER);
  }
  std::lock_guard<std::mutex> g(mappingLock_);
  auto it = mappings_.find(irp->FileObject);
  if (it == mappings_.end()) return CompleteIrp(irp, STATUS_INVALID_PARAMETER);
  std::vector<uint32_t>& mine = it->second.card;
  // Every address must be a mapping this handle made; otherwise nothing is unmapped.
  std::vector<uint32_t> wanted;
  for (uint32_t i = 0; i < rangeCount_; ++i) {
    uint32_t a = GetU32(irp->SystemBuffer, kBlockRanges + 4 * i);
    // The second search refuses an address given twice. Both copies would pass the first search,
    // but the second erase below would then find nothing and be handed end().
    if (std::find(mine.begin(), mine.end(), a) == mine.end() ||
        std::find(wanted.begin(), wanted.end(), a) != wanted.end()) {
      return CompleteIrp(irp, STATUS_INVALID_PARAMETER);
    }
    wanted.push_back(a);
  }
  for (uint32_t a : wanted) {
    plat::device::Unmap(a);
    mine.erase(std::find(mine.begin(), mine.end(), a));
  }
  return CompleteIrp(irp, STATUS_SUCCESS, 0);
}

NTSTATUS GpibCard::MapShared(IRP* irp) {
  if (irp->OutputLength < sizeof(uint32_t) || irp->CallerFile == nullptr) {
    return CompleteIrp(irp, STATUS_INVALID_PARAMETER);
  }
  std::lock_guard<std::mutex> g(mappingLock_);
  auto it = mappings_.find(irp->FileObject);
  if (it == mappings_.end()) return CompleteIrp(irp, STATUS_INVALID_PARAMETER);
  // Mapped before the old mapping is released, so that a failure leaves the handle's present one
  // in place.
  uint32_t a = plat::device::Map(*irp->CallerFile, shared_);
  if (a == 0) return CompleteIrp(irp, STATUS_INSUFFICIENT_RESOURCES);
  // A new mapping replaces the handle's recorded one.
  if (it->second.shared != 0) plat::device::Unmap(it->second.shared);
  it->second.shared = a;
  PutU32(irp->SystemBuffer, 0, a);
  return CompleteIrp(irp, STATUS_SUCCESS, sizeof(uint32_t));
}

NTSTATUS GpibCard::UnmapShared(IRP* irp) {
  if (irp->InputLength < sizeof(uint32_t)) return CompleteIrp(irp, STATUS_INVALID_PARAMETER);
  uint32_t a = GetU32(irp->SystemBuffer, 0);
  std::lock_guard<std::mutex> g(mappingLock_);
  auto it = mappings_.find(irp->FileObject);
  // Zero marks a record without a mapping, so it is refused; otherwise it would match a handle
  // that has nothing mapped.
  if (it == mappings_.end() || a == 0 || it->second.shared != a) {
    return CompleteIrp(irp, STATUS_INVALID_PARAMETER);
  }
  it->second.shared = 0;
  plat::device::Unmap(a);
  return CompleteIrp(irp, STATUS_SUCCESS, 0);
}

// --- Status waits ------------------------------------------------------------------------------

NTSTATUS GpibCard::WaitStatus(IRP* irp) {
  if (irp->OutputLength < kStatusBytes) return CompleteIrp(irp, STATUS_INVALID_PARAMETER);
  std::unique_lock<std::mutex> g(waitLock_);
  auto it = waits_.find(irp->FileObject);
  // A record holds a single pending request, so a second wait is refused and the first stays
  // parked.
  if (it == waits_.end() || it->second.pending != nullptr) {
    g.unlock();
    return CompleteIrp(irp, STATUS_INVALID_PARAMETER);
  }
  sWaitRecord& rec = it->second;
  // An interrupt came while no wait was parked. Taking its bytes clears them, so that the next
  // wait reports only later interrupts.
  if (rec.statusPending) {
    rec.statusPending = false;
    if (abort_) {
      g.unlock();
      return CompleteIrp(irp, STATUS_SUCCESS, 0);
    }
    std::memcpy(irp->SystemBuffer.data(), rec.saved.data(), kStatusBytes);
    rec.saved = {};
    g.unlock();
    return CompleteIrp(irp, STATUS_SUCCESS, kStatusBytes);
  }
  // Close, Dpc and CancelWait take waitLock_ before they finish a parked request, so irp stays
  // valid here for as long as the lock is held.
  irp->DriverContext = this;
  irp->PendingReturned = true;
  rec.pending = irp;
  IoSetCancelRoutine(irp, &GpibCard::CancelWait);
  // A cancel that came before the routine was set had nothing to call. Getting the routine back
  // means it will not run, so the request is completed here. Getting null means CancelWait already
  // has the request and will complete it.
  if (irp->Cancel && IoSetCancelRoutine(irp, nullptr) != nullptr) {
    rec.pending = nullptr;
    g.unlock();
    return CompleteIrp(irp, STATUS_CANCELLED, 0);
  }
  return STATUS_PENDING;
}

// Called with the cancel spin lock held.
void GpibCard::CancelWait(DeviceObject* /*device*/, IRP* irp) {
  auto* self = static_cast<GpibCard*>(irp->DriverContext);
  {
    std::lock_guard<std::mutex> g(self->waitLock_);
    // Searches by request because Close may already have erased the handle's record; then nothing
    // matches and only the completion remains.
    for (auto& [file, rec] : self->waits_) {
      if (rec.pending == irp) rec.pending = nullptr;
    }
  }
  // A cancel routine has to release this lock itself, and does so before completing. The last call
  // gives back the reference that DeviceControl left with the wait.
  IoReleaseCancelSpinLock();
  CompleteIrp(irp, STATUS_CANCELLED, 0);
  self->ReleaseRemoveLock();
}

// --- Interrupt ---------------------------------------------------------------------------------

uint8_t GpibCard::Controller(uint32_t reg) const {
  auto* p = reinterpret_cast<volatile uint8_t*>(ranges_[controllerRange_].region->data() + reg);
  return plat::mmio::Load(p);
}

void GpibCard::SetController(uint32_t reg, uint8_t value) const {
  auto* p = reinterpret_cast<volatile uint8_t*>(ranges_[controllerRange_].region->data() + reg);
  plat::mmio::Store(p, value);
}

// Returns false when the interrupt is not this card's. It only collects bytes and leaves
// completing requests to Dpc.
bool GpibCard::Isr(void* context) {
  auto* self = static_cast<GpibCard*>(context);
  if (self->kind_ == kKindPlx) {
    // This read is why StartCard insists on four ranges for kind 6.
    auto* flag = reinterpret_cast<volatile uint8_t*>(self->ranges_[3].region->data());
    if ((plat::mmio::Load(flag) & kCardInterruptFlag) == 0) return false;
  }
  if (self->abort_) {
    // After an abort the first controller interrupt clears the enable bit, for example 0x21 to
    // 0x01, and queues Dpc. Later ones find the bit clear and are declined.
    uint8_t control = self->Controller(kRegIntControl);
    if ((control & kIntEnable) != 0 && (self->Controller(kRegIntStatus) & kIntFromController) != 0) {
      self->SetController(kRegIntControl, static_cast<uint8_t>(control & ~kIntEnable));
      self->dpc_->Queue();
      return true;
    }
    return false;
  }
  uint8_t s = self->Controller(kRegIntStatus);
  if ((s & kIntFromController) == 0) return false;
  // Writes back the status bits that the mask also has set: status 0x03 with mask 0x02 writes
  // 0x02.
  self->SetController(kRegIntStatus, static_cast<uint8_t>(s & self->Controller(kRegIntMask)));
  uint8_t b1 = 0;
  uint8_t b2 = 0;
  if ((s & kBusStatusPresent) != 0) {
    b1 = self->Controller(kRegBusStatus1);
    if (self->shared_->data()[kSharedReadBusStatus] != std::byte{0}) {
      b2 = self->Controller(kRegBusStatus0);
    }
  }
  // ORed, not assigned, because another interrupt may arrive before Dpc has collected this one.
  self->accumulated_[0] |= s;
  self->accumulated_[1] |= b1;
  self->accumulated_[2] |= b2;
  self->dpc_->Queue();
  return true;
}

void GpibCard::Dpc(KDpc* /*dpc*/, void* context) {
  auto* self = static_cast<GpibCard*>(context);
  std::vector<IRP*> done;
  std::array<uint8_t, kStatusBytes> bytes{};
  {
    std::lock_guard<std::mutex> g(self->waitLock_);
    if (self->openHandles_ == 0) return;
    bool aborting = self->abort_;
    if (!aborting && self->line_ != nullptr) {
      // Copies and clears under the line's lock, so that a bit Isr sets between the two steps is
      // not lost.
      self->line_->Synchronize([&] {
        bytes = self->accumulated_;
        self->accumulated_ = {};
        return true;
      });
    }
    for (auto& [file, rec] : self->waits_) {
      if (rec.pending != nullptr) {
        if (IoSetCancelRoutine(rec.pending, nullptr) == nullptr) continue;  // being cancelled
        IRP* irp = rec.pending;
        rec.pending = nullptr;
        if (!aborting) std::memcpy(irp->SystemBuffer.data(), bytes.data(), kStatusBytes);
        irp->Information = aborting ? 0 : kStatusBytes;
        done.push_back(irp);
      } else {
        rec.statusPending = true;
        if (!aborting) {
          // Unread bits are kept: saved 03 40 01 with new 02 00 00 stays 03 40 01.
          for (uint32_t i = 0; i < kStatusBytes; ++i) rec.saved[i] |= bytes[i];
        }
      }
    }
  }
  // Completed outside waitLock_; each wait then gives back the reference it has held since
  // DeviceControl.
  for (IRP* irp : done) {
    CompleteIrp(irp, STATUS_SUCCESS, irp->Information);
    self->ReleaseRemoveLock();
  }
}

// --- Plug and Play -----------------------------------------------------------------------------

NTSTATUS GpibCard::PassDown(IRP* irp) {
  // The lower driver completes the request, so irp must not be used after this call.
  IoSkipCurrentIrpStackLocation(irp);
  return IoCallDriver(lower_, irp);
}

// Unlike with PassDown, the request comes back here and the caller has to complete it.
NTSTATUS GpibCard::PassDownWait(IRP* irp) { return CallWaitComplete(lower_, irp); }

NTSTATUS GpibCard::Power(IRP* irp) {
  if (!AcquireRemoveLock()) return CompleteIrp(irp, STATUS_DELETE_PENDING);
  NTSTATUS s = PassDown(irp);
  ReleaseRemoveLock();
  return s;
}

NTSTATUS GpibCard::Pnp(IRP* irp) {
  if (!AcquireRemoveLock()) return CompleteIrp(irp, STATUS_DELETE_PENDING);
  NTSTATUS s;
  switch (irp->MinorFunction) {
    case IRP_MN_START_DEVICE:
      // The bus has to start the device before its ranges can be used, so StartCard runs only
      // after the lower driver has succeeded.
      s = PassDownWait(irp);
      if (NT_SUCCESS(s)) {
        s = irp->Resources != nullptr ? StartCard(*irp->Resources)
                                      : STATUS_DEVICE_CONFIGURATION_ERROR;
      }
      if (NT_SUCCESS(s)) {
        EnableInterface(true);
        state_ = PnpState::Started;
        stalled_ = false;
      }
      CompleteIrp(irp, s);
      break;
    case IRP_MN_QUERY_REMOVE_DEVICE:
      if (state_ == PnpState::Started) {
        stalled_ = true;
        savedState_ = state_;
        state_ = PnpState::RemovePending;
      }
      s = PassDown(irp);
      break;
    case IRP_MN_REMOVE_DEVICE: {
      // New opens and the interrupt are cut off before the wait for open handles. The case returns
      // directly because ReleaseRemoveLockAndWait has already given back this request's reference.
      EnableInterface(false);
      UndoCard();
      state_ = PnpState::Removed;
      s = PassDown(irp);
      ReleaseRemoveLockAndWait();
      return s;
    }
    case IRP_MN_CANCEL_REMOVE_DEVICE:
      if (state_ == PnpState::RemovePending) {
        // The lower driver goes first, so the card counts as started again only after the bus has
        // agreed.
        s = PassDownWait(irp);
        if (NT_SUCCESS(s)) {
          state_ = savedState_;
          if (state_ == PnpState::Started) stalled_ = false;
        }
        CompleteIrp(irp, s);
      } else {
        s = PassDown(irp);
      }
      break;
    case IRP_MN_STOP_DEVICE:
      // Only the ranges and the interrupt go; the name and the open handles last through a stop.
      UndoCard();
      state_ = PnpState::NotStarted;
      s = PassDown(irp);
      break;
    case IRP_MN_QUERY_STOP_DEVICE:
      if (state_ == PnpState::Started) {
        stalled_ = true;
        state_ = PnpState::StopPending;
      }
      s = PassDown(irp);
      break;
    case IRP_MN_CANCEL_STOP_DEVICE:
      if (state_ == PnpState::StopPending) {
        s = PassDownWait(irp);
        if (NT_SUCCESS(s)) {
          state_ = PnpState::Started;
          stalled_ = false;
        }
        CompleteIrp(irp, s);
      } else {
        s = PassDown(irp);
      }
      break;
    case IRP_MN_SURPRISE_REMOVAL:
      // Does not wait for handles; that is left to the remove request.
      EnableInterface(false);
      state_ = PnpState::SurpriseRemoved;
      UndoCard();
      s = PassDown(irp);
      break;
    default:
      s = PassDown(irp);
      break;
  }
  ReleaseRemoveLock();
  return s;
}

// --- Card set-up -------------------------------------------------------------------------------

NTSTATUS GpibCard::StartCard(const ResourceList& resources) {
  rangeCount_ = 0;
  const sResourceDescriptor* irq = nullptr;
  for (const sResourceDescriptor& d : resources) {
    if (d.type == ResourceType::Interrupt) {
      irq = &d;
    } else if (d.type == ResourceType::Memory && rangeCount_ < kMaxRanges) {
      // Further ranges are ignored.
      if (d.region == nullptr || d.region->size() < d.length) return STATUS_INSUFFICIENT_RESOURCES;
      ranges_[rangeCount_++] = sRange{d.region, d.start, d.length};
    }
  }
  if (irq == nullptr || rangeCount_ == 0 || irq->line == nullptr) {
    UndoCard();
    return STATUS_DEVICE_CONFIGURATION_ERROR;
  }
  // Each kind needs its ranges: the controller's and the identity's.
  uint32_t needed = kind_ == kKindPlx ? 4 : 3;
  if (rangeCount_ < needed) {
    UndoCard();
    return STATUS_DEVICE_CONFIGURATION_ERROR;
  }
  level_ = static_cast<uint8_t>(irq->level);
  vector_ = irq->vector;
  // Needs the ranges but not the interrupt, so a failure here has no connection to undo.
  NTSTATUS s = ReadIdentity();
  if (!NT_SUCCESS(s)) {
    UndoCard();
    return s;
  }
  // Set before Connect, because Isr may run as soon as it is connected and the Dpc it queues uses
  // line_.
  line_ = irq->line;
  connection_ = line_->Connect([this] { return Isr(this); });
  return STATUS_SUCCESS;
}

void GpibCard::UndoCard() {
  // A zero connection_ means nothing is connected, so repeated calls do no harm. The interrupt
  // goes first because Isr uses the regions cleared next.
  if (connection_ != 0) {
    line_->Disconnect(connection_);
    connection_ = 0;
  }
  for (sRange& r : ranges_) r = sRange{};
  rangeCount_ = 0;
}

NTSTATUS GpibCard::ReadIdentity() {
  return kind_ == kKindPlx ? ReadPlxSerial() : ReadIdRom();
}

}  // namespace portix
