/*
 * Runs a left-docked tool bar that shows the measurement commands one page at a time and lets a
 * measurement button be dragged as well as clicked. One image table ties each picture in the
 * bitmap strip to its command and prompt, and page changes, tooltips and drag pictures all index
 * or search it. Loading the strip leaves the buttons blank, so a page must be set afterwards to
 * fill them. Mouse input goes through both the base tool bar and a drag tracker, which decides on
 * release whether the click still counts. A file-level pointer lets drag code without a bar object
 * draw the picture.
 */
#include "gui/meas_bar.h"

#include <cstring>

#include "gui/main_frame.h"
#include "gui/waveform_wnd.h"
#include "platform/ui/gfx_surface.h"
#include "platform/ui/input.h"
#include "platform/ui/vkeys.h"
#include "platform/ui/message.h"
#include "settings/palette.h"
#include "gui/scope_view.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"

namespace {

// The images' commands with their prompts ("status-line prompt\ntooltip"): delete all, the page
// button (its two faces), then the 16 measurements.
struct sImage {
  UINT command;
  const char* prompt;
};
constexpr const char* kNextGroupPrompt = "Display next group of measurements\nMore Measurements";
// The position in this table is also the picture's position in the bitmap strip, so entries must
// stay in the strip's order even where command numbers do not rise, as with 32343 before 32342.
constexpr sImage kImages[CMeasBar::kImageCount] = {
    {32409, "Delete All Measurements\nDelete All"},
    {kMeasBarNextGroupCommand, kNextGroupPrompt},
    {kMeasBarNextGroupCommand, kNextGroupPrompt},
    {32340, "Measure rise time of selected source\nRise time"},
    {32341, "Measure fall time of selected source\nFall time"},
    {32343, "Measure period of selected source\nPeriod"},
    {32342, "Measure frequency of selected source\nFrequency"},
    {32348, "Measure peak-to-peak level of selected source\nV p-p"},
    {32349, "Measure minimum level of selected source\nV min"},
    {32350, "Measure maximum level of selected source\nV max"},
    {32351, "Measure average level of selected source\nV avg"},
    {32414, "Measure positive pulse width of selected source\n+ width"},
    {32415, "Measure negative pulse width of selected source\n- width"},
    {32417, "Measure duty cycle of selected source\nDuty cycle"},
    {32303, "Measure overshoot of selected source\nOvershoot"},
    {32302, "Measure preshoot of selected source\nPreshoot"},
    {32352, "Measure pulse amplitude of selected source\nV amptd"},
    {32355, "Measure root-mean-square level of selected source\nV rms"},
    {32304, "Measure area of selected source\nArea"},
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

// The bar that draws the drag pictures.
CMeasBar* g_measBarForDrag = nullptr;

COLORREF MeasBarPaletteColour(int32_t index) {
  const RgbColour c = g_ScopePalette.GetColor(index);
  return RGB(RgbRed(c), RgbGreen(c), RgbBlue(c));
}

}  // namespace

// Draws nothing when no bar is registered, so callers need not check for one.
void DrawMeasDragIcon(POINT screen, int32_t image, int32_t fill, int32_t frame) {
  if (g_measBarForDrag) g_measBarForDrag->DrawDragImage(screen, image, fill, frame);
}

// An out-of-range image, including the -1 that PageImage returns, gives 0, the same value that
// marks a button without a command.
UINT CMeasBar::ImageCommand(int32_t image) {
  return image >= 0 && image < kImageCount ? kImages[image].command : 0;
}

// The tip is the part of the prompt after the line break: 32340 gives "Rise time". The two
// page-button entries share a command and a prompt, so stopping at the first match is enough. An
// unknown id gives an empty string.
std::string CMeasBar::TipText(UINT id) const {
  for (const sImage& image : kImages) {
    if (image.command != id) continue;
    const char* tip = std::strchr(image.prompt, '\n');
    return tip ? std::string(tip + 1) : std::string();
  }
  return std::string();
}

// Measurement pictures follow one another page by page after the first three images: with eight
// buttons a page, page 1, button 2 is 3 + 8 + 2 = 13, the duty cycle entry.
int32_t CMeasBar::PageImage(int32_t page, int32_t button) {
  if (page < 0 || page >= kPageCount || button < 0 || button >= kButtonsPerPage) return -1;
  return kFirstMeasurementImage + page * kButtonsPerPage + button;
}

bool CMeasBar::Create(HWND frame) {
  g_measBarForDrag = this;
  return CScopeToolBar::Create(frame, kMeasBarCommand, eBarDock::kLeft);
}

CMeasBar::~CMeasBar() {
  // The pointer is cleared only if it still names this bar, so destroying an old bar does not
  // unhook one created later.
  if (g_measBarForDrag == this) g_measBarForDrag = nullptr;
}

void CMeasBar::OnButtonDown(POINT p) {
  CScopeToolBar::OnButtonDown(p);
  if (drag_.Active() || (ui::GetAsyncKeyState(VK_RBUTTON) & 0x8000)) return;
  // A measurement button (toolbar indexes 1-8) with a command begins a drag.
  for (int32_t b = 0; b < kButtonsPerPage; ++b) {
    const int32_t index = kFirstMeasurementButton + b;
    const RECT r = GetItemRect(index);
    // Buttons still without a command are skipped. The right and bottom edges are exclusive, so a
    // point on a shared edge belongs to one button only.
    if (GetItemID(index) == 0 || p.x < r.left || p.x >= r.right || p.y < r.top || p.y >= r.bottom)
      continue;
    RECT screen = r;
    ui::ClientToScreen(GetSafeHwnd(), reinterpret_cast<POINT*>(&screen.left));
    ui::ClientToScreen(GetSafeHwnd(), reinterpret_cast<POINT*>(&screen.right));
    // Capture keeps the moves and the release coming to this window after the pointer leaves the
    // bar.
    if (ui::GetCapture() != GetSafeHwnd()) ui::SetCapture(GetSafeHwnd());
    dragCommand_ = GetItemID(index);
    drag_.Press(b, PageImage(page_ < 0 ? 0 : page_, b), screen);
    return;
  }
}

void CMeasBar::OnMouseMessage(const MSG& msg) {
  CScopeToolBar::OnMouseMessage(msg);
  if (msg.message != WM_MOUSEMOVE || !drag_.Active()) return;
  // The signed macros matter here: under capture, a pointer left of or above the bar has negative
  // client coordinates.
  POINT at{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
  ui::ClientToScreen(GetSafeHwnd(), &at);
  drag_.Move(at);
}

void CMeasBar::OnButtonUp(POINT p) {
  if (drag_.Active()) {
    POINT at = p;
    ui::ClientToScreen(GetSafeHwnd(), &at);
    // A click on the button goes on as the toolbar's click; anything else only lets it go.
    if (!drag_.Release(at, dragCommand_)) p = POINT{-1, -1};
  }
  CScopeToolBar::OnButtonUp(p);
}

void CMeasBar::DrawDragImage(POINT screen, int32_t image, int32_t fill, int32_t frame) {
  const gfx::Surface* strip = Strip().Pixels();
  if (!strip || !g_pWaveformWnd || image < 0 || image >= kImageCount) return;
  // The picture is copied out of the strip first, so recolouring changes only the copy. Image 5,
  // for example, comes from columns 160 to 191.
  auto icon = gfx::Surface::Create(kImageSize.cx, kImageSize.cy);
  if (!icon) return;
  for (int32_t y = 0; y < kImageSize.cy; ++y)
    for (int32_t x = 0; x < kImageSize.cx; ++x)
      icon->SetPixel(x, y, strip->GetPixel(image * kImageSize.cx + x, y));
  RecolorIcon(*icon, MeasBarPaletteColour(kMeasIconColour), MeasBarPaletteColour(fill), MeasBarPaletteColour(frame));
  if (!dragIcon_.CreateFromBits(kImageSize.cx, kImageSize.cy, 1, 24, icon->Bits())) return;
  g_pWaveformWnd->DrawDragIcon(screen, &dragIcon_);
}

bool CMeasBar::LoadBar(uint32_t resourceId) {
  if (!LoadBitmap(resourceId)) return false;
  const UINT gaps[kButtonCount] = {};
  SetButtons(gaps, kButtonCount);
  SetSizes(kButtonSize, kImageSize);
  // No page is shown now. Without this reset, SetPage would take the same page as already set and
  // leave the new buttons blank.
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
  // The page is saved first because LoadBar resets it to -1.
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
