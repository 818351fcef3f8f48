// The web pages' paths: the web root (C:\scope\web), the page folders below it and the names that
// make them. A project and a title are one plain folder name each; every other path a page names
// must lie inside the web root.
#pragma once
#include <string>
#include <string_view>

namespace zorvic {

inline constexpr const char* kWebRoot = "C:\\scope\\web";
// The page that stands for a caller without a page.
inline constexpr const char* kTestProject = "TestProject";
inline constexpr const char* kTestPageTitle = "TestPageTitle";

// Joins with a backslash.
std::string JoinPath(std::string_view a, std::string_view b);
// One plain folder or file name: not empty, not "." or "..", no separators, drive colon, NUL,
// control characters, "%" or the characters a Windows name cannot hold, at most 255 bytes, no
// trailing dot or blank.
bool IsPlainName(std::string_view name);
// A path inside `root`: relative (to the root; "/" and "\" both separate) or absolute under the
// root (case ignored). Every component must be a plain name. The joined path in *out.
bool ResolveInsideRoot(std::string_view root, std::string_view path, std::string* out);
// The folder of the page whose URL path is `page` ("/P/T/pagetemp.asp" -> <root>\P\T; a path
// ending in "/" is a folder itself). False for a path that leaves the root.
bool PageFolderOf(std::string_view root, std::string_view page, std::string* out);

}  // namespace zorvic
