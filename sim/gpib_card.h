// The simulated GPIB card: its memory ranges as regions (the kind-6 card's bridge with the serial
// EEPROM behind its control register, the kind-7 card's ID ROM, both as register models), its
// interrupt line, and the bus device at the bottom of its driver's stack. The bus offers it to the
// Plug and Play manager under its hardware id; the driver's tests use the card directly.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "drivers/framework/irp.h"
#include "drivers/framework/pnp_manager.h"
#include "drivers/framework/resources.h"
#include "platform/device/mmio.h"

namespace sim {

constexpr size_t kGpibRangeSize = 0x1000;

// The bus's device object: completes every request with success and remembers what came.
class GpibBusDevice : public kfw::DeviceObject {
 public:
  kfw::NTSTATUS Dispatch(kfw::IRP* irp) override;
  std::vector<std::pair<uint8_t, uint8_t>> Seen();  // major, minor

 private:
  std::mutex lock_;
  std::vector<std::pair<uint8_t, uint8_t>> seen_;
};

// The bridge's serial EEPROM: the control register's writes shift a command in and the serial
// number out on the data-out bit.
struct sGpibEeprom {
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

  void Control(uint32_t v);
};

// The kind-7 card's ID ROM: an address register, a ready flag and the data byte.
class GpibIdRomModel : public plat::mmio::RegisterModel {
 public:
  std::string rom = std::string("\x01\x02", 2) + "00C0FFEE";
  bool ready = true;
  uint8_t address = 0;
  int polls = 0;
  uint8_t Read8(uint32_t offset) override;
  uint16_t Read16(uint32_t) override { return 0; }
  uint32_t Read32(uint32_t) override { return 0; }
  void Write8(uint32_t offset, uint8_t v) override;
  void Write16(uint32_t, uint16_t) override {}
  void Write32(uint32_t, uint32_t) override {}
};

class GpibCardModel {
 public:
  // A card of `kind` (6 or 7) with `ranges` memory ranges (0: the kind's own count).
  explicit GpibCardModel(uint32_t kind, size_t ranges = 0);
  ~GpibCardModel();
  GpibCardModel(const GpibCardModel&) = delete;
  GpibCardModel& operator=(const GpibCardModel&) = delete;

  // The GPIB controller's register range.
  std::byte* Controller() const;
  // The controller reports an interrupt with `status` and the two bus status registers.
  bool Interrupt(uint8_t status, uint8_t bus11, uint8_t bus10);
  const char* HardwareId() const;

  uint32_t kind;
  GpibBusDevice bus;
  std::shared_ptr<kfw::InterruptLine> line = std::make_shared<kfw::InterruptLine>();
  kfw::ResourceList resources;
  std::shared_ptr<sGpibEeprom> eeprom = std::make_shared<sGpibEeprom>();
  std::shared_ptr<GpibIdRomModel> idRom = std::make_shared<GpibIdRomModel>();
  std::vector<uint32_t> windows;
};

// The simulated instrument's bus with its one GPIB card (kind 6).
class GpibCardBus : public kfw::BusProvider {
 public:
  GpibCardBus();
  std::vector<kfw::sPhysicalDevice> Devices() override;
  GpibCardModel& Card() { return card_; }

 private:
  GpibCardModel card_;
};

}  // namespace sim
