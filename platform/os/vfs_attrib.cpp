// File attributes kept with the files: the extended attribute "user.dosattrib" (text "0x21"),
// or, on host file systems without extended attributes, a table under the root keyed by host
// path (one "XX path" line per file, rewritten whole under a file lock, replaced in one step).
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <sys/file.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/os/host_file.h"
#include "platform/os/root.h"
#include "platform/os/vfs_internal.h"

namespace plat::vfs {
namespace {

// The value is hex text written by WriteStoredAttributes and read back by ReadStoredAttributes, so
// both must agree on the base.
constexpr const char* kXattrName = "user.dosattrib";
// The directory and normal bits are left out because AttributesOf derives them at each query. The
// mask is applied on writing and again on reading, so stray bits in either store do not get
// through.
constexpr DWORD kStoredMask =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

// While true, reads and writes skip the extended attribute and go straight to the table.
std::atomic<bool> g_xattrsDisabled{false};
std::mutex g_tableLock;

bool Unsupported(int err) { return err == ENOTSUP || err == EOPNOTSUPP; }

std::string TablePath() { return RootPath("drives/attributes.tab"); }

// Holds the table's file lock (shared by every program that uses the root) and this process's
// lock for as long as it lives.
class TableLock {
 public:
  TableLock() : guard_(g_tableLock) {
    MakeDirs(RootPath("drives"));
    // The lock sits on a file of its own because saving puts a new file in the table's place, and
    // a flock on the replaced one would no longer keep others out.
    fd_ = ::open((TablePath() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~TableLock() {
    if (fd_ >= 0) ::close(fd_);  // releases the flock
  }
  TableLock(const TableLock&) = delete;
  TableLock& operator=(const TableLock&) = delete;

 private:
  // Not recursive: code that holds a TableLock must not call the Read, Write, Forget or Move
  // functions below. LoadTable and SaveTable take no lock themselves and expect the caller to hold
  // it.
  std::lock_guard<std::mutex> guard_;
  int fd_ = -1;
};

using VfsAttribTable = std::map<std::string, DWORD>;

// The attribute table holds a line per marked file; a larger one is not taken.
constexpr size_t kMaxTableBytes = size_t{64} << 20;

VfsAttribTable LoadTable() {
  VfsAttribTable t;
  std::string text;
  plat::FileProblem problem;
  if (!plat::ReadWholeRegularFile(TablePath(), kMaxTableBytes, &text, &problem)) return t;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    auto space = line.find(' ');
    if (space == std::string::npos || space == 0) continue;
    char* end = nullptr;
    unsigned long v = std::strtoul(line.c_str(), &end, 16);
    // The number must end exactly at the first space. "21 /r/a b" gives 0x21 and the path "/r/a
    // b", later blanks included, while "2g /r/a" is skipped.
    if (end != line.c_str() + space) continue;
    t[line.substr(space + 1)] = static_cast<DWORD>(v) & kStoredMask;
  }
  return t;
}

bool SaveTable(const VfsAttribTable& t) {
  std::ostringstream out;
  for (const auto& [path, v] : t) out << std::hex << v << ' ' << path << '\n';
  FileProblem problem;
  if (ReplaceFile(TablePath(), out.str(), &problem)) return true;
  // Callers report failures through errno, so a failure without an error number becomes EIO.
  errno = problem.error != 0 ? problem.error : EIO;
  return false;
}

// Asked before locking, so a host that never needed the table does not take the lock or create its
// file.
bool TableExists() { return ::access(TablePath().c_str(), F_OK) == 0; }

}  // namespace

namespace testhooks {
void DisableXattrs(bool disabled) { g_xattrsDisabled = disabled; }
}  // namespace testhooks

namespace detail {

bool ReadStoredAttributes(const std::string& hostPath, DWORD& attributes) {
  if (!g_xattrsDisabled) {
    char buf[32];
    ssize_t n = ::getxattr(hostPath.c_str(), kXattrName, buf, sizeof buf - 1);
    if (n > 0) {
      buf[n] = '\0';
      char* end = nullptr;
      unsigned long v = std::strtoul(buf, &end, 16);
      // Text without a hex digit counts as nothing stored here, and the table is asked instead.
      if (end != buf) {
        attributes = static_cast<DWORD>(v) & kStoredMask;
        return true;
      }
    }
    // A missing attribute still leads to the table, which may hold an entry for the file. Other
    // errors end the search.
    if (n < 0 && errno != ENODATA && !Unsupported(errno)) return false;
  }
  if (!TableExists()) return false;
  TableLock lock;
  VfsAttribTable t = LoadTable();
  auto it = t.find(hostPath);
  if (it == t.end()) return false;
  attributes = it->second;
  return true;
}

bool WriteStoredAttributes(const std::string& hostPath, DWORD attributes) {
  // FILE_ATTRIBUTE_NORMAL alone is stored as 0. That differs from storing nothing, which
  // AttributesOf shows as ARCHIVE for a file.
  attributes &= kStoredMask;
  if (!g_xattrsDisabled) {
    char buf[16];
    int n = std::snprintf(buf, sizeof buf, "0x%X", static_cast<unsigned>(attributes));
    if (::setxattr(hostPath.c_str(), kXattrName, buf, static_cast<size_t>(n), 0) == 0) return true;
    if (!Unsupported(errno)) return false;
  }
  TableLock lock;
  VfsAttribTable t = LoadTable();
  t[hostPath] = attributes;
  return SaveTable(t);
}

void ForgetStoredAttributes(const std::string& hostPath) {
  if (!TableExists()) return;
  TableLock lock;
  VfsAttribTable t = LoadTable();
  if (t.erase(hostPath)) SaveTable(t);
}

void MoveStoredAttributes(const std::string& fromHost, const std::string& toHost) {
  if (!TableExists()) return;
  TableLock lock;
  VfsAttribTable t = LoadTable();
  VfsAttribTable moved;
  bool changed = false;
  for (auto it = t.begin(); it != t.end();) {
    const std::string& p = it->first;
    // The '/' test keeps a sibling out: moving "/r/AB" takes "/r/AB/x" along but not "/r/ABC".
    bool inside = p == fromHost || (p.size() > fromHost.size() &&
                                    p.compare(0, fromHost.size(), fromHost) == 0 &&
                                    p[fromHost.size()] == '/');
    if (!inside) {
      ++it;
      continue;
    }
    // Must come before the erase, since p refers to the key inside the map. Entries wait in a
    // second map so the loop cannot meet them again under their new names.
    moved[toHost + p.substr(fromHost.size())] = it->second;
    it = t.erase(it);
    changed = true;
  }
  if (!changed) return;
  // The moved item may have entries only for its contents, and then an old entry for the target
  // itself would survive.
  t.erase(toHost);
  for (auto& [p, v] : moved) t[p] = v;
  SaveTable(t);
}

DWORD AttributesOf(const std::string& hostPath, const struct stat& st) {
  DWORD a = 0;
  DWORD stored = 0;
  bool dir = S_ISDIR(st.st_mode);
  if (ReadStoredAttributes(hostPath, stored)) a = stored;
  else if (!dir) a = FILE_ATTRIBUTE_ARCHIVE;  // as a newly written file on the instrument
  if (!(st.st_mode & S_IWUSR)) a |= FILE_ATTRIBUTE_READONLY;
  if (dir) a |= FILE_ATTRIBUTE_DIRECTORY;
  // Windows reports a file without attributes as NORMAL, not as 0.
  return a ? a : FILE_ATTRIBUTE_NORMAL;
}

FileTime FromTimespec(const struct timespec& ts) {
  return FileTimeFromUnix(ts.tv_sec, static_cast<uint32_t>(ts.tv_nsec));
}

FileTime CreationTimeOf(const std::string& hostPath, const struct stat& st) {
  struct statx sx {};
  // The call can succeed on a file system that keeps no birth time, so the returned mask has to be
  // checked too.
  if (::statx(AT_FDCWD, hostPath.c_str(), 0, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME))
    return FileTimeFromUnix(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec);
  return FromTimespec(st.st_mtim);
}

}  // namespace detail
}  // namespace plat::vfs
