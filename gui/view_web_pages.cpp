/*
 * Decides whether an https address or a help folder path may go to the desktop's opener, and
 * starts the opener with it. OpenWebPage and OpenHelpFile run their check first and start nothing
 * when it fails. The help path is checked in its Windows form and converted to a host path only
 * after that.
 */
#include "gui/view_web_pages.h"

#include <cctype>
#include <string_view>

#include "gui/scope_view.h"
#include "platform/os/crt.h"
#include "platform/os/vfs.h"

namespace view_web_pages {

constexpr std::string_view kHttpsPrefix = "https://";
constexpr int32_t kWebPageNotOpened = 2;

bool CleanText(std::string_view text) {
  for (char c : text)
    if (std::iscntrl(static_cast<unsigned char>(c)) || c == ' ') return false;
  return true;
}

}  // namespace view_web_pages

bool IsOpenableAddress(const std::string& address) {
  if (!plat::crt::StartsWithNoCase(address, view_web_pages::kHttpsPrefix)) return false;
  const std::string_view rest = std::string_view(address).substr(view_web_pages::kHttpsPrefix.size());
  if (rest.empty() || rest.front() == '/') return false;
  return view_web_pages::CleanText(address);
}

bool IsHelpFolderPath(const std::string& windowsPath) {
  const std::string_view folder = kHelpPagesFolder;
  if (!plat::crt::StartsWithNoCase(windowsPath, folder) || !view_web_pages::CleanText(windowsPath)) return false;
  std::string_view rest = std::string_view(windowsPath).substr(folder.size());
  if (rest.empty()) return false;
  while (!rest.empty()) {
    const size_t end = rest.find_first_of("\\/");
    const std::string_view part = rest.substr(0, end);
    // An empty part comes from a leading or doubled separator; one separator at the very end
    // leaves an empty rest and ends the loop.
    if (part.empty() || part == "." || part == "..") return false;
    if (end == std::string_view::npos) break;
    rest = rest.substr(end + 1);
  }
  return true;
}

int32_t OpenWebPage(const std::string& address, const char*) {
  if (!IsOpenableAddress(address)) return view_web_pages::kWebPageNotOpened;
  return ViewNeighbours().StartProgram({kOpenerProgram, address}) ? 0 : view_web_pages::kWebPageNotOpened;
}

bool OpenHelpFile(const std::string& windowsPath) {
  if (!IsHelpFolderPath(windowsPath)) return false;
  const std::string host = plat::vfs::ToHostPath(windowsPath);
  if (host.empty()) return false;
  return ViewNeighbours().StartProgram({kOpenerProgram, host});
}
