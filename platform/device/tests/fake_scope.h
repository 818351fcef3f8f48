// A small stand-in for the scope device, as the instrument sees it: a few control requests with
// the record shapes the instrument relies on (tick counter, flag word, shared page and buffer
// descriptions carrying 32-bit addresses, event handles, the key queue), and an "interrupt" side
// that queues key words and sets the key event from the device's own thread.
#pragma once
#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/device/device.h"
#include "platform/device/region.h"
#include "platform/os/sync.h"

namespace fake {

constexpr DWORD kGetBlock = 0x222018;
constexpr DWORD kGetDisplayPage = 0x22201C;
constexpr DWORD kGetBoardFlags = 0x222024;
constexpr DWORD kReadTicks = 0x222414;
constexpr DWORD kPopKey = 0x22280C;
constexpr DWORD kSetEvents = 0x222810;
// Test-only codes.
constexpr DWORD kEcho = 0x223F00;       // output = input reversed
constexpr DWORD kMoreData = 0x223F04;   // fills 2 bytes, then says more data is waiting
constexpr DWORD kOverclaim = 0x223F08;  // fills its output and claims 1000 bytes
constexpr DWORD kBlock = 0x223F0C;      // signals `entered`, waits for `release`
constexpr DWORD kPartial = 0x223F10;    // fills its output, then fails half way

#pragma pack(push, 1)
struct sBufferInfo {
  uint32_t userAddress;
  uint32_t physicalAddress;
  uint32_t size;
};
#pragma pack(pop)
static_assert(sizeof(sBufferInfo) == 12);

class Scope : public plat::device::Device {
 public:
  static constexpr uint32_t kTicks = 0x1234;
  static constexpr uint16_t kFlags = 0x0165;  // board id 0x25, revision 5

  Scope() {
    page = plat::device::Region::Create(4096);
    blocks.push_back(plat::device::Region::Create(0x10000));
    blocks.push_back(plat::device::Region::Create(0x3000));
  }

  DWORD Open(plat::device::File& file) override {
    (void)file;
    ++opens;
    return refuseOpen;
  }
  void Close(plat::device::File& file) override {
    (void)file;
    ++closes;
  }

  DWORD Control(plat::device::File& file, DWORD code, std::span<const std::byte> in,
                std::span<std::byte> out, DWORD& returned) override {
    switch (code) {
      case kReadTicks: return Put(out, returned, kTicks);
      case kGetBoardFlags: return Put(out, returned, kFlags);
      case kGetDisplayPage: {
        if (out.size() < 4) return kErrorInvalidAddress;
        page->data()[4095] = std::byte{99};
        return Put(out, returned, plat::device::Map(file, page));
      }
      case kGetBlock: {
        uint32_t index;
        if (in.size() < 4 || out.size() < 12) return ERROR_INVALID_PARAMETER;
        std::memcpy(&index, in.data(), 4);
        if (index >= blocks.size()) return ERROR_INVALID_PARAMETER;
        const auto& b = blocks[index];
        sBufferInfo info{plat::device::Map(file, b), 0x10000000u + index * 0x01000000u,
                         static_cast<uint32_t>(b->size())};
        return Put(out, returned, info);
      }
      case kSetEvents: {
        uint32_t values[2];
        if (in.size() < 8) return ERROR_INVALID_PARAMETER;
        std::memcpy(values, in.data(), 8);
        auto timer = plat::device::ReferenceEvent(values[0]);
        auto key = plat::device::ReferenceEvent(values[1]);
        if (!timer || !key) return ERROR_INVALID_HANDLE;
        std::lock_guard g(lock);
        timerEvent = std::move(timer);
        keyEvent = std::move(key);
        return ERROR_SUCCESS;
      }
      case kPopKey: {
        std::lock_guard g(lock);
        if (out.size() < 4 || keys.empty()) return ERROR_INVALID_PARAMETER;
        uint32_t word = keys.front();
        keys.pop_front();
        return Put(out, returned, word);
      }
      case kEcho:
        for (size_t i = 0; i < in.size() && i < out.size(); ++i) out[i] = in[in.size() - 1 - i];
        returned = static_cast<DWORD>(std::min(in.size(), out.size()));
        return ERROR_SUCCESS;
      case kMoreData:
        if (out.size() < 2) return ERROR_INSUFFICIENT_BUFFER;
        out[0] = std::byte{0xAB};
        out[1] = std::byte{0xCD};
        returned = 2;
        return ERROR_MORE_DATA;
      case kOverclaim:
        std::memset(out.data(), 0x5A, out.size());
        returned = 1000;
        return ERROR_SUCCESS;
      case kPartial:
        std::memset(out.data(), 0x11, out.size());
        returned = static_cast<DWORD>(out.size());
        return ERROR_INVALID_PARAMETER;
      case kBlock:
        entered->Set();
        plat::WaitFor(release, 30000);
        return ERROR_SUCCESS;
      default: return ERROR_INVALID_FUNCTION;
    }
  }

  // The device's interrupt side: a front-panel word arrives.
  void RaiseKey(uint32_t word) {
    std::shared_ptr<plat::Event> ev;
    {
      std::lock_guard g(lock);
      if (!keyEvent) return;  // no event yet: the word is dropped, as on the board
      keys.push_back(word);
      ev = keyEvent;
    }
    ev->Set();
  }

  // The driver's own status for a bad address, as Windows reports it.
  static constexpr DWORD kErrorInvalidAddress = 487;

  std::shared_ptr<plat::device::Region> page;
  std::vector<std::shared_ptr<plat::device::Region>> blocks;
  std::atomic<int> opens{0};
  std::atomic<int> closes{0};
  DWORD refuseOpen = ERROR_SUCCESS;
  std::shared_ptr<plat::Event> entered = plat::Event::Create(false, false);
  std::shared_ptr<plat::Event> release = plat::Event::Create(true, false);

  std::mutex lock;
  std::shared_ptr<plat::Event> timerEvent;
  std::shared_ptr<plat::Event> keyEvent;
  std::deque<uint32_t> keys;

 private:
  template <class T>
  static DWORD Put(std::span<std::byte> out, DWORD& returned, const T& value) {
    const size_t n = std::min(out.size(), sizeof(T));  // a short buffer gets what fits
    std::memcpy(out.data(), &value, n);
    returned = static_cast<DWORD>(n);
    return n == 0 ? ERROR_INSUFFICIENT_BUFFER : ERROR_SUCCESS;
  }
};

}  // namespace fake
