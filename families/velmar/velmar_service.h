// The Velmar board's remote service tools: the board temperature and raw access to the
// registers and bytes of the memory-controller chips, by chip number or on the chip the
// memory-controller debug page selects (the chip control of group 41, which :DEBug:QUILlon:ID
// sets too). A failed access (a chip that is not there, a register the
// map refuses, a range outside the chip's 4096-byte window) reports status event 137 and changes
// nothing; a read then replies 0 and a block read hands an empty block. Every body answers 0.
#pragma once
#include <cstdint>

struct sServiceBlockReply;

namespace Velmar {

constexpr int32_t kMemCtlDebugGroup = 41;
// The status event of a failed chip access.
constexpr int32_t kChipAccessFailedEvent = 137;
// The chip window the byte tools reach, and the block buffer.
constexpr int64_t kChipWindowBytes = 4096;

// The command's chip and register numbers (the node value table's entries 0 and 1).
struct sChipParams {
  const int16_t* values = nullptr;
  int32_t Chip() const { return values ? values[0] : -1; }
  int32_t Register() const { return values ? values[1] : -1; }
};

// Pauses a running acquisition, then replies the board temperature "%4.1f".
uint32_t ServiceTemperature(intptr_t context, const char** reply);
uint32_t ServiceNoReply(intptr_t context, const char** reply);

uint32_t ServiceWriteChipReg(intptr_t context, sChipParams params, int64_t value, int64_t flag);
uint32_t ServiceReadChipReg(intptr_t context, sChipParams params, const char** reply);
uint32_t ServiceWriteChipByte(intptr_t context, sChipParams params, int64_t offset, int64_t value);
uint32_t ServiceReadChipByte(intptr_t context, sChipParams params, int64_t offset,
                             const char** reply);
uint32_t ServiceFillChipBytes(intptr_t context, sChipParams params, int64_t offset, int64_t value,
                              int64_t count);
uint32_t ServiceReadChipBlock(intptr_t context, sChipParams params, int64_t offset, int64_t count,
                              sServiceBlockReply* reply);

// The debug page's chip; -1 when its control is not there.
int32_t SelectedServiceChip();
uint32_t ServiceWriteSelChipByte(intptr_t context, int64_t offset, int64_t value);
uint32_t ServiceReadSelChipByte(intptr_t context, int64_t offset, const char** reply);
uint32_t ServiceFillSelChipBytes(intptr_t context, int64_t offset, int64_t value, int64_t count);
uint32_t ServiceReadSelChipBlock(intptr_t context, int64_t offset, int64_t count,
                                 sServiceBlockReply* reply);

}  // namespace Velmar
