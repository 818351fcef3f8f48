// Fuzz target for the mask file reader and its SETUP block runner (layout in
// fuzz/mask_fuzz_input.h).
#include <cstddef>
#include <cstdint>

#include "fuzz/mask_fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  mask_fuzz::RunOne(data, size);
  return 0;
}
