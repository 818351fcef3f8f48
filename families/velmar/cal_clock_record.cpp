/*
 * Moves the record between NVRAM and memory: both directions rewind the stream first and then take
 * its checksum over the same 16 packed bytes.
 */
#include "families/velmar/cal_clock_record.h"

#include "acquisition/nvram.h"

namespace Velmar {

bool ReadCalClockRecord(cHwNvRamStream* stream, cHwNvRam* check, sCalClockRecord* out) {
  if (!stream || !check || !out) return false;
  stream->Rewind();
  stream->Read(out, sizeof *out);
  // Stored bytes summing to 70 give 63 - 70 = -7, kept as 249.
  return check->Read() == NvRecordCheckByte(stream->Checksum(sizeof *out));
}

void WriteCalClockRecord(cHwNvRamStream* stream, cHwNvRam* check, const sCalClockRecord& r) {
  if (!stream || !check) return;
  stream->Rewind();
  stream->Write(&r, sizeof r);
  check->Write(NvRecordCheckByte(stream->Checksum(sizeof r)));
}

}  // namespace Velmar
