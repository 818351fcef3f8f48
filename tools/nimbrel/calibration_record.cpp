/*
 * Fetches a 16-byte record and its checksum through two registers of a mapped device window and
 * turns them into three display strings. ReadFactoryCalibration opens the device, obtains the
 * window and wraps it in the callbacks of an sWindowAccess. ReadRecord and ReadNvramByte work
 * through those callbacks alone, so they run equally well against a fake window. Describe then
 * checks the checksum before it decodes the bytes.
 */
#include "tools/nimbrel/calibration_record.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "drivers/scope_ioctl.h"
#include "platform/device/device.h"
#include "platform/device/mmio.h"
#include "platform/device/region.h"

namespace nimbrel {
namespace {

constexpr uint8_t kChecksumBase = 0x3F;
constexpr uint32_t kByteMask = 0xFF;
constexpr size_t kDayByte = 4, kMonthByte = 5, kYearByte = 6, kTemperatureByte = 8;
constexpr int kYearBase = 1960;
constexpr const char* kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                   "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
constexpr int kMonthCount = 12;
// The NVRAM registers lie inside the window's first page.
constexpr size_t kWindowBytesUsed = kRegNvramData + sizeof(uint32_t);
constexpr auto kNvramPause = std::chrono::milliseconds(1);

std::string MonthName(int month) {
  // Month 0 is named as January; a month past the table shows its number.
  if (month == 0) return kMonths[0];
  // Months count from 1: 12 gives kMonths[11], "DEC", while 13 comes out as "13".
  if (month <= kMonthCount) return kMonths[month - 1];
  return std::to_string(month);
}

}  // namespace

// One cell takes two commands, first with the strobe bit and then without it, and a pause after
// each before the data register is read. Cell 0x7001 is sent as 0x37001, then 0x17001. The byte is
// in the low eight bits of the 32-bit data.
uint8_t ReadNvramByte(const sWindowAccess& window, uint32_t cell) {
  window.write(kRegNvramCommand, cell | kNvramReadStrobe);
  window.pause();
  window.write(kRegNvramCommand, cell | kNvramRead);
  window.pause();
  return static_cast<uint8_t>(window.read(kRegNvramData) & kByteMask);
}

sRecord ReadRecord(const sWindowAccess& window) {
  sRecord r;
  for (size_t i = 0; i < kRecordBytes; ++i)
    r.bytes[i] = ReadNvramByte(window, kRecordFirstCell + static_cast<uint32_t>(i));
  r.checksum = ReadNvramByte(window, kChecksumCell);
  return r;
}

bool ChecksumValid(const sRecord& record) {
  uint8_t sum = 0;
  for (uint8_t b : record.bytes) sum = static_cast<uint8_t>(sum + b);
  // The subtraction is done in int and can go below zero, so it is cast back to a byte: a sum of
  // 0x40 gives -1, which must compare as 0xFF.
  return record.checksum == static_cast<uint8_t>(kChecksumBase - sum);
}

sFields Describe(const sRecord& record) {
  if (!ChecksumValid(record)) return {"Check Sum Failed", "", ""};
  sFields f;
  f.status = "OK";
  // The year is stored as an offset: byte 43 reads as 2003.
  f.date = std::to_string(record.bytes[kDayByte]) + " " + MonthName(record.bytes[kMonthByte]) +
           " " + std::to_string(record.bytes[kYearByte] + kYearBase);
  float temperature;
  // Bytes 8 to 11 are taken as a float in the host's byte order; copying avoids an unaligned
  // access.
  std::memcpy(&temperature, record.bytes.data() + kTemperatureByte, sizeof temperature);
  char text[64];
  std::snprintf(text, sizeof text, "%f", static_cast<double>(temperature));
  f.temperature = text;
  return f;
}

sFields DeviceNotFound() { return {"Device not found", "", ""}; }

sFields ReadFactoryCalibration(const char* deviceName) {
  namespace dev = plat::device;
  const dev::FileHandle device = dev::Open(deviceName);
  if (!device) return DeviceNotFound();
  uint32_t address = 0;
  DWORD returned = 0;
  const BOOL mapped = dev::Control(device, IOCTL_LOWER_MAP_WINDOW, nullptr, 0, &address,
                                   sizeof address, &returned);
  // The address counts only if the driver filled it completely. Resolve is asked for the 0x148
  // bytes up to the end of the data register.
  auto* window = mapped && returned == sizeof address
                     ? static_cast<std::byte*>(dev::Resolve(address, kWindowBytesUsed))
                     : nullptr;
  if (window == nullptr) {
    dev::Close(device);
    return DeviceNotFound();
  }
  const sWindowAccess access{
      [window](uint32_t offset, uint32_t value) {
        plat::mmio::Store(reinterpret_cast<volatile uint32_t*>(window + offset), value);
      },
      [window](uint32_t offset) {
        return plat::mmio::Load(reinterpret_cast<volatile uint32_t*>(window + offset));
      },
      [] { std::this_thread::sleep_for(kNvramPause); }};
  const sFields fields = Describe(ReadRecord(access));
  dev::Close(device);
  return fields;
}

}  // namespace nimbrel
