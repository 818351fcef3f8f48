// Deruduro's windows: the main window of two text columns in the instrument's fixed font, its
// popup menu (refresh, change of source, print, copy text or image, always on top, about), the
// About dialog with the help text, and the commands behind them. What the window needs of the
// instrument (a pass, the displayed sources) it asks of its host, which holds the session and the
// mutex for just that long.
#pragma once
#include <array>
#include <string>
#include <utility>

#include "platform/ui/windef.h"
#include "platform/ui/winuser.h"
#include "tools/deruduro/report.h"

namespace deruduro {

// Menu and command identifiers (the low four bits of a command are ignored).
constexpr UINT kCmdAbout = 16;
constexpr UINT kCmdCopyText = 32;
constexpr UINT kCmdCopyImage = 48;
constexpr UINT kCmdPrint = 64;
constexpr UINT kCmdAlwaysOnTop = 80;
constexpr UINT kCmdRefresh = 96;
constexpr UINT kCmdFirstSource = 128;
constexpr UINT kCmdSourceStep = 16;
// The two columns' controls.
constexpr int kColumnOne = 1000;
constexpr int kColumnTwo = 1001;
// The thread messages of a pass on request: refresh (wParam unused) and change of source
// (wParam: the new index).
constexpr UINT kMsgRefresh = WM_USER + 1;
constexpr UINT kMsgChangeSource = WM_USER + 2;
constexpr const char* kPrintFailed = "Print failed, please check printer settings.";

class cWindowHost {
 public:
  virtual ~cWindowHost() = default;
  // A measurement pass of `source` in a session of its own: the two column texts.
  virtual std::pair<std::string, std::string> Measure(int source) = 0;
  // Which sources are displayed (a session of its own).
  virtual std::array<bool, kSourceCount> DisplayedSources() = 0;
  virtual bool FourChannel() const = 0;
  virtual std::string Title(int source) const = 0;
};

// Creates and shows the main window for `source` with the pass's columns; null when it cannot be
// made. Closing it ends the thread's message loop (WM_QUIT).
HWND CreateMainWindow(cWindowHost* host, int source, const std::pair<std::string, std::string>& columns);
// Handles a pass asked by a thread message (kMsgRefresh, kMsgChangeSource) for `window`: true
// when `msg` was one.
bool HandleThreadMessage(HWND window, const MSG& msg);
// The window's source and column texts.
int WindowSource(HWND window);
std::pair<std::string, std::string> WindowColumns(HWND window);
// The popup menu of the window, filled for its state (the host is asked which sources are
// displayed); the caller destroys it.
HMENU BuildPopupMenu(HWND window);
// The clipboard text of a window: a space, the title, CR LF and both columns in plain characters.
std::string CopyText(const std::string& title, const std::string& columnOne, const std::string& columnTwo);
// Prints the window (its picture under a "Printed:" line) on the default printer; false when the
// picture or the job failed (the failure box has been shown).
bool PrintWindow(HWND window);

}  // namespace deruduro
