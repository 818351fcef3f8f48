// Fuzz target for the waveform file readers: binary waveform files and text waveforms (layout in
// fuzz/wfm_fuzz_input.h).
#include <cstddef>
#include <cstdint>

#include "fuzz/wfm_fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  wfm_fuzz::RunOne(data, size);
  return 0;
}
