// Kandor's own register accesses: the memory controllers' acquisition shutdown and converter
// start, and the acquisition board's power-up key and the stored setup it invalidates.
#include <cstring>

#include "drivers/framework/kernel_space.h"
#include "drivers/kandor/kandor_device.h"
#include "platform/device/mmio.h"
#include "platform/os/clock.h"

namespace kandor {
namespace {

// Memory-controller window offsets (bytes).
constexpr uint32_t kClockControl = 0xA04;
constexpr uint32_t kConverterReset = 0xA00;
constexpr uint32_t kFirstControllerMark = 0x210;  // reads 1 on the controller that drives the ADCs
constexpr uint32_t kAcqControl = 0x944;
constexpr uint32_t kAcqStop = 4;
constexpr uint32_t kDmaReset = 0xA0C, kDmaControl = 0x948;
constexpr uint32_t kTriggerControl = 0x84C;
constexpr uint32_t kClearedAfterStop[] = {0xA01, 0xA07, 0xA05};
constexpr uint32_t kLowZeroed[] = {0x978, 0x979};
constexpr uint32_t kHighSet[] = {0x97B, 0x97A};
constexpr uint32_t kConverterSelect = 0x207, kConverterMode = 0x204;
constexpr uint8_t kConverterModeValue = 8;
constexpr uint32_t kConverterSettleMs = 5;
constexpr uint64_t kClockStopSettleNs = 10'000;
// Acquisition-board offsets.
constexpr uint32_t kVelmacqIdentity = 0x44, kTerrazoIdentity = 0xA00000;
constexpr uint32_t kVelmacqPowerUpKey = 0x14, kTerrazoPowerUpKey = 0xA58010;
constexpr uint8_t kFirstKey = 1, kLastKey = 31;
constexpr uint32_t kVelmacqNvramAccess = 0x140;
// The values go one after the other to the same register, so the array order is the order the
// board sees.
constexpr uint32_t kNvramInvalidate[] = {0x20001, 1, 0x20002, 2};
// Display-board offsets of the stored setup's marks.
constexpr uint32_t kDisplayNvramMarks[] = {0x8C002C, 0x8C0030};

// Null stands for no access: address 0, no region behind it, an offset past the end, or one that
// is not a multiple of sizeof(T). The pointer does not keep the region alive, so it is meant for
// immediate use.
template <class T>
volatile T* At(uint32_t kernelAddress, uint32_t offset) {
  const auto region = kernelAddress == 0 ? nullptr : kfw::KernelSpaceRegion(kernelAddress);
  // The size test has to come first, since the unsigned subtraction would wrap for a region
  // smaller than T. In a 0x1000-byte window a 32-bit access may start at 0xFFC at the latest.
  if (!region || region->size() < sizeof(T) || offset > region->size() - sizeof(T) ||
      offset % sizeof(T) != 0)
    return nullptr;
  return reinterpret_cast<volatile T*>(region->data() + offset);
}

// Spins instead of sleeping: the wait used here is 10'000 ns, far below the millisecond steps
// setup_.delay takes.
void BusyWaitNs(uint64_t ns) {
  const uint64_t until = plat::clock::NowNs() + ns;
  // On a virtual clock time stands still: the wait is a formality there.
  while (!plat::clock::IsVirtual() && plat::clock::NowNs() < until) {
  }
}

}  // namespace

// A slot without a window reads 0, so callers can compare kFirstControllerMark with 1 and pass
// over such a slot without a check of their own.
uint8_t cKandorDevice::ReadByte(int32_t slot, uint32_t offset) const {
  volatile uint8_t* r = At<uint8_t>(slots_[static_cast<size_t>(slot)].resource.kernelAddress, offset);
  return r == nullptr ? 0 : plat::mmio::Load(r);
}

void cKandorDevice::WriteByte(int32_t slot, uint32_t offset, uint8_t value) const {
  if (volatile uint8_t* r =
          At<uint8_t>(slots_[static_cast<size_t>(slot)].resource.kernelAddress, offset))
    plat::mmio::Store(r, value);
}

// Stores all 32 bits in one access; an offset that is not a multiple of 4 is dropped without a
// report.
void cKandorDevice::WriteDWord(int32_t slot, uint32_t offset, uint32_t value) const {
  if (volatile uint32_t* r =
          At<uint32_t>(slots_[static_cast<size_t>(slot)].resource.kernelAddress, offset))
    plat::mmio::Store(r, value);
}

// A read followed by a separate write, with no lock here: two overlapping changes to one register
// could lose one of them.
void cKandorDevice::SetBits(int32_t slot, uint32_t offset, uint8_t mask) const {
  WriteByte(slot, offset, static_cast<uint8_t>(ReadByte(slot, offset) | mask));
}

// With 0x17 in the register, mask 0x10 leaves 0x07. The cast drops the high bits that ~ sets when
// it widens the mask to int.
void cKandorDevice::ClearBits(int32_t slot, uint32_t offset, uint8_t mask) const {
  WriteByte(slot, offset, static_cast<uint8_t>(ReadByte(slot, offset) & ~mask));
}

// 0 is the answer both without a board or window and for a word that is really 0. It does not mean
// no controllers: TerrazoControllers(0) is 1.
uint16_t cKandorDevice::IdentityWord() const {
  if (!acqBound_) return 0;
  const uint32_t window = slots_[kScopeSlotAcquisition].resource.kernelAddress;
  if (boardKind_ == kBoardTerrazo) {
    volatile uint16_t* r = At<uint16_t>(window, kTerrazoIdentity);
    return r == nullptr ? 0 : plat::mmio::Load(r);
  }
  volatile uint32_t* r = At<uint32_t>(window, kVelmacqIdentity);
  // This register is read as 32 bits and its low half kept, so 0x00051234 gives 0x1234.
  return r == nullptr ? 0 : static_cast<uint16_t>(plat::mmio::Load(r));
}

// Finishes each step on the bound controllers before the next step starts on the first of them.
// With four bound, the loops cover slots 2 to 5. A clock control byte of 0x1F goes to 0x0B in the
// first two loops and to 0x0A in the last; QuillonExit takes the remaining bits away.
void cKandorDevice::StopAdcClocks() const {
  Trace().Trace(0, "StopADCClocks");
  const int32_t end = kScopeSlotFirstMemoryController + static_cast<int32_t>(quillonsBound_);
  for (int32_t s = kScopeSlotFirstMemoryController; s < end; ++s) SetBits(s, kClockControl, 0x02);
  for (int32_t s = kScopeSlotFirstMemoryController; s < end; ++s) {
    ClearBits(s, kClockControl, 0x10);
    ClearBits(s, kClockControl, 0x04);
  }
  for (int32_t s = kScopeSlotFirstMemoryController; s < end; ++s) {
    if (ReadByte(s, kFirstControllerMark) != 1) continue;
    WriteByte(s, kConverterReset, 0);
    // The value is dropped on purpose: reading the register back makes a posted write reach the
    // device before the settling time starts to count.
    ReadByte(s, kConverterReset);
  }
  BusyWaitNs(kClockStopSettleNs);
  for (int32_t s = kScopeSlotFirstMemoryController; s < end; ++s) ClearBits(s, kClockControl, 0x01);
}

// Stops the clocks first, then acquisition, then DMA, and resets the remaining registers last. It
// writes to hardware without looking at the present state, so a repeated call goes through the
// same sequence again.
void cKandorDevice::QuillonExit() const {
  const int32_t end = kScopeSlotFirstMemoryController + static_cast<int32_t>(quillonsBound_);
  StopAdcClocks();
  for (int32_t s = kScopeSlotFirstMemoryController; s < end; ++s) WriteByte(s, kAcqControl, kAcqStop);
  for (int32_t s = kScopeSlotFirstMemoryController; s < end; ++s) {
    WriteByte(s, kDmaReset, 1);
    WriteByte(s, kDmaControl, 0);
  }
  // Bit 0x02 was set at the start of StopAdcClocks and is held until DMA is reset. A clock control
  // byte left at 0x0A ends as 0.
  for (int32_t s = kScopeSlotFirstMemoryController; s < end; ++s) {
    ClearBits(s, kClockControl, 0x08);
    ClearBits(s, kClockControl, 0x02);
  }
  for (int32_t s = kScopeSlotFirstMemoryController; s < end; ++s) WriteByte(s, kTriggerControl, 0);
  for (int32_t s = kScopeSlotFirstMemoryController; s < end; ++s) {
    for (uint32_t offset : kClearedAfterStop) WriteByte(s, offset, 0);
  }
  for (int32_t s = kScopeSlotFirstMemoryController; s < end; ++s) {
    for (uint32_t offset : kLowZeroed) WriteByte(s, offset, 0);
    for (uint32_t offset : kHighSet) WriteByte(s, offset, 0xFF);
  }
  // StopAdcClocks left kConverterReset at 0 on the marked controller. On these boards it ends at 1
  // again; on a Terrazo board it stays 0.
  if (boardKind_ != kBoardTerrazo) InitializeOstrel();
}

// Pulses kConverterReset 1, 0, 1 after select and mode are written. The two delays hold the
// calling thread about 10 ms for each marked controller, and setup_.delay must hold a function, as
// calling an empty one throws.
void cKandorDevice::InitializeOstrel() const {
  const int32_t end = kScopeSlotFirstMemoryController + static_cast<int32_t>(quillonsBound_);
  for (int32_t s = kScopeSlotFirstMemoryController; s < end; ++s) {
    if (ReadByte(s, kFirstControllerMark) != 1) continue;
    WriteByte(s, kConverterSelect, 1);
    WriteByte(s, kConverterMode, kConverterModeValue);
    WriteByte(s, kConverterReset, 1);
    setup_.delay(kConverterSettleMs);
    WriteByte(s, kConverterReset, 0);
    setup_.delay(kConverterSettleMs);
    WriteByte(s, kConverterReset, 1);
  }
}

// Without a window the key stays 0, which lies below kFirstKey and so counts as no key.
bool cKandorDevice::IsKeyDownPowerUp() const {
  const uint32_t window = slots_[kScopeSlotAcquisition].resource.kernelAddress;
  uint32_t key = 0;
  if (boardKind_ == kBoardTerrazo) {
    volatile uint8_t* r = At<uint8_t>(window, kTerrazoPowerUpKey);
    key = r == nullptr ? 0 : plat::mmio::Load(r);
  } else {
    volatile uint32_t* r = At<uint32_t>(window, kVelmacqPowerUpKey);
    // The low byte alone is the key: 0x11F gives 31 and counts, 0x120 gives 32 and does not.
    key = r == nullptr ? 0 : plat::mmio::Load(r) & 0xFF;
  }
  return key >= kFirstKey && key <= kLastKey;
}

// The marks are on the display board for a Terrazo board whatever useMonolNvram says, and for
// other boards while it is set, which is its default. The acquisition board's register is used
// just when neither holds.
void cKandorDevice::InvalidateNvramSetup() const {
  if (boardKind_ == kBoardTerrazo || settings_.useMonolNvram) {
    for (uint32_t offset : kDisplayNvramMarks) WriteByte(kScopeSlotDisplay, offset, 0);
    return;
  }
  for (uint32_t v : kNvramInvalidate) WriteDWord(kScopeSlotAcquisition, kVelmacqNvramAccess, v);
}

}  // namespace kandor
