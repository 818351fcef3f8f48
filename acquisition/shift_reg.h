// Serial shift registers of the boards. A cShiftReg keeps the bit image of a chip's serial
// register (any length: the Ostrel chains run past bit 1300); cShiftRegField reads and writes
// named bit fields of it; the image goes to (or comes back from) the chip through a serial output
// (acquisition/serial_out.h), which clocks the bits over the board's registers and latches.
//
// Bit i of an image is bit (i mod 8) of byte i / 8. Bits at or past the register's length are
// not there: writes to them are dropped and they read 0.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class cHWSerialOut;

class cShiftReg {
 public:
  // `order` 0 sends the lowest bit first, any other value the highest. The output is not owned
  // and may be null (then nothing is sent).
  cShiftReg(int32_t length, cHWSerialOut* output, int32_t order);
  virtual ~cShiftReg();
  cShiftReg(const cShiftReg&) = delete;
  cShiftReg& operator=(const cShiftReg&) = delete;

  // The image through the output; answers the output's result (0 without an output).
  virtual int32_t Send();
  virtual int32_t Receive();
  // True while the chip holds the image: it went out through the output and has not changed
  // since. A read-back leaves the chip's register in a state the image does not promise, so it
  // clears the mark until the next send.
  bool ImageSent() const { return sentValid_ && sent_ == image_; }

  void SaveShadow() { shadow_ = image_; }
  void RestoreShadow() { image_ = shadow_; }
  // Copies `count` bits from the image, starting at bit `offset`, to bits 0.. of `buffer`.
  void GetBits(int32_t offset, uint8_t* buffer, int32_t count) const;
  // Copies `count` bits from bits 0.. of `buffer` into the image from bit `offset`.
  void SetBits(int32_t offset, const uint8_t* buffer, int32_t count);
  void PutBits(int32_t offset, const uint8_t* buffer, int32_t count) {
    SetBits(offset, buffer, count);
  }
  int GetBit(int32_t i) const;
  void SetBit(int32_t i, int bit);

  int32_t Length() const { return length_; }
  int32_t Order() const { return order_; }
  uint8_t* Image() { return image_.data(); }
  const uint8_t* Image() const { return image_.data(); }
  const uint8_t* Shadow() const { return shadow_.data(); }
  size_t ImageBytes() const { return image_.size(); }

 protected:
  cHWSerialOut* output_;

 private:
  int32_t length_;
  int32_t order_;
  std::vector<uint8_t> image_;
  std::vector<uint8_t> shadow_;
  std::vector<uint8_t> sent_;  // the image last sent
  bool sentValid_ = false;
};

// A bit field of a register's image.
class cShiftRegField {
 public:
  cShiftRegField(cShiftReg& reg, int32_t offset, int32_t width)
      : reg_(reg), offset_(offset), width_(width < 0 ? 0 : width) {}

  // The field's width of bits from the integer (bits above 32 are 0).
  void Write(uint32_t value);
  void SetValue(int32_t value) { Write(static_cast<uint32_t>(value)); }
  // The field's width of bits from a byte buffer, bit i from bit (i mod 8) of byte i / 8.
  void WriteFrom(const uint8_t* buffer) { reg_.SetBits(offset_, buffer, width_); }
  // '0' and '1' characters, the last being bit 0; bits the text does not reach are 0, and any
  // character but '1' is a 0.
  void SetFromString(std::string_view text);
  void ReadInto(uint8_t* buffer) const { reg_.GetBits(offset_, buffer, width_); }
  // The field (its low 32 bits) sign-extended from its top bit.
  int32_t GetSigned() const;
  uint32_t GetValue() const;
  bool GetBool() const { return GetValue() == 1; }
  // The bits as '1' and '0', most significant first.
  std::string ToString() const;

  int32_t Offset() const { return offset_; }
  int32_t Width() const { return width_; }

 private:
  cShiftReg& reg_;
  int32_t offset_;
  int32_t width_;
};

// An Ostrel chip's register: before the image a prefix goes out through its own output, and the
// image is sent `repeat` times. The prefix is made from an integer: bit i of the prefix is bit
// (i mod 8) of it, so every prefix byte is the integer's low byte.
class cOstrelShiftReg : public cShiftReg {
 public:
  cOstrelShiftReg(int32_t length, cHWSerialOut* output, int32_t order, cHWSerialOut* prefixOutput,
                  uint32_t prefix, int32_t prefixLength, int32_t repeat);
  int32_t Send() override;
  // The prefix, the image read back, then the image sent `repeat` times.
  int32_t Receive() override;

 private:
  int32_t SendPrefix();

  cHWSerialOut* prefixOutput_;
  std::vector<uint8_t> prefix_;
  int32_t prefixLength_;
  int32_t repeat_;
};
