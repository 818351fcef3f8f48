// The instrument's file tree. Paths inside the program stay Windows paths ("C:\scope\cal\x.dat");
// this file system maps them onto host folders under the platform root and answers with the
// Windows error numbers and attributes the instrument's code expects.
//
// Drives: each letter maps to a host folder, by default <root>/drives/<letter>. platform.conf can
// map a letter elsewhere ("drive.d = /some/dir"; a relative folder is taken under the root) or
// switch it off (an empty value). C: always exists (its folder is created on first use); any
// other drive exists while its folder does. Using a drive that does not exist fails with
// ERROR_NOT_READY (21), as a drive without media.
//
// Resolution: "\" and "/" both separate; "X:\..." is absolute, "X:name" is relative on drive X
// (to the current directory when X is its drive, else to X's root), "\name" starts at the root
// of the current drive, anything else is relative to the current directory. "." and ".." are
// collapsed and never leave the drive's root; trailing dots and blanks of each name are dropped.
// On disk each name is matched exactly, else without regard to ASCII case (several candidates:
// the first in byte order); a name that does not exist yet keeps the case it was given. Full
// paths of MAX_PATH (260) characters or more fail with ERROR_FILENAME_EXCED_RANGE (206); the
// characters < > : " | ? * and control characters with ERROR_INVALID_NAME (123); an embedded
// NUL with ERROR_BAD_PATHNAME (161); "\\.\name" names a device and never touches a file;
// other "\\" paths are network paths, which the instrument does not have (ERROR_BAD_NETPATH).
//
// The current directory is one for the whole process (as on the original, where the instrument
// changes it around file operations); it is the layer's own and never the host's.
//
// Every function that can fail sets the thread's last error (plat::GetLastError) and returns
// false (or INVALID_FILE_ATTRIBUTES, or an empty string).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/wintypes.h"

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x00000001u;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x00000002u;
constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x00000004u;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x00000010u;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x00000020u;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080u;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;

namespace plat::vfs {

// 100-nanosecond intervals since 1601-01-01 00:00 UTC (a FILETIME as one 64-bit number).
using FileTime = uint64_t;

// ---- Drives -----------------------------------------------------------------------------------
// The host folder of drive `letter` (either case); empty when the drive does not exist.
std::string DriveHostPath(char letter);
// Bit n set for each existing drive ('A' + n).
DWORD GetLogicalDrives();

// ---- Paths ------------------------------------------------------------------------------------
// GetFullPathName: the absolute, collapsed Windows path ("C:\scope\data\x.wfm"), from the text
// alone (nothing on disk is looked at; the drive letter is upper-cased, the names keep the case
// given). A folder ends without "\" except a drive's root ("C:\").
bool FullPathName(std::string_view path, std::string& out);

// The current directory ("C:\scope\data"; a root is "C:\"). Initially "C:\".
std::string GetCurrentDirectory();
// Makes an existing folder the current directory: ERROR_FILE_NOT_FOUND / ERROR_PATH_NOT_FOUND
// when missing, ERROR_DIRECTORY (267) for a file.
bool SetCurrentDirectory(std::string_view path);

// True for "\\.\name" (devices are the device layer's; the file system never opens them).
bool IsDevicePath(std::string_view path);

struct Resolved {
  char drive = 0;            // 'A'..'Z'
  std::string winPath;       // the full path, with the case found on disk for existing names
  std::string hostPath;      // where it lives on the host
  bool exists = false;       // the whole path names something that exists
  bool parentExists = false; // its folder exists (so a new file could be made there)
};
// Resolves a path to its host path. Fails for bad syntax, over-long paths, devices, network
// paths and missing drives (21); a path that does not exist resolves (exists = false).
bool Resolve(std::string_view path, Resolved& out);
// Resolve(path).hostPath, or empty on failure. For handing a file to a host library or program.
std::string ToHostPath(std::string_view path);

// ---- Files and folders ------------------------------------------------------------------------
bool Exists(std::string_view path);
bool IsDirectory(std::string_view path);

// Fails with ERROR_ALREADY_EXISTS when the name exists, ERROR_PATH_NOT_FOUND without a parent.
bool CreateDirectory(std::string_view path);
// Creates the folder and every missing folder above it; true when it exists afterwards.
bool CreateDirectories(std::string_view path);
// An empty folder only (ERROR_DIR_NOT_EMPTY 145); never a drive's root or the current directory
// or a folder that contains it; a read-only folder gives ERROR_ACCESS_DENIED; a file
// ERROR_DIRECTORY.
bool RemoveDirectory(std::string_view path);
// A file only: a folder or a read-only file gives ERROR_ACCESS_DENIED.
bool DeleteFile(std::string_view path);
// MoveFile / MoveFileEx: renames a file or folder, also to another folder or drive (files are
// copied and the source deleted when the host cannot rename across). An existing destination
// fails with ERROR_ALREADY_EXISTS unless `replaceExisting` (files only; a read-only destination
// gives ERROR_ACCESS_DENIED). Renaming to the same name in another case changes the case.
bool MoveFile(std::string_view from, std::string_view to, bool replaceExisting = false);
// CopyFile: copies contents, attributes and last-write time. With `failIfExists` an existing
// destination fails with ERROR_FILE_EXISTS (80); a read-only destination always fails with
// ERROR_ACCESS_DENIED; a source copied onto itself with ERROR_SHARING_VIOLATION. The destination
// is replaced in one step, so a failed copy never leaves it half-written.
bool CopyFile(std::string_view from, std::string_view to, bool failIfExists);

// Replaces the file's contents with `data` (binary) so that a crash or a failure at any point
// leaves the old contents or the new ones whole (plat::ReplaceFile): a missing file is created,
// an existing one keeps its attributes and is marked for backup. A folder or a read-only file
// gives ERROR_ACCESS_DENIED, a missing folder ERROR_PATH_NOT_FOUND. On failure `problem` (when
// given) names the file and the reason, and the old file is intact.
bool ReplaceFileContents(std::string_view path, std::string_view data,
                         std::string* problem = nullptr);

// Attributes: read-only, hidden, system and archive are kept with the file (an extended
// attribute, or a table under the root where the host file system has none); DIRECTORY comes
// from the host; a file nobody set attributes on is ARCHIVE; a file whose host permissions deny
// writing is also READONLY; NORMAL when nothing else is set.
DWORD GetFileAttributes(std::string_view path);
// Keeps read-only, hidden, system and archive of `attributes` (NORMAL = none); other bits are
// ignored. Read-only is honoured by this layer: writes, deletes and replacements fail.
bool SetFileAttributes(std::string_view path, DWORD attributes);

struct FileInfo {
  DWORD attributes = 0;
  uint64_t size = 0;
  FileTime creationTime = 0;
  FileTime lastAccessTime = 0;
  FileTime lastWriteTime = 0;
};
// GetFileAttributesEx.
bool GetFileInfo(std::string_view path, FileInfo& out);
// SetFileTime: each time given (not null) is set; the creation time cannot be changed on the
// host and is ignored.
bool SetFileTimes(std::string_view path, const FileTime* creation, const FileTime* lastAccess,
                  const FileTime* lastWrite);

// ---- Directory enumeration --------------------------------------------------------------------
struct FindData {
  DWORD attributes = 0;
  FileTime creationTime = 0;
  FileTime lastAccessTime = 0;
  FileTime lastWriteTime = 0;
  uint64_t size = 0;
  std::string name;       // the long name
  std::string shortName;  // the 8.3 name; empty when the long name already is one
};

// Windows wildcard match without regard to ASCII case: "*" any run, "?" one character (or none
// before a "." or the end), "*.*" everything, a trailing ".*" also names without extension,
// a trailing "." only names without extension.
bool MatchWildcard(std::string_view pattern, std::string_view name);

// FindFirstFile / FindNextFile over "folder\pattern". Entries come sorted without regard to
// case, after "." and ".." (which every folder but a drive's root has). No match:
// ERROR_FILE_NOT_FOUND; a missing folder: ERROR_PATH_NOT_FOUND; the end: ERROR_NO_MORE_FILES.
class Finder {
 public:
  bool First(std::string_view pattern, FindData& out);
  bool Next(FindData& out);

 private:
  std::vector<FindData> entries_;
  size_t next_ = 0;
};
// Every match at once (an empty vector and true when nothing matches).
bool FindAll(std::string_view pattern, std::vector<FindData>& out);

// ---- Disks ------------------------------------------------------------------------------------
struct FreeSpace {
  uint64_t freeToCaller = 0;
  uint64_t total = 0;
  uint64_t totalFree = 0;
};
// GetDiskFreeSpaceEx for the drive of `path` (a relative path: the current drive).
bool GetDiskFreeSpace(std::string_view path, FreeSpace& out);

struct VolumeInfo {
  std::string label;            // "drive.<x>.label", default none
  DWORD serial = 0;             // "drive.<x>.serial", default derived from the drive's folder
  DWORD maxComponentLength = 255;
  std::string fileSystem = "NTFS";
};
// GetVolumeInformation for the drive of `path`.
bool GetVolumeInformation(std::string_view path, VolumeInfo& out);

// ---- Times ------------------------------------------------------------------------------------
FileTime FileTimeFromUnix(int64_t seconds, uint32_t nanoseconds = 0);
int64_t FileTimeToUnixSeconds(FileTime time);
// Between UTC and the host's local time (with the zone's offset at that moment).
FileTime FileTimeToLocal(FileTime utc);
FileTime LocalToFileTime(FileTime local);
// DOS date (day bits 0-4, month 5-8, year - 1980 9-15) and time (seconds / 2 bits 0-4, minute
// 5-10, hour 11-15) of a file time as given (callers pass a local time, as on Windows). False
// for years outside 1980..2107.
bool FileTimeToDosDateTime(FileTime time, WORD& dosDate, WORD& dosTime);
FileTime DosDateTimeToFileTime(WORD dosDate, WORD dosTime);

// ---- Sandbox ----------------------------------------------------------------------------------
// Decides whether a path that came from outside (a remote command, a file, a web page, a probe
// memory) may be used. The path is resolved first and then checked, both as written and as the
// host finally reaches it (symbolic links followed), so neither ".." nor a link can lead out.
// By default the user's folders are allowed: everything under C:\scope except C:\scope\bin and
// C:\scope\cal, and the A: drive.
class Sandbox {
 public:
  Sandbox();  // the default rules
  static Sandbox Empty();

  // Allows everything at or under a folder; denies everything at or under a folder (denial wins).
  void Allow(std::string_view folder);
  void Deny(std::string_view folder);

  // True when `path` may be used; `out` receives the resolution. Refused: ERROR_ACCESS_DENIED;
  // a path that does not resolve keeps its own error.
  bool Check(std::string_view path, Resolved* out = nullptr) const;

 private:
  struct Empty_ {};
  explicit Sandbox(Empty_) {}
  bool RulesAllow(std::string_view winPath) const;
  std::vector<std::string> allow_;  // full Windows paths
  std::vector<std::string> deny_;
};

// ---- Test hooks -------------------------------------------------------------------------------
namespace testhooks {
// Answers free-space queries instead of the host (nullptr: the host again).
void SetFreeSpace(std::function<bool(char drive, FreeSpace& out)> hook);
// Pretends the host file system has no extended attributes, so the side table is used.
void DisableXattrs(bool disabled);
}  // namespace testhooks

}  // namespace plat::vfs
