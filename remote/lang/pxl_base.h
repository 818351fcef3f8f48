// Common ground of the command-language library: the status type every operation returns and
// the conventions every component follows (operation slots, version check, reserved slots).
#pragma once

#include <cstdint>

// Result of every library operation and of every command handler: 0 success, negative codes
// are the library's own, positive codes are instrument message numbers.
using pxl_status = int16_t;

// Status codes the library itself produces (the error table maps them to standard errors).
inline constexpr pxl_status PXL_OK = 0;
inline constexpr pxl_status PXL_ERR_NO_MEMORY =
    -5;  // an allocation failed, or a number has too many digits
inline constexpr pxl_status PXL_ERR_BAD_CALL =
    -56;  // reserved slot, missing object or name, unknown name
inline constexpr pxl_status PXL_ERR_DEBUG_NAME = -78;  // the debug reporter does not know the name

// Every component begins with its operations. Slot 0 answers the version times 100; a
// component accepts a partner or a record whose version has the same hundreds as its own.
inline bool pxl_version_compatible(int32_t own, int32_t other) {
  return other - other % 100 == own - own % 100;
}

// The operation held by every reserved slot: it does nothing and answers -56.
pxl_status pxl_reserved_op(void*);
using pxl_reserved_fn = pxl_status (*)(void*);

// Generic function pointer used where the library stores callbacks of several signatures
// under a name; the caller casts back to the signature the name stands for.
using pxl_fn = void (*)();
