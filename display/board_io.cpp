#include "display/board_io.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "display/graphics_neighbours.h"
#include "platform/device/mmio.h"

namespace {

std::atomic<int32_t> g_waitLimitMs{board::kDefaultWaitLimitMs};
// A board wait polls this often at once, then yields for a while, then pauses between polls.
constexpr uint32_t kBoardSpinPolls = 64;
constexpr std::chrono::microseconds kBoardYieldTime{100};
constexpr std::chrono::microseconds kBoardFirstPause{25};
constexpr std::chrono::microseconds kBoardLongestPause{400};

// The registers whose last written value is kept.
constexpr uint32_t kShadowed[] = {
    board::kControlA, board::kPlaneFlags,  board::kControlB,         board::kControlC,
    board::kProtect,  board::kValue,       board::kEngineControl,    board::kStatus,
    board::kRasterOp, board::kControlD,    board::kScanLine,         board::kControlE,
    board::kHorizontalOffset, board::kControlF, board::kBlitCode,    board::kBlitX,
    board::kBlitWidth, board::kBlitY,      board::kBlitLength,      board::kSramAccess,
    board::kOutputEnable};
static_assert(std::size(kShadowed) <= 32);

int ShadowSlot(uint32_t offset) {
  for (size_t i = 0; i < std::size(kShadowed); ++i)
    if (kShadowed[i] == offset) return static_cast<int>(i);
  return -1;
}

template <class T>
volatile T* At(uint8_t* window, uint32_t offset) {
  return reinterpret_cast<volatile T*>(window + offset);
}

}  // namespace

cDisplayBoardIO::cDisplayBoardIO(uint8_t* window, uint8_t* page, bool hardware)
    : window_(window), page_(page), hardware_(hardware) {}

uint8_t cDisplayBoardIO::Read8(uint32_t offset) const {
  return plat::mmio::Load(At<uint8_t>(window_, offset));
}
uint16_t cDisplayBoardIO::Read16(uint32_t offset) const {
  return plat::mmio::Load(At<uint16_t>(window_, offset));
}
uint32_t cDisplayBoardIO::Read32(uint32_t offset) const {
  return plat::mmio::Load(At<uint32_t>(window_, offset));
}

void cDisplayBoardIO::Write8(uint32_t offset, uint8_t value) {
  if (const int s = ShadowSlot(offset); s >= 0) shadows_[s] = value;
  plat::mmio::Store(At<uint8_t>(window_, offset), value);
}
void cDisplayBoardIO::Write16(uint32_t offset, uint16_t value) {
  if (const int s = ShadowSlot(offset); s >= 0) shadows_[s] = value;
  plat::mmio::Store(At<uint16_t>(window_, offset), value);
}
void cDisplayBoardIO::Write32(uint32_t offset, uint32_t value) {
  if (const int s = ShadowSlot(offset); s >= 0) shadows_[s] = value;
  plat::mmio::Store(At<uint32_t>(window_, offset), value);
}

void cDisplayBoardIO::FillFrameWords(uint32_t offset, uint32_t value, size_t count, size_t stride) {
  plat::mmio::FillWords(At<uint32_t>(window_, offset), value, count, stride);
}

uint32_t cDisplayBoardIO::Shadow(uint32_t offset) const {
  const int s = ShadowSlot(offset);
  return s >= 0 ? shadows_[s] : 0;
}

// The page is written by the driver too: byte accesses are atomic.
uint8_t cDisplayBoardIO::PageByte(uint32_t offset) const {
  return std::atomic_ref<uint8_t>(page_[offset]).load(std::memory_order_acquire);
}
void cDisplayBoardIO::SetPageByte(uint32_t offset, uint8_t value) {
  std::atomic_ref<uint8_t>(page_[offset]).store(value, std::memory_order_release);
}

bool cDisplayBoardIO::WaitEngineIdle() {
  return WaitUntil([this] { return (Read8(board::kStatus) & board::kStatusIdle) != 0; },
                   "engine idle");
}

void cDisplayBoardIO::SetWaitLimitMs(int32_t ms) { g_waitLimitMs = ms > 0 ? ms : 1; }

bool cDisplayBoardIO::Wait(void* context, bool (*poll)(void*), const char* what) {
  using Clock = std::chrono::steady_clock;
  // A board that gave up once is asked once more, not waited for again.
  if (stuck_) {
    if (!poll(context)) return false;
    stuck_ = false;
    return true;
  }
  const Clock::time_point start = Clock::now();
  const Clock::time_point deadline = start + std::chrono::milliseconds(g_waitLimitMs.load());
  // The engine answers within a few polls; what it answers later (the next frame, up to one
  // frame period away) is asked again after a pause that grows, so the wait leaves the core to
  // the other threads instead of spinning through the frame.
  std::chrono::microseconds pause = kBoardFirstPause;
  for (uint32_t n = 0;; ++n) {
    if (poll(context)) {
      stuck_ = false;
      return true;
    }
    const Clock::time_point now = Clock::now();
    if (now >= deadline) break;
    if (n < kBoardSpinPolls) continue;
    if (now - start < kBoardYieldTime) {
      std::this_thread::yield();
      continue;
    }
    std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
    pause = std::min(2 * pause, kBoardLongestPause);
  }
  stuck_ = true;
  char text[128];
  std::snprintf(text, sizeof text, "The display board does not answer (%s).", what);
  GraphicsNeighbours().BoardNotAnswering(text);
  return false;
}
