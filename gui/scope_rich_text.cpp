/*
 * Fills a rich edit control with formatted lines and turns one coloured stretch of a line into a
 * clickable help link. Text passes from a pending buffer through FormatRichText into the window
 * run by run, while colours_ records a colour for each character. Mouse moves read those colours
 * to find the link on the line under the pointer and highlight it by selecting it. A click then
 * reads the selection back as text, derives a topic from it and opens the help. The control must
 * be subclassed first, because the line height measured there drives both scrolling and link
 * tracking.
 */
#include "gui/scope_rich_text.h"

#include <algorithm>
#include <cstring>

#include "core/message_dialog.h"
#include "core/options.h"
#include "core/contract.h"
#include "gui/scope_palette_dc.h"
#include "platform/os/vfs.h"
#include "platform/ui/controls.h"
#include "platform/ui/gfx_font.h"
#include "platform/ui/input.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "settings/control_values.h"
#include "settings/control.h"

namespace scope_rich_text {

constexpr const char* kLineEnd = "\r\n";
// Two characters of line end plus a terminating zero, counted whenever a line is measured against
// kPendingSize.
constexpr size_t kLineEndAndTerminator = 3;
// SWP_FRAMECHANGED has the frame worked out again; the other flags keep size, position, z-order
// and activation as they are.
constexpr UINT kFrameRefresh = SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED;
// The help language setting (group 18).
constexpr int32_t kHelpLanguageId = 19;

cContract<cServiceHelpNeighbours> g_neighbours;

}  // namespace scope_rich_text

cServiceHelpNeighbours& ServiceHelpNeighbours() { return scope_rich_text::g_neighbours.Get(); }
// Takes ownership of the object that names the help file and opens the topic for OpenServiceHelp.
void InstallServiceHelpNeighbours(std::unique_ptr<cServiceHelpNeighbours> impl) {
  scope_rich_text::g_neighbours.Install(std::move(impl));
}

CScopeRichTextWindow::CScopeRichTextWindow()
    : linkCursor_(ui::LoadCursor(nullptr, MAKEINTRESOURCE(kLinkCursorId))),
      arrowCursor_(ui::LoadCursor(nullptr, IDC_ARROW)) {}

CScopeRichTextWindow::~CScopeRichTextWindow() = default;

// Measures the control once it has a window. The line height is kept at 1 or more because it is
// used as a divisor here and in TrackLink. A partly visible line does not count: a client height
// of 200 with lines of 16 gives 12.
void CScopeRichTextWindow::Subclass(HWND parent, int32_t id) {
  CScopeHookedCtrl::Subclass(parent, id);
  if (!hwnd_) return;
  // The built-in faces have no internal leading: a line is the font's height.
  lineHeight_ = std::max(1, gfx::GetFont(gfx::FontId::kDialog).height);
  RECT client{};
  ui::GetClientRect(hwnd_, &client);
  visibleLines_ = (client.bottom - client.top) / lineHeight_;
  ui::SendMessage(hwnd_, EM_SETREADONLY, 0, 0);
}

// The new colour reaches the window only through format_, and only if that format has no colour of
// its own. It applies to the selection or the insertion point, so unselected text keeps its
// colour.
int32_t CScopeRichTextWindow::SetTextColor(int32_t index) {
  const int32_t previous = CScopeHookedCtrl::SetTextColor(index);
  if (hwnd_) ApplyFormat(format_);
  return previous;
}

int32_t CScopeRichTextWindow::SetBkColor(int32_t index, bool alsoBrush) {
  const int32_t previous = CScopeHookedCtrl::SetBkColor(index, alsoBrush);
  if (hwnd_) ui::SendMessage(hwnd_, EM_SETBKGNDCOLOR, 0, static_cast<LPARAM>(PaletteColorRef(index)));
  return previous;
}

void CScopeRichTextWindow::ApplyFormat(const sRichFormat& format) {
  CHARFORMAT cf;
  cf.dwMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_COLOR;
  // A negative colour in the format stands for the control's current text colour.
  cf.dwEffects = (format.bold ? CFE_BOLD : 0) | (format.italic ? CFE_ITALIC : 0) | (format.underline ? CFE_UNDERLINE : 0);
  // Palette indexes and palette entries' RGB values are the same colours on a true-colour screen.
  cf.crTextColor = PaletteColorRef(format.colour < 0 ? GetTextColor() : format.colour);
  ui::SendMessage(hwnd_, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
}

// Appends text at the end of the window. Each run is inserted after moving the selection to the
// end and setting its format there, so the order of these messages matters. FormatRichText gets
// format_ by address, and the last step leaves the insertion point with that format.
void CScopeRichTextWindow::FormatIntoWindow(const std::string& text) {
  if (!hwnd_) return;
  for (const sRichRun& run : FormatRichText(text, &format_)) {
    const auto end = static_cast<WPARAM>(ui::GetWindowTextLength(hwnd_));
    ui::SendMessage(hwnd_, EM_SETSEL, end, static_cast<LPARAM>(end));
    ApplyFormat(run.format);
    ui::SendMessage(hwnd_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(run.text.c_str()));
    const int32_t colour = IsIndexColour(run.format.colour) ? run.format.colour : -1;
    // Only the new entries take this run's colour: with 10 characters before and 15 after, entries
    // 10 to 14 are filled. TrackLink relies on the index matching the character position in the
    // window.
    colours_.resize(static_cast<size_t>(ui::GetWindowTextLength(hwnd_)), colour);
  }
  const auto end = static_cast<WPARAM>(ui::GetWindowTextLength(hwnd_));
  ui::SendMessage(hwnd_, EM_SETSEL, end, static_cast<LPARAM>(end));
  ApplyFormat(format_);
}

void CScopeRichTextWindow::RefreshFrame() {
  if (hwnd_) ui::SetWindowPos(hwnd_, HWND(), 0, 0, 0, 0, scope_rich_text::kFrameRefresh);
}

void CScopeRichTextWindow::ScrollToEnd() {
  if (!hwnd_) return;
  const auto lines = static_cast<int32_t>(ui::SendMessage(hwnd_, EM_GETLINECOUNT, 0, 0));
  const auto first = static_cast<int32_t>(ui::SendMessage(hwnd_, EM_GETFIRSTVISIBLELINE, 0, 0));
  const int32_t below = lines - (visibleLines_ + first + 1);
  if (below > 0) ui::SendMessage(hwnd_, EM_LINESCROLL, 0, below);
}

// Adds to what the window already shows instead of replacing it, and writes out lines still
// pending before it.
void CScopeRichTextWindow::SetText(const std::string& text) {
  AddLine(text);
  Flush();
  if (scrollToEnd == 1) ScrollToEnd();
}

void CScopeRichTextWindow::AddLine(const std::string& text) {
  using scope_rich_text::kLineEndAndTerminator;
  // Pending lines go out first, which also keeps the order when the new text is too long to be
  // buffered.
  if (pending_.size() + text.size() + kLineEndAndTerminator >= kPendingSize) Flush();
  if (text.size() + kLineEndAndTerminator >= kPendingSize) {
    // Too long for the buffer even alone: formatted by itself.
    FormatIntoWindow(text + scope_rich_text::kLineEnd);
    RefreshFrame();
    return;
  }
  pending_ += text;
  pending_ += scope_rich_text::kLineEnd;
}

void CScopeRichTextWindow::Flush() {
  if (!pending_.empty()) FormatIntoWindow(pending_);
  RefreshFrame();
  pending_.clear();
}

// The colours go together with the text, since they are indexed by character position. The running
// format stays; AppendFormatted is what resets it.
void CScopeRichTextWindow::Clear() {
  ClearLinkState();
  colours_.clear();
  if (hwnd_) ui::SetWindowText(hwnd_, "");
  RefreshFrame();
}

// Inserts no text: it puts the running format back to its defaults and sets it at the end of the
// window. Without a window the reset still happens.
void CScopeRichTextWindow::AppendFormatted() {
  format_ = sRichFormat{};
  if (!hwnd_) return;
  const auto end = static_cast<WPARAM>(ui::GetWindowTextLength(hwnd_));
  ui::SendMessage(hwnd_, EM_SETSEL, end, static_cast<LPARAM>(end));
  ApplyFormat(format_);
}

void CScopeRichTextWindow::SetLinkText(const std::string& text) { linkText_ = text.substr(0, kLinkTextSize - 1); }

void CScopeRichTextWindow::ClearLinkState() {
  linkLine_ = linkFirst_ = linkEnd_ = 0;
  linkRect_ = RECT{};
  linkShown_ = false;
}

// Finds the link on the line under the pointer and switches highlight and cursor as the pointer
// enters or leaves it. The search result is kept while the pointer stays on that line; a line
// without a link is searched again on each move.
void CScopeRichTextWindow::TrackLink(POINT client) {
  const auto first = static_cast<int32_t>(ui::SendMessage(hwnd_, EM_GETFIRSTVISIBLELINE, 0, 0));
  const int32_t line = first + client.y / lineHeight_;
  const bool empty = linkRect_.right <= linkRect_.left;
  if (line != linkLine_ || empty) {
    linkLine_ = line;
    linkShown_ = false;
    linkRect_ = RECT{};
    ui::SendMessage(hwnd_, EM_HIDESELECTION, 1, 0);
    const LRESULT start = ui::SendMessage(hwnd_, EM_LINEINDEX, static_cast<WPARAM>(line), 0);
    if (start >= 0 && static_cast<size_t>(start) < colours_.size()) {
      LRESULT next = ui::SendMessage(hwnd_, EM_LINEINDEX, static_cast<WPARAM>(line + 1), 0);
      // The last line has no successor, so its colours run to the end of the record.
      if (next < 0 || static_cast<size_t>(next) > colours_.size()) next = static_cast<LRESULT>(colours_.size());
      const std::vector<int32_t> ofLine(colours_.begin() + start, colours_.begin() + next);
      int32_t a = 0, b = 0;
      if (FindRichLink(ofLine, &a, &b)) {
        // FindRichLink answers positions within the line; adding the line's start makes them
        // window positions. A line starting at 120 with a link from 4 to 10 gives 124 to 130, the
        // end being exclusive.
        linkFirst_ = static_cast<int32_t>(start) + a;
        linkEnd_ = static_cast<int32_t>(start) + b;
        POINT from{}, to{};
        ui::SendMessage(hwnd_, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&from), linkFirst_);
        ui::SendMessage(hwnd_, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&to), linkEnd_);
        // The end position then lies on another line and gives no usable x, so the width is taken
        // as one line height per character: 6 characters at 16 make 96 pixels.
        if (to.y != from.y) to.x = from.x + (linkEnd_ - linkFirst_) * lineHeight_;  // the link ends its line
        linkRect_ = RECT{from.x, from.y, to.x, from.y + lineHeight_};
      }
    }
  }
  const bool inside = client.x >= linkRect_.left && client.x < linkRect_.right && client.y >= linkRect_.top &&
                      client.y < linkRect_.bottom;
  if (inside) {
    cursor_ = linkCursor_;
    // Selection and cursor change only on entering the link, not on every move inside it.
    if (!linkShown_) {
      ui::SendMessage(hwnd_, EM_SETSEL, static_cast<WPARAM>(linkFirst_), linkEnd_);
      ui::SendMessage(hwnd_, EM_HIDESELECTION, 0, 0);
      linkShown_ = true;
      ui::SetCursor(cursor_);
    }
  } else {
    cursor_ = arrowCursor_;
    if (linkShown_) {
      ui::SendMessage(hwnd_, EM_HIDESELECTION, 1, 0);
      linkShown_ = false;
      ui::SetCursor(cursor_);
    }
  }
}

// Looks for the help file in the service CD folder first, and in the program folder only in
// internal mode. An empty file name or a file found in neither place ends in the message box; a
// link text that yields no topic ends silently.
void CScopeRichTextWindow::OpenServiceHelp() {
  cServiceHelpNeighbours& n = ServiceHelpNeighbours();
  const std::string file = n.HelpFileName(GetControlInt(kGroupPreferences, scope_rich_text::kHelpLanguageId), helpBook);
  std::string folder;
  if (!file.empty()) {
    const auto holds = [&](const std::string& where) {
      const std::string sep = where.back() == '\\' ? "" : "\\";
      return plat::vfs::Exists(where + sep + file);
    };
    if (holds(kServiceCdFolder)) {
      folder = kServiceCdFolder;
    } else if (g_CmdSwitches.internalMode && holds(kProgramFolder)) {
      folder = kProgramFolder;
    }
  }
  if (folder.empty()) {
    ShowMessageBox(0, kServiceHelpMissingText, kServiceHelpTitle, true, true, false);
    return;
  }
  const std::string topic = ServiceHelpTopic(linkText_);
  if (topic.empty()) return;
  // The link is forgotten before the help opens, so the next mouse move has to find it again.
  ClearLinkState();
  n.OpenTopic(folder, file, topic);
}

// Mouse clicks and typed characters are answered here and not passed on, because the control is
// not read-only and its selection serves as the link highlight.
bool CScopeRichTextWindow::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  switch (msg) {
    case WM_LBUTTONDOWN: {
      const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      if (linksEnabled && p.x >= linkRect_.left && p.x < linkRect_.right && p.y >= linkRect_.top &&
          p.y < linkRect_.bottom) {
        char selected[kLinkTextSize] = {};
        // The text is read from the selection TrackLink made. The strict comparison leaves room
        // for the terminating zero; a longer link leaves the buffer empty.
        if (linkEnd_ - linkFirst_ < static_cast<int32_t>(kLinkTextSize)) {
          ui::SendMessage(hwnd_, EM_GETSELTEXT, 0, reinterpret_cast<LPARAM>(selected));
        }
        linkText_ = selected;
        OpenServiceHelp();
      }
      *result = 0;
      return true;
    }
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONUP:
    case WM_CHAR:
      *result = 0;
      return true;
    case WM_MOUSEMOVE:
      if (linksEnabled) TrackLink(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      TrackPointer();
      *result = 0;
      return true;
    case WM_SETCURSOR:
      // Answering TRUE keeps the cursor TrackLink chose from being replaced while the pointer is
      // over the client area.
      if (LOWORD(lParam) == HTCLIENT && cursor_) {
        ui::SetCursor(cursor_);
        *result = TRUE;
        return true;
      }
      return false;
    default:
      return CScopeHookedCtrl::OnMessage(msg, wParam, lParam, result);
  }
}
