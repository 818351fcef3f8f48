/*
 * Keeps a single folder choice and turns a file kind into the folder its files go to. A new choice
 * is stored only after its full path has been resolved and made current. From then on it overrides
 * the built-in folders for each kind until it is forgotten, and selecting a kind makes the
 * resulting folder current.
 */
#include "remote/commands/disk_directory.h"

#include <cctype>

#include "core/file_utils.h"
#include "platform/os/vfs.h"

namespace {

constexpr int32_t kKindMask = 7;

struct sDiskDirectory {
  std::string path;
  bool set = false;
};
sDiskDirectory& State() {
  static sDiskDirectory state;
  return state;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

std::string DiskDirectoryText() { return State().path; }
bool DiskDirectorySet() { return State().set; }

bool SetDiskDirectory(std::string_view folder) {
  std::string full;
  const std::string before = plat::vfs::GetCurrentDirectory();
  if (!plat::vfs::FullPathName(folder, full) || !plat::vfs::SetCurrentDirectory(full)) {
    // The error is saved first because moving back can overwrite it. The way back is the earlier
    // choice, or without one the directory current on entry.
    const DWORD error = plat::GetLastError();
    plat::vfs::SetCurrentDirectory(State().set ? State().path : before);
    plat::SetLastError(error);
    return false;
  }
  State() = {full, true};
  return true;
}

void ForgetDiskDirectory() { State() = {}; }

std::string GetDiskDirectory(int32_t kind) {
  if (State().set) return State().path;
  if (kind == kFileTypeSet) return "C:\\scope\\setups";
  if (kind == kKindMask) return "C:\\scope\\masks";
  return "C:\\scope\\data";
}

void SelectDiskDirectory(int32_t kind) {
  const std::string folder = GetDiskDirectory(kind);
  if (!State().set) plat::vfs::CreateDirectories(folder);
  plat::vfs::SetCurrentDirectory(folder);
}

bool IsAbsolutePath(std::string_view name) {
  if (!name.empty() && IsSeparator(name[0])) return true;
  return name.size() >= 3 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':' &&
         IsSeparator(name[2]);
}
