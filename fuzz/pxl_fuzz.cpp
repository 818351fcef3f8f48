// Fuzz target for the command-language scanner and parser: arbitrary program messages (and bus
// codes) through a complete remote session with the test command tree.
//
// Input layout: the first byte selects the form.
//   bit 0 clear: the rest is text, one byte per input code;
//   bit 0 set:   the rest is read in pairs as 16-bit codes (little-endian), reduced to 0..262,
//                so that END, newline with END, GET, device clear and the query conditions occur;
//   bit 1 set:   the session traces through the debug reporter.
#include <cstddef>
#include <cstdint>

#include "fuzz/pxl_fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pxl_fuzz::RunOne(data, size);
  return 0;
}
