// A simulated GPIB card of either kind for the driver's tests: its memory ranges as regions (the
// bridge's EEPROM control and the ID ROM as register models), its interrupt line, and the bus
// device below the driver's device.
#pragma once
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "drivers/framework/irp.h"
#include "drivers/framework/resources.h"
#include "drivers/portix/gpib_card.h"
#include "platform/device/mmio.h"
#include "platform/device/region.h"

namespace portix::test {

constexpr size_t kRangeSize = 0x1000;

class Bus : public kfw::DeviceObject {
 public:
  std::vector<std::pair<uint8_t, uint8_t>> seen;
  kfw::NTSTATUS Dispatch(kfw::IRP* irp) override {
    seen.emplace_back(irp->MajorFunction, irp->MinorFunction);
    return kfw::CompleteIrp(irp, kfw::STATUS_SUCCESS);
  }
};

// The bridge's serial EEPROM: the control register's writes shift a command in and the serial
// number out on the data-out bit.
struct sEeprom {
  std::mutex lock;
  uint32_t serial = 0;
  std::vector<uint32_t> writes;
  std::vector<uint32_t> commands;
  bool prevClock = false;
  int bitsIn = 0;
  uint32_t command = 0;
  int bitsOut = 0;
  bool dataOut = false;
  bool interruptFlag = true;

  void Control(uint32_t v) {
    std::lock_guard<std::mutex> g(lock);
    writes.push_back(v);
    bool select = (v & 0x02000000) != 0;
    bool clock = (v & 0x01000000) != 0;
    bool in = (v & 0x04000000) != 0;
    if (!select) {
      bitsIn = 0;
      command = 0;
      bitsOut = 0;
    } else if (clock && !prevClock) {
      if (bitsIn < 9) {
        command = (command << 1) | (in ? 1 : 0);
        if (++bitsIn == 9) commands.push_back(command);
      } else if (command == 0x1B2 && bitsOut < 32) {
        dataOut = ((serial >> (31 - bitsOut)) & 1) != 0;
        ++bitsOut;
      }
    }
    prevClock = clock;
  }
};

class PlainModel : public plat::mmio::RegisterModel {
 public:
  uint8_t Read8(uint32_t) override { return 0; }
  uint16_t Read16(uint32_t) override { return 0; }
  uint32_t Read32(uint32_t) override { return 0; }
  void Write8(uint32_t, uint8_t) override {}
  void Write16(uint32_t, uint16_t) override {}
  void Write32(uint32_t, uint32_t) override {}
};

class EepromControlModel : public PlainModel {
 public:
  explicit EepromControlModel(std::shared_ptr<sEeprom> e) : e_(std::move(e)) {}
  void Write32(uint32_t offset, uint32_t v) override {
    if (offset == 0x50) e_->Control(v);
  }

 private:
  std::shared_ptr<sEeprom> e_;
};

class FlagModel : public PlainModel {
 public:
  explicit FlagModel(std::shared_ptr<sEeprom> e) : e_(std::move(e)) {}
  uint8_t Read8(uint32_t offset) override {
    if (offset != 0) return 0;
    std::lock_guard<std::mutex> g(e_->lock);
    return static_cast<uint8_t>((e_->dataOut ? 0x10 : 0) | (e_->interruptFlag ? 0x80 : 0));
  }

 private:
  std::shared_ptr<sEeprom> e_;
};

class IdRomModel : public PlainModel {
 public:
  std::string rom = std::string("\x01\x02", 2) + "00C0FFEE";
  bool ready = true;
  uint8_t address = 0;
  int polls = 0;
  void Write8(uint32_t offset, uint8_t v) override {
    if (offset == 0x100) address = v;
  }
  uint8_t Read8(uint32_t offset) override {
    if (offset == 1) {
      ++polls;
      return ready ? 1 : 0;
    }
    if (offset == 3 && address < rom.size()) return static_cast<uint8_t>(rom[address]);
    return 0;
  }
};

class SimCard {
 public:
  SimCard(uint32_t kind, size_t ranges = 0) : kind(kind) {
    size_t n = ranges != 0 ? ranges : (kind == kKindPlx ? 4 : 3);
    for (size_t i = 0; i < n; ++i) {
      kfw::sResourceDescriptor d;
      d.type = kfw::ResourceType::Memory;
      d.region = plat::device::Region::Create(kRangeSize);
      d.start = 0xE0000000 + i * kRangeSize;
      d.length = kRangeSize;
      resources.push_back(d);
    }
    kfw::sResourceDescriptor irq;
    irq.type = kfw::ResourceType::Interrupt;
    irq.level = 11;
    irq.vector = 0x3B;
    irq.shareDisposition = kfw::CmResourceShareShared;
    irq.line = line;
    resources.push_back(irq);
    if (kind == kKindPlx && n >= 4) {
      eeprom->serial = 0x4A5B6C7D;
      windows.push_back(plat::mmio::AddWindow(resources[0].region->data(), kRangeSize,
                                              std::make_shared<EepromControlModel>(eeprom)));
      windows.push_back(plat::mmio::AddWindow(resources[3].region->data(), kRangeSize,
                                              std::make_shared<FlagModel>(eeprom)));
    } else if (kind == kKindIdRom && n >= 3) {
      windows.push_back(plat::mmio::AddWindow(resources[2].region->data(), kRangeSize, idRom));
    }
  }
  ~SimCard() {
    for (uint32_t w : windows) plat::mmio::RemoveWindow(w);
  }
  std::byte* Controller() const {
    return resources[kind == kKindPlx ? 1 : 0].region->data();
  }
  // The controller reports an interrupt with `status` and the two bus status registers.
  bool Interrupt(uint8_t status, uint8_t bus11, uint8_t bus10) {
    Controller()[kRegIntStatus] = std::byte{status};
    Controller()[kRegBusStatus1] = std::byte{bus11};
    Controller()[kRegBusStatus0] = std::byte{bus10};
    return line->Raise();
  }

  uint32_t kind;
  Bus bus;
  std::shared_ptr<kfw::InterruptLine> line = std::make_shared<kfw::InterruptLine>();
  kfw::ResourceList resources;
  std::shared_ptr<sEeprom> eeprom = std::make_shared<sEeprom>();
  std::shared_ptr<IdRomModel> idRom = std::make_shared<IdRomModel>();
  std::vector<uint32_t> windows;
};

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
