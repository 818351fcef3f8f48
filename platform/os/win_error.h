// Host errno values turned into the Windows error numbers that the instrument's code compares
// against and turns into its own file error codes. Every failing operation of the layer reports
// through here, so one table decides what a failure looks like to the instrument.
#pragma once
#include <string_view>

#include "platform/os/wintypes.h"

namespace plat {

// The Windows number for an errno value: ENOENT 2, ENOTDIR 3, EACCES/EPERM/EISDIR 5,
// EROFS 19, ENOSPC 112, ENOTEMPTY 145, EEXIST 183, ENAMETOOLONG 206, and so on; 0 for 0.
// Values without a closer match give ERROR_GEN_FAILURE (31).
DWORD Win32FromErrno(int err);

// As above, for a failure on `hostPath`: a missing file whose folder is missing as well is
// ERROR_PATH_NOT_FOUND (3), as Windows tells the two apart.
DWORD Win32FromErrnoForPath(int err, std::string_view hostPath);

// Sets the thread's last error from errno (or from `err`) and returns the Windows number.
DWORD SetLastErrorFromErrno();
DWORD SetLastErrorFromErrno(int err);
DWORD SetLastErrorFromErrno(int err, std::string_view hostPath);

}  // namespace plat
