/*
 * Keeps one error code per thread, so threads never overwrite each other's.
 */
#include "platform/os/wintypes.h"

namespace plat {
namespace {
thread_local DWORD t_lastError = ERROR_SUCCESS;
}
DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD code) { t_lastError = code; }
}  // namespace plat
