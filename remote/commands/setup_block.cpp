/*
 * Writes a setup as a length-prefixed block and reads such an argument from a stream. Both writers
 * go through WriteBlock, which checks the length, then puts the lead text, the block header, the
 * revision byte and the data in that order. The reader collects the expected number of bytes into
 * arena memory and does not interpret them.
 */
#include "remote/commands/setup_block.h"

#include <cstdio>
#include <cstring>

#include "remote/lang/pxl_parser.h"
#include "remote/lang/pxl_scan.h"
#include "remote/lang/pxl_stream.h"

namespace setup_block {

// A definite-length header names its digit count with one digit.
constexpr int32_t kMaxLengthDigits = 9;
constexpr char kCommand[] = ":SYST:SET ";

// "#", the digit count and the payload's length, for a payload of length + 1 bytes.
bool BlockHeader(int32_t length, char* header, size_t size) {
  // The extra byte is the revision; the sum is made in 64 bits so that the largest int32_t does
  // not overflow. A length of 1023 gives 1024 and the header "#41024".
  const long long payload = static_cast<long long>(length) + 1;
  char digits[16];
  const int d = std::snprintf(digits, sizeof digits, "%lld", payload);
  if (length < 0 || d <= 0 || d > kMaxLengthDigits) return false;
  std::snprintf(header, size, "#%d%s", d, digits);
  return true;
}

pxl_status WriteBlock(pxl_stream* session, const char* lead, int32_t leadLength,
                      const sSetupBlockResponse& block) {
  char header[2 + kMaxLengthDigits + 1];
  if (!BlockHeader(block.length, header, sizeof header)) return PXL_ERR_BLOCK_LENGTH;
  if (leadLength > 0) pxl_put_block(session, lead, leadLength);
  pxl_put_block(session, header, static_cast<int32_t>(std::strlen(header)));
  pxl_put_block(session, &kSetupBlockRevision, 1);
  if (block.length > 0) pxl_put_block(session, block.data, block.length);
  return PXL_OK;
}

}  // namespace setup_block

pxl_status WriteSetupBlockCommand(pxl_stream* session, const sSetupBlockResponse& block) {
  // The size less one keeps the array's closing NUL out of the stream.
  return setup_block::WriteBlock(session, setup_block::kCommand,
                                 static_cast<int32_t>(sizeof setup_block::kCommand - 1), block);
}

pxl_status WriteSetupBlockResponse(pxl_stream* session, const sSetupBlockResponse& block) {
  return setup_block::WriteBlock(session, block.header, block.header ? block.headerLength : 0,
                                 block);
}

pxl_status ReadSetupBlockArgument(const sSetupBlockArgument& argument, sSetupBlockResult* result,
                                  pxl_stream* input, sPxlArena* arena) {
  if (argument.flag != 0) return PXL_ERR_BAD_BLOCK;
  if (argument.expectedSize < 0) return PXL_ERR_BLOCK_LENGTH;
  // The allocation is rounded up to an even size, so 5 becomes 6 and 6 stays.
  const size_t even = (static_cast<size_t>(argument.expectedSize) + 1) & ~static_cast<size_t>(1);
  auto* buffer = static_cast<uint8_t*>(pxl_arena_alloc(arena, even));
  if (buffer == nullptr) return PXL_ERR_TOO_MUCH_DATA;
  int32_t got = 0;
  // The stream may deliver the block in pieces; each read continues where the last one ended.
  while (got < argument.expectedSize) {
    const int32_t n = input->ops->getBlock(input, buffer + got, argument.expectedSize - got);
    if (n < 0) return static_cast<pxl_status>(n);
    if (n == 0) return PXL_ERR_BLOCK_LENGTH;
    got += n;
  }
  *result = {0, got, buffer};
  return PXL_OK;
}
