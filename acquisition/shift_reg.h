// Serial shift registers of the boards: the image of a register of a given bit length, bound to a
// serial output that shifts it out, and bit fields of that image.
#pragma once
#include <cstdint>
#include <functional>
#include <utility>

class cShiftReg {
 public:
  // Shifts `bits` bits of the image out (lowest bit first); answers the output's result.
  using Output = std::function<int32_t(uint64_t image, int32_t bits)>;

  cShiftReg(int32_t bits, Output output) : bits_(bits), output_(std::move(output)) {}

  int32_t Bits() const { return bits_; }
  uint64_t Image() const { return image_; }
  void SetImage(uint64_t image) { image_ = image & Mask(bits_); }
  // Shifts the image out through the output; 0 without an output.
  int32_t Send() { return output_ ? output_(image_, bits_) : 0; }

  static uint64_t Mask(int32_t width) {
    return width >= 64 ? ~uint64_t{0} : width <= 0 ? 0 : (uint64_t{1} << width) - 1;
  }

 private:
  int32_t bits_;
  uint64_t image_ = 0;
  Output output_;
};

// A bit field of a register's image.
class cShiftRegField {
 public:
  cShiftRegField(cShiftReg& reg, int32_t offset, int32_t width)
      : reg_(reg), offset_(offset), width_(width) {}

  // Stores the value's low bits into the field.
  void Write(uint32_t value) {
    if (offset_ < 0 || offset_ >= 64) return;
    const uint64_t mask = cShiftReg::Mask(width_) << offset_;
    reg_.SetImage((reg_.Image() & ~mask) | ((uint64_t{value} << offset_) & mask));
  }
  void SetValue(int32_t value) { Write(static_cast<uint32_t>(value)); }

 private:
  cShiftReg& reg_;
  int32_t offset_;
  int32_t width_;
};
