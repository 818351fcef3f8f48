// Reading the card's identity: the serial EEPROM behind the PLX bridge (kind 6) or the ID ROM
// (kind 7).
#include <cstdlib>
#include <string>

#include "drivers/portix/gpib_card.h"
#include "platform/device/mmio.h"
#include "platform/os/clock.h"

namespace portix {

using namespace kfw;

namespace {

// The bridge's serial EEPROM control register (32-bit, range 0) and its bits.
constexpr uint32_t kEepromControl = 0x50;
constexpr uint32_t kEepromIdle = 0x00C40C9B;      // chip select off
// The idle value with bit 0x02000000 added; the data and clock bits below are ORed onto it.
constexpr uint32_t kEepromSelect = 0x02C40C9B;    // chip select on
constexpr uint32_t kEepromDataIn = 0x04000000;
constexpr uint32_t kEepromClock = 0x01000000;
constexpr uint8_t kEepromDataOut = 0x10;          // byte 0 of range 3
// In binary 1 10 110010: the start bit, the read opcode and the six address bits of word 0x32,
// nine bits in all.
constexpr uint32_t kEepromReadCommand = 0x1B2;    // start bit, read, word 0x32
constexpr int kEepromCommandBits = 9;
constexpr int kSerialBits = 32;
constexpr uint32_t kSelectSettleUs = 1000;
constexpr uint32_t kCommandBitUs = 10;
constexpr uint32_t kDataBitUs = 100;

// The ID ROM interface (range 2).
constexpr uint32_t kIdRomAddress = 0x100;
constexpr uint32_t kIdRomStatus = 1;
constexpr uint8_t kIdRomReady = 0x01;
constexpr uint32_t kIdRomData = 3;
constexpr int kIdRomBytes = 10;
constexpr int kIdRomPolls = 20;
constexpr uint32_t kIdRomPollUs = 1000;
constexpr int kSerialDigits = 8;
constexpr int kHex = 16;

// Waits below this are busy waits on the hardware; longer ones give up the thread.
constexpr uint32_t kBusyWaitLimitUs = 51;
constexpr uint32_t kUsPerMs = 1000;

// Rounds up to whole milliseconds, so 100 us sleeps for 1 ms, while the 10 us command wait returns
// at once.
void Delay(uint32_t us) {
  if (us < kBusyWaitLimitUs) return;
  plat::Sleep((us + kUsPerMs - 1) / kUsPerMs);
}

}  // namespace

NTSTATUS GpibCard::ReadPlxSerial() {
  auto* control = reinterpret_cast<volatile uint32_t*>(ranges_[0].region->data() + kEepromControl);
  auto* dataOut = reinterpret_cast<volatile uint8_t*>(ranges_[3].region->data());
  plat::mmio::Store(control, kEepromSelect);
  Delay(kSelectSettleUs);
  // Sends the command from its highest bit down. The data bit is set while the clock is low and
  // taken at the rising edge; the next store lowers the clock again.
  for (int i = kEepromCommandBits - 1; i >= 0; --i) {
    uint32_t v = ((kEepromReadCommand >> i) & 1) != 0 ? (kEepromSelect | kEepromDataIn) : kEepromSelect;
    plat::mmio::Store(control, v);
    Delay(kCommandBitUs);
    plat::mmio::Store(control, v | kEepromClock);
  }
  Delay(kSelectSettleUs);
  uint32_t serial = 0;
  for (int i = 0; i < kSerialBits; ++i) {
    plat::mmio::Store(control, kEepromSelect);
    Delay(kDataBitUs);
    plat::mmio::Store(control, kEepromSelect | kEepromClock);
    Delay(kDataBitUs);
    // The bit is sampled after the clock has risen and settled, and the first one read ends up as
    // the top bit of the serial number.
    serial = (serial << 1) | ((plat::mmio::Load(dataOut) & kEepromDataOut) != 0 ? 1u : 0u);
  }
  plat::mmio::Store(control, kEepromIdle);
  serial_ = serial;
  // This path reads no revision, so it is reported as 0.
  revision_ = 0;
  return STATUS_SUCCESS;
}

NTSTATUS GpibCard::ReadIdRom() {
  std::byte* rom = ranges_[2].region->data();
  auto* address = reinterpret_cast<volatile uint8_t*>(rom + kIdRomAddress);
  auto* status = reinterpret_cast<volatile uint8_t*>(rom + kIdRomStatus);
  auto* data = reinterpret_cast<volatile uint8_t*>(rom + kIdRomData);
  uint8_t bytes[kIdRomBytes];
  // Bytes 0 and 1 are the revision and the other eight are the serial number as hexadecimal text.
  for (int i = 0; i < kIdRomBytes; ++i) {
    plat::mmio::Store(address, static_cast<uint8_t>(i));
    bool ready = false;
    // Allows about 20 ms for each byte; a ROM that never becomes ready fails the read before the
    // card's fields change.
    for (int poll = 0; poll < kIdRomPolls && !ready; ++poll) {
      ready = (plat::mmio::Load(status) & kIdRomReady) != 0;
      if (!ready) Delay(kIdRomPollUs);
    }
    if (!ready) return STATUS_UNSUCCESSFUL;
    bytes[i] = plat::mmio::Load(data);
  }
  // High byte first: bytes 1 and 2 give 258.
  revision_ = bytes[0] * 256u + bytes[1];
  // The string supplies the terminator that strtoul needs and the raw bytes lack.
  std::string digits(reinterpret_cast<const char*>(bytes + 2), kSerialDigits);
  char* end = nullptr;
  unsigned long v = std::strtoul(digits.c_str(), &end, kHex);
  // Parsing must use all eight characters, so a stray one fails the read. Eight hexadecimal digits
  // just fill 32 bits.
  if (end != digits.c_str() + kSerialDigits) return STATUS_UNSUCCESSFUL;
  serial_ = static_cast<uint32_t>(v);
  return STATUS_SUCCESS;
}

}  // namespace portix
