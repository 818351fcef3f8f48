/*
 * Turns the sampled bits of one CAN frame into labelled spans over the bus bits. Decode first lets
 * Destuff build a list of the bits that are not stuff bits, makes the base class read through that
 * list, and then reads the fields in order. Positions count destuffed bits, and ListIndex turns
 * them back into bus bits for drawing. A read that runs out of bits ends the decoding, and a stuff
 * error found by Destuff is marked at that point. The checksum is computed over the same destuffed
 * bits.
 */
#include "analysis/serial/can_decode.h"

#include <algorithm>
#include <cstdio>

cCANDecode g_CANDecode;

namespace {
// Thirteen bits are the 11 identifier bits, the bit after them and IDE at position 12, so a frame
// that passes this limit is long enough to reach IDE if it holds no stuff bits.
constexpr int32_t kMinFrameBits = 13;
constexpr int32_t kIdBits = 11;
constexpr int32_t kExtIdBits = 18;
constexpr int32_t kIdePosition = 12;
constexpr int32_t kBaseRtrPosition = 11;
constexpr int32_t kExtRtrPosition = 31;
constexpr int32_t kBaseDlcEnd = 18;  // ID, RTR, IDE, r0, DLC
constexpr int32_t kExtDlcEnd = 38;   // BaseID, SRR, IDE, ExtID, RTR, r1, r0, DLC
constexpr int32_t kDlcBits = 4;
constexpr int32_t kMaxDataBytes = 8;
constexpr int32_t kByteBits = 8;
constexpr int32_t kCrcBits = 15;
constexpr uint32_t kCrcPolynomial = 0x4599;
constexpr int32_t kStuffRun = 5;
}  // namespace

// Shifts the bits through a 15-bit register, first bit first. Leading zeros leave it at 0, and a
// single 1 gives 0x4599. A count of 0 returns 0.
uint32_t CanCrc15(const uint8_t* bits, int32_t count) {
  uint32_t crc = 0;
  for (int32_t i = 0; i < count; ++i) {
    // The top bit has to be read before the shift below, which masks it away.
    const uint32_t next = (bits[i] ? 1u : 0u) ^ ((crc >> (kCrcBits - 1)) & 1u);
    crc = (crc << 1) & ((1u << kCrcBits) - 1);
    if (next) crc ^= kCrcPolynomial;
  }
  return crc;
}

int32_t cCANDecode::Destuff() {
  kept_.clear();
  const auto value = [this](int32_t k) { return bits_[kept_[k]].bit ? 1 : 0; };
  // The fields end where the bits so far say: the identifier extension bit, then the data length.
  int32_t needed = kIdePosition + 1;
  bool lengthKnown = false;
  // The run starts at 1 because the start of frame is not in the list. Four dominant identifier
  // bits therefore complete a run of five, and the fifth bus bit is a stuff bit.
  int32_t run = 1, runValue = 0;  // the dominant start of frame
  int32_t i = frameFirst_;
  for (;;) {
    // The target grows twice as bits arrive. A base data frame with DLC 2 goes from 13 to 18, then
    // to 18 + 16 + 15 = 49, and the third time the loop ends.
    if (static_cast<int32_t>(kept_.size()) == needed) {
      if (needed == kIdePosition + 1) {
        needed = value(kIdePosition) ? kExtDlcEnd : kBaseDlcEnd;
        continue;
      }
      if (!lengthKnown) {
        lengthKnown = true;
        uint32_t dlc = 0;
        for (int32_t k = needed - kDlcBits; k < needed; ++k) dlc = (dlc << 1) | value(k);
        const bool remote = value(needed == kExtDlcEnd ? kExtRtrPosition : kBaseRtrPosition) != 0;
        const int32_t bytes =
            remote ? 0 : std::min<int32_t>(static_cast<int32_t>(dlc), kMaxDataBytes);
        needed += kByteBits * bytes + kCrcBits;
        continue;
      }
      break;
    }
    // The frame ended before its fields did. That is a short frame and not a stuff error, so the
    // reads in Decode simply run out.
    if (i > frameLast_) return -1;
    const int32_t b = bits_[i].bit ? 1 : 0;
    if (run == kStuffRun) {
      // A sixth equal bit breaks the rule, and kept_ ends before it.
      if (b == runValue) return i;
      // The stuff bit is not kept, but it counts as the first bit of the next run.
      runValue = b;
      run = 1;
      ++i;
      continue;
    }
    kept_.push_back(i);
    run = b == runValue ? run + 1 : 1;
    runValue = b;
    ++i;
  }
  // The loop stops at the last CRC bit without looking further, so a run of five that ends there
  // still has its stuff bit ahead, which must not be taken for the delimiter.
  if (run == kStuffRun && i <= frameLast_) {
    if ((bits_[i].bit ? 1 : 0) == runValue) return i;
    ++i;
  }
  if (i <= frameLast_) kept_.push_back(i);  // the CRC delimiter
  return -1;
}

void cCANDecode::MarkStuffError(int32_t fieldStart) {
  if (stuffError_ < 0) return;
  // If no bit of the field was kept, there is no start to map, and the mark covers the offending
  // bit alone.
  const int32_t first = fieldStart < Readable() ? ListIndex(fieldStart) : stuffError_;
  AnnotateFirstFit({kCanStuffErrorText, kCanStuffErrorShortText}, first, stuffError_);
}

bool cCANDecode::Field(int32_t bits, const char* name) {
  const int32_t start = readPos_;
  if (DecodeNamedField(bits, name) == 1) return true;
  MarkStuffError(start);
  return false;
}

int32_t cCANDecode::Decode() {
  if (frameLength_ < kMinFrameBits) {
    Annotate(kCanInvalidFrameText, frameFirst_, frameLast_);
    return 0;
  }
  stuffError_ = Destuff();
  ReadThrough(&kept_);
  readPos_ = 0;
  const auto value = [this](int32_t k) { return bits_[ListIndex(k)].bit ? 1 : 0; };
  // When IDE was not reached, the base branch is taken and its reads stop where the bits end.
  const bool extended = Readable() > kIdePosition && value(kIdePosition) != 0;
  bool remote = false;
  if (extended) {
    if (!Field(kIdBits, "BaseID") || !Field(1, "SRR") || !Field(1, "IDE") ||
        !Field(kExtIdBits, "ExtID") || !Field(1, "RTR"))
      return 0;
    remote = value(kExtRtrPosition) != 0;
    if (!Field(1, "r1") || !Field(1, "r0")) return 0;
  } else {
    if (!Field(kIdBits, "ID") || !Field(1, "RTR")) return 0;
    remote = value(kBaseRtrPosition) != 0;
    if (!Field(1, "IDE") || !Field(1, "r0")) return 0;
  }
  int32_t start = readPos_;
  uint32_t dlc = 0;
  int32_t read = kDlcBits;
  if (ReadBits(&dlc, &read) != 1) {
    MarkStuffError(start);
    return 0;
  }
  char text[48];
  std::snprintf(text, sizeof text, "DLC:%u", dlc);
  Annotate(text, ListIndex(start), ListIndex(readPos_ - 1));
  const int32_t bytes = remote ? 0 : std::min<int32_t>(static_cast<int32_t>(dlc), kMaxDataBytes);
  for (int32_t n = 0; n < bytes; ++n) {
    start = readPos_;
    if (DecodeWord(kByteBits) != 1) {
      MarkStuffError(start);
      return 0;
    }
  }
  start = readPos_;
  uint32_t crc = 0;
  read = kCrcBits;
  if (ReadBits(&crc, &read) != 1) {
    MarkStuffError(start);
    return 0;
  }
  // The start of frame is added by hand because the CRC covers it. The loop then takes every
  // destuffed bit before the CRC field, whose first position is start.
  std::vector<uint8_t> covered(1, 0);  // the start of frame
  for (int32_t k = 0; k < start; ++k) covered.push_back(static_cast<uint8_t>(value(k)));
  const int32_t first = ListIndex(start), last = ListIndex(readPos_ - 1);
  if (CanCrc15(covered.data(), static_cast<int32_t>(covered.size())) == crc) {
    std::snprintf(text, sizeof text, "CRC:%u", crc);
    Annotate(text, first, last);
  } else {
    std::snprintf(text, sizeof text, kCanCrcErrorText, crc);
    AnnotateFirstFit({text, kCanCrcErrorShortText}, first, last);
  }
  // The result can be ignored since nothing follows. If the stuff bit after the CRC was wrong, no
  // delimiter was kept, so this read fails and marks that bit.
  Field(1, "CRC Del");
  return 0;
}
