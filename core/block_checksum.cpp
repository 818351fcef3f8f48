/*
 * Sums the bytes of a block modulo 256 and sets its checksum word from that sum.
 */
#include "core/block_checksum.h"

#include <cstring>

namespace {
uint8_t ByteSum(const void* block, size_t byteCount) {
  const uint8_t* p = static_cast<const uint8_t*>(block);
  uint32_t sum = 0;
  for (size_t i = 0; i < byteCount; ++i) sum += p[i];
  return static_cast<uint8_t>(sum);
}
}  // namespace

void SetBlockChecksum(void* block, void* checksumWord, size_t byteCount) {
  uint8_t* word = static_cast<uint8_t*>(checksumWord);
  // The word lies inside the summed block, so it must hold 1 before the sum: s = 241 then gives
  // high byte 15.
  word[0] = 1;
  word[1] = 0;
  const uint8_t s = ByteSum(block, byteCount);
  word[1] = static_cast<uint8_t>(256u - s);
}

bool ChecksumIsZero(const void* block, size_t byteCount) { return ByteSum(block, byteCount) == 0; }

void ZeroWords(uint32_t* words, size_t count) {
  if (count) std::memset(words, 0, count * sizeof(uint32_t));
}
