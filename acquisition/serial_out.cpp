/*
 * Turns a bit image in memory into register and latch writes, and read-back levels into bits of a
 * buffer. The bit-by-bit outputs share the loops of the base class: Send and Receive open the
 * transfer, hand over one bit at a time through the overridden virtuals and close it again. The
 * shifter outputs bypass those loops and go through Transfer, which loads a word, pulses start and
 * polls the busy bit before going on. Null register and latch pointers are skipped, so a board
 * lacking one of them still runs the rest of the sequence.
 */
#include "acquisition/serial_out.h"

#include <cstdio>

#include "acquisition/hw_faults.h"
#include "acquisition/hw_reg.h"
#include "acquisition/scope_timer.h"
#include "core/options.h"

namespace {
constexpr uint32_t kDataBit = 0x1;
constexpr uint32_t kClockBit = 0x2;
constexpr uint32_t kChipSelectAll = 255;
constexpr uint32_t kShifterBusy = 0x1;
constexpr int32_t kWordBits = 32;
constexpr double kBitSeconds = 1e-6;

// Bit 10, for instance, is bit 2 of byte 1. No bounds are checked here, so the callers keep i
// within the buffer.
int Bit(const uint8_t* data, int32_t i) { return (data[i / 8] >> (i % 8)) & 1; }
void SetBit(uint8_t* data, int32_t i, uint32_t bit) {
  const uint8_t m = static_cast<uint8_t>(1u << (i % 8));
  data[i / 8] = static_cast<uint8_t>(bit ? data[i / 8] | m : data[i / 8] & ~m);
}
// Bits 0 .. count - 1 to 0.
void ClearBits(uint8_t* data, int32_t count) {
  for (int32_t i = 0; i < count; ++i) SetBit(data, i, 0);
}

// 32-bit word k of an image of `count` bits, bytes least significant first; bits past the count
// are 0.
uint32_t Word(const uint8_t* data, int32_t count, int32_t k) {
  // With count 40 and k 1, bits 32-39 land in bits 0-7 of the word and the i < count test leaves
  // the upper 24 at 0, without reading past the image's last byte.
  uint32_t w = 0;
  for (int32_t b = 0; b < kWordBits; ++b) {
    const int32_t i = k * kWordBits + b;
    if (i < count && Bit(data, i)) w |= 1u << b;
  }
  return w;
}

// At one microsecond a wait falls under the timer table's 10 microsecond limit, so it is timed on
// the host clock and does not disturb the running timers.
void Delay(double seconds) { g_ScopeTimerTable.Delay(seconds); }
}  // namespace

// Null data or a count of 0 still runs Begin and End, so the select lines toggle without any bit
// going out. WriteBit reports nothing back, hence the fixed answer.
int32_t cHWSerialOut::Send(const uint8_t* data, int32_t count, int32_t msbFirst) {
  Begin();
  for (int32_t n = 0; data && n < count; ++n) WriteBit(Bit(data, msbFirst ? count - 1 - n : n));
  End();
  return 1;
}

int32_t cHWSerialOut::Receive(uint8_t* buffer, int32_t count, int32_t msbFirst) {
  BeginRead();
  for (int32_t n = 0; buffer && n < count; ++n) {
    SetBit(buffer, msbFirst ? count - 1 - n : n, ReadBit() ? 1u : 0u);
  }
  EndRead();
  return 1;
}

cHSSerialOut::cHSSerialOut(cHwReg<unsigned int>* reg, cHwReg<unsigned int>* readReg,
                           cLatchBits<unsigned int>* chipSelect, int32_t readDelay,
                           uint32_t readMask)
    : reg_(reg),
      readReg_(readReg),
      chipSelect_(chipSelect),
      readDelay_(readDelay),
      readMask_(readMask) {}

void cHSSerialOut::Begin() {
  if (chipSelect_) chipSelect_->Write(kChipSelectAll);
}

void cHSSerialOut::End() {
  if (chipSelect_) chipSelect_->Write(0);
}

// The data level is written with the clock low, held through the high phase and kept after the
// clock falls, so it does not change at a clock edge: a 1 goes out as 1, 3, 1. The mask keeps a
// stray higher bit of the argument from reaching the clock line.
void cHSSerialOut::WriteBit(int32_t bit) {
  if (!reg_) return;
  const uint32_t b = static_cast<uint32_t>(bit) & kDataBit;
  reg_->Write(b);
  reg_->Write(b | kClockBit);
  reg_->Write(b);
}

// Gives one clock pulse per bit with the data line low. With a read delay the level is sampled one
// bit time after the clock has fallen; otherwise it is sampled while the clock is still high. Any
// bit under the read mask counts as a 1.
int32_t cHSSerialOut::ReadBit() {
  if (!reg_ || !readReg_) return 0;
  reg_->Write(kClockBit);
  if (readDelay_) {
    reg_->Write(0);
    Delay(kBitSeconds);
    return (readReg_->Read() & readMask_) != 0 ? 1 : 0;
  }
  const int32_t bit = (readReg_->Read() & readMask_) != 0 ? 1 : 0;
  reg_->Write(0);
  return bit;
}

cOstrelSlowSerialOut::cOstrelSlowSerialOut(cLatchBits<unsigned int>* select,
                                           cLatchBits<unsigned int>* data,
                                           cLatchBits<unsigned int>* clock,
                                           cLatchBits<unsigned int>* enable)
    : select_(select), data_(data), clock_(clock), enable_(enable) {}

int32_t cOstrelSlowSerialOut::Send(const uint8_t* data, int32_t count, int32_t) {
  // The highest partial word's top bits, then every full word from the highest down, each from
  // its bit 31: every bit from the highest to the lowest.
  return cHWSerialOut::Send(data, count, 1);
}

// Clock and data are brought low before enable rises, so the first rising clock edge after enable
// is the one WriteBit makes.
void cOstrelSlowSerialOut::Begin() {
  if (select_) select_->Write(1);
  if (clock_) clock_->Write(0);
  if (data_) data_->Write(0);
  if (enable_) enable_->Write(1);
}

// Each bit gets two clock pulses with the data unchanged, and a wait before every clock edge and
// after the last one: five waits, about 5 microseconds a bit. Dropping one of the two pulses would
// change what the chip sees for every bit.
void cOstrelSlowSerialOut::WriteBit(int32_t bit) {
  if (data_) data_->Write(bit != 0 ? 1 : 0);
  for (int i = 0; i < 2; ++i) {
    Delay(kBitSeconds);
    if (clock_) clock_->Write(1);
    Delay(kBitSeconds);
    if (clock_) clock_->Write(0);
  }
  Delay(kBitSeconds);
}

void cOstrelSlowSerialOut::End() {
  for (cLatchBits<unsigned int>* l : {select_, data_, clock_, enable_})
    if (l) l->Write(0);
}

cOstrelSerialOut::cOstrelSerialOut(cHwReg<unsigned int>* data, cHwReg<unsigned int>* second,
                                   cHwReg<unsigned int>* status, cLatchBits<unsigned int>* bitCount,
                                   cLatchBits<unsigned int>* start, cLatchBits<unsigned int>* frame)
    : data_(data),
      second_(second),
      status_(status),
      bitCount_(bitCount),
      start_(start),
      frame_(frame) {}

// Polls for bit 0 of the status register to clear. The presence flag is read once, so the poll
// limit and the decision after the loop agree even if the flag changes meanwhile. A missing status
// register counts as ready.
bool cOstrelSerialOut::WaitNotBusy() {
  if (!status_) return true;
  const bool hardware = g_HwPresent.load() != 0;
  const int32_t polls = hardware ? kBusyPolls : kBusyPollsWithoutHardware;
  for (int32_t i = 0; i < polls; ++i)
    if ((status_->Read() & kShifterBusy) == 0) return true;
  if (!hardware) return true;  // memory without a board: nothing will clear it
  ReportHwTimeout(eHwTimeout::kOstrelShifter,
                  "the Ostrel serial shifter stayed busy; the transfer was abandoned");
  return false;
}

void cOstrelSerialOut::StartPulse() {
  if (!start_) return;
  start_->Write(1);
  start_->Write(0);
}

// Shifts word k of the image (`bits` of them, 1-32) and, with `capture`, stores what came back.
bool cOstrelSerialOut::ShiftWord(const uint8_t* data, int32_t count, int32_t k, int32_t bits,
                                 uint8_t* capture) {
  // The outgoing word is taken before anything is stored, which is what lets `capture` be the same
  // buffer as `data`.
  const uint32_t w = Word(data, count, k);
  if (data_) data_->Write(w);
  StartPulse();
  const bool done = WaitNotBusy();
  if (capture) {
    // After a time-out the second register is not read; zeros replace this word's bits instead, so
    // stale input does not pass for a read-back.
    const uint32_t back = done && second_ ? second_->Read() : 0;
    for (int32_t b = 0; b < bits; ++b) SetBit(capture, k * kWordBits + b, (back >> b) & 1u);
  }
  Delay(kBitSeconds);
  return done;
}

// Sends the image from its top end down and stops at the first word that times out. For 70 bits,
// word 2 goes first with 6 bits (64-69), then words 1 and 0 with 32 each. If word 1 fails,
// ShiftWord has zeroed bits 32-63, the clearing below zeroes bits 0-31, and bits 64-69 keep what
// was read.
int32_t cOstrelSerialOut::Transfer(const uint8_t* data, int32_t count, uint8_t* capture) {
  if (!data || count <= 0) return 1;
  // The shifter must be idle before the frame latch or the bit count changes, as an earlier
  // transfer may still be using them.
  if (!WaitNotBusy()) {
    if (capture) ClearBits(capture, count);
    return 0;
  }
  if (frame_) frame_->Write(1);
  bool ok = true;
  int32_t k = count / kWordBits;
  const int32_t partial = count % kWordBits;
  if (partial != 0) {
    // The latch takes the number of bits less one: 6 bits are written as 5, a full word as 31.
    if (bitCount_) bitCount_->Write(static_cast<uint32_t>(partial - 1));
    ok = ShiftWord(data, count, k, partial, capture);
  }
  // Set once for all full words, and only after the partial word is out, since that word needed
  // its own count.
  if (ok && k > 0 && bitCount_) bitCount_->Write(kWordBits - 1);
  while (ok && k-- > 0) ok = ShiftWord(data, count, k, kWordBits, capture);
  // A transfer abandoned half-way read nothing for the words it did not reach.
  if (!ok && capture) ClearBits(capture, k * kWordBits);
  // The frame is released after a failure too, so an abandoned transfer does not leave it raised.
  if (frame_) frame_->Write(0);
  return ok ? 1 : 0;
}

int32_t cOstrelSerialOut::Send(const uint8_t* data, int32_t count, int32_t) {
  return Transfer(data, count);
}

// The buffer is both source and destination: its old bits go out to the chip while the chip's come
// in. Without a second register nothing is shifted at all, so the chip keeps its contents.
int32_t cOstrelSerialOut::Receive(uint8_t* buffer, int32_t count, int32_t) {
  if (!buffer || count <= 0) return 1;
  if (!second_) {
    ClearBits(buffer, count);
    return 0;
  }
  return Transfer(buffer, count, buffer);
}

cOstrelAddrSerialOut::cOstrelAddrSerialOut(cHwReg<unsigned int>* data, cHwReg<unsigned int>* second,
                                           cHwReg<unsigned int>* status,
                                           cLatchBits<unsigned int>* bitCount,
                                           cLatchBits<unsigned int>* start,
                                           cLatchBits<unsigned int>* frame,
                                           cLatchBits<unsigned int>* address)
    : cOstrelSerialOut(data, second, status, bitCount, start, frame), address_(address) {}

int32_t cOstrelAddrSerialOut::Send(const uint8_t* data, int32_t count, int32_t) {
  // Waits before raising the address latch, so that it does not change under a running transfer; a
  // stuck shifter leaves it untouched. Transfer's own wait then normally ends at its first poll.
  if (!WaitNotBusy()) return 0;
  if (address_) address_->Write(1);
  const int32_t result = Transfer(data, count);
  if (address_) address_->Write(0);
  return result;
}
