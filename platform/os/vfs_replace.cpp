// Durable replacement of a file on the instrument's drives.
#include <sys/stat.h>

#include <cerrno>

#include "platform/os/host_file.h"
#include "platform/os/vfs.h"
#include "platform/os/vfs_internal.h"
#include "platform/os/win_error.h"

namespace plat::vfs {

using namespace detail;

// On failure the last error is set and `problem`, if given, gets the path and a reason; on success
// `problem` is left untouched.
bool ReplaceFileContents(std::string_view path, std::string_view data, std::string* problem) {
  const std::string typed(path);
  Resolved r;
  if (!Resolve(path, r)) {
    if (problem) *problem = typed + ": not a usable path";
    return false;
  }
  auto refuse = [&](DWORD error, const char* why) {
    if (problem) *problem = r.winPath + ": " + why;
    SetLastError(error);
    return false;
  };
  // stat follows links, so a link without a target counts as missing here, though its folder was
  // found.
  struct stat st {};
  const bool exists = ::stat(r.hostPath.c_str(), &st) == 0;
  if (!exists && !r.parentExists) {
    struct stat parent {};
    const bool fileInPlace =
        ::stat(HostParent(r.hostPath).c_str(), &parent) == 0 && !S_ISDIR(parent.st_mode);
    return refuse(ERROR_PATH_NOT_FOUND, fileInPlace ? "a file is in the place of its folder"
                                                    : "its folder does not exist");
  }
  if (exists && S_ISDIR(st.st_mode)) return refuse(ERROR_ACCESS_DENIED, "a folder is in its place");
  // Asked here because a host rename needs write permission on the folder, not on the file it
  // replaces.
  if (exists && (AttributesOf(r.hostPath, st) & FILE_ATTRIBUTE_READONLY))
    return refuse(ERROR_ACCESS_DENIED, "the file is read-only");

  DWORD stored = 0;
  const bool hasStored = exists && ReadStoredAttributes(r.hostPath, stored);
  std::string temp;
  ReplaceOptions options;
  // Puts the old attributes, plus the archive bit, on the temporary file ahead of the rename, and
  // keeps its name for the clean-up below.
  options.beforeRename = [&](const std::string& tempPath, FileProblem*) {
    temp = tempPath;
    if (hasStored) WriteStoredAttributes(tempPath, stored | FILE_ATTRIBUTE_ARCHIVE);
    return true;
  };
  FileProblem failure;
  if (!ReplaceFile(r.hostPath, data, &failure, options)) {
    // An empty `temp` means the hook never ran, so nothing was stored under that name.
    if (!temp.empty()) ForgetStoredAttributes(temp);
    // Relies on the text starting with the host path, which is swapped for the Windows one.
    if (problem) *problem = r.winPath + failure.text.substr(r.hostPath.size());
    // Without an errno, EIO stands in and gives ERROR_GEN_FAILURE.
    SetLastErrorFromErrno(failure.error != 0 ? failure.error : EIO, r.hostPath);
    return false;
  }
  // The old record goes first, then the temporary file's record takes the final name.
  if (hasStored) {
    ForgetStoredAttributes(r.hostPath);
    MoveStoredAttributes(temp, r.hostPath);
  }
  SetLastError(ERROR_SUCCESS);
  return true;
}

}  // namespace plat::vfs
