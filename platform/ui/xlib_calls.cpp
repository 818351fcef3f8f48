/*
 * Fills the table of X functions once, in a function-local static, and answers later calls from
 * that result.
 */
#include "platform/ui/xlib_calls.h"

namespace ui {

const sXlibCalls* XlibCalls(std::string* error) {
  static const plat::sLibraryCalls<sXlibCalls> loaded = plat::LoadLibraryCalls<sXlibCalls>(
      VANTOR_XLIB_SONAME, [](plat::cSharedLibrary& library, sXlibCalls& calls) {
        VANTOR_XLIB_CALLS(VANTOR_FIND_LIBRARY_CALL)
      });
  return loaded.Get(error);
}

}  // namespace ui
