// A device-independent bitmap descriptor: a 40-byte header with room for a 256-entry colour
// table, and the pixel bits, owned or borrowed. The panes wrap their off-screen surfaces in one;
// the waveform drawing reaches single pixels through it.
#pragma once
#include <cstdint>
#include <memory>

#include "platform/ui/gfx_types.h"

class CDib {
 public:
  static constexpr int32_t kColourTableEntries = 256;
  static constexpr int32_t kDefaultSide = 16;

  // A 16 x 16 top-down 24-bit bitmap with its own zeroed bits.
  CDib();
  ~CDib();
  CDib(const CDib&) = delete;
  CDib& operator=(const CDib&) = delete;

  // A top-down 24-bit bitmap of width x height with its own zeroed bits, rows of
  // (3 w + 9) & ~3 bytes. 0 (nothing left allocated) for a side below 1 or a size too large.
  int32_t Create(int32_t width, int32_t height);
  // Copies the header (with the colour table its bit count and colour count give) and borrows
  // the bits: the caller keeps them alive while the object uses them. Answers 1.
  int32_t Attach(const BITMAPINFOHEADER* header, uint8_t* bits);

  // The first byte of pixel (x, y), y counted from the top, in bottom-up rows of
  // (3 w + 3) & ~3 bytes; null outside the bitmap (negative coordinates included), for a
  // top-down or non-24-bit bitmap, and without bits. Callers skip the pixel then.
  uint8_t* GetPixelAddress(int32_t x, int32_t y) const;

  const BITMAPINFOHEADER& Header() const { return *header_; }
  const RGBQUAD* ColourTable() const { return table_; }
  uint8_t* Bits() const { return bits_; }
  bool OwnsBits() const { return owned_ != nullptr; }

  // The number of colour-table entries a header carries: 2, 16 or 256 by its bit count
  // (replaced by a non-zero colour count), 0 for other bit counts; the 12-byte core header
  // takes its bit count from its own layout and is never replaced.
  static int32_t ColourTableLength(const BITMAPINFOHEADER& header);

 private:
  void Free();

  std::unique_ptr<BITMAPINFOHEADER> header_;
  RGBQUAD table_[kColourTableEntries] = {};
  uint8_t* bits_ = nullptr;
  std::unique_ptr<uint8_t[]> owned_;
};
