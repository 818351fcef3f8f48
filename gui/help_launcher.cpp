/*
 * Turns a help reference and command into a request to the installed viewers, and retries once
 * with a registered alternate when nothing was shown. The extension picks the route: help files go
 * to WinHelp or HtmlHelp, whose defaults map the file name to a folder of pages, while other
 * references get a browser address built from the command. A web address is opened directly, a
 * local page through a link page written just before. The table of alternates is shared state
 * under its own lock.
 */
#include "gui/help_launcher.h"

#include <cctype>
#include <cstdio>
#include <map>
#include <mutex>

#include "core/contract.h"
#include "gui/view_service.h"
#include "gui/view_web_pages.h"
#include "platform/os/crt.h"
#include "platform/os/file.h"
#include "platform/os/vfs.h"
#include "platform/ui/input.h"

namespace help_launcher {

cContract<cHelpViewers> g_viewers;

std::mutex g_alternatesLock;
// Keys are compared exactly, so letter case and a ">window" suffix matter. Empty values are never
// stored, which lets an empty lookup result mean that there is no alternate.
std::map<std::string, std::string> g_alternates;

constexpr size_t kExtensionChars = 4;
constexpr const char* kWinHelpExtension = ".hlp";
constexpr const char* kHtmlHelpExtension = ".chm";
constexpr const char* kPageExtension = ".htm";
constexpr const char* kHelpFileFolderOf = "C:\\scope\\bin\\";

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The extension: the text from the last "." when at least four characters follow from it, its
// first four compared.
std::string ExtensionOf(const std::string& reference) {
  // "guide.CHM>main" gives ".chm", and a ".html" page counts as ".htm".
  const size_t dot = reference.rfind('.');
  if (dot == std::string::npos || reference.size() - dot < kExtensionChars) return {};
  return Lower(reference.substr(dot, kExtensionChars));
}

bool IsWebReference(const std::string& reference) {
  return plat::crt::StartsWithNoCase(reference, "http://") ||
         plat::crt::StartsWithNoCase(reference, "https://");
}

std::string Alternate(const std::string& reference) {
  std::lock_guard<std::mutex> hold(g_alternatesLock);
  auto found = g_alternates.find(reference);
  return found == g_alternates.end() ? std::string() : found->second;
}

// Characters that never go into an address as they are: quotes, angle brackets, blanks,
// backslashes and the like, control and non-ASCII bytes.
std::string EncodeAddress(const std::string& address) {
  std::string out;
  for (unsigned char c : address) {
    // "%" passes unchanged, so an address that is already encoded is not encoded twice: "a%20b"
    // stays as it is, and "a b" becomes the same text.
    const bool plain = std::isalnum(c) || std::string_view("-._~:/?#[]@!$&()*+,;=%").find(static_cast<char>(c)) !=
                                              std::string_view::npos;
    if (plain) {
      out += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

std::string EscapeHtml(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// A local page's address: its file URL with what follows the path (fragment and window).
int32_t ShowPageAddress(const std::string& path, const std::string& url) {
  if (!IsHelpFolderPath(path)) return 0;
  std::string host = plat::vfs::ToHostPath(path);
  if (host.empty()) return 0;
  // Needs url to begin with path, because the fragment is cut off by length: a url of path +
  // "#<id=7" adds "#<id=7" to the host file's address.
  const std::string address = "file://" + host + url.substr(path.size());
  plat::crt::File page;
  if (!page.Open(kHelpLinkPage, "wb")) return 0;
  const std::string text = HelpLinkPageText(address);
  const bool written = page.Write(text.data(), 1, text.size()) == text.size();
  // Close comes first in the test, so the file is closed even after a short write, and data that
  // fails only when flushed still keeps the page from being opened.
  if (!page.Close() || !written) return 0;
  return g_viewers.Get().Open(kHelpLinkPage) ? 1 : 0;
}

int32_t ShowBrowserHelp(const std::string& reference, DWORD id, UINT command) {
  const size_t split = reference.find('>');
  const std::string path = reference.substr(0, split);
  const std::string window = split == std::string::npos ? std::string() : reference.substr(split + 1);
  if (!path.empty() && ExtensionOf(path) == kPageExtension) {
    const std::string url = HelpPageUrl(path, window, command, id);
    return url.empty() ? 0 : ShowPageAddress(path, url);
  }
  const std::string url = WebHelpUrl(path, window, command, id);
  // The check is on the path alone, without the query and window name; EncodeAddress then turns
  // the ">" before the window into "%3E".
  if (url.empty() || !IsOpenableAddress(path)) return 0;
  return g_viewers.Get().Open(EncodeAddress(url)) ? 1 : 0;
}

int32_t ShowHelpByKind(const std::string& reference, HWND window, UINT command, DWORD data) {
  cHelpViewers& viewers = g_viewers.Get();
  switch (HelpKindOf(reference)) {
    case eHelpKind::kWinHelp: return viewers.WinHelp(window, reference, command, data) ? 1 : 0;
    case eHelpKind::kHtmlHelp: return viewers.HtmlHelp(window, reference, command, data) ? 1 : 0;
    default: return ShowBrowserHelp(reference, data, command);
  }
}

// The help file a folder of pages stands for, as the view's help routines name it.
std::string FolderHelpFile(const std::string& file) {
  const std::string folder = HelpFileFolder(file);
  if (folder.empty() || !plat::vfs::IsDirectory(folder)) return {};
  // Takes the name back out of the folder, dropping the prefix here and the trailing backslash
  // below: "D:\x\guide.hlp" becomes "C:\scope\bin\guide.chm".
  const std::string name = folder.substr(std::string(kHelpPagesFolder).size());
  return kHelpFileFolderOf + name.substr(0, name.size() - 1) + kHtmlHelpExtension;
}

// Returns 1 once a supported command has been passed on. A missing folder or another command gives
// 0, which lets ShowHelp go on to the alternate.
int32_t ShowFolderHelp(const std::string& file, UINT hhCommand, DWORD data, const sHelpPopup* popup) {
  const std::string helpFile = FolderHelpFile(file);
  if (helpFile.empty()) return 0;
  switch (hhCommand) {
    case kHhDisplayTopic:
    case kHhDisplayToc:
    case kHhHelpContext:
    case kHhTextPopup:
      ShowHtmlHelp(helpFile, hhCommand, data, popup);
      return 1;
    default: return 0;
  }
}

}  // namespace help_launcher

int32_t cHelpViewers::WinHelp(HWND, const std::string& file, UINT command, DWORD data) {
  POINT cursor{};
  ui::GetCursorPos(&cursor);
  sHelpPopup popup;
  // The popup record is handed on only when the mapped command is the text popup, and it lives on
  // this stack frame.
  const UINT mapped = MapHelpCommand(data, command, cursor, true, &popup);
  return help_launcher::ShowFolderHelp(file, mapped, data, mapped == kHhTextPopup ? &popup : nullptr);
}

int32_t cHelpViewers::HtmlHelp(HWND, const std::string& file, UINT command, DWORD data) {
  if (command == kHhTextPopup) return 0;  // its data is a popup record, not a context id
  return help_launcher::ShowFolderHelp(file, command, data, nullptr);
}

bool cHelpViewers::Open(const std::string& target) {
  if (IsOpenableAddress(target)) return OpenWebPage(target, nullptr) == 0;
  return OpenHelpFile(target);
}

cHelpViewers& HelpViewers() { return help_launcher::g_viewers.Get(); }
void InstallHelpViewers(std::unique_ptr<cHelpViewers> impl) {
  help_launcher::g_viewers.Install(std::move(impl));
}

int32_t ShowHelp(HWND window, const std::string& reference, UINT command, DWORD data) {
  using namespace help_launcher;
  // The full reference is looked up first, then the part before ">". An alternate found by that
  // part inherits the window unless it names its own: with "a.chm" registered to "b.htm",
  // "a.chm>main" falls back to "b.htm>main".
  std::string alternate = Alternate(reference);
  const size_t split = reference.find('>');
  if (alternate.empty() && split != std::string::npos) {
    alternate = Alternate(reference.substr(0, split));
    if (!alternate.empty() && alternate.find('>') == std::string::npos)
      alternate += reference.substr(split);
  }
  if (ShowHelpByKind(reference, window, command, data)) return 1;
  if (alternate.empty()) return 0;
  // A 0 here means keep the caller's command. Data 7 gives command 15 for a ".htm" alternate, data
  // 0 leaves the command as it was, and a ".hlp" alternate gets 1 whatever the data.
  const UINT forAlternate = HelpCommandForFile(alternate, data);
  return ShowHelpByKind(alternate, window, forAlternate ? forAlternate : command, data);
}

void SetAlternateHelp(const std::string& reference, const std::string& alternate) {
  std::lock_guard<std::mutex> hold(help_launcher::g_alternatesLock);
  if (alternate.empty()) help_launcher::g_alternates.erase(reference);
  else help_launcher::g_alternates[reference] = alternate;
}

void ClearAlternateHelp() {
  std::lock_guard<std::mutex> hold(help_launcher::g_alternatesLock);
  help_launcher::g_alternates.clear();
}

eHelpKind HelpKindOf(const std::string& reference) {
  using namespace help_launcher;
  // The help file extensions are tested before the web prefix, so a web address ending in ".chm"
  // counts as a help file, while one ending in ".htm" is still web.
  const std::string extension = ExtensionOf(reference);
  if (extension == kWinHelpExtension) return eHelpKind::kWinHelp;
  if (extension == kHtmlHelpExtension) return eHelpKind::kHtmlHelp;
  if (IsWebReference(reference)) return eHelpKind::kWeb;
  if (extension == kPageExtension) return eHelpKind::kPage;
  return eHelpKind::kOther;
}

UINT HelpCommandForFile(const std::string& reference, DWORD data) {
  if (help_launcher::ExtensionOf(reference) == help_launcher::kWinHelpExtension) return 1;
  return data != 0 ? kHelpCmdContext : 0;
}

std::string WebHelpUrl(const std::string& path, const std::string& window, UINT command, DWORD id) {
  std::string suffix;
  if (command <= kHelpCmdSearch) suffix = "ctxid=0";
  else if (command == kHelpCmdContext) suffix = "ctxid=" + std::to_string(id);
  else return {};
  // A path that already has a query is extended with "&": "p?x=1" with context 7 and window "main"
  // becomes "p?x=1&ctxid=7>main".
  std::string url = path + (path.find('?') == std::string::npos ? "?" : "&") + suffix;
  if (!window.empty()) url += ">" + window;
  return url;
}

std::string HelpPageUrl(const std::string& path, const std::string& window, UINT command, DWORD id) {
  std::string fragment;
  switch (command) {
    case kHelpCmdTopic: fragment = "#<id=0"; break;
    case kHelpCmdContents: fragment = "#<cmd=toc"; break;
    case kHelpCmdIndex: fragment = "#<cmd=idx"; break;
    case kHelpCmdSearch: fragment = "#<cmd=fts"; break;
    case kHelpCmdContext: fragment = "#<id=" + std::to_string(id); break;
    default: return {};
  }
  // Context 7 with window "main" gives path + "#<id=7>>wnd=main". The path must stay unchanged at
  // the front, since ShowPageAddress cuts it off by length.
  std::string url = path + fragment;
  if (!window.empty()) url += ">>wnd=" + window;
  return url;
}

std::string HelpLinkPageText(const std::string& address) {
  // The order matters: the browser undoes the HTML escapes first and must then find the
  // percent-encoded address. Encoding already replaces quotes and angle brackets, which leaves "&"
  // for EscapeHtml.
  const std::string href = help_launcher::EscapeHtml(help_launcher::EncodeAddress(address));
  return "<html>\r\n<head><meta http-equiv=\"refresh\" content=\"0; url=" + href +
         "\"></head>\r\n<body><a href=\"" + href + "\">" + href + "</a></body>\r\n</html>";
}

std::string HelpFileFolder(const std::string& reference) {
  using namespace help_launcher;
  const std::string file = reference.substr(0, reference.find('>'));
  const std::string extension = ExtensionOf(file);
  if (extension != kWinHelpExtension && extension != kHtmlHelpExtension) return {};
  const size_t dot = file.rfind('.');
  // ExtensionOf also accepts longer endings such as ".chmx"; here the four characters must end the
  // name. No slash can then follow the dot, so dot - start below cannot wrap around.
  if (file.size() - dot != kExtensionChars) return {};
  const size_t slash = file.find_last_of("\\/");
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  const std::string name = file.substr(start, dot - start);
  // "." and ".." would lead to the pages folder itself or its parent instead of a folder below it.
  if (name.empty() || name == "." || name == "..") return {};
  return std::string(kHelpPagesFolder) + name + "\\";
}
