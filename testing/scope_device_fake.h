// A scope device for the tests of the system threads and the identity: the control requests the
// timer thread, the hardware-event thread and the board-id read send, with the record shapes they
// rely on, failure injection per request, and an interrupt side that queues timer and key words
// and sets the events the instrument handed over.
#pragma once
#include <atomic>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "drivers/scope_ioctl.h"
#include "platform/device/device.h"
#include "platform/device/region.h"
#include "platform/os/sync.h"

namespace fake {

// Answers control requests from its own fields, so a test plays the board by filling queues,
// setting faults or raising interrupts. Control logs the request, applies a fault if one is set
// for its code, and otherwise runs the matching case, with Put copying out the data. The
// instrument must first send a set-events request; until then RaiseKeys and RaiseTimer queue
// nothing and return false. One mutex guards the state they share with Control.
class ScopeDevice : public plat::device::Device {
 public:
  enum class Fault { kNone, kFail, kShort };

  ScopeDevice() {
    board = plat::device::Region::Create(0x10000);
    page = plat::device::Region::Create(4096);
  }

  DWORD Control(plat::device::File& file, DWORD code, std::span<const std::byte> in,
                std::span<std::byte> out, DWORD& returned) override {
    std::unique_lock<std::mutex> hold(lock);
    log.push_back(code);
    const auto fault = faults.find(code);
    // A fault replaces the whole handling, so no queue or field below changes. kShort reports
    // success with one byte returned, or none without an output buffer, and writes nothing to out.
    if (fault != faults.end()) {
      if (fault->second == Fault::kFail) return ERROR_GEN_FAILURE;
      if (fault->second == Fault::kShort) {
        returned = out.empty() ? 0 : 1;
        return ERROR_SUCCESS;
      }
    }
    switch (code) {
      case IOCTL_ACQ_SET_LED:
      case IOCTL_ACQ_CLEAR_LED: {
        uint32_t bit = 0;
        if (in.size() < sizeof bit) return ERROR_INVALID_PARAMETER;
        std::memcpy(&bit, in.data(), sizeof bit);
        controlBits.push_back({code, bit});
        return ERROR_SUCCESS;
      }
      // The mutex is released around Map and taken again afterwards, so the seam can call back
      // into this device without deadlocking on it. Slot 1 alone is filled; the other six
      // addresses stay 0.
      case IOCTL_SCOPE_GET_SLOT_ADDRESSES: {
        uint32_t slots[7] = {};
        hold.unlock();
        slots[1] = plat::device::Map(file, board);
        hold.lock();
        return Put(out, returned, slots);
      }
      case IOCTL_SCOPE_GET_DISPLAY_PAGE: {
        hold.unlock();
        const uint32_t address = plat::device::Map(file, page);
        hold.lock();
        return Put(out, returned, address);
      }
      case IOCTL_ACQ_SET_EVENTS:
      case IOCTL_DISPLAY_SET_EVENTS: {
        uint32_t values[2];
        if (in.size() < 8) return ERROR_INVALID_PARAMETER;
        std::memcpy(values, in.data(), 8);
        // Both events are resolved into locals first, so one bad handle leaves the pair already
        // stored untouched. The two set-events codes share that pair, and the later request wins.
        auto timer = plat::device::ReferenceEvent(values[0]);
        auto key = plat::device::ReferenceEvent(values[1]);
        if (!timer || !key) return ERROR_INVALID_HANDLE;
        timerEvent = std::move(timer);
        keyEvent = std::move(key);
        return ERROR_SUCCESS;
      }
      case IOCTL_SCOPE_START_ALL:
        ++starts;
        return ERROR_SUCCESS;
      case IOCTL_DISPLAY_READ_TICKS: {
        // Hands out the count before stepping it: 0, 3, 6 with the default step.
        const uint32_t t = ticks;
        ticks += tickStep;
        return Put(out, returned, t);
      }
      case IOCTL_SCOPE_GET_BOARD_FLAGS: return Put(out, returned, boardFlags);
      case IOCTL_SCOPE_GET_BOARD_KIND: return Put(out, returned, boardKind);
      case IOCTL_ACQ_POP_TIMER:
      case IOCTL_DISPLAY_READ_TIMER: {
        auto& q = code == IOCTL_ACQ_POP_TIMER ? timerWords : secondTimerWords;
        if (q.empty()) return ERROR_NO_MORE_ITEMS;
        const uint32_t w = q.front();
        q.pop_front();
        return Put(out, returned, w);
      }
      case IOCTL_ACQ_POP_KEY: {
        // A short read claims success with 2 of the 4 bytes and leaves keyWords alone, so a
        // waiting key is still there for a later pop.
        if (shortKeyReads > 0) {
          --shortKeyReads;
          returned = 2;
          return ERROR_SUCCESS;
        }
        if (keyWords.empty()) return ERROR_NO_MORE_ITEMS;
        const uint32_t w = keyWords.front();
        keyWords.pop_front();
        return Put(out, returned, w);
      }
      default: return ERROR_INVALID_FUNCTION;
    }
  }

  // The board's interrupts.
  bool RaiseKeys(std::initializer_list<uint32_t> words) {
    std::shared_ptr<plat::Event> ev;
    {
      std::lock_guard<std::mutex> hold(lock);
      if (!keyEvent) return false;
      keyWords.insert(keyWords.end(), words);
      // The copied pointer keeps the event alive once the lock is released, even if a new pair is
      // handed over meanwhile. Set runs without the lock, so a woken thread can enter Control at
      // once.
      ev = keyEvent;
    }
    ev->Set();
    return true;
  }
  // Both timer queues signal the same event, so the event alone does not tell which queue got the
  // word.
  bool RaiseTimer(uint32_t word, bool secondQueue = false) {
    std::shared_ptr<plat::Event> ev;
    {
      std::lock_guard<std::mutex> hold(lock);
      if (!timerEvent) return false;
      (secondQueue ? secondTimerWords : timerWords).push_back(word);
      ev = timerEvent;
    }
    ev->Set();
    return true;
  }
  // The fault stays for every later request with this code until it is set to kNone.
  void SetFault(DWORD code, Fault fault) {
    std::lock_guard<std::mutex> hold(lock);
    faults[code] = fault;
  }
  std::vector<DWORD> Log() {
    std::lock_guard<std::mutex> hold(lock);
    return log;
  }
  size_t QueuedKeys() {
    std::lock_guard<std::mutex> hold(lock);
    return keyWords.size();
  }

  std::mutex lock;
  std::shared_ptr<plat::device::Region> board;
  std::shared_ptr<plat::device::Region> page;
  std::shared_ptr<plat::Event> timerEvent;
  std::shared_ptr<plat::Event> keyEvent;
  std::deque<uint32_t> timerWords;
  std::deque<uint32_t> secondTimerWords;
  std::deque<uint32_t> keyWords;
  std::map<DWORD, Fault> faults;
  std::vector<DWORD> log;
  // The board control bits set and cleared, in order.
  std::vector<std::pair<DWORD, uint32_t>> controlBits;
  uint32_t ticks = 0;
  uint32_t tickStep = 3;  // above 5 from the third read
  uint16_t boardFlags = 27;
  uint32_t boardKind = 1;
  int shortKeyReads = 0;
  std::atomic<int> starts{0};

 private:
  // The reply size follows the type of the value: 2 bytes for boardFlags, 4 for a queued word, 28
  // for the slot table. A smaller buffer gets nothing, and returned keeps its value.
  template <class T>
  static DWORD Put(std::span<std::byte> out, DWORD& returned, const T& value) {
    if (out.size() < sizeof value) return ERROR_INSUFFICIENT_BUFFER;
    std::memcpy(out.data(), &value, sizeof value);
    returned = sizeof value;
    return ERROR_SUCCESS;
  }
};

// Registers a device under the scope's name for the test's lifetime.
struct RegisteredScope {
  std::shared_ptr<ScopeDevice> device = std::make_shared<ScopeDevice>();
  RegisteredScope() { plat::device::Register(kScopeDeviceName, device); }
  ~RegisteredScope() { plat::device::Unregister(kScopeDeviceName); }
};

}  // namespace fake
