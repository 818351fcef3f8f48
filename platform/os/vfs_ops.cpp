// Operations on files and folders of the instrument's drives, with Windows semantics and errors.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "platform/os/config.h"
#include "platform/os/vfs.h"
#include "platform/os/vfs_internal.h"
#include "platform/os/win_error.h"

namespace plat::vfs {

using namespace detail;

namespace {

// Held only while the hook is set or copied, not while it runs.
std::mutex g_vfsOpsHookLock;
std::function<bool(char, FreeSpace&)> g_freeSpaceHook;

// The error for a name that does not exist: 2 when its folder exists, else 3.
bool FailMissing(const Resolved& r) {
  SetLastError(Win32FromErrnoForPath(ENOENT, r.hostPath));
  return false;
}

// Must directly follow the failed call, since any call in between could change errno.
bool FailErrno(const std::string& hostPath) {
  SetLastErrorFromErrno(errno, hostPath);
  return false;
}

// Resolves and stats an existing path.
bool ResolveExisting(std::string_view path, Resolved& r, struct stat& st) {
  if (!Resolve(path, r)) return false;
  if (::stat(r.hostPath.c_str(), &st) != 0) {
    if (::lstat(r.hostPath.c_str(), &st) == 0) {
      // A link whose target is gone: it is there, but cannot be used.
      SetLastError(ERROR_FILE_NOT_FOUND);
      return false;
    }
    // The errno reported here is that of the lstat, the last call to fail.
    return FailErrno(r.hostPath);
  }
  return true;
}

// True for a stored read-only flag and also for a host file without the owner's write bit, since
// AttributesOf merges the two.
bool IsReadOnly(const std::string& hostPath, const struct stat& st) {
  return (AttributesOf(hostPath, st) & FILE_ATTRIBUTE_READONLY) != 0;
}

bool IsDriveRoot(const Resolved& r) { return r.hostPath == DriveHostPath(r.drive); }

// The host path of the current directory, when it resolves.
std::string CurrentHostPath() {
  Resolved r;
  // Resolve may change the last error, and this helper runs in the middle of other operations, so
  // the caller's value is put back.
  DWORD saved = GetLastError();
  bool ok = Resolve(GetCurrentDirectory(), r);
  SetLastError(saved);
  return ok ? r.hostPath : std::string();
}

bool ContainsCurrentDirectory(const std::string& hostPath) {
  std::string cwd = CurrentHostPath();
  // The '/' test keeps "/r/AB" from counting as a parent of "/r/ABC/x". An unresolved current
  // directory blocks nothing.
  return !cwd.empty() && (cwd == hostPath || (cwd.size() > hostPath.size() &&
                                              cwd.compare(0, hostPath.size(), hostPath) == 0 &&
                                              cwd[hostPath.size()] == '/'));
}

// The last name of `path` as written (trailing dots and blanks dropped), for a new name's case.
std::string TypedLastName(std::string_view path) {
  Parsed p;
  // A drive's root has no names and gives an empty string.
  if (!Parse(path, p) || p.names.empty()) return {};
  return p.names.back();
}

bool VfsOpsWriteAll(int fd, const char* data, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, data, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A write may take only part of the data, so the loop goes on with the rest.
    data += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// Puts `tmp` in place of `dst`; with `noReplace` an existing `dst` fails with EEXIST.
bool PlaceFile(const std::string& tmp, const std::string& dst, bool noReplace) {
  // A plain rename replaces an existing file in one step.
  if (!noReplace) return ::rename(tmp.c_str(), dst.c_str()) == 0;
  if (::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE) == 0) return true;
  // These two mean that the file system or the kernel lacks the flag. Any other error, EEXIST
  // included, is the final answer.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without the atomic form: a hard link refuses an existing name as well.
  if (::link(tmp.c_str(), dst.c_str()) == 0) {
    ::unlink(tmp.c_str());
    return true;
  }
  if (errno == EEXIST) return false;
  // Reached when the hard link is refused for another reason, as it is for folders.
  if (::access(dst.c_str(), F_OK) == 0) {
    // The access call succeeded and set no error, while callers look for EEXIST to tell an
    // occupied name from other failures.
    errno = EEXIST;
    return false;
  }
  return ::rename(tmp.c_str(), dst.c_str()) == 0;
}

// Copies the file `src` (stat `sst`) to the host path `dstHost` through a temporary file beside
// it, so the destination is replaced whole or not at all.
bool CopyContents(const std::string& srcHost, const struct stat& sst, const std::string& dstHost,
                  bool noReplace) {
  if (!S_ISREG(sst.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  // O_NONBLOCK keeps the open from hanging if a pipe has taken the file's place since the caller's
  // stat. The fstat below then checks what was really opened.
  int in = ::open(srcHost.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (in < 0) return FailErrno(srcHost);
  struct stat opened {};
  if (::fstat(in, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    ::close(in);
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  // Beside the destination, so the final rename stays within one file system. mkostemp writes the
  // chosen name back into `tmp`, which the later steps use.
  std::string tmp = HostParent(dstHost) + "/." + HostName(dstHost) + ".copyXXXXXX";
  int out = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (out < 0) {
    // Saved because the close may overwrite errno.
    int err = errno;
    ::close(in);
    SetLastErrorFromErrno(err, dstHost);
    return false;
  }
  bool ok = true;
  int err = 0;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // A read error and a write error end up here alike, and both leave their cause in errno.
    if (n < 0 || (n > 0 && !VfsOpsWriteAll(out, buf, static_cast<size_t>(n)))) {
      ok = false;
      err = errno;
      break;
    }
    if (n == 0) break;
  }
  ::fchmod(out, sst.st_mode & 07777);
  // Applied after the last write, which would itself change the write time. The copy thus shows
  // the source's write time, as with Windows.
  struct timespec times[2] = {sst.st_atim, sst.st_mtim};
  ::futimens(out, times);
  // Some file systems report a failed write only at close. An earlier error takes precedence.
  if (::close(out) != 0 && ok) {
    ok = false;
    err = errno;
  }
  ::close(in);
  if (ok) {
    DWORD attrs = 0;
    // Stored under the temporary name before the file is placed, so the destination appears with
    // its attributes already set. Without stored ones nothing is written, and AttributesOf reports
    // ARCHIVE anyway.
    if (ReadStoredAttributes(srcHost, attrs)) WriteStoredAttributes(tmp, attrs | FILE_ATTRIBUTE_ARCHIVE);
    if (!PlaceFile(tmp, dstHost, noReplace)) {
      ok = false;
      err = errno;
    }
  }
  if (!ok) {
    ::unlink(tmp.c_str());
    // On hosts that use the table the temporary path may already have an entry.
    ForgetStoredAttributes(tmp);
    // MoveFile relies on this code and translates it to its own "already exists" error.
    if (err == EEXIST) SetLastError(ERROR_FILE_EXISTS);
    else SetLastErrorFromErrno(err, dstHost);
    return false;
  }
  // Must come before the move: if the source had no stored attributes nothing moves in, and the
  // replaced file's entry would pass to the new one. An extended attribute needs neither step, as
  // it travels with the file.
  ForgetStoredAttributes(dstHost);
  MoveStoredAttributes(tmp, dstHost);
  return true;
}

DWORD DefaultSerial(char drive, const std::string& host) {
  uint32_t h = 2166136261u;  // FNV-1a of the drive letter and its folder: stable per machine
  auto mix = [&](char c) {
    h ^= static_cast<unsigned char>(c);
    // The product wraps at 32 bits, as the hash requires.
    h *= 16777619u;
  };
  mix(drive);
  for (char c : host) mix(c);
  return h;
}

// The path itself need not exist; only its syntax and its drive count. A drive without a host
// folder is reported as not ready.
bool DriveOf(std::string_view path, char& drive, std::string& host) {
  Parsed p;
  if (!Parse(path, p)) return false;
  drive = p.drive;
  host = DriveHostPath(drive);
  if (host.empty()) {
    SetLastError(ERROR_NOT_READY);
    return false;
  }
  return true;
}

struct timespec ToTimespec(FileTime t) {
  constexpr int64_t kEpochDiff = 11644473600LL;  // seconds from 1601 to 1970
  // FileTime counts units of 100 ns since 1601. 116444736015000000 gives 11644473601 seconds, less
  // the difference 1, and a remainder of 5000000 units, which is 500000000 ns: 1.5 seconds after
  // the start of 1970. Dividing before subtracting keeps the nanoseconds positive for times before
  // 1970 too.
  int64_t ticks = static_cast<int64_t>(t / 10'000'000ULL) - kEpochDiff;
  struct timespec ts {};
  ts.tv_sec = static_cast<time_t>(ticks);
  ts.tv_nsec = static_cast<long>((t % 10'000'000ULL) * 100);
  return ts;
}

}  // namespace

namespace testhooks {
// An empty function brings back the host's real figures.
void SetFreeSpace(std::function<bool(char drive, FreeSpace& out)> hook) {
  std::lock_guard lock(g_vfsOpsHookLock);
  g_freeSpaceHook = std::move(hook);
}
}  // namespace testhooks

bool Exists(std::string_view path) {
  Resolved r;
  struct stat st {};
  // The stat follows links, so a link whose target is gone does not count as existing.
  return Resolve(path, r) && r.exists && ::stat(r.hostPath.c_str(), &st) == 0;
}

bool IsDirectory(std::string_view path) {
  Resolved r;
  struct stat st {};
  return Resolve(path, r) && r.exists && ::stat(r.hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CreateDirectory(std::string_view path) {
  Resolved r;
  if (!Resolve(path, r)) return false;
  if (::mkdir(r.hostPath.c_str(), 0755) != 0) return FailErrno(r.hostPath);
  SetLastError(ERROR_SUCCESS);
  return true;
}

bool CreateDirectories(std::string_view path) {
  Parsed p;
  if (!Parse(path, p)) return false;
  Parsed partial;
  partial.drive = p.drive;
  // The first pass has no names and covers the drive's root, hence the `<=`. For "C:\a\b" the
  // passes are "C:\", "C:\a" and "C:\a\b". Folders made before a failure stay.
  for (size_t i = 0; i <= p.names.size(); ++i) {
    Resolved r;
    if (!ResolveParsed(partial, r)) return false;
    struct stat st {};
    if (::stat(r.hostPath.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) {
        // A file under the full path is a clash with the name asked for; a file further up means
        // that the path cannot exist.
        SetLastError(i == p.names.size() ? ERROR_ALREADY_EXISTS : ERROR_PATH_NOT_FOUND);
        return false;
      }
    } else if (::mkdir(r.hostPath.c_str(), 0755) != 0 && errno != EEXIST) {
      // EEXIST is let through above because another program may have made the folder between the
      // stat and the mkdir.
      return FailErrno(r.hostPath);
    }
    if (i < p.names.size()) partial.names.push_back(p.names[i]);
  }
  SetLastError(ERROR_SUCCESS);
  return true;
}

bool RemoveDirectory(std::string_view path) {
  Resolved r;
  struct stat st {};
  if (!Resolve(path, r)) return false;
  // lstat looks at the link itself, so a link to a folder is refused below as not being a
  // directory.
  if (::lstat(r.hostPath.c_str(), &st) != 0) return FailMissing(r);
  if (!S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_DIRECTORY);
    return false;
  }
  if (IsDriveRoot(r) || IsReadOnly(r.hostPath, st)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  if (ContainsCurrentDirectory(r.hostPath)) {
    // In use as the current directory, as on the original.
    SetLastError(ERROR_SHARING_VIOLATION);
    return false;
  }
  // The host refuses a folder that still has contents, so there is no separate check for that.
  if (::rmdir(r.hostPath.c_str()) != 0) return FailErrno(r.hostPath);
  // Only after success, so a folder that could not be removed keeps its attributes.
  ForgetStoredAttributes(r.hostPath);
  SetLastError(ERROR_SUCCESS);
  return true;
}

bool DeleteFile(std::string_view path) {
  Resolved r;
  struct stat st {};
  if (!Resolve(path, r)) return false;
  if (::lstat(r.hostPath.c_str(), &st) != 0) return FailMissing(r);
  if (S_ISLNK(st.st_mode)) {
    struct stat target {};
    // A link is judged by its target, so one to a folder or to a read-only file is refused. One
    // with a missing target is judged by its own data and can be deleted.
    if (::stat(r.hostPath.c_str(), &target) == 0) st = target;
  }
  if (S_ISDIR(st.st_mode) || IsReadOnly(r.hostPath, st)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  // Removes the link and not its target.
  if (::unlink(r.hostPath.c_str()) != 0) return FailErrno(r.hostPath);
  ForgetStoredAttributes(r.hostPath);
  SetLastError(ERROR_SUCCESS);
  return true;
}

bool MoveFile(std::string_view from, std::string_view to, bool replaceExisting) {
  Resolved src, dst;
  struct stat sst {};
  if (!Resolve(from, src)) return false;
  // lstat again, so that a link is moved as a link.
  if (::lstat(src.hostPath.c_str(), &sst) != 0) return FailMissing(src);
  if (!Resolve(to, dst)) return false;
  if (IsDriveRoot(src) || IsDriveRoot(dst)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  if (S_ISDIR(sst.st_mode) && ContainsCurrentDirectory(src.hostPath)) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return false;
  }
  std::string target = dst.hostPath;
  struct stat dstSt {};
  if (::lstat(dst.hostPath.c_str(), &dstSt) == 0) {
    // Device and inode together identify a file, which is how "notes.txt" to "Notes.TXT" is
    // recognised. This comes before the replaceExisting test, or a change of case would fail as an
    // existing name.
    if (dstSt.st_dev == sst.st_dev && dstSt.st_ino == sst.st_ino) {
      // The same file under another case of its name: the new case is what is asked for.
      target = HostParent(dst.hostPath) + "/" + TypedLastName(to);
      if (target == src.hostPath) {
        SetLastError(ERROR_SUCCESS);
        return true;
      }
      if (::rename(src.hostPath.c_str(), target.c_str()) != 0) return FailErrno(target);
      // Table keys are host paths, where case counts. For a folder the entries of its contents are
      // renamed too.
      MoveStoredAttributes(src.hostPath, target);
      SetLastError(ERROR_SUCCESS);
      return true;
    }
    if (!replaceExisting) {
      SetLastError(ERROR_ALREADY_EXISTS);
      return false;
    }
    // Only a file may replace a file, and only one that is not read-only.
    if (S_ISDIR(dstSt.st_mode) || S_ISDIR(sst.st_mode) || IsReadOnly(dst.hostPath, dstSt)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return false;
    }
  }
  // Without replaceExisting the placing step refuses an existing name itself, so a file that
  // appeared after the lstat above is not overwritten.
  bool moved = replaceExisting ? ::rename(src.hostPath.c_str(), target.c_str()) == 0
                               : PlaceFile(src.hostPath, target, true);
  if (!moved) {
    if (errno == EEXIST) {
      SetLastError(ERROR_ALREADY_EXISTS);
      return false;
    }
    if (errno != EXDEV) return FailErrno(target);
    // Another host file system: files are copied and the source removed; folders cannot move.
    if (S_ISDIR(sst.st_mode)) {
      SetLastError(ERROR_NOT_SAME_DEVICE);
      return false;
    }
    struct stat full {};
    // Follows links, unlike the lstat above: across file systems the target's contents are copied
    // and the result is a regular file.
    if (::stat(src.hostPath.c_str(), &full) != 0) return FailErrno(src.hostPath);
    if (!CopyContents(src.hostPath, full, target, !replaceExisting)) {
      // CopyContents uses the error code of CopyFile, while a move reports the other one.
      if (GetLastError() == ERROR_FILE_EXISTS) SetLastError(ERROR_ALREADY_EXISTS);
      return false;
    }
    // The source goes last, so a failed copy leaves it in place. If this step fails, both files
    // exist.
    if (::unlink(src.hostPath.c_str()) != 0) return FailErrno(src.hostPath);
    ForgetStoredAttributes(src.hostPath);
    SetLastError(ERROR_SUCCESS);
    return true;
  }
  // Needed although MoveStoredAttributes clears the target too, because that function changes
  // nothing when the source has no entry.
  ForgetStoredAttributes(target);
  MoveStoredAttributes(src.hostPath, target);
  SetLastError(ERROR_SUCCESS);
  return true;
}

bool CopyFile(std::string_view from, std::string_view to, bool failIfExists) {
  Resolved src, dst;
  struct stat sst {};
  if (!ResolveExisting(from, src, sst)) return false;
  if (S_ISDIR(sst.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  if (!Resolve(to, dst)) return false;
  struct stat dstSt {};
  if (::stat(dst.hostPath.c_str(), &dstSt) == 0) {
    // Copying a file onto itself is refused whatever failIfExists says, and so is copying to
    // another hard link of it.
    if (dstSt.st_dev == sst.st_dev && dstSt.st_ino == sst.st_ino) {
      SetLastError(ERROR_SHARING_VIOLATION);
      return false;
    }
    if (failIfExists) {
      SetLastError(ERROR_FILE_EXISTS);
      return false;
    }
    if (S_ISDIR(dstSt.st_mode) || IsReadOnly(dst.hostPath, dstSt)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return false;
    }
  }
  // failIfExists is passed on so that a destination created since the check above is still
  // refused.
  if (!CopyContents(src.hostPath, sst, dst.hostPath, failIfExists)) return false;
  SetLastError(ERROR_SUCCESS);
  return true;
}

DWORD GetFileAttributes(std::string_view path) {
  Resolved r;
  struct stat st {};
  if (!ResolveExisting(path, r, st)) return INVALID_FILE_ATTRIBUTES;
  SetLastError(ERROR_SUCCESS);
  return AttributesOf(r.hostPath, st);
}

bool SetFileAttributes(std::string_view path, DWORD attributes) {
  Resolved r;
  struct stat st {};
  if (!ResolveExisting(path, r, st)) return false;
  // Only the stored flags change; the host's permission bits stay as they are.
  // WriteStoredAttributes leaves the cause of a failure in errno.
  if (!WriteStoredAttributes(r.hostPath, attributes)) return FailErrno(r.hostPath);
  SetLastError(ERROR_SUCCESS);
  return true;
}

bool GetFileInfo(std::string_view path, FileInfo& out) {
  Resolved r;
  struct stat st {};
  if (!ResolveExisting(path, r, st)) return false;
  out.attributes = AttributesOf(r.hostPath, st);
  out.size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
  out.creationTime = CreationTimeOf(r.hostPath, st);
  out.lastAccessTime = FromTimespec(st.st_atim);
  out.lastWriteTime = FromTimespec(st.st_mtim);
  SetLastError(ERROR_SUCCESS);
  return true;
}

// The creation time is accepted but not applied, since Linux has no call to set it. A null pointer
// leaves that time unchanged.
bool SetFileTimes(std::string_view path, const FileTime* creation, const FileTime* lastAccess,
                  const FileTime* lastWrite) {
  (void)creation;
  Resolved r;
  struct stat st {};
  if (!ResolveExisting(path, r, st)) return false;
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = 0;
  // UTIME_OMIT tells the host to keep the time, and the seconds beside it are then ignored.
  times[0].tv_nsec = times[1].tv_nsec = UTIME_OMIT;
  if (lastAccess) times[0] = ToTimespec(*lastAccess);
  if (lastWrite) times[1] = ToTimespec(*lastWrite);
  if (::utimensat(AT_FDCWD, r.hostPath.c_str(), times, 0) != 0) return FailErrno(r.hostPath);
  SetLastError(ERROR_SUCCESS);
  return true;
}

bool GetDiskFreeSpace(std::string_view path, FreeSpace& out) {
  char drive = 0;
  std::string host;
  if (!DriveOf(path, drive, host)) return false;
  std::function<bool(char, FreeSpace&)> hook;
  {
    std::lock_guard lock(g_vfsOpsHookLock);
    // Copied so that it runs without the lock; a hook that calls SetFreeSpace itself would
    // otherwise deadlock.
    hook = g_freeSpaceHook;
  }
  if (hook) {
    // Cleared first so that an error set by the hook can be told from none. A hook that fails
    // without setting one is reported as a drive that is not ready.
    SetLastError(ERROR_SUCCESS);
    if (!hook(drive, out)) {
      if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_NOT_READY);
      return false;
    }
    SetLastError(ERROR_SUCCESS);
    return true;
  }
  struct statvfs sv {};
  if (::statvfs(host.c_str(), &sv) != 0) return FailErrno(host);
  // The block counts are in units of f_frsize, with f_bsize used where that is 0. With 4096-byte
  // units, 1000 available blocks are 4096000 bytes.
  uint64_t unit = sv.f_frsize ? sv.f_frsize : sv.f_bsize;
  // Leaves out blocks reserved for the superuser, which totalFree includes.
  out.freeToCaller = static_cast<uint64_t>(sv.f_bavail) * unit;
  out.total = static_cast<uint64_t>(sv.f_blocks) * unit;
  out.totalFree = static_cast<uint64_t>(sv.f_bfree) * unit;
  SetLastError(ERROR_SUCCESS);
  return true;
}

bool GetVolumeInformation(std::string_view path, VolumeInfo& out) {
  char drive = 0;
  std::string host;
  if (!DriveOf(path, drive, host)) return false;
  // Adding 32 turns an upper-case letter into lower case, so drive 'C' reads "drive.c.label" and
  // "drive.c.serial".
  std::string prefix = std::string("drive.") + static_cast<char>(drive + 32) + ".";
  VolumeInfo v;
  v.label = config::Get(prefix + "label");
  v.serial = static_cast<DWORD>(config::GetInt(prefix + "serial", DefaultSerial(drive, host)));
  out = std::move(v);
  SetLastError(ERROR_SUCCESS);
  return true;
}

}  // namespace plat::vfs
