// Pieces the parts of the virtual file system share; not for use outside platform/os.
#pragma once
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

#include "platform/os/vfs.h"

namespace plat::vfs::detail {

inline char FoldChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
bool FoldEqual(std::string_view a, std::string_view b);
// Orders names as the instrument's listings show them: without regard to case, then by bytes.
bool FoldLess(std::string_view a, std::string_view b);

// A path after syntax checks, collapsing and the current directory: drive and names.
struct Parsed {
  char drive = 'C';
  std::vector<std::string> names;
};
bool Parse(std::string_view path, Parsed& out);
std::string JoinWin(const Parsed& p);
bool ResolveParsed(const Parsed& p, Resolved& out);

// Attributes kept with a file: false when none were ever stored.
bool ReadStoredAttributes(const std::string& hostPath, DWORD& attributes);
// Sets errno and returns false on failure.
bool WriteStoredAttributes(const std::string& hostPath, DWORD attributes);
// Keeps the side table in step with deletes and renames (extended attributes follow the file
// by themselves).
void ForgetStoredAttributes(const std::string& hostPath);
void MoveStoredAttributes(const std::string& fromHost, const std::string& toHost);

// The attributes the instrument sees for a host file with stat data `st`.
DWORD AttributesOf(const std::string& hostPath, const struct stat& st);
FileTime FromTimespec(const struct timespec& ts);
// Creation time where the host keeps one, else the last-write time.
FileTime CreationTimeOf(const std::string& hostPath, const struct stat& st);

// The drive letter and Windows path of a host path that lies inside a drive's folder (both
// taken as real paths); false when it lies in none.
bool HostToWindows(const std::string& realHostPath, std::string& winPath);

// Host path helpers.
std::string HostParent(const std::string& hostPath);
std::string HostName(const std::string& hostPath);

}  // namespace plat::vfs::detail
