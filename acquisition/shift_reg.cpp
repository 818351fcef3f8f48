/*
 * Keeps the bit image of a chip's register in memory and moves it through a serial output. Fields
 * and block copies reach the image through GetBit and SetBit, which hold the bounds check, so a
 * field that overhangs the register loses its outer bits instead of touching other memory.
 * Changing a field alters only the image; the chip sees it at the next Send. Receive overwrites
 * the image in place.
 */
#include "acquisition/shift_reg.h"

#include "acquisition/serial_out.h"

namespace {
// Rounds up, so 9 bits take 2 bytes. The widening comes before the addition, which keeps lengths
// near the 32-bit limit from overflowing.
size_t BytesFor(int32_t bits) { return bits <= 0 ? 0 : (static_cast<size_t>(bits) + 7) / 8; }
int BufferBit(const uint8_t* buffer, int32_t i) { return (buffer[i / 8] >> (i % 8)) & 1; }
void SetBufferBit(uint8_t* buffer, int32_t i, int bit) {
  const uint8_t m = static_cast<uint8_t>(1u << (i % 8));
  buffer[i / 8] = static_cast<uint8_t>(bit ? buffer[i / 8] | m : buffer[i / 8] & ~m);
}
}  // namespace

cShiftReg::cShiftReg(int32_t length, cHWSerialOut* output, int32_t order)
    : output_(output),
      length_(length < 0 ? 0 : length),
      order_(order),
      image_(BytesFor(length)),
      shadow_(BytesFor(length)) {}

cShiftReg::~cShiftReg() = default;

int32_t cShiftReg::Send() {
  if (!output_) return 0;
  const int32_t result = output_->Send(image_.data(), length_, order_);
  // The copy is what ImageSent compares against, so a later edit that is undone again counts as
  // unchanged.
  sent_ = image_;
  sentValid_ = true;
  return result;
}

int32_t cShiftReg::Receive() {
  sentValid_ = false;
  return output_ ? output_->Receive(image_.data(), length_, order_) : 0;
}

int cShiftReg::GetBit(int32_t i) const {
  return i >= 0 && i < length_ ? BufferBit(image_.data(), i) : 0;
}

void cShiftReg::SetBit(int32_t i, int bit) {
  if (i >= 0 && i < length_) SetBufferBit(image_.data(), i, bit);
}

// Source bits outside the register arrive as 0. Bits of the buffer at or past `count` keep their
// value, even within the last byte.
void cShiftReg::GetBits(int32_t offset, uint8_t* buffer, int32_t count) const {
  if (!buffer) return;
  for (int32_t i = 0; i < count; ++i) SetBufferBit(buffer, i, GetBit(offset + i));
}

void cShiftReg::SetBits(int32_t offset, const uint8_t* buffer, int32_t count) {
  if (!buffer) return;
  for (int32_t i = 0; i < count; ++i) SetBit(offset + i, BufferBit(buffer, i));
}

void cShiftRegField::Write(uint32_t value) {
  for (int32_t i = 0; i < width_; ++i) reg_.SetBit(offset_ + i, i < 32 ? (value >> i) & 1u : 0);
}

// For a width of 5, "110" sets bits 1 and 2 and gives 6. Text longer than the field loses its
// leading characters.
void cShiftRegField::SetFromString(std::string_view text) {
  const int32_t n = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < width_; ++i) reg_.SetBit(offset_ + i, i < n && text[n - 1 - i] == '1');
}

uint32_t cShiftRegField::GetValue() const {
  uint32_t v = 0;
  for (int32_t i = 0; i < width_ && i < 32; ++i)
    v |= static_cast<uint32_t>(reg_.GetBit(offset_ + i)) << i;
  return v;
}

int32_t cShiftRegField::GetSigned() const {
  uint32_t v = GetValue();
  const int32_t bits = width_ < 32 ? width_ : 32;
  // A 4-bit field holding 1010 reads as 10; its top bit is set, so the upper 28 bits are filled
  // and the result is -6. Widths of 32 and more skip this step, because shifting a 32-bit value by
  // 32 is undefined.
  if (bits > 0 && bits < 32 && ((v >> (bits - 1)) & 1u)) v |= ~0u << bits;
  return static_cast<int32_t>(v);
}

std::string cShiftRegField::ToString() const {
  std::string text;
  text.reserve(static_cast<size_t>(width_));
  for (int32_t i = width_ - 1; i >= 0; --i) text.push_back(reg_.GetBit(offset_ + i) ? '1' : '0');
  return text;
}

cOstrelShiftReg::cOstrelShiftReg(int32_t length, cHWSerialOut* output, int32_t order,
                                 cHWSerialOut* prefixOutput, uint32_t prefix, int32_t prefixLength,
                                 int32_t repeat)
    : cShiftReg(length, output, order),
      prefixOutput_(prefixOutput),
      prefix_(BytesFor(prefixLength), static_cast<uint8_t>(prefix & 0xFF)),
      prefixLength_(prefixLength < 0 ? 0 : prefixLength),
      repeat_(repeat) {}

int32_t cOstrelShiftReg::SendPrefix() {
  return prefixOutput_ ? prefixOutput_->Send(prefix_.data(), prefixLength_, Order()) : 0;
}

// The prefix goes out once, ahead of the repeats, and its result is not used. The answer is that
// of the last repeat, or 0 when there is none.
int32_t cOstrelShiftReg::Send() {
  SendPrefix();
  int32_t result = 0;
  for (int32_t i = 0; i < repeat_; ++i) result = cShiftReg::Send();
  return result;
}

int32_t cOstrelShiftReg::Receive() {
  SendPrefix();
  int32_t result = cShiftReg::Receive();
  // An output that swaps image and chip contents, as the Ostrel shifter does, leaves the old image
  // in the chip, so sending again puts back the bits just read. The base Send is named explicitly
  // to avoid a second prefix.
  for (int32_t i = 0; i < repeat_; ++i) result = cShiftReg::Send();
  return result;
}
