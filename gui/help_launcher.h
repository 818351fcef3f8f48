// The help launcher: shows a help reference (a ".hlp" or ".chm" help file, an https web help
// address or a local ".htm" page of the help folder, each optionally followed by ">" and a window
// name) with a help command (0 default topic, 1 contents, 2 index, 3 search, 15 context id) and
// its data, falling back to an alternate reference registered for the first one.
//
// Help files are their folders of pages (gui/view_service.h); browser help goes through the
// opener, with one argument: an https address as it is, a local page through a link page written
// into the help folder (quorvina_csh.htm) that carries the page's fragment. Nothing else is
// opened, and every text put into the link page is escaped.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/windef.h"

// The help commands of the launcher's browser paths.
constexpr UINT kHelpCmdTopic = 0, kHelpCmdContents = 1, kHelpCmdIndex = 2, kHelpCmdSearch = 3;
constexpr UINT kHelpCmdContext = 15;
// The link page local help pages open through.
constexpr const char* kHelpLinkPage = "C:\\scope\\help\\quorvina_csh.htm";

// The viewers the launcher shows help with. The defaults: a help file's folder of pages for
// WinHelp (its commands) and HTML Help (its commands), the view's opener for the browser.
class cHelpViewers {
 public:
  virtual ~cHelpViewers() = default;
  // Non-zero when shown.
  virtual int32_t WinHelp(HWND window, const std::string& file, UINT command, DWORD data);
  virtual int32_t HtmlHelp(HWND window, const std::string& file, UINT command, DWORD data);
  // An https address, or a file of the help folder (Windows path): true when the opener started.
  virtual bool Open(const std::string& target);
};
cHelpViewers& HelpViewers();  // never null
void InstallHelpViewers(std::unique_ptr<cHelpViewers> impl);  // null: the defaults

// 1 shown, 0 not.
int32_t ShowHelp(HWND window, const std::string& reference, UINT command, DWORD data);
// The alternate of a reference (empty removes it).
void SetAlternateHelp(const std::string& reference, const std::string& alternate);
// Empties the table of alternates.
void ClearAlternateHelp();

// ---- the steps, exposed for their tests
enum class eHelpKind { kWinHelp, kHtmlHelp, kPage, kWeb, kOther };
eHelpKind HelpKindOf(const std::string& reference);
// 1 for a ".hlp" file; else 15 with data, 0 without.
UINT HelpCommandForFile(const std::string& reference, DWORD data);
// The browser addresses: empty for a command the browser paths do not show.
std::string WebHelpUrl(const std::string& path, const std::string& window, UINT command, DWORD id);
std::string HelpPageUrl(const std::string& path, const std::string& window, UINT command, DWORD id);
// The link page's text for an address (escaped into the page).
std::string HelpLinkPageText(const std::string& address);
// The help folder of a help file ("...\name.hlp" or ".chm" stands for C:\scope\help\name\); empty
// for another name.
std::string HelpFileFolder(const std::string& file);
