// The calibration clock record of the HS families (the date and temperature of the clock
// calibration with the 10 MHz reference DAC code), kept in the calibration block and, behind a
// check byte, in display-board NVRAM; and the check byte of such small NVRAM records.
#pragma once
#include <cstdint>

#include "core/time_stamp.h"

class cHwNvRam;
class cHwNvRamStream;

namespace Velmar {

#pragma pack(push, 1)
struct sCalClockRecord {
  sTimeStamp date;
  float temperature;
  int32_t refClockDac;  // 10 MHz reference clock DAC code
};
#pragma pack(pop)
static_assert(sizeof(sCalClockRecord) == 16);

// The check byte of a record whose stored bytes sum to `sum` (modulo 256): 63 minus the sum.
constexpr uint8_t NvRecordCheckByte(uint8_t sum) { return static_cast<uint8_t>(63 - sum); }

// The record from the stream when the check cell matches it (false: none, `out` undefined).
bool ReadCalClockRecord(cHwNvRamStream* stream, cHwNvRam* check, sCalClockRecord* out);
// The record into the stream and its check byte into the cell.
void WriteCalClockRecord(cHwNvRamStream* stream, cHwNvRam* check, const sCalClockRecord& r);

}  // namespace Velmar
