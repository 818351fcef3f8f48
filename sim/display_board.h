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
  uint32_t Get32(uint32_t offset) const;
  void Set32(uint32_t offset, uint32_t value);
  uint16_t Get16(uint32_t offset) const;
  // A frame-buffer read of `width` bytes from the word that holds the offset (as a register read).
  uint32_t ReadFrame(uint32_t offset, unsigned width) const;
  // Lock held. Counts column x's stamp up, after the words it changed.
  void Touch(uint32_t x);
  // Lock held.
  void PutPixel(uint32_t x, uint32_t y, uint32_t value);
  // Rows y .. y + rows - 1 of column x (those inside the column) each take update(old word);
  // the callers fold the protect word into the update.
  template <typename Update>
  void UpdateColumn(uint32_t x, uint32_t y, uint32_t rows, Update update);
  void Blit();
  uint32_t ReadLocked(uint32_t offset, unsigned width);
  void WriteLocked(uint32_t offset, unsigned width, uint32_t value);

  std::span<std::byte> window_;
  mutable std::mutex lock_;
  // One per column; written under the lock, read without it.
  std::unique_ptr<std::atomic<uint64_t>[]> columnStamps_;
};

}  // namespace sim
