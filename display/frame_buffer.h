// The display controller's frame buffer: one 16-bit word per pixel of the waveform area, with a
// colour mask that keeps the bits naming a colour look-up entry. The display board's graphics
// own it (null while there is none: then nothing of the waveforms can be read back); the screen
// capture reads it to fill in the waveform area of a saved or printed screen.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class cDisplayFrameBuffer {
 public:
  // A buffer of width x height words, all 0 (sizes below 0 are taken as 0).
  cDisplayFrameBuffer(int32_t width, int32_t height, uint16_t colourMask)
      : width_(width > 0 ? width : 0),
        height_(height > 0 ? height : 0),
        mask_(colourMask),
        words_(static_cast<size_t>(width_) * static_cast<size_t>(height_), 0) {}

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  uint16_t ColourMask() const { return mask_; }
  void SetColourMask(uint16_t mask) { mask_ = mask; }

  bool Contains(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
  // The word at (x, y) of the waveform area; 0 outside.
  uint16_t Word(int32_t x, int32_t y) const { return Contains(x, y) ? words_[Index(x, y)] : 0; }
  void SetWord(int32_t x, int32_t y, uint16_t word) {
    if (Contains(x, y)) words_[Index(x, y)] = word;
  }
  void Fill(uint16_t word) { words_.assign(words_.size(), word); }

 private:
  size_t Index(int32_t x, int32_t y) const {
    return static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x);
  }
  int32_t width_;
  int32_t height_;
  uint16_t mask_;
  std::vector<uint16_t> words_;
};

inline cDisplayFrameBuffer* g_pDisplayFrameBuffer = nullptr;
