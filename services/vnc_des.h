// The VNC server's password cipher: one DES block (electronic codebook) whose key schedule reads
// each key byte from its least significant bit up. One process-wide key schedule, set by
// DesSetKey and used by DesBlock; a key set and the blocks that use it must not interleave with
// another user of the cipher.
#pragma once
#include <cstdint>

enum eDesDirection : int32_t { kDesEncrypt = 0, kDesDecrypt = 1 };

void DesSetKey(const uint8_t key[8], int32_t direction);
// May work in place (in == out).
void DesBlock(const uint8_t in[8], uint8_t out[8]);
void DesSaveSchedule(uint32_t schedule[32]);
void DesLoadSchedule(const uint32_t schedule[32]);
