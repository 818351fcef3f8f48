// The display board's frame buffer as the screen capture and the display mirror read it: the
// board keeps one 32-bit word per pixel, column after column (pixel x, y at word x * 1024 + y),
// whose low 16 bits are the pixel's planes; the colour mask keeps the planes a screen copy shows.
// Pixel (0, 0) is the top-left corner of the waveform area.
//
// The graphics attach a view of the board's window at creation (null while there is none: then
// nothing of the waveforms can be read back). A buffer of its own stands in for the board in
// tests.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class cDisplayFrameBuffer {
 public:
  static constexpr int32_t kMaxWidth = 640;
  static constexpr int32_t kMaxHeight = 512;
  static constexpr uint32_t kWordsPerColumn = 1024;
  // Columns reads this many columns at a time.
  static constexpr int32_t kColumnsPerRead = 64;

  // A buffer of its own, width x height pixels (clipped to 0-640 x 0-512), all 0.
  cDisplayFrameBuffer(int32_t width, int32_t height, uint16_t colourMask);
  // A view of the board window at `window` (640 x 512 pixels); the colour mask comes from
  // `maskSource` at each reading when it is given.
  cDisplayFrameBuffer(uint8_t* window, uint16_t (*maskSource)());

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  uint16_t ColourMask() const { return maskSource_ ? maskSource_() : mask_; }
  void SetColourMask(uint16_t mask) {
    mask_ = mask;
    maskSource_ = nullptr;
  }

  bool Contains(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
  // The planes of pixel (x, y); 0 outside.
  uint16_t Word(int32_t x, int32_t y) const;
  // Rows y .. y + rows - 1 of columns x .. x + columns - 1 as Word gives them, column after
  // column (out holds columns x rows planes), read as one span of the board.
  void Columns(int32_t x, int32_t columns, int32_t y, int32_t rows, uint16_t* out) const;
  // The board's change stamps of the same columns (one a column): a column whose stamp is the
  // same at two readings was not drawn into between them. False when the board keeps none or the
  // area reaches outside the buffer: then every column counts as changed.
  bool ColumnStamps(int32_t x, int32_t columns, int32_t y, int32_t rows, uint64_t* out) const;
  void SetWord(int32_t x, int32_t y, uint16_t word);
  void Fill(uint16_t word);

 private:
  volatile uint32_t* At(int32_t x, int32_t y) const {
    return words_ + static_cast<size_t>(x) * kWordsPerColumn + static_cast<size_t>(y);
  }
  int32_t width_;
  int32_t height_;
  uint16_t mask_ = 0xFFFF;
  uint16_t (*maskSource_)() = nullptr;
  std::unique_ptr<uint32_t[]> own_;
  uint32_t* words_;
  // The words of the last Columns read (its reader is one thread at a time).
  mutable std::vector<uint32_t> scratch_;
};

inline cDisplayFrameBuffer* g_pDisplayFrameBuffer = nullptr;

// Points g_pDisplayFrameBuffer at a view of the board window (null: at nothing). The mask is the
// display board graphics' screen-copy mask.
void AttachDisplayFrameBuffer(uint8_t* window);
