/*
 * Builds the paths of page folders and keeps them inside the web root. PageFolderOf reduces a
 * page's URL path to its folder and passes it to ResolveInsideRoot, which splits it, tests each
 * part with IsPlainName and joins the parts onto the root. Because ".." is not a plain name,
 * nothing has to be normalised afterwards.
 */
#include "webcom/page_paths.h"

#include <cctype>
#include <strings.h>
#include <vector>

namespace zorvic {
namespace page_paths {

constexpr size_t kMaxNameBytes = 255;
constexpr size_t kMaxPathBytes = 4096;

std::vector<std::string_view> Components(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/' || path[i] == '\\') {
      // Empty parts are dropped, so "/P//T/" gives P and T.
      if (i > start) parts.push_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

}  // namespace page_paths

std::string JoinPath(std::string_view a, std::string_view b) {
  std::string out(a);
  if (!out.empty() && out.back() != '\\') out += '\\';
  out += b;
  return out;
}

bool IsPlainName(std::string_view name) {
  if (name.empty() || name.size() > page_paths::kMaxNameBytes || name == "." || name == "..") return false;
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return false;
    // With '%' banned, a name that is still encoded after one decoding, such as "%2e%2e", is
    // refused as well.
    if (std::string_view("\\/:*?\"<>|%").find(c) != std::string_view::npos) return false;
  }
  return name.back() != '.' && name.back() != ' ' && name.front() != ' ';
}

bool ResolveInsideRoot(std::string_view root, std::string_view path, std::string* out) {
  if (path.size() > page_paths::kMaxPathBytes || path.find('\0') != std::string_view::npos) return false;
  std::string_view rest = path;
  if (rest.size() >= 2 && rest[1] == ':') {
    // Absolute: only under the root.
    if (rest.size() < root.size() || strncasecmp(rest.data(), root.data(), root.size()) != 0) return false;
    rest.remove_prefix(root.size());
    // The root must end at a separator: under C:\scope\web, the path C:\scope\website leaves
    // "site" and is refused.
    if (!rest.empty() && rest.front() != '\\' && rest.front() != '/') return false;
  }
  // Starting from `root` itself gives the result the root's own spelling, whatever case the path
  // used.
  std::string joined(root);
  for (std::string_view part : page_paths::Components(rest)) {
    if (!IsPlainName(part)) return false;
    joined = JoinPath(joined, part);
  }
  *out = joined;
  return true;
}

bool PageFolderOf(std::string_view root, std::string_view page, std::string* out) {
  std::string_view folder = page;
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') {
    const size_t cut = folder.find_last_of("/\\");
    // "/P/T/pagetemp.asp" is cut to "/P/T"; a bare "pagetemp.asp" has no folder part and resolves
    // to the root.
    folder = cut == std::string_view::npos ? std::string_view() : folder.substr(0, cut);
  }
  return ResolveInsideRoot(root, folder, out);
}

}  // namespace zorvic
