/*
 * Shows the help text of a context id in a small popup near a point. ShowHelpPopup reads the
 * folder's text file, picks the line for the id and hands it to ShowTextPopup, which creates a
 * hidden window, measures the text, has PlaceHelpPopup fit it to the screen and then shows it. The
 * window's title holds the text for painting, and g_popup keeps the handle of the current popup.
 */
#include "platform/os/host_file.h"
#include "gui/help_popup.h"

#include <fstream>
#include <sstream>

#include "gui/scope_view.h"
#include "platform/os/vfs.h"
#include "platform/ui/message.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"

namespace help_popup {

constexpr int32_t kPopupRecordSize = 52;
constexpr int32_t kPopupMargin = 4;
constexpr int32_t kDefaultColour = -1;
constexpr const char* kPopupFont = "Arial,10,,";
// The popup rectangle around its client area: 4 above the point, 6 narrower, 9 shorter; the
// window 6 wider and 5 taller than that.
constexpr int32_t kPopupAbove = 4, kPopupInsetWidth = 6, kPopupInsetHeight = 9;
constexpr int32_t kPopupFrameWidth = 6, kPopupFrameHeight = 5;
constexpr const char* kHelpPopupFile = "context.txt";
constexpr const char* kPopupClass = "hh_popup";
constexpr int32_t kPopupWidth = 300;
constexpr int32_t kPopupTextPadding = 8;

HWND g_popup{};

LRESULT PopupProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = ui::BeginPaint(hwnd, &ps);
      if (dc) {
        RECT client;
        ui::GetClientRect(hwnd, &client);
        dc->FillSolidRect(client, RGB(255, 255, 225));
        dc->SetBkMode(TRANSPARENT);
        RECT text{client.left + kPopupMargin, client.top + kPopupMargin, client.right - kPopupMargin,
                  client.bottom - kPopupMargin};
        dc->DrawText(ui::GetWindowTextString(hwnd), text, DT_WORDBREAK | DT_NOPREFIX);
      }
      // Runs even without a device context, since each BeginPaint needs its EndPaint.
      ui::EndPaint(hwnd, &ps);
      return 0;
    }
    // Any click or key ends the popup.
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_KEYDOWN:
      ui::DestroyWindow(hwnd);
      return 0;
    case WM_NCDESTROY:
      // Clearing the handle here covers a click, a key and replacement by a new popup alike; the
      // comparison keeps another window of the class from clearing it.
      if (g_popup == hwnd) g_popup = HWND();
      break;
    default:
      break;
  }
  return ui::DefWindowProc(hwnd, msg, wParam, lParam);
}

// A popup's help text longer than this is no help text.
constexpr size_t kMaxHelpTextBytes = size_t{1} << 20;

std::string ReadHelpText(const std::string& windowsPath) {
  const std::string host = plat::vfs::ToHostPath(windowsPath);
  std::string text;
  plat::FileProblem problem;
  if (host.empty() || !plat::ReadWholeRegularFile(host, kMaxHelpTextBytes, &text, &problem)) {
    // A missing file is passed over silently and other problems are reported; the caller gets
    // empty text either way.
    if (problem.error != ENOENT && !problem.text.empty())
      std::fprintf(stderr, "Vantor: help text not shown: %s\n", problem.text.c_str());
    return {};
  }
  return text;
}

// The popup of our own: made at once, sized for its text, placed by the placement rules.
void ShowTextPopup(const std::string& text, POINT point) {
  // Destroying sends WM_NCDESTROY before it returns, so g_popup is already null when the new
  // window is made.
  if (g_popup) ui::DestroyWindow(g_popup);
  WNDCLASS wc;
  wc.lpszClassName = kPopupClass;
  wc.lpfnWndProc = PopupProc;
  ui::RegisterClass(wc);  // already registered by an earlier popup: fine
  // Without WS_VISIBLE the window stays hidden until SetWindowPos, so the provisional 300 by 300
  // size does not show.
  g_popup = ui::CreateWindowEx(0, kPopupClass, text.c_str(), WS_POPUP | WS_BORDER, point.x, point.y,
                               kPopupWidth, kPopupWidth, GetScopeViewWindow(), nullptr, nullptr, nullptr);
  if (!g_popup) return;
  // The width is fixed at 300 - 16 = 284, and DT_CALCRECT sets the bottom. The other flags must
  // match those in PopupProc, or the measured height would not fit the painted lines.
  RECT textRect{0, 0, kPopupWidth - 2 * kPopupTextPadding, 0};
  int32_t lineHeight = 0;
  if (HDC dc = ui::GetDC(g_popup)) {
    dc->DrawText(text, textRect, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    RECT line{0, 0, kPopupWidth, 0};
    dc->DrawText(" ", line, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    lineHeight = line.bottom - line.top;
    ui::ReleaseDC(g_popup, dc);
  }
  const SIZE client{kPopupWidth, textRect.bottom - textRect.top + 2 * kPopupTextPadding};
  RECT monitor{};
  ui::GetWindowRect(ui::GetDesktopWindow(), &monitor);
  const RECT r = PlaceHelpPopup(point, client, monitor, lineHeight);
  ui::SetWindowPos(g_popup, HWND(), r.left, r.top, r.right - r.left, r.bottom - r.top,
                   SWP_NOZORDER | SWP_SHOWWINDOW);
  ui::InvalidateRect(g_popup, nullptr, TRUE);
  ui::UpdateWindow(g_popup);
}

}  // namespace help_popup

sHelpPopup DefaultHelpPopup(DWORD contextId, POINT point) {
  using namespace help_popup;
  sHelpPopup popup;
  popup.size = kPopupRecordSize;
  popup.contextId = contextId;
  popup.point = point;
  popup.foreground = kDefaultColour;
  popup.background = kDefaultColour;
  popup.margins = RECT{kPopupMargin, kPopupMargin, kPopupMargin, kPopupMargin};
  popup.font = kPopupFont;
  return popup;
}

// With room on all sides the result has the client's size: point (500, 400) and client 300 by 56
// give left 353, top 396, right 647 and bottom 447, and the frame makes the last two 653 and 452.
RECT PlaceHelpPopup(POINT point, SIZE client, const RECT& monitor, int32_t lineHeight) {
  using namespace help_popup;
  RECT r;
  const int32_t width = client.cx - kPopupInsetWidth;
  r.top = point.y - kPopupAbove;
  r.left = point.x - width / 2;
  r.right = r.left + width;
  r.bottom = point.y + client.cy - kPopupInsetHeight;
  if (r.left < monitor.left) {
    r.right += monitor.left - r.left;
    r.left = monitor.left;
  }
  // Moves the popup left by the overshoot. If that takes it past the left edge, it is wider than
  // the monitor, so it gets the full monitor width and one more line of height.
  if (r.right > monitor.right) {
    const int32_t excess = r.right - monitor.right;
    r.left -= excess;
    r.right -= excess;
    if (r.left < monitor.left) {
      r.left = monitor.left;
      r.right = monitor.right;
      r.bottom += lineHeight;
    }
  }
  if (r.top < monitor.top) {
    r.bottom += monitor.top - r.top;
    r.top = monitor.top;
  }
  if (r.bottom > monitor.bottom) {
    r.top -= r.bottom - monitor.bottom;
    r.bottom = monitor.bottom;
  }
  return RECT{r.left, r.top, r.right + kPopupFrameWidth, r.bottom + kPopupFrameHeight};
}

std::string HelpPopupText(const std::string& contextText, DWORD id) {
  std::istringstream lines(contextText);
  // The "=" and the compare from column 0 make the match exact: id 12 finds neither "123=" nor
  // "512=". The first matching line wins.
  const std::string key = std::to_string(id) + "=";
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.compare(0, key.size(), key) == 0) return line.substr(key.size());
  }
  return {};
}

void ShowHelpPopup(const std::string& folder, const sHelpPopup& popup) {
  // The file name is appended directly, so folder must end with a separator. An unknown id or
  // empty text leaves a popup that is already open in place.
  const std::string text =
      HelpPopupText(help_popup::ReadHelpText(folder + help_popup::kHelpPopupFile), popup.contextId);
  if (!text.empty()) help_popup::ShowTextPopup(text, popup.point);
}
