/*
 * Emulates an acquisition board's interrupt, timer, panel and NVRAM registers on top of a block of
 * memory. Hooked reads and writes funnel through Access, which lets the timer catch up, decodes
 * the offset under one mutex and, once that is released, tells the sink of a started timer or a
 * pending interrupt. The countdown is never ticked: it is worked out from the clock, so running_,
 * armed_, loadedTicks_ and startNs_ have to change together. Layout tables move the same logic to
 * other offsets; words they don't name go to added handlers or act as plain storage.
 */
#include "sim/acquisition_board.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

#include "platform/os/clock.h"

namespace sim {
namespace {

constexpr uint32_t kNone = sAcqBoardLayout::kNone;
constexpr uint32_t kHalfShift = 16;
constexpr uint32_t kHalfMask = 0xFFFF;
constexpr uint32_t kPanelKeyAck = 0x400;
constexpr uint32_t kPanelStrobe = 0x100;
constexpr uint32_t kPanelByteMask = 0xFF;
constexpr uint32_t kNvramCellMask = 0x7FFF;
constexpr uint32_t kNvramRead = 1u << 16;
constexpr uint32_t kNvramStrobe = 1u << 17;
constexpr uint32_t kNvramDataShift = 24;
constexpr uint32_t kKeyWordMask = 0xFFFF;
constexpr uint64_t kNsPerSecond = 1'000'000'000;
constexpr uint32_t kWordBytes = 4;
}  // namespace

// The initialisers are positional and follow the field order of sAcqBoardLayout, so a field
// inserted there shifts the values in all three tables. alwaysEnabled comes last and defaults to 0
// where it is left out.
const sAcqBoardLayout cAcquisitionBoard::kVelmarLayout = {
    kRegInterruptEnable, kRegInterruptStatus, kRegBoardStatus,  kRegPanelPort, kRegKeyWord,
    kRegTimerCount,      kNone,               kRegTimerCounter, kRegTimerControl,
    kRegTimerExpired,    kRegIdentity,        kRegNvramAccess,  kRegNvramData,
    1u << 0,             1u << 1,             false};
// Two pairs of registers share an offset here: panel port with key word, and timer count with
// timer counter. ReadLocked and WriteLocked tell them apart by bytePanel, timerLoad and the order
// of their branches.
const sAcqBoardLayout cAcquisitionBoard::kKandorLayout = {
    0xA50000, 0xA50004, kNone, 0xA58010, 0xA58010, 0xA58000, 0xA58004, 0xA58000, 0xA58008,
    kNone,    0xA00000, kNone, kNone,    1u << 16, 0,        true};
const sAcqBoardLayout cAcquisitionBoard::kTolviLayout = {
    kRegInterruptEnable, kRegInterruptStatus, kRegBoardStatus,  kRegPanelPort, kRegKeyWord,
    kRegTimerCount,      kNone,               kRegTimerCounter, kRegTimerControl,
    kRegTimerExpired,    kRegIdentity,        kRegNvramAccess,  kRegNvramData,
    1u << 0,             1u << 1,             false,            kIrqBoardEvent};

// The window has to cover the registers the layout names, since Get and Set check no bounds. Its
// memory and the sink must outlive the board, which keeps only a span and a reference to them.
cAcquisitionBoard::cAcquisitionBoard(std::span<std::byte> window, uint16_t idWord,
                                     cBoardInterrupts& sink, const sAcqBoardLayout& layout)
    : window_(window), sink_(sink), layout_(layout), nvram_(kNvramCells, 0) {
  Set(layout_.identity, idWord);
  Set(layout_.interruptStatus, kIrqTransmit);
}

bool cAcquisitionBoard::Pending() const {
  return (Get(layout_.interruptStatus) & (Get(layout_.interruptEnable) | layout_.alwaysEnabled)) != 0;
}

uint32_t cAcquisitionBoard::Get(uint32_t offset) const {
  uint32_t v;
  std::memcpy(&v, window_.data() + offset, 4);
  return v;
}

void cAcquisitionBoard::Set(uint32_t offset, uint32_t value) {
  std::memcpy(window_.data() + offset, &value, 4);
}

uint32_t cAcquisitionBoard::Counter() const {
  // A stopped counter shows the ticks that were left when the timer control write stopped it.
  if (!running_) return static_cast<uint32_t>(loadedTicks_);
  // A tick lasts 500 ns and part ticks are dropped: with 2000 ticks loaded, 1200 ns after the
  // start elapsed is 2 and the counter 1998. Once the count is used up the result stays at 0
  // instead of wrapping.
  const uint64_t elapsed = (plat::clock::NowNs() - startNs_) * kTimerHz / kNsPerSecond;
  return static_cast<uint32_t>(elapsed >= loadedTicks_ ? 0 : loadedTicks_ - elapsed);
}

// Handlers call this while the board's lock is held, so it takes none. The offset is rounded down
// to its word; beyond the window a read gives 0 and SetWord does nothing.
uint32_t cAcquisitionBoard::cAccess::Word(uint32_t offset) const {
  return offset <= board_.window_.size() - kWordBytes ? board_.Get(offset & ~3u) : 0;
}

void cAcquisitionBoard::cAccess::SetWord(uint32_t offset, uint32_t value) {
  if (offset <= board_.window_.size() - kWordBytes) board_.Set(offset & ~3u, value);
}

bool cAcquisitionBoard::AddHandler(uint32_t first, uint32_t last,
                                   std::shared_ptr<cBoardRegisterHandler> handler) {
  if (!handler || (first % kWordBytes) != 0 || (last % kWordBytes) != 0 || last < first ||
      window_.size() < kWordBytes || last > window_.size() - kWordBytes)
    return false;
  std::lock_guard<std::mutex> hold(lock_);
  const uint32_t own[] = {layout_.interruptEnable, layout_.interruptStatus, layout_.boardStatus,
                          layout_.panelPort,       layout_.keyWord,         layout_.timerCount,
                          layout_.timerCountHigh,  layout_.timerCounter,    layout_.timerControl,
                          layout_.timerExpired,    layout_.identity,        layout_.nvramAccess,
                          layout_.nvramData};
  for (uint32_t r : own)
    if (Has(r) && r >= first && r <= last) return false;
  for (const sHandlerRange& r : ranges_)
    if (first <= r.last && r.first <= last) return false;
  // The raw pointer stays valid because handlers_ keeps the shared_ptr and entries are not
  // removed. A handler serving several ranges is listed once in handlers_, so that AdvanceTimer
  // polls it once per pass.
  ranges_.push_back({first, last, handler.get()});
  if (std::find(handlers_.begin(), handlers_.end(), handler) == handlers_.end())
    handlers_.push_back(std::move(handler));
  return true;
}

cBoardRegisterHandler* cAcquisitionBoard::HandlerFor(uint32_t word) const {
  for (const sHandlerRange& r : ranges_)
    if (word >= r.first && word <= r.last) return r.handler;
  return nullptr;
}

void cAcquisitionBoard::AdvanceTimer() {
  // Handlers run with lock_ held, and it is not recursive: they must reach registers through
  // access_, as calling one of the board's locking methods from here would deadlock.
  for (const auto& h : handlers_) h->Poll(access_);
  // The counter runs out once per load or start.
  if (running_ && armed_ && Counter() == 0) {
    // Without this the interrupt would come back at the next pass after being cleared, because the
    // counter rests at 0.
    armed_ = false;
    if (Has(layout_.timerExpired)) Set(layout_.timerExpired, 1);
    Set(layout_.interruptStatus, Get(layout_.interruptStatus) | kIrqTimer);
  }
}

// Leaves armed_ to the callers: loading a count sets it afresh, while a write to the expired
// register drops only the flag and the interrupt.
void cAcquisitionBoard::ClearExpiry() {
  if (Has(layout_.timerExpired)) Set(layout_.timerExpired, 0);
  Set(layout_.interruptStatus, Get(layout_.interruptStatus) & ~kIrqTimer);
}

void cAcquisitionBoard::Poll() {
  bool pending = false;
  {
    std::lock_guard<std::mutex> hold(lock_);
    AdvanceTimer();
    pending = Pending();
  }
  // Called outside the lock because the sink's interrupt routine may access registers, which takes
  // lock_ again.
  if (pending) sink_.InterruptPending();
}

void cAcquisitionBoard::Start() {
  std::lock_guard<std::mutex> hold(lock_);
  if (Has(layout_.boardStatus)) Set(layout_.boardStatus, 0);
  Set(layout_.interruptEnable, Get(layout_.interruptEnable) | kIrqKey);
}

void cAcquisitionBoard::SetKeyInterrupt(bool on) {
  std::lock_guard<std::mutex> hold(lock_);
  const uint32_t enable = Get(layout_.interruptEnable);
  Set(layout_.interruptEnable, on ? enable | kIrqKey : enable & ~kIrqKey);
}

bool cAcquisitionBoard::KeyInterrupt() const {
  std::lock_guard<std::mutex> hold(lock_);
  return (Get(layout_.interruptEnable) & kIrqKey) != 0;
}

bool cAcquisitionBoard::Key(uint32_t word) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    // A key that arrives with its interrupt off is dropped, not queued. One that arrives before
    // the last was acknowledged replaces it in the key word.
    if ((Get(layout_.interruptEnable) & kIrqKey) == 0) return false;
    Set(layout_.keyWord, word & kKeyWordMask);
    Set(layout_.interruptStatus, Get(layout_.interruptStatus) | kIrqKey);
  }
  // The driver's interrupt routine reads the key word and acknowledges it (0x400 at the panel
  // port clears the pending key).
  sink_.InterruptPending();
  return true;
}

std::vector<uint8_t> cAcquisitionBoard::PanelBytes() const {
  std::lock_guard<std::mutex> hold(lock_);
  return {panelBytes_.begin(), panelBytes_.end()};
}

std::vector<uint8_t> cAcquisitionBoard::NvramCells() const {
  std::lock_guard<std::mutex> hold(lock_);
  return nvram_;
}

void cAcquisitionBoard::SetNvramCells(std::span<const uint8_t> cells) {
  std::lock_guard<std::mutex> hold(lock_);
  // Zeroing first means a short image leaves the remaining cells at 0; a long one is cut at the
  // NVRAM's size.
  std::fill(nvram_.begin(), nvram_.end(), 0);
  std::copy_n(cells.begin(), std::min(cells.size(), nvram_.size()), nvram_.begin());
}

uint32_t cAcquisitionBoard::ReadLocked(uint32_t offset, unsigned width) {
  // An aligned offset can't equal kNone, whose low two bits are set, so registers the layout lacks
  // never match the comparisons below.
  const uint32_t word = offset & ~3u;
  uint32_t v;
  if (word == layout_.timerCounter) {
    v = Counter();
  } else if (layout_.bytePanel && word == layout_.panelPort) {
    // Reading the key byte takes it.
    v = Get(word);
    Set(layout_.interruptStatus, Get(layout_.interruptStatus) & ~kIrqKey);
  } else if (cBoardRegisterHandler* h = HandlerFor(word)) {
    // The handler sees the whole word whatever the access width; the shift below then picks out
    // the bytes asked for.
    v = h->Read(word, Get(word), access_);
  } else {
    v = Get(word);
  }
  // A one-byte read at 0x05 fetches word 0x04, shifts it by 8 and keeps bits 8 to 15. Width 4
  // skips the mask, as shifting a 32-bit value by 32 is undefined.
  const unsigned shift = (offset & 3u) * 8;
  v >>= shift;
  return width == 4 ? v : v & ((1u << (width * 8)) - 1);
}

void cAcquisitionBoard::WriteLocked(uint32_t offset, unsigned width, uint32_t value) {
  const uint32_t word = offset & ~3u;
  const unsigned shift = (offset & 3u) * 8;
  // Narrow writes are merged into the stored word: writing byte 0x03 at 0x142 gives shift 16 and
  // mask 0x00FF0000, so only bits 16 to 23 of word 0x140 change.
  const uint32_t mask = (width == 4 ? 0xFFFFFFFFu : (1u << (width * 8)) - 1) << shift;
  const uint32_t old = Get(word);
  const uint32_t v = (old & ~mask) | ((value << shift) & mask);
  if (word == layout_.interruptStatus) {
    // With 0x7 pending, writing 0x4 leaves 0x3: the timer bit goes, the key bit stays.
    Set(word, (old & ~v) | kIrqTransmit);  // ones clear; the panel stays ready
  } else if (word == layout_.panelPort && layout_.bytePanel) {
    // The byte is not stored in the window, since on the Kandor layout the same word holds the key
    // waiting to be read.
    panelBytes_.push_back(static_cast<uint8_t>(value));
    if (panelBytes_.size() > kPanelBytesKept) panelBytes_.pop_front();
  } else if (word == layout_.panelPort) {
    // Sending 0x41 takes two writes: 0x141 announces it in strobedByte_, then 0x41 matches and
    // delivers it. A further 0x41 delivers nothing until it is strobed again.
    if (v == kPanelKeyAck) {
      Set(layout_.interruptStatus, Get(layout_.interruptStatus) & ~kIrqKey);
    } else if ((v & kPanelStrobe) != 0) {
      strobedByte_ = static_cast<int32_t>(v & kPanelByteMask);
    } else if (strobedByte_ >= 0 && v == static_cast<uint32_t>(strobedByte_)) {
      panelBytes_.push_back(static_cast<uint8_t>(v));
      if (panelBytes_.size() > kPanelBytesKept) panelBytes_.pop_front();
      strobedByte_ = -1;
    }
    Set(word, v);
  } else if (word == layout_.identity) {
    // read only
  } else if (word == layout_.timerCount && layout_.timerLoad == 0) {
    // The low half completes the count and loads it.
    Set(word, v);
    // A high half of 0x0001 and a low half of 0x86A0 make 100000 ticks, or 50 ms. A layout with
    // timerLoad 0 therefore needs a timerCountHigh register. This branch must also precede the
    // timerCounter one, which would swallow the write where both share an offset.
    loadedTicks_ = (Get(layout_.timerCountHigh) & kHalfMask) << kHalfShift | (v & kHalfMask);
    ClearExpiry();
    armed_ = loadedTicks_ != 0;
    startNs_ = plat::clock::NowNs();
    timerStarted_ = running_ && armed_;
  } else if (word == layout_.timerCounter) {
    // the counter only counts
  } else if (word == layout_.timerControl) {
    // Run and stop leave an expiry pending: the driver's interrupt routine stops the counter
    // to read it and runs it again, and the instrument stops it at any time. A new count ends
    // the expiry.
    const uint32_t counter = Counter();
    // Only a rising load bit reloads. Stopping with 500 ticks left saves 500 in loadedTicks_, and
    // running again with the load bit unchanged goes on from there.
    const bool load = layout_.timerLoad != 0 && (v & layout_.timerLoad) != 0 &&
                      (old & layout_.timerLoad) == 0;
    if (load) {
      loadedTicks_ = Get(layout_.timerCount);
      ClearExpiry();
    } else {
      loadedTicks_ = counter;
    }
    running_ = (v & layout_.timerRun) != 0;
    // A counter already at 0 stays disarmed, so running it again brings no second expiry.
    armed_ = loadedTicks_ != 0;
    startNs_ = plat::clock::NowNs();
    timerStarted_ = running_ && armed_;
    Set(word, v);
  } else if (word == layout_.timerExpired) {
    ClearExpiry();
  } else if (word == layout_.nvramAccess) {
    // A falling strobe ends a cycle.
    if ((old & kNvramStrobe) != 0 && (v & kNvramStrobe) == 0) {
      // Cell, direction and data come from the write that drops the strobe: 0x5A020010 followed by
      // 0x5A000010 puts 0x5A in cell 0x10. The 15-bit mask keeps the index inside nvram_.
      const uint32_t cell = v & kNvramCellMask;
      if ((v & kNvramRead) != 0) {
        Set(layout_.nvramData, nvram_[cell]);
      } else {
        nvram_[cell] = static_cast<uint8_t>(v >> kNvramDataShift);
      }
    }
    Set(word, v);
  } else {
    // Stored before the handler runs, so that the handler can replace the word through access_,
    // for instance with the old value.
    Set(word, v);
    if (cBoardRegisterHandler* h = HandlerFor(word)) h->Write(word, v, old, access_);
  }
  AdvanceTimer();
}

uint32_t cAcquisitionBoard::Access(uint32_t offset, unsigned width, const uint32_t* value) {
  if (value == nullptr) {
    cBoardRegisterHandler* handler = nullptr;
    {
      // Only the lookup is locked. The read delay is slept without the lock and before Serialise,
      // so it holds up neither other accesses nor the interrupt routine.
      std::lock_guard<std::mutex> hold(lock_);
      handler = HandlerFor(offset & ~3u);
    }
    if (handler != nullptr)
      if (const uint64_t ns = handler->ReadDelayNs(offset & ~3u))
        std::this_thread::sleep_for(std::chrono::nanoseconds(ns));
  }
  struct sAccess {
    cAcquisitionBoard* board;
    uint32_t offset;
    unsigned width;
    const uint32_t* value;
    uint32_t v = 0;
    bool started = false, pending = false;
  } a{this, offset, width, value};
  // The sink must have run the callback by the time Serialise returns: its context lives on this
  // stack, and its results are used right below.
  sink_.Serialise(
      [](void* context) {
        sAccess& a = *static_cast<sAccess*>(context);
        cAcquisitionBoard& b = *a.board;
        std::lock_guard<std::mutex> hold(b.lock_);
        // An expiry already due is recorded before a write can replace the count, and a status
        // read sees it.
        b.AdvanceTimer();
        if (a.value != nullptr) {
          b.WriteLocked(a.offset, a.width, *a.value);
        } else {
          a.v = b.ReadLocked(a.offset, a.width);
        }
        // Taking the flag here makes one access announce a start once.
        a.started = std::exchange(b.timerStarted_, false);
        // This is a level, not an edge: each access made while an enabled interrupt is pending
        // notifies the sink again.
        a.pending = b.Pending();
      },
      &a);
  if (a.started) sink_.TimerStarted();
  if (a.pending) sink_.InterruptPending();
  return a.v;
}

void cAcquisitionBoard::RunTimerOut() {
  bool pending = false;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (!running_ || !armed_) return;
    // The count started as long ago as it lasts.
    const uint64_t lasts = loadedTicks_ * kNsPerSecond / kTimerHz;
    const uint64_t now = plat::clock::NowNs();
    startNs_ = now >= lasts ? now - lasts : 0;
    if (Counter() != 0) loadedTicks_ = 0;  // a platform clock younger than the count
    AdvanceTimer();
    pending = Pending();
  }
  if (pending) sink_.InterruptPending();
}

std::optional<uint64_t> cAcquisitionBoard::TimerDueNs() const {
  std::lock_guard<std::mutex> hold(lock_);
  if (!running_ || !armed_) return std::nullopt;
  // May lie in the past, as this does not advance the timer itself.
  return startNs_ + loadedTicks_ * kNsPerSecond / kTimerHz;
}

uint8_t cAcquisitionBoard::Read8(uint32_t offset) {
  return static_cast<uint8_t>(Access(offset, 1, nullptr));
}
uint16_t cAcquisitionBoard::Read16(uint32_t offset) {
  return static_cast<uint16_t>(Access(offset, 2, nullptr));
}
uint32_t cAcquisitionBoard::Read32(uint32_t offset) { return Access(offset, 4, nullptr); }
void cAcquisitionBoard::Write8(uint32_t offset, uint8_t value) {
  const uint32_t v = value;
  Access(offset, 1, &v);
}
void cAcquisitionBoard::Write16(uint32_t offset, uint16_t value) {
  const uint32_t v = value;
  Access(offset, 2, &v);
}
void cAcquisitionBoard::Write32(uint32_t offset, uint32_t value) { Access(offset, 4, &value); }

}  // namespace sim
