// The display board as the graphics layer reaches it: the memory map of its window, the fields
// of the page it shares with its driver, and register access with the shadows of the registers
// that cannot be read back.
//
// Window (byte offsets):
//   0x000000  frame buffer: word (x, y) at 4 * (x * 1024 + y); columns 0-639, rows 0-511 used
//   0x400000  packed span port: word (g, y) at 0x400000 + g * 0x8000 + 4 * y, columns 8g..8g+7
//   0x800000  control register A      0x800004  plane flags      0x800008  control register B
//   0x900000  control register C (16)
//   0xA40000  single-pixel port (word of column x takes row y)
//   0xA44000  column clear port (writing 0 clears column x in the value register's planes)
//   0xA48000  protect word (complement of the planes that may change)
//   0xA4C000  plane value register
//   0xA50000  engine control (bit 4 restarts the decay engine, bit 3 arms the switch line)
//   0xA50004  status (bit 4: engine idle)       0xA50008  raster operation of the packed port
//   0xA5000C  control register D                0xA50010  scan line / vertical offset
//   0xA50014  control register E (switch line)  0xA50018  horizontal offset
//   0xA5001C  control register F
//   0xA5C000  blit code (1 column, 2 column fill, 3 whole clear), then x, width, y, length
//
// What the board's diagnostics reach besides (raster operation other than 5: 0x400000 is video RAM
// bank B):
//   0x8C0000  non-volatile SRAM (0x20000 bytes)  0x8E0000  video SRAM (0x20000 bytes)
//   0xA60000  board status   0xA60004  SRAM access   0xA60008  output enable   0xA6000C  busy
//   0xA60010  timer control (1 start, 0 stop)     0xA60014  timer value (load / read)
//
// Every wait on the board is bounded: when the board does not answer in time the critical-error
// box says which wait failed and the caller goes on; until the board answers again, later waits
// ask it once and do not wait.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

namespace board {

constexpr int32_t kColumns = 640;
constexpr int32_t kRows = 512;
constexpr uint32_t kWordsPerColumn = 1024;

constexpr uint32_t kFrameBuffer = 0x000000;
constexpr uint32_t kPackedPort = 0x400000;
constexpr uint32_t kPackedGroupStride = 0x8000;
constexpr uint32_t kControlA = 0x800000;
constexpr uint32_t kPlaneFlags = 0x800004;
constexpr uint32_t kControlB = 0x800008;
constexpr uint32_t kControlC = 0x900000;
constexpr uint32_t kPixelPort = 0xA40000;
constexpr uint32_t kColumnClearPort = 0xA44000;
constexpr uint32_t kProtect = 0xA48000;
constexpr uint32_t kValue = 0xA4C000;
constexpr uint32_t kEngineControl = 0xA50000;
constexpr uint32_t kStatus = 0xA50004;
constexpr uint32_t kRasterOp = 0xA50008;
constexpr uint32_t kControlD = 0xA5000C;
constexpr uint32_t kScanLine = 0xA50010;  // read: scan line; written: vertical offset
constexpr uint32_t kControlE = 0xA50014;
constexpr uint32_t kHorizontalOffset = 0xA50018;
constexpr uint32_t kControlF = 0xA5001C;
constexpr uint32_t kBlitCode = 0xA5C000;
constexpr uint32_t kBlitX = 0xA5C004;
constexpr uint32_t kBlitWidth = 0xA5C006;
constexpr uint32_t kBlitY = 0xA5C008;
constexpr uint32_t kBlitLength = 0xA5C00A;

constexpr uint32_t kNvsram = 0x8C0000;
constexpr uint32_t kVideoSram = 0x8E0000;
constexpr uint32_t kBoardStatus = 0xA60000;
constexpr uint32_t kSramAccess = 0xA60004;
constexpr uint32_t kOutputEnable = 0xA60008;
constexpr uint32_t kBusy = 0xA6000C;
constexpr uint32_t kTimerControl = 0xA60010;
constexpr uint32_t kTimerValue = 0xA60014;
constexpr uint32_t kTimerStart = 1;
constexpr uint32_t kTimerStop = 0;

constexpr uint8_t kStatusIdle = 0x10;
constexpr uint8_t kEngineRestart = 0x10;
constexpr uint8_t kEngineSwitchLine = 0x08;
constexpr uint8_t kRasterOpCopy = 5;
constexpr uint8_t kBlitLine = 1;
constexpr uint8_t kBlitColumns = 2;
constexpr uint8_t kBlitClear = 3;

// Shared page fields (bytes).
constexpr uint32_t kPageGeneration = 0x00;
constexpr uint32_t kPageAcknowledged = 0x04;
constexpr uint32_t kPageUpdatePending = 0x08;
constexpr uint32_t kPagePlaneFlags = 0x0C;
constexpr uint32_t kPageDecayRate = 0x10;
constexpr uint32_t kPageSecondFree = 0x14;
constexpr uint32_t kPageBusy = 0x18;
constexpr uint32_t kPageDrawing = 0x1C;

// Byte offset of frame-buffer word (x, y).
constexpr uint32_t PixelOffset(int32_t x, int32_t y) {
  return kFrameBuffer + 4u * (static_cast<uint32_t>(x) * kWordsPerColumn + static_cast<uint32_t>(y));
}
constexpr bool OnBoard(int64_t x, int64_t y) { return x >= 0 && y >= 0 && x < kColumns && y < kRows; }

// How long one wait on the board may take before it is given up.
constexpr int32_t kDefaultWaitLimitMs = 2000;

}  // namespace board

class cDisplayBoardIO {
 public:
  // `window` and `page` must cover a board window and a shared page; `hardware` says whether a
  // board (real or simulated) answers behind them: without one no wait polls.
  cDisplayBoardIO(uint8_t* window, uint8_t* page, bool hardware);

  uint8_t* Window() const { return window_; }
  uint8_t* Page() const { return page_; }
  bool Hardware() const { return hardware_; }

  uint8_t Read8(uint32_t offset) const;
  uint16_t Read16(uint32_t offset) const;
  uint32_t Read32(uint32_t offset) const;
  void Write8(uint32_t offset, uint8_t value);
  void Write16(uint32_t offset, uint16_t value);
  void Write32(uint32_t offset, uint32_t value);
  // `value` into `count` frame-buffer words `stride` words apart from `offset` on, in order: the
  // same writes as `count` Write32 calls, made as one span of the board.
  void FillFrameWords(uint32_t offset, uint32_t value, size_t count, size_t stride);
  // The last value written to a register (its shadow; 0 before any write).
  uint32_t Shadow(uint32_t offset) const;

  uint8_t PageByte(uint32_t offset) const;
  void SetPageByte(uint32_t offset, uint8_t value);

  // Polls `done` until it answers true; false when the wait limit passed (the critical-error box
  // was raised). Without hardware true at once.
  template <class F>
  bool WaitUntil(F done, const char* what) {
    if (!hardware_) return true;
    return Wait(&done, [](void* f) { return (*static_cast<F*>(f))(); }, what);
  }
  bool WaitEngineIdle();
  // The board-wait limit in milliseconds (tests shorten it).
  static void SetWaitLimitMs(int32_t ms);

 private:
  bool Wait(void* context, bool (*poll)(void*), const char* what);

  uint8_t* window_;
  uint8_t* page_;
  bool hardware_;
  bool stuck_ = false;
  uint32_t shadows_[32] = {};
};
