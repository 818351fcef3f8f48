// The whole setup as one definite-length block of the command language: the payload is the
// setup revision byte 11 followed by the setup image. The writers put the block (as the command
// ":SYST:SET #<d><n>..." or behind a response's own header text) on a session's stream; the reader
// takes a block argument of the expected size from the input stream into the parser's arena.
#pragma once
#include <cstdint>

#include "remote/lang/pxl_base.h"

struct pxl_stream;
struct sPxlArena;

constexpr uint8_t kSetupBlockRevision = 11;

// A block to write: the response's header text (empty for the command form) and the data.
struct sSetupBlockResponse {
  int32_t headerLength;
  const char* header;
  int32_t length;
  const uint8_t* data;
};

// A block argument: its expected size and a flag byte (set: the argument is not allowed here).
struct sSetupBlockArgument {
  int32_t expectedSize;
  uint8_t flag;
};
struct sSetupBlockResult {
  int32_t zero;
  int32_t bytesRead;
  uint8_t* buffer;
};

// 0, or PXL_ERR_BLOCK_LENGTH (nothing written) when the payload's length needs more than nine
// digits.
pxl_status WriteSetupBlockCommand(pxl_stream* session, const sSetupBlockResponse& block);
pxl_status WriteSetupBlockResponse(pxl_stream* session, const sSetupBlockResponse& block);
// 0; PXL_ERR_BAD_BLOCK for a flagged argument (before anything is read); PXL_ERR_TOO_MUCH_DATA
// when the arena has no room; PXL_ERR_BLOCK_LENGTH when the input ends before the expected size,
// the stream's own status when its read fails.
pxl_status ReadSetupBlockArgument(const sSetupBlockArgument& argument, sSetupBlockResult* result,
                                  pxl_stream* input, sPxlArena* arena);
