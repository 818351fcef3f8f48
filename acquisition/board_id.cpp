/*
 * Asks the scope driver for the board's identity and for single register accesses, with Ask as the
 * common path for every request. Id and revision come from the same 16-bit word and stay cached
 * until ResetAcqBoardIdentity. Register accesses first check that the slot's window is mapped. The
 * PCI configuration functions reach no hardware and report failure.
 */
#include "acquisition/board_id.h"

#include <atomic>
#include <cstring>

#include "core/instrument_info.h"
#include "drivers/scope_device.h"
#include "drivers/scope_ioctl.h"
#include "platform/device/device.h"

namespace {
constexpr int32_t kIdUnread = 64;
// Lies outside the 4-bit revision field, whose values are 0 to 15, so it cannot be mistaken for a
// real revision.
constexpr int32_t kRevisionUnread = 16;
constexpr uint16_t kIdMask = 0x3F;
constexpr int32_t kRevisionShift = 6;
constexpr uint16_t kRevisionMask = 0xF;
// A board of kind 0 numbers its ids from 8.
constexpr int32_t kKindZeroIdBase = 8;
constexpr uint32_t kHighestKnownKind = 2;
// Windows the driver mapped lie above this address.
constexpr uintptr_t kLowestMappedAddress = 0x400000;

std::atomic<int32_t> g_boardId{kIdUnread};
std::atomic<int32_t> g_boardRevision{kRevisionUnread};

// One request with an output of exactly `size` bytes; false when the device is not open, the
// request failed or came back short.
bool Ask(DWORD code, const void* in, DWORD inSize, void* out, DWORD size) {
  plat::device::FileHandle device = g_hScopeDevice;
  if (!device) return false;
  DWORD n = 0;
  // A short answer counts as failure, so callers never use a partly filled output. A Poke expects
  // 0 bytes back.
  return plat::device::Control(device, code, in, inSize, out, size, &n) && n == size;
}

bool ReadIdWord(uint16_t* word) { return Ask(IOCTL_SCOPE_GET_BOARD_FLAGS, nullptr, 0, word, 2); }

// The request records of the register controls: the slot's low byte, then the offset, then (for
// a write) the value, each in its own 32-bit word.
struct sRegRequest {
  uint32_t slot;
  uint32_t offset;
  uint32_t value;
};

// T sets the number of bytes the driver must return. The output is written only on success, and a
// null out still performs the read.
template <class T>
bool Peek(DWORD code, int32_t slot, uint32_t offset, T* out) {
  if (!IsHwWindowMapped(slot)) return false;
  const sRegRequest r{static_cast<uint8_t>(slot), offset, 0};
  T value = 0;
  // A read sends only slot and offset, the first 8 bytes of the record; Poke sends all 12.
  if (!Ask(code, &r, 8, &value, sizeof value)) return false;
  if (out) *out = value;
  return true;
}

bool Poke(DWORD code, int32_t slot, uint32_t offset, uint32_t value) {
  if (!IsHwWindowMapped(slot)) return false;
  const sRegRequest r{static_cast<uint8_t>(slot), offset, value};
  return Ask(code, &r, sizeof r, nullptr, 0);
}
}  // namespace

// Failures are not cached, so the next call asks again.
int32_t GetAcqBoardId() {
  const int32_t cached = g_boardId.load();
  if (cached != kIdUnread) return cached;
  uint16_t word = 0;
  uint32_t kind = 0;
  if (!ReadIdWord(&word) || !Ask(IOCTL_SCOPE_GET_BOARD_KIND, nullptr, 0, &kind, 4))
    return kIdUnread;
  if (kind > kHighestKnownKind) return kIdUnread;
  // For word 0x00C5 the low six bits give 5: kind 0 makes it 13, while kinds 1 and 2 leave 5.
  const int32_t id = (word & kIdMask) + (kind == 0 ? kKindZeroIdBase : 0);
  g_boardId = id;
  return id;
}

int32_t GetAcqBoardRevision() {
  const int32_t cached = g_boardRevision.load();
  if (cached != kRevisionUnread) return cached;
  uint16_t word = 0;
  if (!ReadIdWord(&word)) return kRevisionUnread;
  // Bits 6 to 9 hold the revision: 0x00C5 shifted right by 6 gives 3.
  const int32_t revision = (word >> kRevisionShift) & kRevisionMask;
  g_boardRevision = revision;
  return revision;
}

// Other models answer 0 without a driver request; a Velmar whose read fails answers 16.
int32_t GetVelmarBoardRevision() {
  return g_InstrumentInfo.IsVelmarModel() ? GetAcqBoardRevision() : 0;
}

void ResetAcqBoardIdentity() {
  g_boardId = kIdUnread;
  g_boardRevision = kRevisionUnread;
}

bool PeekByte(int32_t slot, uint32_t offset, uint8_t* out) {
  return Peek(IOCTL_SCOPE_READ_REG8, slot, offset, out);
}
bool PeekWord(int32_t slot, uint32_t offset, uint16_t* out) {
  return Peek(IOCTL_SCOPE_READ_REG16, slot, offset, out);
}
bool PeekDword(int32_t slot, uint32_t offset, uint32_t* out) {
  return Peek(IOCTL_SCOPE_READ_REG32, slot, offset, out);
}
bool PokeByte(int32_t slot, uint32_t offset, uint8_t value) {
  return Poke(IOCTL_SCOPE_WRITE_REG8, slot, offset, value);
}
bool PokeWord(int32_t slot, uint32_t offset, uint16_t value) {
  return Poke(IOCTL_SCOPE_WRITE_REG16, slot, offset, value);
}
bool PokeDword(int32_t slot, uint32_t offset, uint32_t value) {
  return Poke(IOCTL_SCOPE_WRITE_REG32, slot, offset, value);
}

bool IsHwWindowMapped(int32_t slot) {
  // Must come before the table access, which uses the slot as its index.
  if (slot < 0 || slot >= kScopeSlotCount) return false;
  return g_ScopeAddressTable[slot] > kLowestMappedAddress;
}

bool PciFindDevice(uint16_t, uint16_t, int32_t, uint8_t*, uint8_t*) { return false; }

// All ones is what a PCI configuration read returns when no device answers, so a caller that
// ignores the result still sees an absent device.
bool PciReadConfigByte(uint8_t, uint8_t, uint8_t, uint8_t* value) {
  if (value) *value = 0xFF;
  return false;
}

bool PciReadConfigDword(uint8_t, uint8_t, uint8_t, uint32_t* value) {
  if (value) *value = 0xFFFFFFFFu;
  return false;
}

bool PciWriteConfigByte(uint8_t, uint8_t, uint8_t, uint8_t) { return false; }
