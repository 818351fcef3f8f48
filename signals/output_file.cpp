/*
 * Creates an output file from a caller's path and turns platform errors into file codes that steer
 * the outcome. The path is made full first, then creation is tried, and a second try follows only
 * after the target's attributes have been dealt with.
 */
#include "signals/output_file.h"

#include <string>

#include "core/user_messages.h"
#include "platform/os/file.h"
#include "platform/os/vfs.h"

namespace {

FileHandle CreateForWriting(const std::string& path, int& code) {
  FileHandle f = CreateFileInDir(path, GENERIC_WRITE, CREATE_ALWAYS);
  // The last error must be read straight after the failed create, before another platform call can
  // replace it.
  code = f ? kFileOk : MapWin32Error(plat::GetLastError());
  if (!f && code == kFileOk) code = kFileErrReadOnly;  // a failure is never reported as success
  return f;
}

// Makes an existing target writable again. 0 or the file error code.
int PreparePath(const std::string& path) {
  const DWORD attributes = plat::vfs::GetFileAttributes(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return kFileOk;  // nothing there yet
  if ((attributes & FILE_ATTRIBUTE_READONLY) == 0) return kFileOk;
  // Only the read-only bit is cleared, so the target's other attributes, such as hidden, survive.
  if (!plat::vfs::SetFileAttributes(path, attributes & ~FILE_ATTRIBUTE_READONLY))
    return MapWin32Error(plat::GetLastError());
  return kFileOk;
}

}  // namespace

FileHandle CreateOutputFile(std::string_view pathIn, uint32_t /*length*/, bool retry) {
  std::string path(pathIn);
  if (MakeFullPath(path) != kFileOk || path.empty()) {
    ShowUserMessageWith(kFileErrNotFound, std::string(pathIn).c_str(), -1);
    return nullptr;
  }
  int code = kFileOk;
  FileHandle f = CreateForWriting(path, code);
  if (f) return f;
  if (code != kFileErrDuplicate && code != kFileErrReadOnly) {
    ShowUserMessageWith(code, path.c_str(), -1);
    return nullptr;
  }
  if (!retry) return nullptr;
  // A target that does not exist also counts as prepared, so the second try still runs.
  const int prepared = PreparePath(path);
  if (prepared != kFileOk) {
    ShowUserMessage(prepared);
    return nullptr;
  }
  f = CreateForWriting(path, code);
  if (!f) ShowUserMessageWith(code, path.c_str(), -1);
  return f;
}
