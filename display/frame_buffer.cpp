/*
 * Serves the pixels of a column-ordered word array, either one it allocates or the board's window,
 * through the same pointer and the same plat::mmio calls. Coordinates are checked or clipped
 * against the width and height before an address is formed. AttachDisplayFrameBuffer replaces the
 * board's view and keeps the global pointer in step with it.
 */
#include "display/frame_buffer.h"

#include <algorithm>

#include "display/monolite_graphics.h"
#include "platform/device/mmio.h"
#include "platform/device/mmio_stamps.h"

namespace {

// Owns the board's view; g_pDisplayFrameBuffer is a bare pointer that may also point at another
// buffer.
std::unique_ptr<cDisplayFrameBuffer> g_boardView;

uint16_t GraphicsMask() { return g_pMonoliteGraphics ? g_pMonoliteGraphics->DisplayMask() : 0xFFFF; }

}  // namespace

// The array has full size whatever the width and height, because At steps 1024 words a column.
// own_ is declared before words_, so it is already set when words_ takes its address.
cDisplayFrameBuffer::cDisplayFrameBuffer(int32_t width, int32_t height, uint16_t colourMask)
    : width_(std::clamp(width, 0, kMaxWidth)),
      height_(std::clamp(height, 0, kMaxHeight)),
      mask_(colourMask),
      own_(new uint32_t[static_cast<size_t>(kMaxWidth) * kWordsPerColumn]()),
      words_(own_.get()) {}

// A null window gives a size of 0 x 0, so Contains refuses every pixel and words_ is not followed.
cDisplayFrameBuffer::cDisplayFrameBuffer(uint8_t* window, uint16_t (*maskSource)())
    : width_(window ? kMaxWidth : 0),
      height_(window ? kMaxHeight : 0),
      maskSource_(maskSource),
      words_(reinterpret_cast<uint32_t*>(window)) {}

uint16_t cDisplayFrameBuffer::Word(int32_t x, int32_t y) const {
  if (!Contains(x, y)) return 0;
  return static_cast<uint16_t>(plat::mmio::Load(At(x, y)) & 0xFFFF);
}

void cDisplayFrameBuffer::Columns(int32_t x, int32_t columns, int32_t y, int32_t rows,
                                  uint16_t* out) const {
  if (columns <= 0 || rows <= 0) return;
  // Cleared first, so the parts of the area outside the buffer stay 0.
  std::fill(out, out + static_cast<size_t>(columns) * rows, uint16_t{0});
  const int32_t firstX = std::max(x, 0);
  // Summed in 64 bits so that a large x + columns cannot overflow before the clipping.
  const int32_t endX = static_cast<int32_t>(std::min<int64_t>(int64_t{x} + columns, width_));
  const int32_t firstY = std::max(y, 0);
  const int32_t endY = static_cast<int32_t>(std::min<int64_t>(int64_t{y} + rows, height_));
  if (firstX >= endX || firstY >= endY) return;
  // One block of rows from each column, a group of columns to a request.
  const size_t count = static_cast<size_t>(endY - firstY);
  scratch_.resize(count * kColumnsPerRead);
  for (int32_t group = firstX; group < endX; group += kColumnsPerRead) {
    const int32_t groupEnd = std::min(group + kColumnsPerRead, endX);
    plat::mmio::LoadWordBlocks(At(group, firstY), scratch_.data(), count,
                               static_cast<size_t>(groupEnd - group), kWordsPerColumn);
    for (int32_t c = group; c < groupEnd; ++c) {
      const uint32_t* from = scratch_.data() + static_cast<size_t>(c - group) * count;
      // Skips what was clipped at the left and top: with x = -2, y = -3 and 10 rows, pixel (0, 0)
      // goes to out[23].
      uint16_t* to = out + static_cast<size_t>(c - x) * rows + (firstY - y);
      for (size_t r = 0; r < count; ++r) to[r] = static_cast<uint16_t>(from[r] & 0xFFFF);
    }
  }
}

bool cDisplayFrameBuffer::ColumnStamps(int32_t x, int32_t columns, int32_t y, int32_t rows,
                                       uint64_t* out) const {
  if (columns <= 0 || rows <= 0 || !Contains(x, y) ||
      !Contains(x + columns - 1, y + rows - 1))
    return false;
  return plat::mmio::LoadBlockStamps(At(x, y), static_cast<size_t>(rows),
                                     static_cast<size_t>(columns), kWordsPerColumn, out);
}

void cDisplayFrameBuffer::SetWord(int32_t x, int32_t y, uint16_t word) {
  if (Contains(x, y)) plat::mmio::Store(At(x, y), word);
}

void cDisplayFrameBuffer::Fill(uint16_t word) {
  for (int32_t x = 0; x < width_; ++x)
    for (int32_t y = 0; y < height_; ++y) SetWord(x, y, word);
}

void AttachDisplayFrameBuffer(uint8_t* window) {
  // Compared before the reset destroys the view; a pointer to some other buffer survives a null
  // window.
  if (g_pDisplayFrameBuffer == g_boardView.get()) g_pDisplayFrameBuffer = nullptr;
  g_boardView.reset();
  if (!window) return;
  g_boardView = std::make_unique<cDisplayFrameBuffer>(window, &GraphicsMask);
  g_pDisplayFrameBuffer = g_boardView.get();
}
