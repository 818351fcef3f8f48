// Drive map, path syntax, the current directory and resolution of Windows paths to host paths.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <mutex>
#include <sys/stat.h>

#include "platform/os/config.h"
#include "platform/os/root.h"
#include "platform/os/vfs.h"
#include "platform/os/vfs_internal.h"
#include "platform/os/win_error.h"

namespace plat::vfs {
namespace detail {

bool FoldEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldChar(a[i]) != FoldChar(b[i])) return false;
  return true;
}

bool FoldLess(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    auto x = static_cast<unsigned char>(FoldChar(a[i]));
    auto y = static_cast<unsigned char>(FoldChar(b[i]));
    if (x != y) return x < y;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

std::string HostParent(const std::string& hostPath) {
  auto slash = hostPath.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return hostPath.substr(0, slash);
}

std::string HostName(const std::string& hostPath) {
  auto slash = hostPath.rfind('/');
  return slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
}

}  // namespace detail

using namespace detail;

namespace {

// Longest input looked at: far beyond any path that can succeed, short enough that a hostile
// text costs nothing.
constexpr size_t kMaxInput = 32767;

struct CurrentDir {
  std::mutex lock;
  Parsed dir;  // drive C, no names: "C:\"
};

CurrentDir& Cwd() {
  static CurrentDir c;
  return c;
}

bool VfsPathIsSep(char c) { return c == '\\' || c == '/'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool InvalidNameChar(char c) {
  auto u = static_cast<unsigned char>(c);
  return u < 32 || c == '<' || c == '>' || c == ':' || c == '"' || c == '|' || c == '?' ||
         c == '*';
}

// Adds the names of `rest` to `names`, collapsing "." and ".." (never above the root) and
// dropping trailing dots and blanks of each name.
bool AddNames(std::string_view rest, std::vector<std::string>& names) {
  size_t i = 0;
  while (i <= rest.size()) {
    size_t j = i;
    while (j < rest.size() && !VfsPathIsSep(rest[j])) ++j;
    std::string_view name = rest.substr(i, j - i);
    i = j + 1;
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      if (!names.empty()) names.pop_back();
      continue;
    }
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.remove_suffix(1);
    if (name.empty()) continue;
    if (name.size() > 255) {
      SetLastError(ERROR_FILENAME_EXCED_RANGE);
      return false;
    }
    for (char c : name) {
      if (InvalidNameChar(c)) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
      }
    }
    names.emplace_back(name);
  }
  return true;
}

std::string ConfiguredDrive(char upper) {
  char lower = static_cast<char>(upper + 32);
  std::string key = std::string("drive.") + lower;
  std::string dflt = RootPath(std::string("drives/") + lower);
  std::string dir = config::Get(key, dflt);
  if (!dir.empty() && dir.front() != '/') dir = RootPath(dir);
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

// The real path of `hostPath` where it exists, else the real path of its deepest existing folder
// followed by the names below it. False for a dangling symbolic link, whose target cannot be
// judged.
bool RealHostPath(const std::string& hostPath, std::string& out) {
  char buf[PATH_MAX];
  if (::realpath(hostPath.c_str(), buf)) {
    out = buf;
    return true;
  }
  struct stat st {};
  if (::lstat(hostPath.c_str(), &st) == 0) return false;  // exists, but cannot be followed
  std::string parent = HostParent(hostPath);
  if (parent == hostPath) return false;
  std::string realParent;
  if (!RealHostPath(parent, realParent)) return false;
  out = realParent == "/" ? "/" + HostName(hostPath) : realParent + "/" + HostName(hostPath);
  return true;
}

}  // namespace

namespace detail {

bool Parse(std::string_view path, Parsed& out) {
  if (path.size() > kMaxInput) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  if (path.find('\0') != std::string_view::npos) {
    SetLastError(ERROR_BAD_PATHNAME);
    return false;
  }
  if (path.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  if (path.size() >= 2 && VfsPathIsSep(path[0]) && VfsPathIsSep(path[1])) {
    // "\\.\name" is a device, anything else a network path; neither is a file here.
    SetLastError(IsDevicePath(path) ? ERROR_FILE_NOT_FOUND : ERROR_BAD_NETPATH);
    return false;
  }
  Parsed base;
  {
    std::lock_guard lock(Cwd().lock);
    base = Cwd().dir;
  }
  Parsed p;
  std::string_view rest = path;
  if (path.size() >= 2 && path[1] == ':') {
    if (!IsLetter(path[0])) {
      SetLastError(ERROR_INVALID_NAME);
      return false;
    }
    p.drive = FoldChar(path[0]);
    rest = path.substr(2);
    // "X:name" continues the current directory when X is its drive, else X's root.
    if ((rest.empty() || !VfsPathIsSep(rest[0])) && p.drive == base.drive) p.names = base.names;
  } else if (VfsPathIsSep(path[0])) {
    p.drive = base.drive;
  } else {
    p = base;
  }
  if (!AddNames(rest, p.names)) return false;
  if (JoinWin(p).size() >= MAX_PATH) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  out = std::move(p);
  return true;
}

std::string JoinWin(const Parsed& p) {
  std::string s{p.drive, ':', '\\'};
  for (size_t i = 0; i < p.names.size(); ++i) {
    if (i) s += '\\';
    s += p.names[i];
  }
  return s;
}

bool ResolveParsed(const Parsed& p, Resolved& out) {
  std::string host = DriveHostPath(p.drive);
  if (host.empty()) {
    SetLastError(ERROR_NOT_READY);
    return false;
  }
  Resolved r;
  r.drive = p.drive;
  r.winPath = std::string{p.drive, ':', '\\'};
  bool found = true;  // every name so far exists
  bool parentFound = true;
  for (size_t i = 0; i < p.names.size(); ++i) {
    const std::string& typed = p.names[i];
    std::string name = typed;
    parentFound = found;
    if (found) {
      struct stat st {};
      std::string exact = host + "/" + typed;
      if (::lstat(exact.c_str(), &st) != 0) {
        // Not there as written: look for it without regard to case; the first in byte order
        // wins when several names differ only in case.
        std::string best;
        bool any = false;
        if (DIR* d = ::opendir(host.c_str())) {
          while (dirent* e = ::readdir(d)) {
            std::string_view n = e->d_name;
            if (n == "." || n == "..") continue;
            if (FoldEqual(n, typed) && (!any || n < best)) {
              best = n;
              any = true;
            }
          }
          ::closedir(d);
        }
        if (any) name = best;
        else found = false;
      }
    }
    host += "/" + name;
    if (i) r.winPath += '\\';
    r.winPath += name;
  }
  r.hostPath = std::move(host);
  r.exists = found;
  r.parentExists = p.names.empty() ? true : parentFound;
  out = std::move(r);
  return true;
}

bool HostToWindows(const std::string& realHostPath, std::string& winPath) {
  size_t bestLen = 0;
  bool any = false;
  for (char d = 'A'; d <= 'Z'; ++d) {
    std::string host = DriveHostPath(d);
    if (host.empty()) continue;
    char buf[PATH_MAX];
    if (!::realpath(host.c_str(), buf)) continue;
    std::string real = buf;
    bool inside = realHostPath == real ||
                  (realHostPath.compare(0, real.size(), real) == 0 &&
                   (real == "/" || realHostPath[real.size()] == '/'));
    if (!inside || (any && real.size() <= bestLen)) continue;
    any = true;
    bestLen = real.size();
    std::string rest = realHostPath.substr(real == "/" ? 1 : std::min(realHostPath.size(), real.size() + 1));
    std::replace(rest.begin(), rest.end(), '/', '\\');
    winPath = std::string{d, ':', '\\'} + rest;
  }
  return any;
}

}  // namespace detail

std::string DriveHostPath(char letter) {
  char upper = FoldChar(letter);
  if (upper < 'A' || upper > 'Z') return {};
  std::string dir = ConfiguredDrive(upper);
  if (upper == 'C' && dir.empty()) dir = RootPath("drives/c");
  if (dir.empty()) return {};
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return dir;
  // C: is the instrument's disk: it is always there.
  if (upper == 'C' && MakeDirs(dir)) return dir;
  return {};
}

DWORD GetLogicalDrives() {
  DWORD mask = 0;
  for (char d = 'A'; d <= 'Z'; ++d)
    if (!DriveHostPath(d).empty()) mask |= 1u << (d - 'A');
  return mask;
}

bool IsDevicePath(std::string_view path) {
  return path.size() > 4 && VfsPathIsSep(path[0]) && VfsPathIsSep(path[1]) && path[2] == '.' &&
         VfsPathIsSep(path[3]);
}

bool FullPathName(std::string_view path, std::string& out) {
  Parsed p;
  if (!Parse(path, p)) return false;
  out = JoinWin(p);
  SetLastError(ERROR_SUCCESS);
  return true;
}

std::string GetCurrentDirectory() {
  std::lock_guard lock(Cwd().lock);
  return JoinWin(Cwd().dir);
}

bool SetCurrentDirectory(std::string_view path) {
  Parsed p;
  Resolved r;
  if (!Parse(path, p) || !ResolveParsed(p, r)) return false;
  struct stat st {};
  if (::stat(r.hostPath.c_str(), &st) != 0) {
    SetLastErrorFromErrno(errno, r.hostPath);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_DIRECTORY);
    return false;
  }
  std::lock_guard lock(Cwd().lock);
  Cwd().dir = std::move(p);
  SetLastError(ERROR_SUCCESS);
  return true;
}

bool Resolve(std::string_view path, Resolved& out) {
  Parsed p;
  if (!Parse(path, p) || !ResolveParsed(p, out)) return false;
  SetLastError(ERROR_SUCCESS);
  return true;
}

std::string ToHostPath(std::string_view path) {
  Resolved r;
  return Resolve(path, r) ? r.hostPath : std::string();
}

// ---- Sandbox ----------------------------------------------------------------------------------

Sandbox::Sandbox() {
  Allow("C:\\scope");
  Deny("C:\\scope\\bin");
  Deny("C:\\scope\\cal");
  Allow("A:\\");
}

Sandbox Sandbox::Empty() { return Sandbox(Empty_{}); }

void Sandbox::Allow(std::string_view folder) {
  std::string full;
  if (FullPathName(folder, full)) allow_.push_back(full);
}

void Sandbox::Deny(std::string_view folder) {
  std::string full;
  if (FullPathName(folder, full)) deny_.push_back(full);
}

namespace {
// `path` is `folder` or lies inside it (whole names, without regard to case).
bool Within(std::string_view path, std::string_view folder) {
  if (folder.size() == 3) return path.size() >= 3 && FoldEqual(path.substr(0, 3), folder);
  if (path.size() < folder.size() || !FoldEqual(path.substr(0, folder.size()), folder))
    return false;
  return path.size() == folder.size() || path[folder.size()] == '\\';
}
}  // namespace

bool Sandbox::RulesAllow(std::string_view winPath) const {
  for (const auto& d : deny_)
    if (Within(winPath, d)) return false;
  for (const auto& a : allow_)
    if (Within(winPath, a)) return true;
  return false;
}

bool Sandbox::Check(std::string_view path, Resolved* out) const {
  Resolved r;
  if (!Resolve(path, r)) return false;
  // As written, then as the host reaches it: a link inside an allowed folder must not lead
  // into a denied one or out of the drives.
  std::string real, realWin;
  if (!RulesAllow(r.winPath) || !RealHostPath(r.hostPath, real) || !HostToWindows(real, realWin) ||
      !RulesAllow(realWin)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  if (out) *out = std::move(r);
  SetLastError(ERROR_SUCCESS);
  return true;
}

}  // namespace plat::vfs
