/*
 * Turns reads and writes of bytes, integers and floats into single level changes on a probe's
 * clock and data lines. The value calls pack or unpack big-endian bytes and go through ReadBytes
 * or WriteBytes, where the address selects the memory or the register protocol. Both protocols are
 * built from Start, WriteByte, ReadByte and Stop. Start and a completed byte leave the clock low,
 * so the next step can change the data line without signalling a start or stop. The calls block
 * the caller, and the line waits share one software timer whatever the input.
 */
#include "probes/probe_bus.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "acquisition/scope_timer.h"
#include "core/number_format.h"
#include "platform/os/clock.h"
#include "probes/probe_chip.h"

namespace {

// In seconds. ReadByte spends two half bits on each bit, about 10 us, so reads are clocked at no
// more than about 100 kHz.
constexpr double kHalfBit = 5e-6, kShortGap = 1e-6, kDataSetup = 5e-7;
// Acknowledge polling after a page write gives up after this many tries.
constexpr int32_t kAckPolls = 100;
// A line wait never holds the caller longer than this, whatever the timer table says.
constexpr uint64_t kLineWaitLimitMs = 1100;

// The bit timing of the bus: microseconds, busy-waited on the host's clock (the board timer's
// own overhead is many times a bit's time).
void Wait(double seconds) {
  // A steady clock keeps the wait unaffected by changes to the system time. Being preempted here
  // merely lengthens a bit, which the bus tolerates because this side makes the clock.
  const auto end = std::chrono::steady_clock::now() +
                   std::chrono::nanoseconds(static_cast<int64_t>(seconds * 1e9));
  while (std::chrono::steady_clock::now() < end) {
  }
}

}  // namespace

int32_t cProbeI2CBus::AddressBytes(uint32_t address, uint8_t out[4]) {
  uint8_t bytes[4];
  const int32_t n = WordToBytesBE(address, bytes);
  std::memcpy(out, bytes, static_cast<size_t>(n));
  return n;
}

bool cProbeI2CBus::IsMemoryDevice(uint32_t address) {
  uint8_t bytes[4];
  AddressBytes(address, bytes);
  return (bytes[0] & 0xF0) == 0xA0;
}

// The level is set to 0 before the drive is enabled, so the line is not driven high even briefly.
// A high comes from releasing the line, which lets a device hold it low as well.
void cProbeI2CBus::DriveClockLow(int32_t input) {
  chip_->SetClockLevel(input, 0);
  chip_->SetClockDrive(input);
}
void cProbeI2CBus::DriveDataLow(int32_t input) {
  chip_->SetDataLevel(input, 0);
  chip_->SetDataDrive(input);
}
void cProbeI2CBus::ReleaseClock(int32_t input) {
  chip_->SetClockLevel(input, 0);
  chip_->ClearClockDrive(input);
}
void cProbeI2CBus::ReleaseData(int32_t input) {
  chip_->SetDataLevel(input, 0);
  chip_->ClearDataDrive(input);
}

int32_t cProbeI2CBus::WaitLine(int32_t input, bool clock, int32_t high) {
  auto state = [&] { return clock ? chip_->ReadClockLine(input) : chip_->ReadDataLine(input); };
  // A line already in its state needs no time-out.
  if (state() == (high ? 1 : 0)) return 1;
  g_ScopeTimerTable.Stop(kLineTimer);
  g_ScopeTimerTable.Start(kLineTimer, kLineTimeout, nullptr);
  // A second limit on another clock ends the loop even if the software timer does not expire.
  const uint64_t limit = plat::clock::Now() + kLineWaitLimitMs;
  for (;;) {
    // The line is tested before the time limits, so one that arrives just as the time runs out
    // still counts.
    if (state() == (high ? 1 : 0)) {
      g_ScopeTimerTable.Stop(kLineTimer);
      return 1;
    }
    if (g_ScopeTimerTable.IsExpired(kLineTimer) || plat::clock::Now() >= limit) {
      g_ScopeTimerTable.Stop(kLineTimer);
      return 0;
    }
  }
}

int32_t cProbeI2CBus::WaitClockLine(int32_t input, int32_t high) {
  return WaitLine(input, true, high);
}
int32_t cProbeI2CBus::WaitDataLine(int32_t input, int32_t high) {
  return WaitLine(input, false, high);
}

int32_t cProbeI2CBus::Start(int32_t input) {
  if (!chip_) return 0;
  // Data is released before the clock: after a byte the clock is still low, so this order gives a
  // repeated start instead of a stop.
  ReleaseData(input);
  ReleaseClock(input);
  if (!WaitClockLine(input, 1) || !WaitDataLine(input, 1)) return 0;
  // Data falling while the clock is high is the start condition. The clock then goes low, ready
  // for the first bit.
  DriveDataLow(input);
  Wait(kHalfBit);
  DriveClockLow(input);
  Wait(kHalfBit);
  return 1;
}

void cProbeI2CBus::Stop(int32_t input) {
  if (!chip_) return;
  // Data must be low before the clock rises, because its rise while the clock is high is what
  // marks the stop.
  DriveDataLow(input);
  DriveClockLow(input);
  Wait(kHalfBit);
  ReleaseClock(input);
  Wait(kHalfBit);
  ReleaseData(input);
}

int32_t cProbeI2CBus::WriteByte(int32_t input, uint8_t byte) {
  if (!chip_) return 0;
  for (int32_t bit = 7; bit >= 0; --bit) {
    Wait(kShortGap);
    DriveClockLow(input);
    Wait(kShortGap);
    // Bits go out highest first, and data changes while the clock is low; a change during the high
    // phase would read as a start or stop.
    if ((byte >> bit) & 1)
      ReleaseData(input);
    else
      DriveDataLow(input);
    Wait(kDataSetup);
    ReleaseClock(input);
    // A slow device may hold the clock low, so the bit counts once the line is really high.
    if (!WaitClockLine(input, 1)) return 0;
  }
  Wait(kHalfBit);
  DriveClockLow(input);
  return ReadAck(input);
}

int32_t cProbeI2CBus::ReadAck(int32_t input) {
  // Data is let go so the device can pull it low as its acknowledge. A clock that stays low gives
  // 0, the same answer as no acknowledge.
  ReleaseData(input);
  Wait(kHalfBit);
  ReleaseClock(input);
  if (!WaitClockLine(input, 1)) return 0;
  const int32_t data = chip_->ReadDataLine(input);
  Wait(kHalfBit);
  DriveClockLow(input);
  return data == 0 ? 1 : 0;
}

// A failed read returns 0 just like a real zero byte, so callers need `ok` to tell them apart.
uint8_t cProbeI2CBus::ReadByte(int32_t input, int32_t ack, int32_t* ok) {
  if (ok) *ok = 0;
  if (!chip_) return 0;
  ReleaseData(input);
  uint8_t byte = 0;
  for (int32_t i = 0; i < 8; ++i) {
    Wait(kHalfBit);
    DriveClockLow(input);
    Wait(kHalfBit);
    ReleaseClock(input);
    if (!WaitClockLine(input, 1)) return 0;
    byte = static_cast<uint8_t>(byte << 1 | (chip_->ReadDataLine(input) & 1));
  }
  Wait(kHalfBit);
  DriveClockLow(input);
  WriteAck(input, ack);
  if (ok) *ok = 1;
  return byte;
}

void cProbeI2CBus::WriteAck(int32_t input, int32_t ack) {
  DriveClockLow(input);
  Wait(kHalfBit);
  if (ack)
    DriveDataLow(input);
  else
    ReleaseData(input);
  ReleaseClock(input);
  Wait(kHalfBit);
  DriveClockLow(input);
}

int32_t cProbeI2CBus::StartWithDevice(int32_t input, uint8_t device) {
  if (!Start(input)) return 0;
  if (WriteByte(input, device)) return 1;
  Stop(input);
  if (!Start(input)) return 0;
  return WriteByte(input, device);
}

int32_t cProbeI2CBus::ReadMemory(int32_t input, uint32_t address, int32_t count, uint8_t* buffer) {
  if (!buffer || count < 1) return 0;
  uint8_t bytes[4];
  const int32_t n = AddressBytes(address, bytes);
  // The memory address is sent in write mode, then a repeated start switches to reading. For
  // 0xA010 the bus carries A0, 10, a new start, then A1.
  if (!StartWithDevice(input, bytes[0] & 0xFE)) return 0;
  for (int32_t i = 1; i < n; ++i) {
    if (!WriteByte(input, bytes[i])) {
      Stop(input);
      return 0;
    }
  }
  if (!Start(input) || !WriteByte(input, bytes[0] | 1)) return 0;
  for (int32_t i = 0; i < count; ++i) {
    int32_t ok = 0;
    // The last byte is not acknowledged, which tells the memory to let go of the data line so the
    // stop can be formed.
    buffer[i] = ReadByte(input, i + 1 < count ? 1 : 0, &ok);
    if (!ok) return 0;
  }
  Stop(input);
  return count;
}

int32_t cProbeI2CBus::ReadRegister(int32_t input, uint32_t address, int32_t count,
                                   uint8_t* buffer) {
  if (!buffer || count < 1) return -1;
  uint8_t bytes[4];
  const int32_t n = AddressBytes(address, bytes);
  if (!StartWithDevice(input, bytes[0] | 1)) return -1;
  if (n >= 2 && !WriteByte(input, bytes[1])) return -1;
  for (int32_t i = 0; i < count; ++i) {
    int32_t ok = 0;
    buffer[i] = ReadByte(input, i + 1 < count ? 1 : 0, &ok);
    if (!ok) return -1;
  }
  Stop(input);
  return count;
}

int32_t cProbeI2CBus::WriteRegister(int32_t input, uint32_t address, int32_t count,
                                    const uint8_t* data) {
  uint8_t bytes[4];
  const int32_t n = AddressBytes(address, bytes);
  if (!StartWithDevice(input, bytes[0] & 0xFE)) return 0;
  for (int32_t i = 1; i < n; ++i)
    if (!WriteByte(input, bytes[i])) return 0;
  for (int32_t i = 0; data && i < count; ++i)
    if (!WriteByte(input, data[i])) break;
  Stop(input);
  return 1;
}

// A memory busy storing a page does not acknowledge its address. Success leaves the transfer open
// after that address; the next page's start or the final stop in WritePaged ends it.
int32_t cProbeI2CBus::PollAcknowledge(int32_t input, uint8_t device) {
  for (int32_t i = 0; i < kAckPolls; ++i) {
    if (!Start(input)) return 0;
    if (WriteByte(input, device)) return 1;
  }
  return 0;
}

int32_t cProbeI2CBus::WritePaged(int32_t input, uint32_t address, int32_t count,
                                 const uint8_t* data) {
  if (!data || count < 1) return 0;
  uint8_t bytes[4];
  AddressBytes(address, bytes);
  const uint8_t device = bytes[0] & 0xFE;
  const int32_t offset = static_cast<int32_t>(address & 7);
  // The first chunk ends at a page boundary, since a serial memory wraps within its page. Ten
  // bytes at 0xA005 have offset 5 and go as 3 bytes, then 7 from 0xA008.
  int32_t chunk = count + offset > kPageBytes - 1 ? kPageBytes - offset : count;
  uint32_t at = address;
  int32_t done = 0;
  while (done < count) {
    chunk = std::min(chunk, count - done);
    if (!WriteRegister(input, at, chunk, data + done)) return 0;
    if (!PollAcknowledge(input, device)) return 0;
    // The low byte alone advances, keeping the device address in the upper bytes unchanged.
    at = (at & ~0xFFu) | ((at + chunk) & 0xFF);
    done += chunk;
    chunk = kPageBytes;
  }
  Stop(input);
  g_ScopeTimerTable.Delay(kPageWriteWait);
  return 1;
}

int32_t cProbeI2CBus::WriteBlock(int32_t input, uint32_t address, int32_t count,
                                 const uint8_t* data) {
  return IsMemoryDevice(address) ? WritePaged(input, address, count, data)
                                 : WriteRegister(input, address, count, data);
}

uint8_t* cProbeI2CBus::ReadBytes(int32_t input, uint32_t address, int32_t* count,
                                 uint8_t* buffer) {
  if (!count) return nullptr;
  const int32_t want = *count;
  *count = 0;
  if (!chip_ || !buffer || want < 1) return nullptr;
  const int32_t got = IsMemoryDevice(address) ? ReadMemory(input, address, want, buffer)
                                              : ReadRegister(input, address, want, buffer);
  // Covers both failure answers, 0 from ReadMemory and -1 from ReadRegister. The buffer may
  // already hold some bytes by then.
  if (got < 1) return nullptr;
  *count = got;
  return buffer;
}

uint32_t cProbeI2CBus::ReadValue(int32_t input, uint32_t address, int32_t* count, int32_t* ok) {
  if (ok) *ok = 0;
  if (!count) return 0;
  // Checked before reading because the count also bounds the local array.
  if (*count > kMaxValueBytes || *count < 1) {
    *count = 0;
    return 0;
  }
  uint8_t bytes[kMaxValueBytes] = {};
  if (!ReadBytes(input, address, count, bytes) || *count < 1) return 0;
  uint32_t v = 0;
  for (int32_t i = 0; i < *count; ++i) v = v << 8 | bytes[i];
  if (ok) *ok = 1;
  return v;
}

float cProbeI2CBus::ReadFloat(int32_t input, uint32_t address, int32_t* count, int32_t* ok) {
  int32_t dummyOk = 0;
  const uint32_t v = ReadValue(input, address, count, ok ? ok : &dummyOk);
  if (!(ok ? *ok : dummyOk)) return 0.0f;
  float f;
  // The combined bits are taken as an IEEE float, so 3F 80 00 00 gives 1.0. A full value needs a
  // count of 4.
  std::memcpy(&f, &v, sizeof f);
  return f;
}

int32_t cProbeI2CBus::WriteBytes(int32_t input, uint32_t address, int32_t count,
                                 const uint8_t* data) {
  WriteBlock(input, address, count, data);
  return 1;
}

int32_t cProbeI2CBus::WriteValue(int32_t input, uint32_t address, int32_t count, uint32_t value) {
  const int32_t n = std::clamp(count, 1, 4);
  uint8_t bytes[4];
  // With count 2, 0x1234 goes out as 12, then 34. Counts outside 1-4 are clamped, so 0 still
  // writes one byte.
  for (int32_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * (n - 1 - i)));
  return WriteBytes(input, address, n, bytes);
}

int32_t cProbeI2CBus::WriteFloat(int32_t input, uint32_t address, float value) {
  uint32_t v;
  std::memcpy(&v, &value, sizeof v);
  return WriteValue(input, address, 4, v);
}
