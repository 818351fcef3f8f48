/*
 * Builds a simulated GPIB card from plain memory ranges and lays register models over the few
 * ranges whose accesses must have an effect. Writes to the bridge's control register go through
 * one model into a shared EEPROM state, and the resulting data bit comes back through a second
 * model over another range. Both models hold that state by shared_ptr, and its mutex covers the
 * writes and the flag reads. Requests sent to the bus device are logged and completed on the spot.
 */
#include "sim/gpib_card.h"

#include "drivers/portix/gpib_card.h"

namespace sim {
namespace {

// Bits of the bridge's EEPROM control register and the flag register's bits.
constexpr uint32_t kGpibEepromSelect = 0x02000000;
constexpr uint32_t kGpibEepromClock = 0x01000000;
constexpr uint32_t kGpibEepromDataIn = 0x04000000;
constexpr int kGpibCommandBits = 9;
constexpr uint32_t kGpibReadSerial = 0x1B2;
constexpr int kGpibSerialBits = 32;
constexpr uint32_t kGpibEepromControlOffset = 0x50;
constexpr uint8_t kGpibFlagDataOut = 0x10;
// ID ROM registers.
constexpr uint32_t kGpibRomReady = 1;
constexpr uint32_t kGpibRomData = 3;
constexpr uint32_t kGpibRomAddress = 0x100;
// Where the card's ranges sit on the bus, and its interrupt.
constexpr uint64_t kGpibBusBase = 0xE0000000;
constexpr uint32_t kGpibIrqLevel = 11;
constexpr uint32_t kGpibIrqVector = 0x3B;
constexpr size_t kGpibPlxRanges = 4;
constexpr size_t kGpibIdRomRanges = 3;
constexpr uint32_t kGpibSimSerial = 0x4A5B6C7D;

// Lets a subclass override just the access width it models: the other widths read 0 and drop their
// writes.
class GpibQuietModel : public plat::mmio::RegisterModel {
 public:
  uint8_t Read8(uint32_t) override { return 0; }
  uint16_t Read16(uint32_t) override { return 0; }
  uint32_t Read32(uint32_t) override { return 0; }
  void Write8(uint32_t, uint8_t) override {}
  void Write16(uint32_t, uint16_t) override {}
  void Write32(uint32_t, uint32_t) override {}
};

class GpibEepromControlModel : public GpibQuietModel {
 public:
  explicit GpibEepromControlModel(std::shared_ptr<sGpibEeprom> e) : e_(std::move(e)) {}
  // The EEPROM is clocked by 32-bit writes alone; narrower ones end in the base class's empty
  // bodies.
  void Write32(uint32_t offset, uint32_t v) override {
    if (offset == kGpibEepromControlOffset) e_->Control(v);
  }

 private:
  std::shared_ptr<sGpibEeprom> e_;
};

class GpibFlagModel : public GpibQuietModel {
 public:
  explicit GpibFlagModel(std::shared_ptr<sGpibEeprom> e) : e_(std::move(e)) {}
  uint8_t Read8(uint32_t offset) override {
    if (offset != 0) return 0;
    std::lock_guard<std::mutex> g(e_->lock);
    return static_cast<uint8_t>((e_->dataOut ? kGpibFlagDataOut : 0) |
                                (e_->interruptFlag ? portix::kCardInterruptFlag : 0));
  }

 private:
  std::shared_ptr<sGpibEeprom> e_;
};

}  // namespace

kfw::NTSTATUS GpibBusDevice::Dispatch(kfw::IRP* irp) {
  {
    // The lock covers just the log entry and is released before CompleteIrp, so code run by the
    // completion can call Seen() without deadlock.
    std::lock_guard<std::mutex> g(lock_);
    seen_.emplace_back(irp->MajorFunction, irp->MinorFunction);
  }
  return kfw::CompleteIrp(irp, kfw::STATUS_SUCCESS);
}

std::vector<std::pair<uint8_t, uint8_t>> GpibBusDevice::Seen() {
  std::lock_guard<std::mutex> g(lock_);
  return seen_;
}

// Acts on a rising clock while selected: the first nine rises build the command, the next 32 put
// the serial number on dataOut. Dropping select restarts the frame but leaves dataOut at its last
// level.
void sGpibEeprom::Control(uint32_t v) {
  std::lock_guard<std::mutex> g(lock);
  writes.push_back(v);
  bool select = (v & kGpibEepromSelect) != 0;
  bool clock = (v & kGpibEepromClock) != 0;
  bool in = (v & kGpibEepromDataIn) != 0;
  if (!select) {
    bitsIn = 0;
    command = 0;
    bitsOut = 0;
  } else if (clock && !prevClock) {
    if (bitsIn < kGpibCommandBits) {
      // Highest bit first: clocking in 1,1,0,1,1,0,0,1,0 gives 0x1B2, the read command.
      command = (command << 1) | (in ? 1 : 0);
      if (++bitsIn == kGpibCommandBits) commands.push_back(command);
    } else if (command == kGpibReadSerial && bitsOut < kGpibSerialBits) {
      // The first rise after the command shifts by 31 and shows the top bit, the 32nd shifts by 0;
      // later rises change nothing.
      dataOut = ((serial >> (kGpibSerialBits - 1 - bitsOut)) & 1) != 0;
      ++bitsOut;
    }
  }
  // Updated even while deselected, so a clock that was already high when select rises does not
  // count as an edge.
  prevClock = clock;
}

uint8_t GpibIdRomModel::Read8(uint32_t offset) {
  if (offset == kGpibRomReady) {
    ++polls;
    return ready ? 1 : 0;
  }
  // The address does not advance after a read, so each byte needs its own address write. Past the
  // end of rom the data reads 0: the default ten bytes end at address 9.
  if (offset == kGpibRomData && address < rom.size()) return static_cast<uint8_t>(rom[address]);
  return 0;
}

void GpibIdRomModel::Write8(uint32_t offset, uint8_t v) {
  if (offset == kGpibRomAddress) address = v;
}

GpibCardModel::GpibCardModel(uint32_t kind, size_t ranges) : kind(kind) {
  // The range count can differ from the kind's own, but a card with too few ranges gets no
  // register models and all its ranges stay plain memory.
  size_t n = ranges != 0 ? ranges : (kind == portix::kKindPlx ? kGpibPlxRanges : kGpibIdRomRanges);
  for (size_t i = 0; i < n; ++i) {
    kfw::sResourceDescriptor d;
    d.type = kfw::ResourceType::Memory;
    d.region = plat::device::Region::Create(kGpibRangeSize);
    d.start = kGpibBusBase + i * kGpibRangeSize;
    d.length = kGpibRangeSize;
    resources.push_back(d);
  }
  kfw::sResourceDescriptor irq;
  irq.type = kfw::ResourceType::Interrupt;
  irq.level = kGpibIrqLevel;
  irq.vector = kGpibIrqVector;
  irq.shareDisposition = kfw::CmResourceShareShared;
  irq.line = line;
  // Goes in after the n memory ranges, so resources[i] is memory range i for i below n and the
  // interrupt sits at index n.
  resources.push_back(irq);
  // The count check protects the fixed indexes below: with three ranges, resources[3] would be the
  // interrupt, which has no region.
  if (kind == portix::kKindPlx && n >= kGpibPlxRanges) {
    eeprom->serial = kGpibSimSerial;
    windows.push_back(plat::mmio::AddWindow(resources[0].region->data(), kGpibRangeSize,
                                            std::make_shared<GpibEepromControlModel>(eeprom)));
    windows.push_back(plat::mmio::AddWindow(resources[3].region->data(), kGpibRangeSize,
                                            std::make_shared<GpibFlagModel>(eeprom)));
  } else if (kind == portix::kKindIdRom && n >= kGpibIdRomRanges) {
    windows.push_back(plat::mmio::AddWindow(resources[2].region->data(), kGpibRangeSize, idRom));
  }
}

// The windows lie over the regions' memory, so they are removed here, before the members that hold
// the regions are destroyed.
GpibCardModel::~GpibCardModel() {
  for (uint32_t w : windows) plat::mmio::RemoveWindow(w);
}

// A kind-6 card needs at least two ranges for this, since index 1 would otherwise be the interrupt
// descriptor.
std::byte* GpibCardModel::Controller() const {
  return resources[kind == portix::kKindPlx ? 1 : 0].region->data();
}

bool GpibCardModel::Interrupt(uint8_t status, uint8_t bus11, uint8_t bus10) {
  // The status bytes are stored before the line is raised, so that an interrupt handler finds them
  // in place.
  Controller()[portix::kRegIntStatus] = std::byte{status};
  Controller()[portix::kRegBusStatus1] = std::byte{bus11};
  Controller()[portix::kRegBusStatus0] = std::byte{bus10};
  return line->Raise();
}

const char* GpibCardModel::HardwareId() const {
  return kind == portix::kKindPlx ? portix::kHardwareIdPlx : portix::kHardwareIdIdRom;
}

GpibCardBus::GpibCardBus() : card_(portix::kKindPlx) {}

std::vector<kfw::sPhysicalDevice> GpibCardBus::Devices() {
  return {kfw::sPhysicalDevice{card_.HardwareId(), card_.resources, &card_.bus}};
}

}  // namespace sim
