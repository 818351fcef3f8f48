// The PNG library's functions the PNG reader and writer call, found in the library when the
// first picture is read or written as PNG: a run that does neither never maps it (nor the
// compression library it brings).
#pragma once
#include <png.h>

#include <string>

#include "platform/os/shared_library.h"

namespace gfx {

#define VANTOR_PNG_CALLS(X)                                                            \
  X(png_image_begin_read_from_memory) X(png_image_finish_read) X(png_image_free)        \
  X(png_image_write_to_memory)

struct sPngCalls {
  VANTOR_PNG_CALLS(VANTOR_LIBRARY_CALL_MEMBER)
};

// The library's functions, the library loaded at the first call; null, with the reason in
// *error, when it or one of its functions cannot be found.
const sPngCalls* PngCalls(std::string* error);

}  // namespace gfx
