// The byte-sum checksum that guards setup, calibration and probe data blocks: a block is valid
// when all its bytes, its 16-bit checksum word included, add up to 0 modulo 256. The checksum
// word's low byte is always 1, so a block of zeros never passes for a valid one.
#pragma once
#include <cstddef>
#include <cstdint>

// Sets the 16-bit little-endian checksum word, which lies inside the block, so that the byte sum
// of the block's `byteCount` bytes is 0 modulo 256: the word becomes ((256 - s) mod 256) x 256 + 1,
// where s is the sum with the word set to 1.
void SetBlockChecksum(void* block, void* checksumWord, size_t byteCount);
// True when the byte sum of the block is 0 modulo 256.
bool ChecksumIsZero(const void* block, size_t byteCount);
// Sets `count` 32-bit words to 0.
void ZeroWords(uint32_t* words, size_t count);
