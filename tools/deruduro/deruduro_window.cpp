/*
 * Shows one source's measurements in a two-column dialog and carries out its menu commands. A
 * heap-allocated state hangs on the window's DWLP_USER slot from WM_INITDIALOG to WM_DESTROY, and
 * the handlers reach it there. A click builds the popup menu and runs the chosen command; refresh
 * and change of source are posted to the window's thread instead, so its message loop has to offer
 * each message to HandleThreadMessage before dispatching it. Copying the image and printing share
 * one capture of the composed screen.
 */
#include "tools/deruduro/deruduro_window.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#include "platform/ui/clipboard.h"
#include "platform/ui/compositor.h"
#include "platform/ui/controls.h"
#include "platform/ui/gfx_canvas.h"
#include "platform/ui/cursor.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gfx_font.h"
#include "platform/ui/menu.h"
#include "platform/ui/message.h"
#include "platform/ui/paint.h"
#include "platform/ui/printing.h"
#include "platform/ui/window.h"
#include "tools/deruduro/program.h"
#include "tools/desktop/tool_desktop.h"

namespace deruduro {
namespace {

// The main window's place on the screen and its template (dialog units).
constexpr int kWindowX = 135, kWindowY = 86;
constexpr int kWindowCx = 311, kWindowCy = 239;
constexpr int kColumnY = 8, kColumnCx = 146, kColumnCy = 225;
// The columns span 6 to 152 and 159 to 305 of the window's 311 units: a gap of 7 between them and
// 6 free at either side.
constexpr int kColumnOneX = 6, kColumnTwoX = 159;
// The About dialog: its size, and the help text's box that Details shows.
constexpr int kAboutCx = 268, kAboutCy = 173, kAboutShortCy = 60;
constexpr int kDetails = 1002, kHelpBox = 1003;
constexpr const char* kDetailsMore = "Details >>";
constexpr const char* kDetailsLess = "Details <<";
// What the help text leaves free at the box's right edge (its scroll bar and a margin), pixels.
constexpr int kHelpMargin = 24;
// The print page: letter paper, the text's size in points and the screen's resolution.
constexpr double kPaperWidth = 8.5, kPaperHeight = 11.0;
constexpr double kTextPoints = 12.0;
constexpr double kPointsPerInch = 72.0, kScreenDpi = 96.0;
constexpr int kPrintedTextLine = 1, kPrintedPictureLine = 4;
constexpr const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};

// What the window keeps: its host, its source, its columns and the always-on-top flag.
struct sWindowState {
  // Not owned: the host has to outlive the window.
  cWindowHost* host;
  int source;
  std::string columnOne, columnTwo;
  // Starts true to match the topmost style and position the window is created with.
  bool onTop = true;
};

sWindowState* StateOf(HWND window) {
  return reinterpret_cast<sWindowState*>(ui::GetWindowLongPtr(window, DWLP_USER));
}

// The state keeps the raw columns; ScreenText is applied for the controls alone, so copying starts
// from the raw text.
void ShowColumns(HWND window, const sWindowState& state) {
  ui::SetDlgItemText(window, kColumnOne, ScreenText(state.columnOne).c_str());
  ui::SetDlgItemText(window, kColumnTwo, ScreenText(state.columnTwo).c_str());
  ui::SetWindowText(window, state.host->Title(state.source).c_str());
}

// A pass on request: the wait cursor while the host measures, then the new columns.
void Remeasure(HWND window, int source) {
  sWindowState* state = StateOf(window);
  const HCURSOR before = ui::SetCursor(ui::LoadCursor(nullptr, IDC_WAIT));
  const auto [one, two] = state->host->Measure(source);
  ui::SetCursor(before);
  // The state changes only after the pass has returned, source and columns together, so the title
  // never names another source than the one shown.
  state->source = source;
  state->columnOne = one;
  state->columnTwo = two;
  ShowColumns(window, *state);
}

void CopyWindowText(HWND window) {
  const sWindowState* state = StateOf(window);
  ui::SetClipboardText(CopyText(ui::GetWindowTextString(window), state->columnOne, state->columnTwo));
}

// The window as the screen shows it, clipped to the screen; null when nothing of it shows.
std::unique_ptr<gfx::Surface> CaptureWindow(HWND window) {
  // Pending paints are carried out first, the window's and then its children's, as the picture is
  // taken from composed pixels and would otherwise show stale content.
  ui::UpdateWindow(window);
  for (HWND child : ui::ChildWindows(window)) ui::UpdateWindow(child);
  RECT r{};
  ui::GetWindowRect(window, &r);
  // A window from -20 to 400 is cut to 0 to 400 and gives a picture 400 pixels wide.
  r.left = std::max<LONG>(r.left, 0);
  r.top = std::max<LONG>(r.top, 0);
  r.right = std::min<LONG>(r.right, ui::kScreenWidth);
  r.bottom = std::min<LONG>(r.bottom, ui::kScreenHeight);
  if (r.right <= r.left || r.bottom <= r.top) return nullptr;
  const std::unique_ptr<gfx::Surface> screen = ui::ComposeWindows();
  if (!screen) return nullptr;
  auto picture = gfx::Surface::Create(r.right - r.left, r.bottom - r.top);
  if (!picture) return nullptr;
  gfx::Canvas(*picture).BitBlt(0, 0, picture->Width(), picture->Height(), *screen, r.left, r.top);
  return picture;
}

void CopyWindowImage(HWND window) {
  const HCURSOR before = ui::SetCursor(ui::LoadCursor(nullptr, IDC_WAIT));
  if (const std::unique_ptr<gfx::Surface> picture = CaptureWindow(window)) ui::SetClipboardImage(*picture);
  ui::SetCursor(before);
}

void ToggleOnTop(HWND window) {
  sWindowState* state = StateOf(window);
  state->onTop = !state->onTop;
  ui::SetWindowPos(window, state->onTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// The help text broken into lines of at most `width` pixels of the box's face (the box breaks
// lines only at CR LF).
std::string HelpForBox(HWND box) {
  const auto* font = reinterpret_cast<HFONT>(ui::SendMessage(box, WM_GETFONT, 0, 0));
  if (!font) font = &gfx::GetFont(gfx::FontId::kDialog);
  RECT client{};
  ui::GetClientRect(box, &client);
  const int width = client.right - kHelpMargin;
  std::string text, line, word;
  auto lineWidth = [font](const std::string& t) {
    int w = 0;
    for (char c : t) w += font->Advance(static_cast<uint8_t>(c));
    return w;
  };
  auto endLine = [&] {
    text += line + "\r\n";
    line.clear();
  };
  // Puts the finished word on the current line, or ends that line first when the two with a space
  // between them are too wide. With 100 pixels free, a line of 80 that would grow to 112 is ended
  // and the word starts the next one. A word too wide by itself still gets a line, unbroken. An
  // empty word is ignored, so runs of spaces collapse into one.
  auto addWord = [&] {
    if (word.empty()) return;
    const std::string joined = line.empty() ? word : line + " " + word;
    if (!line.empty() && lineWidth(joined) > width) {
      endLine();
      line = word;
    } else {
      line = joined;
    }
    word.clear();
  };
  for (char c : HelpText()) {
    if (c == ' ') {
      addWord();
    } else if (c == '\n') {
      // The pending word belongs to the line being ended, so it goes in first. Two newlines in a
      // row give an empty line, which keeps the gaps between paragraphs.
      addWord();
      endLine();
    } else {
      word += c;
    }
  }
  addWord();
  if (!line.empty()) text += line;
  return text;
}

void SizeAbout(HWND dialog, bool details) {
  RECT r{};
  ui::GetWindowRect(dialog, &r);
  // The help box reaches from 62 to 166 in dialog units, so a client height of 60 hides it and 173
  // shows all of it.
  RECT client{0, 0, kAboutCx, details ? kAboutCy : kAboutShortCy};
  ui::MapDialogRect(dialog, &client);
  RECT inside{};
  ui::GetClientRect(dialog, &inside);
  // Caption and borders: a window 400 high with a client area of 370 has a frame of 30, which is
  // added to the wanted client height.
  const int frame = (r.bottom - r.top) - inside.bottom;
  int height = client.bottom + frame;
  // Kept on the screen.
  const int top = std::max(0, std::min<int>(r.top, ui::kScreenHeight - height));
  ui::SetWindowPos(dialog, HWND(), r.left, top, r.right - r.left, height, SWP_NOACTIVATE);
  ui::SetDlgItemText(dialog, kDetails, details ? kDetailsLess : kDetailsMore);
}

INT_PTR AboutProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG: {
      ui::SetDlgItemText(dialog, kHelpBox, HelpForBox(ui::GetDlgItem(dialog, kHelpBox)).c_str());
      // Folded before the centring below, which reads the resulting height.
      SizeAbout(dialog, false);
      // Centred on its parent (the screen when it has none) and above it, as the parent stays
      // on top of the other windows.
      RECT parent{0, 0, ui::kScreenWidth, ui::kScreenHeight};
      if (const HWND owner = ui::GetWindow(dialog, GW_OWNER)) ui::GetWindowRect(owner, &parent);
      RECT r{};
      ui::GetWindowRect(dialog, &r);
      // A parent from 100 to 500 and a dialog 200 wide give (600 - 200) / 2 = 200, so 100 stays
      // free on either side.
      const int x = (parent.left + parent.right - (r.right - r.left)) / 2;
      const int y = (parent.top + parent.bottom - (r.bottom - r.top)) / 2;
      ui::SetWindowPos(dialog, HWND_TOPMOST, std::max(0, x), std::max(0, y), 0, 0, SWP_NOSIZE);
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
        case IDCANCEL:
          ui::EndDialog(dialog, LOWORD(wParam));
          return TRUE;
        case kDetails:
          // The button's caption is the only record of whether the dialog is folded: "Details >>"
          // means it is, so this press unfolds it. SizeAbout sets the caption along with the size
          // to keep the two in step.
          SizeAbout(dialog, ui::GetDlgItemTextString(dialog, kDetails) == kDetailsMore);
          return TRUE;
      }
      break;
  }
  return FALSE;
}

ui::DialogTemplate AboutTemplate() {
  ui::DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;
  t.cx = kAboutCx;
  t.cy = kAboutCy;
  t.caption = "About Deruduro";
  t.items = {
      {"STATIC", "Deruduro for Lumetra Oscilloscopes", -1, SS_LEFT | WS_VISIBLE, 0, 40, 10, 160, 8},
      {"STATIC", "Version 1.0", -1, SS_LEFT | WS_VISIBLE, 0, 40, 22, 160, 8},
      {"STATIC", "All 29 measurements of one source", -1, SS_LEFT | WS_VISIBLE, 0, 40, 34, 160, 8},
      {"BUTTON", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 0, 211, 7, 50, 14},
      {"BUTTON", kDetailsMore, kDetails, BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 0, 211, 26, 50, 14},
      {"EDIT", "", kHelpBox, ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL | WS_BORDER | WS_VISIBLE, 0, 7, 62,
       254, 104},
  };
  return t;
}

void ShowAbout(HWND window) { ui::DialogBoxIndirectParam(nullptr, AboutTemplate(), window, AboutProc, 0); }

void RunCommand(HWND window, UINT command) {
  const UINT id = command & ~0xFu;
  if (id >= kCmdFirstSource && id < kCmdFirstSource + kCmdSourceStep * kSourceCount) {
    // Command 160 gives (160 - 128) / 16 = source 2. The pass is posted, not run here, so it
    // starts from the message loop once the menu or command handler has returned.
    ui::PostThreadMessage(ui::GetWindowThreadId(window), kMsgChangeSource, (id - kCmdFirstSource) / kCmdSourceStep,
                          0);
    return;
  }
  // IDOK and IDCANCEL mask to 0 and match no case.
  switch (id) {
    case kCmdAbout: ShowAbout(window); break;
    case kCmdCopyText: CopyWindowText(window); break;
    case kCmdCopyImage: CopyWindowImage(window); break;
    case kCmdPrint: PrintWindow(window); break;
    case kCmdAlwaysOnTop: ToggleOnTop(window); break;
    case kCmdRefresh: ui::PostThreadMessage(ui::GetWindowThreadId(window), kMsgRefresh, 0, 0); break;
  }
}

void OpenPopup(HWND window, LPARAM at) {
  if (ui::IsIconic(window)) return;
  const HMENU menu = BuildPopupMenu(window);
  POINT p{GET_X_LPARAM(at), GET_Y_LPARAM(at)};
  ui::ClientToScreen(window, &p);
  // TPM_RETURNCMD hands back the chosen id instead of sending WM_COMMAND, so the command is run
  // from here; 0 means the menu was dismissed.
  const UINT chosen = static_cast<UINT>(ui::TrackPopupMenu(menu, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_RIGHTBUTTON,
                                                           p.x, p.y, 0, window, nullptr));
  ui::DestroyMenu(menu);
  if (chosen != 0) RunCommand(window, chosen);
}

INT_PTR MainProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG: {
      // Has to come first: ShowColumns below reads the state through this slot.
      ui::SetWindowLongPtr(window, DWLP_USER, lParam);
      const HFONT font = &gfx::GetFont(gfx::FontId::kScopeFixed);
      ui::SendDlgItemMessage(window, kColumnOne, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
      ui::SendDlgItemMessage(window, kColumnTwo, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
      ShowColumns(window, *StateOf(window));
      return TRUE;
    }
    // The columns are STATIC controls without SS_NOTIFY, which let the mouse through, so a click
    // on them arrives here as well.
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
      OpenPopup(window, lParam);
      return TRUE;
    case WM_COMMAND:
      RunCommand(window, LOWORD(wParam));
      return TRUE;
    case WM_CLOSE:
      ui::DestroyWindow(window);
      return TRUE;
    case WM_DESTROY:
      // The window owns its state. Clearing the slot makes later lookups find null instead of the
      // freed state.
      delete StateOf(window);
      ui::SetWindowLongPtr(window, DWLP_USER, 0);
      ui::PostQuitMessage(0);
      return TRUE;
  }
  return FALSE;
}

ui::DialogTemplate MainTemplate() {
  ui::DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_VISIBLE;
  t.exStyle = WS_EX_TOPMOST | WS_EX_APPWINDOW;
  t.cx = kWindowCx;
  t.cy = kWindowCy;
  t.caption = "Deruduro";
  t.items = {
      {"STATIC", "", kColumnOne, SS_LEFT | SS_SUNKEN | WS_VISIBLE, 0, kColumnOneX, kColumnY, kColumnCx, kColumnCy},
      {"STATIC", "", kColumnTwo, SS_LEFT | SS_SUNKEN | WS_VISIBLE, 0, kColumnTwoX, kColumnY, kColumnCx, kColumnCy},
  };
  return t;
}

}  // namespace

HWND CreateMainWindow(cWindowHost* host, int source, const std::pair<std::string, std::string>& columns) {
  auto* state = new sWindowState{host, source, columns.first, columns.second};
  const HWND window =
      ui::CreateDialogIndirectParam(nullptr, MainTemplate(), HWND(), MainProc, reinterpret_cast<LPARAM>(state));
  if (!window) {
    delete state;
    return window;
  }
  // These two are pixels, passed on unmapped, unlike the template's size in dialog units.
  ui::SetWindowPos(window, HWND_TOPMOST, kWindowX, kWindowY, 0, 0, SWP_NOSIZE);
  return window;
}

bool HandleThreadMessage(HWND window, const MSG& msg) {
  // Window messages may carry the same numbers (DM_SETDEFID is WM_USER + 1), so only a message
  // without a window counts as a request.
  if (msg.hwnd != HWND() || (msg.message != kMsgRefresh && msg.message != kMsgChangeSource)) return false;
  const sWindowState* state = ui::IsWindow(window) ? StateOf(window) : nullptr;
  // The request is still consumed when its window is gone, as is one with an index out of range.
  if (!state) return true;
  if (msg.message == kMsgRefresh) {
    Remeasure(window, state->source);
  } else if (msg.wParam < static_cast<WPARAM>(kSourceCount)) {
    Remeasure(window, static_cast<int>(msg.wParam));
  }
  return true;
}

int WindowSource(HWND window) {
  const sWindowState* state = StateOf(window);
  return state ? state->source : kOffState;
}

std::pair<std::string, std::string> WindowColumns(HWND window) {
  const sWindowState* state = StateOf(window);
  return state ? std::make_pair(state->columnOne, state->columnTwo) : std::pair<std::string, std::string>();
}

HMENU BuildPopupMenu(HWND window) {
  const sWindowState* state = StateOf(window);
  // Asked afresh for each menu. The program's host opens a session under the mutex for it, so the
  // menu appears only after the instrument has answered.
  const std::array<bool, kSourceCount> shown = state->host->DisplayedSources();
  const HMENU sources = ui::CreatePopupMenu();
  constexpr int kPerGroup = 4;
  for (int i = 0; i < kSourceCount; ++i) {
    // Separators and ids go by the index, not by the place in the menu: without channels 3 and 4,
    // index 4 still gets a separator above it and the id 128 + 16 * 4 = 192.
    if (i > 0 && i % kPerGroup == 0) ui::AppendMenu(sources, MF_SEPARATOR, 0, nullptr);
    // Channels 3 and 4 exist on four-channel models only.
    if (!state->host->FourChannel() && (i == 2 || i == 3)) continue;
    UINT flags = MF_STRING | (shown[static_cast<size_t>(i)] ? MF_ENABLED : MF_GRAYED);
    if (i == state->source) flags |= MF_CHECKED;
    ui::AppendMenu(sources, flags, kCmdFirstSource + kCmdSourceStep * static_cast<UINT>(i), SourceName(i).display);
  }
  const HMENU menu = ui::CreatePopupMenu();
  ui::AppendMenu(menu, MF_STRING, kCmdRefresh, "&Refresh");
  // The submenu now belongs to the menu, so the caller's single DestroyMenu frees both.
  ui::AppendMenu(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sources), "&Change Source");
  ui::AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
  ui::AppendMenu(menu, MF_STRING, kCmdPrint, "&Print...");
  ui::AppendMenu(menu, MF_STRING, kCmdCopyText, "Copy &Text");
  ui::AppendMenu(menu, MF_STRING, kCmdCopyImage, "Copy &Image");
  ui::AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
  ui::AppendMenu(menu, MF_STRING | (state->onTop ? MF_CHECKED : MF_UNCHECKED), kCmdAlwaysOnTop, "&Always On Top");
  ui::AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
  ui::AppendMenu(menu, MF_STRING, kCmdAbout, "A&bout Deruduro...");
  return menu;
}

std::string CopyText(const std::string& title, const std::string& columnOne, const std::string& columnTwo) {
  // Nothing is put between the columns, so the first has to end its own last line.
  return " " + title + "\r\n" + PlainText(columnOne + columnTwo);
}

bool PrintWindow(HWND window) {
  const std::unique_ptr<gfx::Surface> picture = CaptureWindow(window);
  if (!picture) {
    tooldesk::ShowMessageBox(window, kPrintFailed, "Deruduro", MB_OK | MB_ICONEXCLAMATION | MB_TOPMOST);
    return false;
  }
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char printed[96];
  // tm_mon counts from 0 and indexes the month names directly, while tm_year counts from 1900. Day
  // 5 prints as 05.
  std::snprintf(printed, sizeof printed, "Printed:  %.2d %s %.4d  %02d:%02d:%02d", local.tm_mday,
                kMonths[local.tm_mon], local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
  const double pageWidth = kPaperWidth * kPointsPerInch;
  gfx::PdfTextPage page{{pageWidth / 2, kTextPoints * (kPrintedTextLine + 1), printed, true}};
  // 72 / 96 = 0.75 points per pixel: a picture 400 pixels wide prints 300 points wide and starts
  // at (612 - 300) / 2 = 156.
  const double scale = kPointsPerInch / kScreenDpi;
  const double width = picture->Width() * scale, height = picture->Height() * scale;
  const std::vector<gfx::PdfPicture> pictures{
      {picture.get(), (pageWidth - width) / 2, kTextPoints * kPrintedPictureLine, width, height}};
  // Input is off while the job runs, so no click can start another command; it is on again before
  // a failure box appears.
  ui::EnableWindow(window, FALSE);
  std::vector<std::string> written;
  std::string error;
  const bool printedOk =
      ui::print::PrintTextJob({page}, kPaperWidth, kPaperHeight, kTextPoints, &written, &error, pictures);
  ui::EnableWindow(window, TRUE);
  if (!printedOk) tooldesk::ShowMessageBox(window, kPrintFailed, "Deruduro", MB_OK | MB_ICONEXCLAMATION | MB_TOPMOST);
  return printedOk;
}

}  // namespace deruduro
