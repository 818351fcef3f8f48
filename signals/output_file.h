// Creating the output file of a waveform or image save: the path is checked, the file created for
// writing (always overwriting), and a failure shown to the user as its numbered message with the
// path. A duplicate or read-only target may be retried once after the path is prepared (its
// read-only mark taken away).
#pragma once
#include <cstdint>
#include <string_view>

#include "core/file_utils.h"

// The open file, or an empty handle (the instrument's -1) after a failure. `length` is the number
// of bytes the caller means to write (not checked here). With `retry`, a duplicate-name (104) or
// read-only (111) failure prepares the path and tries once more; without it those two fail
// silently.
FileHandle CreateOutputFile(std::string_view path, uint32_t length, bool retry);
