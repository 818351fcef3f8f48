// Directory enumeration with Windows wildcards, and the 8.3 names the instrument's listings show.
#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <set>
#include <sys/stat.h>
#include <vector>

#include "platform/os/vfs.h"
#include "platform/os/vfs_internal.h"
#include "platform/os/win_error.h"

namespace plat::vfs {

using namespace detail;

namespace {

bool IsSep(char c) { return c == '\\' || c == '/'; }

bool ValidShortChar(char c) {
  auto u = static_cast<unsigned char>(c);
  // Bytes of multi-byte characters pass unchecked and count one by one towards the 8 and 3 limits.
  if (u >= 0x80) return true;
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  for (char v : std::string_view("!#$%&'()-@^_`{}~"))
    if (c == v) return true;
  return false;
}

// A name that needs no separate 8.3 name: 1-8 characters, optionally a dot and 1-3 more.
bool IsShortName(std::string_view name) {
  if (name == "." || name == "..") return true;
  size_t dot = name.find('.');
  // Without a dot both searches give npos and the test passes. It fails only for two or more dots.
  if (dot != name.rfind('.')) return false;
  std::string_view base = name.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  if (dot != std::string_view::npos && ext.empty()) return false;
  for (char c : base)
    if (!ValidShortChar(c)) return false;
  for (char c : ext)
    if (!ValidShortChar(c)) return false;
  return true;
}

// Builds one half of an 8.3 name: blanks and dots vanish, other unfit characters become '_', and
// letters go to upper case. "a b+c" becomes "AB_C".
std::string ShortPart(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == ' ' || c == '.') continue;
    out += ValidShortChar(c) ? FoldChar(c) : '_';
  }
  return out;
}

// Gives every name of a folder's sorted list its 8.3 name ("LONGNA~1.TXT"), unique in the folder.
std::vector<std::string> ShortNames(const std::vector<std::string>& names) {
  std::set<std::string> used;
  for (const auto& n : names) {
    // Names that are already short are reserved first, so no generated name can collide with one,
    // whatever its place in the list. Their own result stays empty.
    if (!IsShortName(n)) continue;
    std::string upper = n;
    for (auto& c : upper) c = FoldChar(c);
    used.insert(upper);
  }
  std::vector<std::string> out(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& n = names[i];
    if (IsShortName(n)) continue;
    std::string_view s = n;
    while (!s.empty() && s.front() == '.') s.remove_prefix(1);
    // Only the last dot splits. "my.long.name.text" gives the base "MYLONGNAME" and the extension
    // "TEX", hence "MYLONG~1.TEX".
    size_t dot = s.rfind('.');
    std::string base = ShortPart(dot == std::string_view::npos ? s : s.substr(0, dot));
    std::string ext = dot == std::string_view::npos ? "" : ShortPart(s.substr(dot + 1)).substr(0, 3);
    if (base.empty()) base = "_";
    // Numbers are handed out in list order, so a new file that sorts earlier can shift those of
    // later ones. The limit keeps the suffix to 7 characters, which leaves room for at least one
    // of the base.
    for (int k = 1; k < 1000000; ++k) {
      std::string suffix = "~" + std::to_string(k);
      // The suffix takes its room from the base: "~1" leaves 6 characters, "~10" leaves 5, as in
      // "MYLON~10.TEX".
      std::string cand = base.substr(0, 8 - suffix.size()) + suffix + (ext.empty() ? "" : "." + ext);
      if (used.insert(cand).second) {
        out[i] = cand;
        break;
      }
    }
  }
  return out;
}

bool IsWildcard(char c) { return c == '*' || c == '?'; }

bool FillEntry(const std::string& hostPath, const std::string& name, const std::string& shortName,
               FindData& out) {
  struct stat st {};
  // The second call keeps a link with a missing target in the listing, with the link's own data.
  // When both fail, as for a file deleted since the folder was read, the caller leaves the entry
  // out.
  if (::stat(hostPath.c_str(), &st) != 0 && ::lstat(hostPath.c_str(), &st) != 0) return false;
  out.attributes = AttributesOf(hostPath, st);
  out.size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
  out.creationTime = CreationTimeOf(hostPath, st);
  out.lastAccessTime = FromTimespec(st.st_atim);
  out.lastWriteTime = FromTimespec(st.st_mtim);
  out.name = name;
  out.shortName = shortName;
  return true;
}

}  // namespace

bool MatchWildcard(std::string_view pattern, std::string_view name) {
  // By Windows custom "*.*" means every name, even one without a dot.
  if (pattern == "*.*") pattern = "*";
  std::string p(pattern), n(name);
  for (auto& c : p) c = FoldChar(c);
  for (auto& c : n) c = FoldChar(c);
  const size_t m = p.size(), len = n.size();
  // Stays npos for a name without a dot, which no j equals, so "*" is then unrestricted.
  const size_t lastDot = n.rfind('.');
  // dp[i][j]: the pattern from i matches the name from j.
  std::vector<std::vector<char>> dp(m + 1, std::vector<char>(len + 1, 0));
  dp[m][len] = 1;
  // Filled from the ends backwards, because a cell needs the row of the next pattern character
  // and, for "*", the cell to its right. The cost is bounded by the two lengths, however many
  // stars there are.
  for (size_t i = m; i-- > 0;) {
    for (size_t j = len + 1; j-- > 0;) {
      char c = p[i];
      bool r = false;
      if (c == '*') {
        // A "*" before a "." stops at the name's last dot, so "*." finds names without one.
        bool beforeDot = i + 1 < m && p[i + 1] == '.';
        // Either "*" ends here or it takes one more character. For "*." the name "ab" matches,
        // since the star reaches the end and the loose dot follows. "a.b" does not, since the star
        // must stop at the dot and "b" is left over.
        r = dp[i + 1][j] || (j < len && !(beforeDot && j == lastDot) && dp[i][j + 1]);
      } else if (c == '?') {
        // One character, or none at a dot or the end of the name.
        r = (j < len && n[j] != '.' && dp[i + 1][j + 1]) || ((j == len || n[j] == '.') && dp[i + 1][j]);
      } else if (c == '.') {
        // A dot before a wildcard or at the end also matches the end of a name without one.
        bool loose = i + 1 == m || IsWildcard(p[i + 1]);
        // This lets "a.*" find a file named just "a".
        r = (j < len && n[j] == '.' && dp[i + 1][j + 1]) || (loose && j == len && dp[i + 1][j]);
      } else {
        r = j < len && n[j] == c && dp[i + 1][j + 1];
      }
      dp[i][j] = r;
    }
  }
  return dp[0][0];
}

bool FindAll(std::string_view pattern, std::vector<FindData>& out) {
  out.clear();
  // Split into folder and the name pattern after its last separator.
  size_t cut = std::string_view::npos;
  for (size_t i = pattern.size(); i-- > 0;) {
    if (IsSep(pattern[i])) {
      cut = i;
      break;
    }
  }
  std::string folder;
  std::string_view name;
  if (cut != std::string_view::npos) {
    // The separator stays with the folder, so "C:\*" resolves "C:\" and not the bare "C:" that the
    // next branch produces.
    folder = std::string(pattern.substr(0, cut + 1));
    name = pattern.substr(cut + 1);
  } else if (pattern.size() >= 2 && pattern[1] == ':') {
    folder = std::string(pattern.substr(0, 2));
    name = pattern.substr(2);
  } else {
    folder = ".";
    name = pattern;
  }
  // A zero byte would cut the path short once it is handed to the host as a C string.
  if (name.find('\0') != std::string_view::npos || folder.find('\0') != std::string::npos) {
    SetLastError(ERROR_BAD_PATHNAME);
    return false;
  }
  for (char c : name) {
    auto u = static_cast<unsigned char>(c);
    if (u < 32 || c == '<' || c == '>' || c == ':' || c == '"' || c == '|') {
      SetLastError(ERROR_INVALID_NAME);
      return false;
    }
  }
  if (name.size() > 255) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  std::string want(name);
  // Windows drops trailing dots and blanks from a plain name, so "file. " finds "file". A pattern
  // keeps them because "*." depends on its final dot, and "." and ".." would be trimmed to
  // nothing.
  if (std::none_of(want.begin(), want.end(), IsWildcard) && want != "." && want != "..") {
    while (!want.empty() && (want.back() == '.' || want.back() == ' ')) want.pop_back();
  }
  Resolved dir;
  if (!Resolve(folder, dir)) return false;
  struct stat st {};
  if (!dir.exists || ::stat(dir.hostPath.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  // Tested after the folder, so a pattern that ends in a separator gives "path not found" for a
  // missing folder and "file not found" for an existing one.
  if (want.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.hostPath.c_str());
  if (!d) {
    SetLastErrorFromErrno(errno, dir.hostPath);
    return false;
  }
  while (dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    // Added by hand below, because a drive's root must not show them.
    if (n == "." || n == "..") continue;
    if (n.find('\\') != std::string::npos) continue;  // cannot be named in a Windows path
    names.push_back(std::move(n));
  }
  ::closedir(d);
  // The host returns entries in no fixed order. Sorting comes before ShortNames so that the
  // numbering does not depend on it.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return FoldLess(a, b); });
  std::vector<std::string> shorts = ShortNames(names);

  // Every folder but a drive's root lists itself and its parent first.
  if (dir.hostPath != DriveHostPath(dir.drive)) {
    FindData e;
    if (MatchWildcard(want, ".") && FillEntry(dir.hostPath, ".", "", e)) out.push_back(e);
    if (MatchWildcard(want, "..") && FillEntry(HostParent(dir.hostPath), "..", "", e)) out.push_back(e);
  }
  for (size_t i = 0; i < names.size(); ++i) {
    // Only the long name is compared; a generated 8.3 name does not make an entry match.
    if (!MatchWildcard(want, names[i])) continue;
    FindData e;
    if (FillEntry(dir.hostPath + "/" + names[i], names[i], shorts[i], e)) out.push_back(std::move(e));
  }
  // No match is still a success here, with an empty list. Finder::First turns that into an error.
  SetLastError(ERROR_SUCCESS);
  return true;
}

// Takes the whole listing at once, so Next walks a snapshot that later changes in the folder do
// not affect. After a failed First the list is empty and Next reports the end.
bool Finder::First(std::string_view pattern, FindData& out) {
  entries_.clear();
  next_ = 0;
  if (!FindAll(pattern, entries_)) return false;
  if (entries_.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  return Next(out);
}

bool Finder::Next(FindData& out) {
  if (next_ >= entries_.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return false;
  }
  out = entries_[next_++];
  SetLastError(ERROR_SUCCESS);
  return true;
}

}  // namespace plat::vfs
