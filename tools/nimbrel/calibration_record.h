// Nimbrel's work: the factory calibration record in the acquisition board's NVRAM, read through
// the board's window (two registers of the window the board's driver maps into the program), its
// checksum, and the three fields of the "Factory Cal Verification" dialog.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace nimbrel {

// The record: 16 bytes at NVRAM 0x7001-0x7010, its checksum at 0x7012.
constexpr uint32_t kRecordFirstCell = 0x7001;
constexpr size_t kRecordBytes = 16;
constexpr uint32_t kChecksumCell = 0x7012;
// The window's NVRAM registers: a command (the cell with the read and strobe bits), then the data.
constexpr uint32_t kRegNvramCommand = 0x140;
constexpr uint32_t kRegNvramData = 0x144;
constexpr uint32_t kNvramReadStrobe = 0x30000;
constexpr uint32_t kNvramRead = 0x10000;

struct sRecord {
  std::array<uint8_t, kRecordBytes> bytes{};
  uint8_t checksum = 0;
};

// The window's 32-bit registers and the pause between two NVRAM commands.
struct sWindowAccess {
  std::function<void(uint32_t offset, uint32_t value)> write;
  std::function<uint32_t(uint32_t offset)> read;
  std::function<void()> pause;
};

uint8_t ReadNvramByte(const sWindowAccess& window, uint32_t cell);
sRecord ReadRecord(const sWindowAccess& window);

// Valid when the checksum is 0x3F minus the byte sum of the record (modulo 256).
bool ChecksumValid(const sRecord& record);

struct sFields {
  std::string status;
  std::string date;
  std::string temperature;
};
// "OK", "31 DEC 2003" and "23.500000" for a valid record; "Check Sum Failed" and empty fields
// for one whose checksum is wrong.
sFields Describe(const sRecord& record);
// What a program that found no board shows.
sFields DeviceNotFound();

// The whole read: opens `deviceName`, has the driver map the board's window, reads the record
// through it and describes it; "Device not found" when the device or its window cannot be had.
sFields ReadFactoryCalibration(const char* deviceName);

}  // namespace nimbrel
