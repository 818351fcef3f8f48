// The view's service operations: undo of a Default Setup with the mask it put aside, the
// calibration and self-test dialogs run with the front panel and the screen's panels out of the
// way, the dialogs opened by index for the remote commands, and help: the framework's help
// requests mapped to the help pages and the text popup placed on the monitor.
#pragma once
#include <cstdint>
#include <string>

#include "platform/ui/windef.h"

// The setup slot that Default Setup saves the setup before it in.
constexpr int32_t kUndoDefaultSetupSlot = 11;

// Undo Default Setup: the mask back (when it was put aside), every dialog closed, the setup
// before the Default Setup recalled and saved.
void UndoDefaultSetup();

// While it lives, calibration or self test has the screen: every dialog closed, the interface
// mode dialog and the graticule bars closed, the front-panel keys off and the labels hidden.
// Its end puts all of that back, however the service ends.
class cModalServiceBracket {
 public:
  cModalServiceBracket();
  ~cModalServiceBracket();
  cModalServiceBracket(const cModalServiceBracket&) = delete;
  cModalServiceBracket& operator=(const cModalServiceBracket&) = delete;

 private:
  bool delayedSweep_ = false;
  int32_t labelState_ = 0;
};

// The dialog commands by index (the remote commands' numbers): 0 closes every dialog, 1-40 send
// the command of that entry, 44 sends every entry's command but the external trigger's. False,
// and nothing done, for any other index.
constexpr int32_t kDialogCommandAll = 44;
constexpr int32_t kDialogCommandLast = 40;
bool RunDialogCommand(int32_t index);
// The command of entry 1-40 (0 outside).
UINT DialogCommandAt(int32_t index);

// ---- help

// The help requests of the framework and the help viewer's commands they become.
constexpr UINT kHelpContext = 1, kHelpIndex = 3, kHelpContextPopup = 8, kHelpContextMenu = 10;
constexpr UINT kHelpFinder = 11, kHelpWmHelp = 12;
constexpr UINT kHhDisplayTopic = 0, kHhDisplayToc = 1, kHhTextPopup = 14, kHhHelpContext = 15;
constexpr UINT kHhContextMenu = 16, kHhWmHelp = 17;

// The text popup's record: its context id, where it shows, its colours (-1 defaults), margins
// and font.
struct sHelpPopup {
  int32_t size = 0;
  DWORD contextId = 0;
  POINT point{};
  int32_t foreground = 0;
  int32_t background = 0;
  RECT margins{};
  std::string font;
};

// Maps a help request: the viewer's command, and for a text popup the popup record (the point is
// the one given). Without the help viewer (htmlHelp false) the command is the contents'.
UINT MapHelpCommand(DWORD data, UINT command, POINT cursor, bool htmlHelp, sHelpPopup* popup);

// The help folder of a help file ("...\name.chm" stands for C:\scope\help\name\); empty for a
// name without ".chm".
std::string HelpFolderOf(const std::string& helpFile);
// Shows the help of a mapped request: the contents (index.html) or a context's page
// (<id>.html) through the opener, or the text popup of our own at the popup's point.
void ShowHtmlHelp(const std::string& helpFile, UINT hhCommand, DWORD data, const sHelpPopup* popup);

// The maker's pages (platform.conf web.release_notes and web.home); a failure says so in a box.
void OpenReleaseNotes();
void OpenMakerHomePage();
