/*
 * Translates errno values through one switch and stores the result as the calling thread's last
 * error. When a path is given, ENOENT is refined by looking at the folder on the host; without one
 * it is always ERROR_FILE_NOT_FOUND.
 */
#include "platform/os/win_error.h"

#include <cerrno>
#include <string>
#include <sys/stat.h>

namespace plat {

DWORD Win32FromErrno(int err) {
  switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    // Windows also answers access denied when a folder is opened as a file, hence EISDIR here.
    case EACCES:
    case EPERM:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case EROFS: return ERROR_WRITE_PROTECT;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case EBUSY:
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    case EAGAIN: return ERROR_LOCK_VIOLATION;
    case EFBIG: return ERROR_FILE_TOO_LARGE;
    case ENOMEDIUM:
    case ENODEV:
    case ENXIO: return ERROR_NOT_READY;
    case ELOOP: return ERROR_CANT_RESOLVE_FILENAME;
    case EPIPE: return ERROR_BROKEN_PIPE;
    case ENOSYS: return ERROR_CALL_NOT_IMPLEMENTED;
    case EOPNOTSUPP: return ERROR_NOT_SUPPORTED;
    case ETIMEDOUT: return ERROR_TIMEOUT;
    case EIO:
    default: return ERROR_GEN_FAILURE;
  }
}

// The folder is looked at after the failure, so the answer reflects the disk as it is now.
DWORD Win32FromErrnoForPath(int err, std::string_view hostPath) {
  if (err != ENOENT) return Win32FromErrno(err);
  // Trailing slashes go first, so that "/a/b/" yields the folder "/a" and not "/a/b".
  std::string parent(hostPath);
  while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
  auto slash = parent.rfind('/');
  // A bare name lies in the process's working directory, which is not checked.
  if (slash == std::string::npos) return ERROR_FILE_NOT_FOUND;
  // "/x" keeps the single slash as its folder, where a plain cut would leave an empty path.
  parent.resize(slash == 0 ? 1 : slash);
  struct stat st {};
  // A file in the folder's place counts as a missing folder.
  if (::stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ERROR_PATH_NOT_FOUND;
  return ERROR_FILE_NOT_FOUND;
}

// Call it straight after the failing call, before anything else can change errno.
DWORD SetLastErrorFromErrno() { return SetLastErrorFromErrno(errno); }

DWORD SetLastErrorFromErrno(int err) {
  DWORD code = Win32FromErrno(err);
  SetLastError(code);
  return code;
}

DWORD SetLastErrorFromErrno(int err, std::string_view hostPath) {
  DWORD code = Win32FromErrnoForPath(err, hostPath);
  SetLastError(code);
  return code;
}

}  // namespace plat
