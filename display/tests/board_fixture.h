// A simulated display board for the graphics tests: the board's register model over a window of
// the test's own, which records every write to the ports and registers, a shared page served by
// the simulated controller on a virtual clock, and a scope device that records the display
// requests sent to it.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "core/options.h"
#include "display/board_io.h"
#include "display/graphics_neighbours.h"
#include "display/monolite_graphics.h"
#include "drivers/display_requests.h"
#include "drivers/scope_device.h"
#include "drivers/scope_ioctl.h"
#include "platform/device/device.h"
#include "platform/device/mmio.h"
#include "platform/os/clock.h"
#include "platform/os/zeroed_memory.h"
#include "sim/display_board.h"
#include "sim/display_controller.h"

namespace display_test {

// Sets up a board for each test and lets the test read back what the graphics object did to it.
// Writes through the mapped window reach cRecordingBoard, which logs them and passes them on to
// the simulated board, while device requests end in cRequestLog. Each log has its own mutex and
// hands out copies. SetUp empties both logs once the graphics object is ready, so a test starts
// from its own traffic.
struct sWrite {
  uint32_t offset;
  unsigned width;
  uint32_t value;
};

// The simulated board, with a log of the writes outside the frame buffer.
class cRecordingBoard final : public plat::mmio::RegisterModel {
 public:
  explicit cRecordingBoard(std::span<std::byte> window) : board(window) {}
  uint8_t Read8(uint32_t o) override { return board.Read8(o); }
  uint16_t Read16(uint32_t o) override { return board.Read16(o); }
  uint32_t Read32(uint32_t o) override { return board.Read32(o); }
  // The write is logged before it is forwarded, so the log holds the value as the caller wrote it,
  // whatever the board makes of it. The width is in bytes.
  void Write8(uint32_t o, uint8_t v) override { Log(o, 1, v), board.Write8(o, v); }
  void Write16(uint32_t o, uint16_t v) override { Log(o, 2, v), board.Write16(o, v); }
  void Write32(uint32_t o, uint32_t v) override { Log(o, 4, v), board.Write32(o, v); }

  std::vector<sWrite> Writes() {
    std::lock_guard<std::mutex> hold(lock);
    return writes;
  }
  // Filters the copy from Writes(), which takes the mutex itself, so holding the lock here too
  // would deadlock. The range is half open and compares the start offset alone: a 4-byte write at
  // 0x0E is not in WritesIn(0x10, 0x20).
  std::vector<sWrite> WritesIn(uint32_t from, uint32_t to) {
    std::vector<sWrite> out;
    for (const sWrite& w : Writes())
      if (w.offset >= from && w.offset < to) out.push_back(w);
    return out;
  }
  void Clear() {
    std::lock_guard<std::mutex> hold(lock);
    writes.clear();
  }

  sim::cDisplayBoard board;

 private:
  void Log(uint32_t o, unsigned width, uint32_t v) {
    std::lock_guard<std::mutex> hold(lock);
    writes.push_back({o, width, v});
  }
  std::mutex lock;
  std::vector<sWrite> writes;
};

// The scope device as far as the display requests go: it keeps every request with its bytes.
class cRequestLog final : public plat::device::Device {
 public:
  struct sRequest {
    DWORD code;
    std::vector<uint8_t> in;
  };
  // Every request succeeds with no bytes returned, and the output span is left untouched. The
  // input is copied because the span only refers to the sender's memory.
  DWORD Control(plat::device::File&, DWORD code, std::span<const std::byte> in,
                std::span<std::byte>, DWORD& returned) override {
    returned = 0;
    std::lock_guard<std::mutex> hold(lock);
    sRequest r{code, {}};
    for (std::byte b : in) r.in.push_back(static_cast<uint8_t>(b));
    requests.push_back(r);
    return ERROR_SUCCESS;
  }
  std::vector<sRequest> Of(DWORD code) {
    std::lock_guard<std::mutex> hold(lock);
    std::vector<sRequest> out;
    for (const sRequest& r : requests)
      if (r.code == code) out.push_back(r);
    return out;
  }
  void Clear() {
    std::lock_guard<std::mutex> hold(lock);
    requests.clear();
  }
  std::mutex lock;
  std::vector<sRequest> requests;
};

// Reads the 32-bit word with index i in native byte order: i = 2 takes bytes 8 to 11. There is no
// range check, so bytes must hold at least 4 * i + 4 bytes.
inline uint32_t Word(const std::vector<uint8_t>& bytes, size_t i) {
  uint32_t v = 0;
  std::memcpy(&v, bytes.data() + 4 * i, 4);
  return v;
}

// Records the boxes the board's waits raise instead of showing them.
struct sBoardWaits final : cGraphicsNeighbours {
  // The list belongs to the caller and has to outlive this object.
  explicit sBoardWaits(std::vector<std::string>* log) : log(log) {}
  void BoardNotAnswering(const char* what) override { log->push_back(what); }
  bool PlaneRedrawSetEmpty() override { return emptyRedrawSet; }
  std::vector<std::string>* log;
  bool emptyRedrawSet = false;
};

class BoardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = plat::AllocateZeroed(kDisplayWindowSize);
    page = plat::AllocateZeroed(0x1000);
    ASSERT_TRUE(window && page);
    model = std::make_shared<cRecordingBoard>(
        std::span<std::byte>(reinterpret_cast<std::byte*>(window.get()), kDisplayWindowSize));
    windowId = plat::mmio::AddWindow(window.get(), kDisplayWindowSize, model);
    ASSERT_NE(windowId, 0u);
    controller = std::make_unique<sim::cDisplayController>(
        std::span<std::byte>(reinterpret_cast<std::byte*>(page.get()), 0x1000));
    auto n = std::make_unique<sBoardWaits>(&boxes);
    waits = n.get();
    InstallGraphicsNeighbours(std::move(n));
    cDisplayBoardIO::SetWaitLimitMs(50);
    plat::device::Register(kScopeDeviceName, requests);
    g_hScopeDevice = plat::device::Open(kScopeDeviceName);
    // Constructed after the window is mapped and the device opened, so that both are in place for
    // whatever the graphics object does from here on.
    graphics = std::make_unique<cMonoliteGraphics>(window.get(), page.get(), true, 1.0 / 60.0);
    graphics->SetWaveArea(6, 28, 638, 408);
    model->Clear();
    requests->Clear();
  }
  // gtest runs this even after a failed assertion in SetUp, so graphics may be null here. It is
  // destroyed first, while the window, the device and the neighbours are still in place.
  void TearDown() override {
    graphics.reset();
    g_hScopeDevice.reset();
    plat::device::Unregister(kScopeDeviceName);
    cDisplayBoardIO::SetWaitLimitMs(board::kDefaultWaitLimitMs);
    InstallGraphicsNeighbours(nullptr);
    plat::mmio::RemoveWindow(windowId);
  }

  uint32_t Pixel(int32_t x, int32_t y) { return model->board.Pixel(x, y); }
  uint8_t PageByte(uint32_t offset) { return page[offset]; }
  // One simulated frame of the controller.
  void NextFrame() {
    // Goes one nanosecond past the period, and before the poll, so that the controller finds a
    // whole frame elapsed.
    clock.AdvanceNs(sim::cDisplayController::kFramePeriodNs + 1);
    controller->Poll();
  }

  plat::clock::VirtualClock clock;
  plat::ZeroedBytes window;
  plat::ZeroedBytes page;
  std::shared_ptr<cRecordingBoard> model;
  uint32_t windowId = 0;
  std::unique_ptr<sim::cDisplayController> controller;
  std::shared_ptr<cRequestLog> requests = std::make_shared<cRequestLog>();
  std::vector<std::string> boxes;
  sBoardWaits* waits = nullptr;
  std::unique_ptr<cMonoliteGraphics> graphics;
};

}  // namespace display_test
