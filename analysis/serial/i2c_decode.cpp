/*
 * Turns the bits of one I2C frame into annotations, either as whole words or bit by bit. Both
 * layouts walk the frame through the shared read position readPos_, so each read must come in wire
 * order, and both stop when the frame runs out of bits.
 */
#include "analysis/serial/i2c_decode.h"

#include <cstdio>
#include <string>

cI2CDecode g_I2CDecode;

namespace {
constexpr int32_t kAddressBits = 7;
constexpr int32_t kI2cDecodeByteBits = 8;
constexpr uint32_t kTenBitPrefix = 0x1E;  // 11110 in the top five bits of the first byte
}  // namespace

void cI2CDecode::TrimFrameEnd() {
  // A frame from 10 to 28 becomes 10 to 27 with length 18; a one-bit frame stays as it is.
  if (frameFirst_ < frameLast_) {
    --frameLast_;
    frameLength_ = frameLast_ - frameFirst_ + 1;
  }
}

bool cI2CDecode::ShowAcknowledge() {
  uint32_t value = 0;
  int32_t read = 1;
  if (ReadBits(&value, &read) != 1) return false;
  const int32_t at = ListIndex(readPos_ - 1);
  // The receiver acknowledges by pulling the line low, so a 1 means no acknowledge. It still
  // returns true, and decoding goes on.
  if (value)
    AnnotateFirstFit({"Missing Ack", "NoAck", "NA"}, at, at);
  else
    AnnotateFirstFit({"Ack", "A"}, at, at);
  return true;
}

int32_t cI2CDecode::Decode() {
  uint32_t first = 0;
  int32_t read = kI2cDecodeByteBits;
  if (ReadBits(&first, &read) != 1) {
    Annotate("", frameFirst_, frameLast_);
    return 0;
  }
  uint32_t address = first >> 1;
  const bool isRead = (first & 1u) != 0;
  // For the bytes 0xF2 and 0x34 the prefix matches, bits 2 and 1 of the first give 01, and the
  // address is 0x134. The acknowledge between them is read only to reach the second byte.
  if ((first >> 3) == kTenBitPrefix) {
    uint32_t ack = 0, low = 0;
    int32_t one = 1, eight = kI2cDecodeByteBits;
    if (ReadBits(&ack, &one) != 1 || ReadBits(&low, &eight) != 1) return 0;
    address = (((first >> 1) & 3u) << kI2cDecodeByteBits) | low;
  }
  const std::string text = FormatWord(address, kI2cDecodeByteBits);
  const char* direction = isRead ? "Read" : "Write";
  const char* shortDirection = isRead ? "Rd" : "Wr";
  char full[64], medium[48], brief[40];
  std::snprintf(full, sizeof full, "ADDR:%s - %s", text.c_str(), direction);
  std::snprintf(medium, sizeof medium, "%s - %s", text.c_str(), shortDirection);
  std::snprintf(brief, sizeof brief, "%s%s", text.c_str(), shortDirection);
  // Must precede ShowAcknowledge, which moves readPos_ on, so that the label ends at the last
  // address or direction bit.
  AnnotateFirstFit({full, medium, brief, text.c_str()}, frameFirst_, ListIndex(readPos_ - 1));
  if (!ShowAcknowledge()) return 0;
  while (DecodeWord(kI2cDecodeByteBits) == 1)
    if (!ShowAcknowledge()) break;
  return 0;
}

void cI2CDecode::DecodeBits() {
  for (int32_t i = 0; i < kAddressBits; ++i)
    if (ShowBit() == 0) return;
  uint32_t value = 0;
  int32_t read = 1;
  if (ReadBits(&value, &read) != 1) return;
  Annotate(value ? "R" : "W", ListIndex(readPos_ - 1), ListIndex(readPos_ - 1));
  while (ShowAck() != 0)
    for (int32_t i = 0; i < kI2cDecodeByteBits; ++i)
      if (ShowBit() == 0) return;
}
