/*
 * Draws a line of text in a small grey box and keeps the exit notice and the web server notice
 * that use it. Each opening function wraps a CExitNoticeDlg in a cTransientDialog; CreateModeless
 * makes the text the window's title and NoticeProc paints that title. An empty global pointer
 * means that the notice is not open.
 */
#include "gui/exit_notice.h"

#include <memory>

#include "gui/control_support.h"
#include "gui/main_frame.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"

namespace {
constexpr const char* kExitNoticeClass = "ScopeExitNotice";
constexpr int kExitNoticeWidth = 300;
constexpr int kExitNoticeHeight = 60;

std::unique_ptr<cTransientDialog> g_exitNotice;
std::unique_ptr<cTransientDialog> g_webServerNotice;
std::unique_ptr<cWaitCursor> g_webServerWait;

// The text is read back from the window title, so the procedure needs no pointer to the dialog
// object.
LRESULT NoticeProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != WM_PAINT) return ui::DefWindowProc(hwnd, msg, wParam, lParam);
  PAINTSTRUCT ps;
  HDC dc = ui::BeginPaint(hwnd, &ps);
  if (dc) {
    RECT client;
    ui::GetClientRect(hwnd, &client);
    dc->FillSolidRect(client, RGB(192, 192, 192));
    dc->SetBkMode(TRANSPARENT);
    dc->DrawText(ui::GetWindowTextString(hwnd).c_str(), client, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  ui::EndPaint(hwnd, &ps);
  return 0;
}
}  // namespace

bool CExitNoticeDlg::CreateModeless(uint32_t resourceId, HWND parent) {
  (void)resourceId;
  WNDCLASS wc;
  wc.lpszClassName = kExitNoticeClass;
  wc.lpfnWndProc = NoticeProc;
  ui::RegisterClass(wc);  // already registered by an earlier close: fine
  HWND hwnd =
      ui::CreateWindowEx(0, kExitNoticeClass, text_.c_str(), WS_POPUP | WS_BORDER, 0, 0,
                         kExitNoticeWidth, kExitNoticeHeight, parent, nullptr, nullptr, nullptr);
  // Kept in an atomic so that GetSafeHwnd can read it from another thread.
  hwnd_.store(hwnd.value);
  return static_cast<bool>(hwnd);
}

void OpenExitNotice() {
  // A second call keeps the notice that is already open.
  if (g_exitNotice) return;
  g_exitNotice = std::make_unique<cTransientDialog>(kExitNoticeDialog,
                                                    std::make_unique<CExitNoticeDlg>(), HWND());
}

cTransientDialog* GetExitNotice() { return g_exitNotice.get(); }

void CloseExitNotice() {
  if (!g_exitNotice) return;
  g_exitNotice->Stop();
  g_exitNotice.reset();
}

void OpenWebServerNotice(bool starting) {
  // Takes down an earlier notice and its wait cursor first, so a change from starting to stopping
  // leaves one of each.
  CloseWebServerNotice();
  g_webServerWait = std::make_unique<cWaitCursor>();
  g_webServerNotice = std::make_unique<cTransientDialog>(
      starting ? kWebServerStartingNotice : kWebServerStoppingNotice,
      std::make_unique<CExitNoticeDlg>(starting ? kWebServerStartingText : kWebServerStoppingText),
      HWND());
}

void CloseWebServerNotice() {
  if (g_webServerNotice) g_webServerNotice->Stop();
  g_webServerNotice.reset();
  g_webServerWait.reset();
}
