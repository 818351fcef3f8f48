#include "gui/meas_bar.h"

#include "gui/main_frame.h"
#include "gui/scope_view.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"

namespace {

// The images' commands: delete all, the page button (its two faces), then the 16 measurements.
constexpr UINT kImageCommands[CMeasBar::kImageCount] = {
    32409,                                            // Delete All Measurements
    kMeasBarNextGroupCommand, kMeasBarNextGroupCommand,         // next group (page 0, page 1)
    32340, 32341, 32343, 32342, 32348, 32349, 32350,  // rise, fall, period, frequency, p-p,
    32351,                                            // min, max, avg
    32414, 32415, 32417, 32303, 32302, 32352, 32355,  // +width, -width, duty, overshoot,
    32304,                                            // preshoot, amplitude, rms, area
};
constexpr int32_t kDeleteAllImage = 0;
constexpr int32_t kFirstPageImage = 1;
constexpr int32_t kFirstMeasurementImage = 3;

// The layout: a gap, the page's eight measurements, a gap, the page button, delete all.
constexpr int32_t kFirstMeasurementButton = 1;
constexpr int32_t kPageButton = 10;
constexpr int32_t kDeleteAllButton = 11;
constexpr SIZE kButtonSize{40, 39};
constexpr SIZE kImageSize{32, 32};
// The measurement context menu.
constexpr int32_t kMeasurementMenu = 651;

}  // namespace

UINT CMeasBar::ImageCommand(int32_t image) {
  return image >= 0 && image < kImageCount ? kImageCommands[image] : 0;
}

int32_t CMeasBar::PageImage(int32_t page, int32_t button) {
  if (page < 0 || page >= kPageCount || button < 0 || button >= kButtonsPerPage) return -1;
  return kFirstMeasurementImage + page * kButtonsPerPage + button;
}

bool CMeasBar::Create(HWND frame) { return CScopeToolBar::Create(frame, kMeasBarCommand, eBarDock::kLeft); }

bool CMeasBar::LoadBar(uint32_t resourceId) {
  if (!LoadBitmap(resourceId)) return false;
  const UINT gaps[kButtonCount] = {};
  SetButtons(gaps, kButtonCount);
  SetSizes(kButtonSize, kImageSize);
  page_ = -1;
  return true;
}

void CMeasBar::SetPage(int32_t page) {
  if (page == page_ || page < 0 || page >= kPageCount) return;
  page_ = page;
  for (int32_t b = 0; b < kButtonsPerPage; ++b) {
    const int32_t image = PageImage(page, b);
    SetButtonInfo(kFirstMeasurementButton + b, ImageCommand(image), image);
  }
  SetButtonInfo(kPageButton, kMeasBarNextGroupCommand, kFirstPageImage + page);
  SetButtonInfo(kDeleteAllButton, ImageCommand(kDeleteAllImage), kDeleteAllImage);
  if (GetSafeHwnd()) ui::UpdateWindow(GetSafeHwnd());
}

void CMeasBar::Recreate() {
  if (!Strip().PaletteChanged()) return;
  const int32_t page = page_;
  if (!LoadBar(kMeasBarBitmap)) return;
  SetPage(page < 0 ? 0 : page);
}

void CMeasBar::OnRightButtonUp(POINT p) {
  ui::ClientToScreen(GetSafeHwnd(), &p);
  CMainFrame::TrackContextMenu(kMeasurementMenu, p);
}

void CMeasBar::OnWheel(WPARAM wParam, LPARAM lParam) {
  if (CScopeView* view = g_pScopeView)
    view->ForwardMouseWheel(static_cast<uint32_t>(LOWORD(wParam)),
                            static_cast<int16_t>(HIWORD(wParam)), GET_X_LPARAM(lParam),
                            GET_Y_LPARAM(lParam));
}
