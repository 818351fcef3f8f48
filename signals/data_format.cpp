/*
 * Maps type numbers to six shared constant descriptors, and descriptors to header codes.
 */
#include "signals/data_format.h"

namespace {
constexpr sDataFormat kFormats[6] = {
    {0, {127, 126, 125, 124}, -128},
    {1, {0x7E00, 0x7C00, 0x7A00, 0x7800}, -32736},
    {1, {0xFE00, 0xFC00, 0xFA00, 0xF800}, 0},
    {2, {0x7E000000, 0x7C000000, 0x7A000000, 0x78000000}, 0},
    {2, {-1, 0, 0, -2}, 0},
    {2, {0, 0, 0, 0x1FFFFF}, 0},
};
}  // namespace

const sDataFormat* FormatDescriptorForType(int32_t type) {
  if (type < 0 || type > 5) type = kFormatSigned16;
  return &kFormats[type];
}

int32_t DataFormatCode(const sDataFormat* format) {
  if (format == nullptr) return 1;
  if (format->sizeClass == 0) return 0;
  if (format->sizeClass == 2) return 3;
  // Both two-byte descriptors have size class 1, so the address alone tells them apart: pass the
  // table's own pointer, since a copy of the unsigned one would give 1.
  if (format == &kFormats[kFormatUnsigned16]) return 2;
  return 1;
}
