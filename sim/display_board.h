// The display board as a register model over its 32 MiB window. The frame buffer, the NVRAM
// cells and the registers live in the window's own bytes; the model handles the offsets with
// side effects:
//
//   0x000000  frame buffer: word (x, y) at 4 * (x * 1024 + y); every write obeys the protect word
//             (new = (old & protect) | (value & ~protect))
//   0x400000  packed span port: word (g, y) at 0x400000 + g * 0x8000 + 4 * y; a 0 bit i of the
//             mask's low byte selects column 8g + i, which takes the plane value (raster op 5)
//   0xA40000  single-pixel port: the word of column x takes row y, which takes the plane value
//   0xA44000  column clear port: the word of column x clears the plane value's planes in column x
//   0xA48000  protect word (16 bits; set bits are kept)
//   0xA4C000  plane value (16 bits)
//   0xA50004  status: bit 4, the engine is idle (blits finish at once)
//   0xA50008  raster operation of the packed port
//   0xA50010  read: the scan line, 0 to 1023 over each frame of the platform clock
//   0xA5C000  blit code, then x (0xA5C004), width (0xA5C006), y (0xA5C008) and length
//             (0xA5C00A, rows - 1); writing the length runs the blit: 1 one column, 2 `width`
//             columns, 3 every column, all with the plane value
//
// What the board's diagnostics read besides:
//   0x400000  with a raster operation other than 5 the port range is video RAM bank B, plain
//             words in the window's bytes
//   0x8C0000  non-volatile SRAM, 0x8E0000 video SRAM: plain words
//   0xA60000  board status: bit 3 echoes bit 7 of control register C (0x900000); bits 4 and 5
//             read 1 while the SRAM access register's bit 3 (feature connector data) is off,
//             else bits 4 and 5 of the video SRAM's first word; bit 7 set (no loopback plug)
//   0xA60004  SRAM access register, 0xA60008 output enable (write-only, stored)
//   0xA6000C  busy (bit 2; never set: the engine finishes at once)
//   0xA60010  timer control (1 starts, 0 stops), 0xA60014 timer value (written: loaded; read:
//             the count); a running timer counts down by one at every read of its value and
//             every write of its control, before the access takes effect
//
// The frame buffer's words are kept by the model in tiles of 16 columns x 64 rows (a page each),
// not in the window's bytes, where each column is a page of its own: a drawing across the screen
// (the grid's lines) then costs the pages of the tiles it crosses, not one page per column. The
// window's frame-buffer bytes are read once, when the model is made. A store that leaves a plain
// word as it was writes nothing, so memory nobody changed stays untouched.
//
// Each column of the frame buffer has a change stamp, counted up by every drawing that changes a
// word of it: the display mirror reads again only the columns whose stamp moved.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "platform/device/mmio.h"
#include "platform/device/mmio_stamps.h"
#include "platform/os/zeroed_memory.h"

namespace sim {

class cDisplayBoard final : public plat::mmio::RegisterModel, public plat::mmio::StampedModel {
 public:
  static constexpr uint32_t kFrameBuffer = 0x000000;
  static constexpr uint32_t kFrameBufferEnd = 0x400000;
  static constexpr uint32_t kPackedPort = 0x400000;
  static constexpr uint32_t kPackedPortEnd = 0x800000;
  static constexpr uint32_t kPixelPort = 0xA40000;
  static constexpr uint32_t kColumnClearPort = 0xA44000;
  static constexpr uint32_t kRegProtect = 0xA48000;
  static constexpr uint32_t kRegPlaneValue = 0xA4C000;
  static constexpr uint32_t kRegStatus = 0xA50004;
  static constexpr uint32_t kRegRasterOp = 0xA50008;
  static constexpr uint32_t kRegScanLine = 0xA50010;
  static constexpr uint32_t kRegBlitCode = 0xA5C000;
  static constexpr uint32_t kRegBlitX = 0xA5C004;
  static constexpr uint32_t kRegBlitWidth = 0xA5C006;
  static constexpr uint32_t kRegBlitY = 0xA5C008;
  static constexpr uint32_t kRegBlitLength = 0xA5C00A;
  static constexpr uint32_t kRegBoardStatus = 0xA60000;
  static constexpr uint32_t kRegSramAccess = 0xA60004;
  static constexpr uint32_t kRegOutputEnable = 0xA60008;
  static constexpr uint32_t kRegBusy = 0xA6000C;
  static constexpr uint32_t kRegTimerControl = 0xA60010;
  static constexpr uint32_t kRegTimerValue = 0xA60014;
  static constexpr uint32_t kRegControlC = 0x900000;
  static constexpr uint32_t kVideoSram = 0x8E0000;
  static constexpr uint32_t kColumns = 640;
  static constexpr uint32_t kRowsPerColumn = 1024;
  static constexpr uint32_t kVisibleRows = 512;
  static constexpr uint32_t kStatusIdle = 0x10;
  static constexpr uint32_t kRasterOpCopy = 5;
  static constexpr uint64_t kFramePeriodNs = 16'666'667;
  static constexpr uint32_t kScanLines = 1024;

  explicit cDisplayBoard(std::span<std::byte> window);

  // The frame-buffer word of a pixel (for tests and the frame dump).
  uint32_t Pixel(uint32_t x, uint32_t y) const;
  // The visible frame (columns 0-639, rows 0-511), column after column.
  std::vector<uint32_t> DumpFrame() const;

  // Planted faults for the board's diagnostics: data bits of video RAM bank A that read 1
  // whatever was written (0: none), and a timer that never counts.
  void SetStuckBankABits(uint32_t bits) { stuckBankA_.store(bits, std::memory_order_relaxed); }
  void SetTimerStopped(bool stopped) { timerStopped_.store(stopped, std::memory_order_relaxed); }

  uint8_t Read8(uint32_t offset) override;
  uint16_t Read16(uint32_t offset) override;
  uint32_t Read32(uint32_t offset) override;
  void Write8(uint32_t offset, uint8_t value) override;
  void Write16(uint32_t offset, uint16_t value) override;
  void Write32(uint32_t offset, uint32_t value) override;
  // A frame-buffer span is read without the lock, as single words are; a fill takes the lock
  // once for the span.
  void ReadWords32(uint32_t offset, uint32_t* out, size_t count) override;
  void ReadWordBlocks32(uint32_t offset, uint32_t* out, size_t count, size_t blocks,
                        uint32_t stride) override;
  void FillWords32(uint32_t offset, uint32_t value, size_t count, uint32_t stride) override;
  // Spans that each lie in one frame-buffer column take that column's stamp.
  bool BlockStamps(uint32_t offset, size_t count, size_t blocks, uint32_t stride,
                   uint64_t* stamps) override;

 private:
  // The word at `offset`: a frame-buffer word from the tiles, any other from the window.
  uint32_t Get32(uint32_t offset) const;
  void Set32(uint32_t offset, uint32_t value);
  // The frame-buffer word at `offset` (below kFrameBufferEnd) in the tiles.
  uint32_t* FrameWord(uint32_t offset) const;
  uint16_t Get16(uint32_t offset) const;
  // A frame-buffer read of `width` bytes from the word that holds the offset (as a register read).
  uint32_t ReadFrame(uint32_t offset, unsigned width) const;
  // Lock held. Stores a frame word of column x that was `old`.
  void StoreFrame(uint32_t at, uint32_t x, uint32_t old, uint32_t word);
  // Lock held. Counts column x's stamp up, after the words it changed.
  void Touch(uint32_t x);
  // Lock held.
  void PutPixel(uint32_t x, uint32_t y, uint32_t value);
  // Rows y .. y + rows - 1 of column x (those inside the column) each take update(old word);
  // the callers fold the protect word into the update.
  template <typename Update>
  void UpdateColumn(uint32_t x, uint32_t y, uint32_t rows, Update update);
  void Blit();
  // Lock held. One count of a running timer.
  void TimerTick();
  uint32_t ReadLocked(uint32_t offset, unsigned width);
  void WriteLocked(uint32_t offset, unsigned width, uint32_t value);

  std::span<std::byte> window_;
  // The frame buffer's words, tile after tile (see FrameWord).
  mutable plat::ZeroedArray<uint32_t> frame_;
  mutable std::mutex lock_;
  // One per column; written under the lock, read without it.
  std::unique_ptr<std::atomic<uint64_t>[]> columnStamps_;
  std::atomic<uint32_t> stuckBankA_{0};
  std::atomic<bool> timerStopped_{false};
  // Under the lock: by column, the words with bits above the 16 planes (only a blit that keeps
  // every plane and finds none in a column leaves the column unvisited).
  std::vector<int32_t> wideWords_;
  // Under the lock.
  bool timerRunning_ = false;
  uint32_t timerCount_ = 0;
};

}  // namespace sim
