// The two-wire serial bus on each input's probe clock and data lines, bit-banged through the probe
// interface chip. It reaches the descriptor memory of smart probes and the registers of probes
// whose settings are set over the bus.
//
// A bus address is sent most significant byte first: the device address in 8-bit form (bit 0
// becomes the read/write bit), then the register or memory address bytes (4 bytes above
// 0xFFFFFF, 3 above 0xFFFF, 2 above 0xFF, else 1). A device whose high nibble is 0xA is a serial
// memory (addressed reads with a repeated start, writes in 8-byte pages); any other device is a
// register device.
//
// A line that does not reach its state within 1 s (software timer 35) ends the transfer: the byte
// operation answers 0, no stop is sent and the reads report 0 bytes.
#pragma once
#include <cstdint>

class cProbeInterfaceIF;

class cProbeI2CBus {
 public:
  // The most bytes ReadValue and ReadFloat combine.
  static constexpr int32_t kMaxValueBytes = 8;
  static constexpr int32_t kLineTimer = 35;
  static constexpr double kLineTimeout = 1.0;
  static constexpr double kPageWriteWait = 0.05;
  static constexpr int32_t kPageBytes = 8;

  explicit cProbeI2CBus(cProbeInterfaceIF* chip) : chip_(chip) {}

  // Reads *count bytes; *count := bytes read. The buffer, or null when nothing was read.
  uint8_t* ReadBytes(int32_t input, uint32_t address, int32_t* count, uint8_t* buffer);
  // Reads *count (1-8) bytes and combines them big-endian (the last 4 when more); *count := bytes
  // read, *ok := 1 when at least one was read. More than 8 bytes are refused (ok 0, count 0).
  uint32_t ReadValue(int32_t input, uint32_t address, int32_t* count, int32_t* ok);
  float ReadFloat(int32_t input, uint32_t address, int32_t* count, int32_t* ok);
  int32_t WriteBytes(int32_t input, uint32_t address, int32_t count, const uint8_t* data);
  int32_t WriteFloat(int32_t input, uint32_t address, float value);
  // The low `count` (1-4) bytes of the value, big-endian.
  int32_t WriteValue(int32_t input, uint32_t address, int32_t count, uint32_t value);

  // Byte level.
  int32_t Start(int32_t input);
  void Stop(int32_t input);
  int32_t WriteByte(int32_t input, uint8_t byte);
  uint8_t ReadByte(int32_t input, int32_t ack, int32_t* ok);
  int32_t ReadAck(int32_t input);
  void WriteAck(int32_t input, int32_t ack);
  // Waits until the line is high (`high` 1) or low (0): 1, or 0 after the time-out.
  int32_t WaitClockLine(int32_t input, int32_t high);
  int32_t WaitDataLine(int32_t input, int32_t high);

  // Protocol level.
  int32_t ReadMemory(int32_t input, uint32_t address, int32_t count, uint8_t* buffer);
  // Bytes read, or -1 when the start or the address failed.
  int32_t ReadRegister(int32_t input, uint32_t address, int32_t count, uint8_t* buffer);
  int32_t WriteRegister(int32_t input, uint32_t address, int32_t count, const uint8_t* data);
  int32_t WritePaged(int32_t input, uint32_t address, int32_t count, const uint8_t* data);
  int32_t WriteBlock(int32_t input, uint32_t address, int32_t count, const uint8_t* data);

  // The bytes of an address, most significant first; answers their number (1-4).
  static int32_t AddressBytes(uint32_t address, uint8_t out[4]);
  static bool IsMemoryDevice(uint32_t address);

 private:
  void DriveClockLow(int32_t input);
  void DriveDataLow(int32_t input);
  void ReleaseClock(int32_t input);
  void ReleaseData(int32_t input);
  int32_t WaitLine(int32_t input, bool clock, int32_t high);
  // Start and the first address byte, retried once after a stop and a new start.
  int32_t StartWithDevice(int32_t input, uint8_t device);
  // Acknowledge polling after a page write: 0 when a start fails or the memory never answers.
  int32_t PollAcknowledge(int32_t input, uint8_t device);

  cProbeInterfaceIF* chip_;
};
