/*
 * Runs the view's commands for the screen copy, printing, the preview and the quick key, and the
 * delayed work behind its one-shot timers. The command table leads from an id to a small handler
 * that passes the work on. A timer set by ArmViewTimer comes due in RunViewTimer, which picks the
 * work by the timer's id. The preview keeps its window and its composed pages in two globals:
 * ShowPrintPreview fills whichever is empty, PaintPreview draws from them and HidePrintPreview
 * clears both.
 */
#include "gui/view_image_commands.h"

#include <memory>

#include "core/run_state.h"
#include "core/user_messages.h"
#include "gui/dlg_interface.h"
#include "gui/dlg_mgr.h"
#include "gui/print_pages.h"
#include "gui/quick_key_actions.h"
#include "gui/scope_view.h"
#include "gui/screen_image.h"
#include "gui/view_macro_dlg.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/controls.h"
#include "platform/ui/cursor.h"
#include "platform/ui/input.h"
#include "platform/ui/message.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"
#include "services/email_service.h"
#include "settings/control_db.h"
#include "settings/settings_bracket.h"

namespace view_image_commands {

constexpr UINT kQuickMeasureMenuCommand = 32436;
constexpr int32_t kCopiedMessage = 89;
constexpr int32_t kLastControlGroup = 44;
// The preview window: its class, its buttons and their row at the top.
constexpr const char* kPreviewClass = "ScopePrintPreview";
constexpr int kPreviewPrintId = 1, kPreviewNextId = 2, kPreviewPreviousId = 3, kPreviewCloseId = 4;
// Button i starts at x = 8 + i * 88, so the four stand at 8, 96, 184 and 272; they end at y = 32,
// above the page area that begins at 40.
constexpr int kButtonWidth = 80, kButtonHeight = 24, kButtonGap = 8, kToolbarHeight = 40;
constexpr COLORREF kPreviewBackground = RGB(128, 128, 128);

// Both are empty while no preview is shown. The surface holds the job's pages stacked from top to
// bottom, equally high.
HWND g_preview{};
std::unique_ptr<gfx::Surface> g_previewPages;

// The window under the pointer belongs to the main window and is no shown dialog.
bool CopyAllowedOver(HWND under, HWND mainWindow) {
  if (!under || !mainWindow) return false;
  // The root owner is compared too, because a popup owned by the main window is not its child.
  if (under != mainWindow && !ui::IsChild(mainWindow, under) && ui::GetAncestor(under, GA_ROOTOWNER) != mainWindow)
    return false;
  if (!g_pDlgMgr) return true;
  // The first open dialog that contains the window decides; a window in none of them may be
  // copied.
  for (CDlgInterface* dialog : g_pDlgMgr->CollectOpenDialogs()) {
    const HWND own = dialog->Hwnd();
    if (own && (own == under || ui::IsChild(own, under)))
      return dialog->GetOpenState() == CDlgInterface::kStateKept;
  }
  return true;
}

// The wake-up is the argument, so it happens before the quick key is handled, and its result goes
// along.
void QuickMeasure(UINT) { OnQuickKey(ViewNeighbours().WakeFromScreenSaver()); }
void QuickAction(UINT) { RunQuickKeyAction(); }
void Copy(UINT) { CopyScreenToClipboard(); }
void Print(UINT) { OnFilePrint(); }
void Preview(UINT) { OnFilePrintPreview(); }

constexpr sViewCommand kImageCommands[] = {
    {kQuickMeasureMenuCommand, kQuickMeasureMenuCommand, QuickMeasure, nullptr},
    {kQuickKeyActionCommand, kQuickKeyActionCommand, QuickAction, nullptr},
    {kEditCopyCommand, kEditCopyCommand, Copy, nullptr},
    {kFilePrintCommand, kFilePrintCommand, Print, nullptr},
    {kMenuPrintCommand, kMenuPrintCommand, Print, nullptr},
    {kPrintPreviewCommand, kPrintPreviewCommand, Preview, nullptr},
};

// The current page, scaled to fit under the buttons with its proportions kept.
void PaintPreview(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC dc = ui::BeginPaint(hwnd, &ps);
  if (!dc) return;
  RECT client{};
  ui::GetClientRect(hwnd, &client);
  dc->FillSolidRect(client, kPreviewBackground);
  const int32_t count = PreviewPageCount();
  if (g_previewPages && count > 0) {
    // The page height is the strip's height divided by the page count, so a change to how pages
    // are stacked must be made here too.
    const int pageWidth = g_previewPages->Width(), pageHeight = g_previewPages->Height() / count;
    const int roomW = client.right - 2 * kButtonGap, roomH = client.bottom - kToolbarHeight - kButtonGap;
    if (pageWidth > 0 && pageHeight > 0 && roomW > 0 && roomH > 0) {
      // The smaller ratio wins so that neither side overflows. With a client of 816 x 648 the room
      // is 800 x 600; a page of 1600 x 800 gets min(0.5, 0.75) = 0.5 and is drawn 800 x 400 at x =
      // 8. Page numbers start at 1, so page 2 is read from row 800 of the strip.
      const double scale = std::min(static_cast<double>(roomW) / pageWidth, static_cast<double>(roomH) / pageHeight);
      const int w = static_cast<int>(pageWidth * scale), h = static_cast<int>(pageHeight * scale);
      dc->StretchBlt((client.right - w) / 2, kToolbarHeight, w, h, *g_previewPages, 0,
                     (PreviewPage() - 1) * pageHeight, pageWidth, pageHeight);
    }
  }
  // Reached also when there was no page to draw: BeginPaint must be paired with EndPaint.
  ui::EndPaint(hwnd, &ps);
}

LRESULT PreviewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT: PaintPreview(hwnd); return 0;
    // PaintPreview fills the whole client area itself, so erasing first would only add flicker.
    case WM_ERASEBKGND: return 1;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case kPreviewPrintId: PreviewPrint(); return 0;
        case kPreviewNextId: PreviewNext(); return 0;
        case kPreviewPreviousId: PreviewPrevious(); return 0;
        case kPreviewCloseId: ClosePreview(); return 0;
        default: break;
      }
      break;
    case WM_NCDESTROY:
      // Forgets the handle however the window was destroyed, so that the next ShowPrintPreview
      // makes a new one instead of using a dead handle.
      if (g_preview == hwnd) g_preview = HWND();
      break;
    default: break;
  }
  return ui::DefWindowProc(hwnd, msg, wParam, lParam);
}

// Lays a topmost popup exactly over the scope view, whose screen rectangle it takes, and adds the
// buttons as children. Returns an empty handle when there is no view or the window cannot be made.
HWND MakePreviewWindow() {
  WNDCLASS wc;
  wc.lpszClassName = kPreviewClass;
  wc.lpfnWndProc = PreviewProc;
  ui::RegisterClass(wc);
  RECT area{};
  const HWND view = GetScopeViewWindow();
  if (!view || !ui::GetWindowRect(view, &area)) return HWND();
  const HWND w = ui::CreateWindowEx(WS_EX_TOPMOST, kPreviewClass, "Print Preview", WS_POPUP | WS_VISIBLE,
                                    area.left, area.top, area.right - area.left, area.bottom - area.top,
                                    HWND(), HMENU(), nullptr, nullptr);
  if (!w) return HWND();
  // Labels and ids are matched by index, so both arrays must keep the same order and the loop's
  // length of 4.
  const char* labels[] = {"Print", "Next", "Previous", "Close"};
  const int ids[] = {kPreviewPrintId, kPreviewNextId, kPreviewPreviousId, kPreviewCloseId};
  for (int i = 0; i < 4; ++i)
    ui::CreateWindowEx(0, WC_BUTTON, labels[i], WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON,
                       kButtonGap + i * (kButtonWidth + kButtonGap), kButtonGap, kButtonWidth, kButtonHeight, w,
                       ui::ChildId(ids[i]), nullptr, nullptr);
  return w;
}

}  // namespace view_image_commands

namespace vic = view_image_commands;

std::span<const sViewCommand> ImageCommands() { return vic::kImageCommands; }

// The leading :: picks the free function; without it the method would call itself for ever.
void cViewNeighbours::RunQuickKeyAction() { ::RunQuickKeyAction(); }

bool ArmViewTimer(UINT_PTR id) {
  const HWND view = GetScopeViewWindow();
  // The pointer is hidden only once the timer is set, since RunViewTimer is what brings it back.
  if (!view || !ui::SetTimer(view, id, kViewTimerDelayMs, nullptr)) return false;
  ui::ShowCursor(FALSE);
  return true;
}

bool RunViewTimer(UINT_PTR id) {
  // Another timer's id is turned away before anything is touched: neither its timer nor the
  // pointer's state changes.
  if (id < kSaveScreenTimer || id > kEmailTimer) return false;
  // A window timer repeats until it is killed; this makes it a one-shot and must come before the
  // work, which may take longer than the delay.
  if (const HWND view = GetScopeViewWindow()) ui::KillTimer(view, id);
  ui::ShowCursor(TRUE);
  switch (id) {
    case kSaveScreenTimer:
      ShowUserMessage(0);
      PauseForCapture();
      SaveScreenWithOptions();
      EndCapturePause();
      break;
    case kPrintTimer: PrintAfterDelay(); break;
    case kPreviewTimer: PreviewAfterDelay(); break;
    case kEmailTimer:
      PauseForCapture();
      EmailService().SendScopeMail(false);
      EndCapturePause();
      break;
    default: break;
  }
  return true;
}

void PauseForCapture() {
  // The pause is requested when either the acquisition or the analyzer runs; the controls are
  // updated in both cases.
  if (g_AcqRunning.load() != 0 || g_AnalyzerRunning.load() != 0) PauseAcquisition();
  UpdateControls(0, vic::kLastControlGroup);
}

void EndCapturePause() { CommitSettingChange(1); }

void CopyScreenToClipboard() {
  cScreenImageNeighbours& n = ScreenImageNeighbours();
  ShowUserMessage(0);
  CScopeBitmap& capture = ScreenCaptureBitmap();
  // The steps stop at the first failure, and the error code is read straight afterwards to choose
  // the message.
  if (!CaptureScreenImage(capture, n.Option(kWaveformsOnlyId) != 0, n.Option(kInvertColoursId) != 0) ||
      !capture.Pixels() || !ui::SetClipboardImage(*capture.Pixels())) {
    ShowUserMessage(ExportFailureMessage(plat::GetLastError()));
    return;
  }
  ShowUserMessage(vic::kCopiedMessage);
}

void ShowPrintPreview() {
  if (!PrintPreviewActive()) return;
  // The pages are composed once per preview; later calls reuse them and just repaint, which is
  // enough to show another page number.
  if (!vic::g_previewPages) vic::g_previewPages = ComposeJobPages();
  if (!vic::g_preview) vic::g_preview = vic::MakePreviewWindow();
  if (vic::g_preview) ui::InvalidateRect(vic::g_preview, nullptr, FALSE);
}

void HidePrintPreview() {
  // Dropping the pages makes the next preview compose its own instead of showing the old job.
  vic::g_previewPages.reset();
  if (vic::g_preview) ui::DestroyWindow(vic::g_preview);
  vic::g_preview = HWND();
  CommitSettingChange(0);
}

void RefreshMacroListing() {
  if (g_pDlgMgr && g_pDlgMgr->GetOpenDialog(kViewMacroDialogId))
    g_pDlgMgr->GetOpenDialog(kViewMacroDialogId)->OnControlChanged(nullptr);
}

bool PrintScreenCopies(bool ctrl, bool alt, POINT cursor, HWND mainWindow) {
  if (ctrl && !alt) return true;
  if (!alt) return false;
  // The right and lower limits are exclusive: x = kScreenWidth is already off the scope's screen.
  const bool onScopeScreen = cursor.x >= 0 && cursor.y >= 0 && cursor.x < ui::kScreenWidth && cursor.y < ui::kScreenHeight;
  if (!onScopeScreen && !ctrl) return false;
  return view_image_commands::CopyAllowedOver(ui::WindowFromPoint(cursor), mainWindow);
}
