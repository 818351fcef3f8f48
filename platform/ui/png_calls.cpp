/*
 * A function-local static loads the library's calls on the first request; later requests reuse
 * that same result.
 */
#include "platform/ui/png_calls.h"

namespace gfx {

const sPngCalls* PngCalls(std::string* error) {
  static const plat::sLibraryCalls<sPngCalls> loaded = plat::LoadLibraryCalls<sPngCalls>(
      VANTOR_PNG_SONAME, [](plat::cSharedLibrary& library, sPngCalls& calls) {
        VANTOR_PNG_CALLS(VANTOR_FIND_LIBRARY_CALL)
      });
  return loaded.Get(error);
}

}  // namespace gfx
