/*
 * Runs a property sheet, plain or as a wizard, whose pages are dialogs of their own. The platform
 * makes the sheet's window and this code then takes it over: ShowModeless after the creating call
 * returns, DoModal from a callback during that call, which returns only once the sheet has closed.
 * From then on SubclassProc sees the sheet's messages first and turns the close box and the
 * buttons into the OK, cancel and apply paths. State set on the sheet is passed on to its pages. A
 * page gets its window when it is first activated, so initialisation visits each page once before
 * the tab pictures are built.
 */
#include "gui/scope_prop_sheet.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "gui/dlg_mgr.h"
#include "gui/scope_dlg.h"
#include "gui/scope_bitmap.h"
#include "gui/scope_ctrl.h"
#include "gui/scope_palette_dc.h"
#include "settings/setup_slots.h"
#include "platform/ui/controls.h"
#include "platform/ui/gfx_canvas.h"
#include "platform/ui/message.h"
#include "platform/ui/paint.h"
#include "platform/ui/propsheet.h"
#include "platform/ui/window.h"

namespace {

// The colour of the blank picture of a page without one (all of it left out when drawn).
constexpr COLORREF kBlankPictureColour = RGB(0, 0, 0);

// The dialog class's own procedure, under the sheets' subclass.
WNDPROC g_sheetBaseProc = nullptr;

// The sheet's template made a child of its parent (the pre-create callback).
int MakeChildSheet(HWND, UINT msg, LPARAM lParam) {
  // The template can still be changed before the window exists. WS_POPUP has to go because it
  // excludes WS_CHILD, and DS_CONTROL lets the sheet work as a child inside another dialog.
  if (msg == PSCB_PRECREATE && lParam) {
    auto* tpl = reinterpret_cast<ui::DialogTemplate*>(lParam);
    tpl->style = (tpl->style & ~WS_POPUP) | WS_CHILD | DS_CONTROL;
  }
  return 0;
}

// The sheet a modal run is making (its window is adopted once made).
CScopePropSheet* g_adopting = nullptr;

// The callback receives no pointer to the sheet object, so it finds it in g_adopting, which
// DoModal sets just for the length of its PropertySheet call.
int AdoptModalSheet(HWND sheet, UINT msg, LPARAM) {
  if (msg == PSCB_INITIALIZED && g_adopting) g_adopting->AdoptWindow(sheet);
  return 0;
}

// Answers 0 without a window, so TabControl gives a null handle and ActivePageIndex -1 before the
// sheet is made.
LRESULT SendSheet(HWND sheet, UINT msg, WPARAM w, LPARAM l) {
  return sheet ? ui::SendMessage(sheet, msg, w, l) : 0;
}

}  // namespace

// ---- page

CScopePropPage::CScopePropPage(int32_t templateId, CScopePropSheet* sheet)
    : CDlgInterface(templateId), sheet_(sheet) {}

// The page counts as initialised only after its controls are set up; OnTransparencyChanged skips
// pages that are not.
BOOL CScopePropPage::OnInitDialog() {
  InitControls();
  initialised_ = true;
  return TRUE;
}

bool CScopePropPage::ShowModeless(HWND) {
  // A page shows only while its sheet is up; its sheet shows it.
  if (!sheet_ || !sheet_->Hwnd() || sheet_->GetOpenState() == kStateClosed) return false;
  SetOpenState(kStateModeless);
  return true;
}

// Runs no message loop: it only marks the page as modal, as the loop belongs to the sheet.
INT_PTR CScopePropPage::DoModal(HWND) {
  SetOpenState(kStateModal);
  return 1;
}

int32_t CScopePropPage::GetDialogId(int32_t which) const {
  // Id 1 asks for the sheet's dialog id; other values, or a page without a sheet, get the base
  // class's answer.
  return which == 1 && sheet_ ? sheet_->GetDialogId(0) : CDlgInterface::GetDialogId(which);
}

int32_t CScopePropPage::GetShowMode() const {
  return sheet_ ? sheet_->GetShowMode() : CDlgInterface::GetShowMode();
}

int32_t CScopePropPage::ActivatePage() {
  // A page that is not in the sheet has index -1, which the sheet's ActivatePage refuses, so the
  // result is 0.
  return sheet_ && sheet_->ActivatePage(sheet_->IndexOf(this)) ? 1 : 0;
}

void CScopePropPage::OnStdButton(CScopeButton* button, int32_t id) {
  if (sheet_) sheet_->OnStdButton(button, id);
}

void CScopePropPage::SetTabCaption(const std::string& text) {
  // The caption is stored before any check, so one set before the sheet has a window is not lost.
  caption_ = text;
  if (!sheet_) return;
  HWND tab = sheet_->TabControl();
  const int32_t index = sheet_->IndexOf(this);
  if (!tab || index < 0) return;
  TCITEM item;
  item.mask = TCIF_TEXT;
  item.pszText = caption_.c_str();
  ui::SendMessage(tab, TCM_SETITEM, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
}

// Gives the tab's rectangle in screen coordinates, converting its two corners from the tab
// control's client area. On failure the caller's rectangle is left untouched.
bool CScopePropPage::GetTabRect(RECT* rect) const {
  if (!rect || !sheet_) return false;
  HWND tab = sheet_->TabControl();
  const int32_t index = sheet_->IndexOf(this);
  RECT r{};
  if (!tab || index < 0 ||
      !ui::SendMessage(tab, TCM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r)))
    return false;
  POINT a{r.left, r.top}, b{r.right, r.bottom};
  ui::ClientToScreen(tab, &a);
  ui::ClientToScreen(tab, &b);
  *rect = RECT{a.x, a.y, b.x, b.y};
  return true;
}

// ---- sheet

CScopePropSheet::CScopePropSheet(int32_t dialogId, HWND parent, std::string caption)
    : CDlgInterface(dialogId), parentWnd_(parent), caption_(std::move(caption)) {}

// The tab control does not own its image list, so the sheet has to destroy it.
CScopePropSheet::~CScopePropSheet() { DestroyTabImageList(); }

// ---- the state the pages share

void CScopePropSheet::SetOpenFlag(int32_t flag) {
  // As in the setters below, the sheet takes the value first and then hands it to its pages, so
  // both give the same answer when asked.
  CDlgInterface::SetOpenFlag(flag);
  for (CScopePropPage* page : pages_) page->SetOpenFlag(flag);
}

void CScopePropSheet::SetShowMode(int32_t mode) {
  CDlgInterface::SetShowMode(mode);
  for (CScopePropPage* page : pages_) page->SetShowMode(mode);
}

void CScopePropSheet::SetParentDialogId(int32_t id) {
  CDlgInterface::SetParentDialogId(id);
  for (CScopePropPage* page : pages_) page->SetParentDialogId(id);
}

void CScopePropSheet::SetOpenState(int32_t state) {
  CDlgInterface::SetOpenState(state);
  for (CScopePropPage* page : pages_) page->SetOpenState(state);
}

bool CScopePropSheet::SetKeepWindow(bool keep) {
  const bool previous = CDlgInterface::SetKeepWindow(keep);
  for (CScopePropPage* page : pages_) page->SetKeepWindow(keep);
  return previous;
}

bool CScopePropSheet::SetFollowTransparency(bool follow) {
  const bool previous = CDlgInterface::SetFollowTransparency(follow);
  for (CScopePropPage* page : pages_) page->SetFollowTransparency(follow);
  return previous;
}

void CScopePropSheet::OnRegistered(cDlgMgr& mgr) {
  // Close reaches the pages through the manager by their dialog ids, so they are registered along
  // with the sheet.
  for (CScopePropPage* page : pages_) mgr.RegisterDialog(static_cast<CDlgInterface*>(page));
}

// ---- closing

int32_t CScopePropSheet::Close(int32_t code) {
  // Nothing is closed while the manager shuts down. Otherwise the pages close first, while the
  // sheet that holds their windows is still there.
  if (ManagerShuttingDown()) return 0;
  cDlgMgr* mgr = Manager();
  for (CScopePropPage* page : pages_)
    if (mgr) mgr->CloseDialog(page->GetDialogId(0), code);
  return CDlgInterface::Close(code);
}

int32_t CScopePropSheet::EndOk() {
  if (GetOpenState() == kStateModeless)
    for (CScopePropPage* page : pages_) page->EndOk();
  // The handle is read before CloseWindowState, so that it is still at hand for EndDialog
  // afterwards. The window is ended only when that call answers true.
  const HWND h = Hwnd();
  if (CloseWindowState()) ui::EndDialog(h, 0);
  return 0;
}

int32_t CScopePropSheet::EndCancel() {
  if (GetOpenState() == kStateModeless)
    for (CScopePropPage* page : pages_) page->EndCancel();
  const HWND h = Hwnd();
  if (CloseWindowState()) ui::EndDialog(h, 0);
  return 0;
}

// ApplyTransparency has to see the sheet's open state, so each page borrows it for the call and
// gets its own back afterwards. Pages not yet initialised or without a window are skipped.
int32_t CScopePropSheet::OnTransparencyChanged(int32_t index, bool forced) {
  for (CScopePropPage* page : pages_) {
    if (!page->IsInitialised() || !page->Hwnd()) continue;
    const int32_t own = page->GetOpenState();
    page->CDlgInterface::SetOpenState(GetOpenState());
    page->ApplyTransparency(index, forced);
    page->CDlgInterface::SetOpenState(own);
  }
  return index;
}

void CScopePropSheet::OnStdButton(CScopeButton*, int32_t id) {
  if (id == IDOK) CloseWithOk();
  if (id == IDCANCEL) CancelPath();
  if (id == kApplyPagesButtonId) ApplyPath();
  if (id == kHelpButtonId) {
    // Help is for the page in front; with no active page the index is -1, GetPage gives null and
    // the sheet's own dialog id is used.
    const CScopePropPage* page = GetPage(ActivePageIndex());
    ShowDialogHelp(page ? page->DialogId() : DialogId());
  }
}

// Runs before a wizard is shown, so that CancelPath can undo what its pages change. SaveSetup
// comes first because it fills the shared image copied here.
void CScopePropSheet::KeepWizardSetup() {
  SaveSetup(kScratchSetupSlot, 0);
  // Kept here as well: another wizard shown meanwhile writes slot 11 too.
  const uint8_t* image = SharedSetupImage();
  wizardSetup_.assign(image, image + SharedSetupImageLength());
}

// For a wizard, puts the kept setup back before closing. The image and its length must be in place
// before RecallSetup, which reads the slot they stand for.
void CScopePropSheet::CancelPath() {
  if (wizard_ && !wizardSetup_.empty()) {
    std::copy(wizardSetup_.begin(), wizardSetup_.end(), SharedSetupImage());
    SetSharedSetupImageLength(wizardSetup_.size());
    RecallSetup(kScratchSetupSlot, 1, 0);
  }
  CloseSelf();
}

int32_t CScopePropSheet::ApplyPath() {
  // Every page applies its values before the close, while the pages are still open.
  for (CScopePropPage* page : pages_) page->OnApplyPage();
  CloseWithOk();
  return 1;
}

// The close box acts as Cancel when there is a Cancel button to stand for, and as OK otherwise.
// The sheet's own button must be visible to count, but one on a page counts as soon as it exists.
void CScopePropSheet::OnCloseBox() {
  if (GetShowMode() == cDlgMgr::kPane) {
    CDlgInterface::OnCloseBox();  // the application closes
    return;
  }
  // The sheet's own Cancel counts while it shows (a wizard's); a plain sheet hides it.
  const HWND own = Hwnd() ? ui::GetDlgItem(Hwnd(), IDCANCEL) : HWND();
  bool hasCancel = own && ui::IsWindowVisible(own);
  for (CScopePropPage* page : pages_)
    hasCancel = hasCancel || (page->Hwnd() && ui::GetDlgItem(page->Hwnd(), IDCANCEL));
  if (hasCancel)
    CancelPath();
  else
    CloseWithOk();
}

HWND CScopePropSheet::SetParentWnd(HWND wnd) {
  const HWND previous = parentWnd_;
  parentWnd_ = wnd;
  return previous;
}

bool CScopePropSheet::SetChildMode(bool flag) {
  const bool previous = childMode_;
  // Takes effect when ShowModeless next makes a window; one already made keeps its style.
  childMode_ = flag;
  return previous;
}

CScopePropPage* CScopePropSheet::GetPage(int32_t index) const {
  return index >= 0 && index < PageCount() ? pages_[static_cast<size_t>(index)] : nullptr;
}

int32_t CScopePropSheet::IndexOf(const CScopePropPage* page) const {
  for (size_t i = 0; i < pages_.size(); ++i)
    if (pages_[i] == page) return static_cast<int32_t>(i);
  return -1;
}

HWND CScopePropSheet::TabControl() const {
  return HWND(static_cast<uint32_t>(SendSheet(Hwnd(), PSM_GETTABCONTROL, 0, 0)));
}

int32_t CScopePropSheet::ActivePageIndex() const {
  const HWND current = HWND(static_cast<uint32_t>(SendSheet(Hwnd(), PSM_GETCURRENTPAGEHWND, 0, 0)));
  // The test of the current handle matters: pages without a window have a null handle too, and a
  // null current page would match the first of them.
  for (size_t i = 0; current && i < pages_.size(); ++i)
    if (pages_[i]->Hwnd() == current) return static_cast<int32_t>(i);
  return -1;
}

bool CScopePropSheet::ActivatePage(int32_t index) {
  return Hwnd() && index >= 0 && index < PageCount() &&
         SendSheet(Hwnd(), PSM_SETCURSEL, static_cast<WPARAM>(index), 0) != 0;
}

// Visits each page in turn so that all of them get a window and initialised controls, then returns
// to the page that was in front. The flag marks the visits as not made by the user.
void CScopePropSheet::ActivateAllPages(bool restoreActive, bool firstForWizard) {
  activatingPages_ = true;
  // Going to page 0 before the active page is read makes the restore below end there: a wizard
  // left on page 3 starts again at page 0.
  if (wizard_ && firstForWizard) ActivatePage(0);
  const int32_t previous = ActivePageIndex();
  for (int32_t i = 0; i < PageCount(); ++i) ActivatePage(i);
  if (restoreActive && previous >= 0) ActivatePage(previous);
  activatingPages_ = false;
}

void CScopePropSheet::InvalidateAll(bool sheetToo, bool update, bool erase) {
  if (sheetToo && Hwnd()) {
    ui::InvalidateRect(Hwnd(), nullptr, erase ? TRUE : FALSE);
    if (update) ui::UpdateWindow(Hwnd());
  }
  for (CScopePropPage* page : pages_) {
    // A page that was never activated has no window to repaint.
    if (!page->Hwnd()) continue;
    ui::InvalidateRect(page->Hwnd(), nullptr, erase ? TRUE : FALSE);
    if (update) ui::UpdateWindow(page->Hwnd());
  }
}

// Builds one record per page in the order of pages_, so a tab's index is also its page's index.
// The records point into the pages (template, caption, the page itself as lParam), so the pages
// must outlive the call that uses them.
std::vector<PROPSHEETPAGE> CScopePropSheet::PageRecords() const {
  std::vector<PROPSHEETPAGE> pages(pages_.size());
  for (size_t i = 0; i < pages_.size(); ++i) {
    pages[i].pResource = &pages_[i]->Template();
    pages[i].pfnDlgProc = FrameworkDlgProc;
    pages[i].lParam = reinterpret_cast<LPARAM>(pages_[i]);
    pages[i].pszTitle = pages_[i]->TabCaption().c_str();
  }
  return pages;
}

// Makes the window on the first call and reuses it later, bringing back a kept one. Answers false
// for a sheet without pages or when the window cannot be made.
bool CScopePropSheet::ShowModeless(HWND parent) {
  // A modal run is cancelled first, as the sheet has a single window and open state.
  if (GetOpenState() == kStateModal) Close(IDCANCEL);
  if (parent) parentWnd_ = parent;
  // Taken at every showing, before the pages can change a setting, so Cancel goes back to the
  // state at this showing.
  if (wizard_) KeepWizardSetup();
  if (!Hwnd()) {
    if (pages_.empty()) return false;
    // Sheet and pages count as open before the window is made; a failed creation puts them back to
    // closed.
    SetOpenState(kStateModeless);
    const std::vector<PROPSHEETPAGE> pages = PageRecords();
    PROPSHEETHEADER header;
    header.dwFlags = PSH_MODELESS | (wizard_ ? PSH_WIZARD : 0) | (childMode_ ? PSH_USECALLBACK : 0);
    header.hwndParent = parentWnd_;
    header.pszCaption = caption_.c_str();
    header.nPages = static_cast<UINT>(pages.size());
    header.ppsp = pages.data();
    header.pfnCallback = childMode_ ? MakeChildSheet : nullptr;
    const INT_PTR made = ui::PropertySheet(&header);
    // A modeless PropertySheet answers the window handle, or 0 or -1 when it fails.
    if (made <= 0) {
      SetOpenState(kStateClosed);
      return false;
    }
    const HWND sheet(static_cast<uint32_t>(made));
    // The object pointer goes in before the subclassing, because SubclassProc finds its sheet
    // through it from the first message on.
    ui::SetWindowLongPtr(sheet, DWLP_USER, reinterpret_cast<LONG_PTR>(this));
    const WNDPROC base = ui::SubclassWindow(sheet, SubclassProc);
    // The sheets share one dialog class, so the procedure found under the first one serves for
    // all.
    if (!g_sheetBaseProc) g_sheetBaseProc = base;
    SetWindow(sheet);
    OnInitDialog();
  } else {
    if (GetOpenState() == kStateKept) {
      SetOpenState(kStateModeless);
      ReShow();
    }
    ActivateAllPages(true, true);
  }
  UpdateControls();
  ui::UpdateWindow(Hwnd());
  ui::ShowWindow(Hwnd(), SW_SHOW);
  return true;
}

// Blocks until the sheet is closed. The result is 0 in every case, so it does not tell OK from
// Cancel or from a run that did not start.
INT_PTR CScopePropSheet::DoModal(HWND parent) {
  if (!CloseForModalRun() || pages_.empty()) return 0;
  if (parent) parentWnd_ = parent;
  if (wizard_) KeepWizardSetup();
  SetOpenState(kStateModal);
  const std::vector<PROPSHEETPAGE> pages = PageRecords();
  PROPSHEETHEADER header;
  header.dwFlags = PSH_USECALLBACK | (wizard_ ? PSH_WIZARD : 0);
  header.hwndParent = parentWnd_;
  header.pszCaption = caption_.c_str();
  header.nPages = static_cast<UINT>(pages.size());
  header.ppsp = pages.data();
  header.pfnCallback = AdoptModalSheet;
  // Set just around the call: AdoptModalSheet runs inside it and takes over the window before the
  // user sees the pages.
  g_adopting = this;
  ui::PropertySheet(&header);
  g_adopting = nullptr;
  SetOpenState(kStateClosed);
  return 0;
}

BOOL CScopePropSheet::OnInitDialog() {
  InitControls();
  FinishInit();
  ActivateAllPages(true, true);
  // A plain sheet hides the platform's own buttons, and OnCloseBox then ignores the hidden Cancel.
  // A wizard keeps its buttons and has no tabs to put pictures on.
  if (!wizard_) {
    for (int32_t id : {IDOK, IDCANCEL, ID_APPLY_NOW})
      if (HWND b = ui::GetDlgItem(Hwnd(), id)) ui::ShowWindow(b, SW_HIDE);
    BuildTabImages();
  }
  return TRUE;
}

void CScopePropSheet::OnWindowGone() {
  // The image list goes with the window, but the pictures in tabImages_ stay, so the next window
  // can build a new list from them.
  DestroyTabImageList();
  CDlgInterface::OnWindowGone();
}

// ---- tab pictures

void CScopePropSheet::SetTabImage(int32_t index, std::unique_ptr<CScopeBitmap> image) {
  // Pages have to be in the sheet before their pictures are set; a picture for an index outside
  // them is dropped and freed.
  if (index < 0 || index >= PageCount()) return;
  if (tabImages_.size() < pages_.size()) tabImages_.resize(pages_.size());
  tabImages_[static_cast<size_t>(index)] = std::move(image);
}

CScopeBitmap* CScopePropSheet::GetTabImage(int32_t index) const {
  return index >= 0 && static_cast<size_t>(index) < tabImages_.size()
             ? tabImages_[static_cast<size_t>(index)].get()
             : nullptr;
}

int32_t CScopePropSheet::SetTabImageMaskColor(int32_t index) {
  const int32_t previous = tabImageMaskColor_;
  tabImageMaskColor_ = index;
  return previous;
}

void CScopePropSheet::DestroyTabImageList() {
  if (tabImageList_) ui::ImageList_Destroy(tabImageList_);
  tabImageList_ = nullptr;
}

// The first page's picture sets the size for all, so without it no tab gets one. The list is
// filled first, then attached, and only then do the tabs refer to it.
void CScopePropSheet::BuildTabImages() {
  const CScopeBitmap* first = GetTabImage(0);
  const HWND tab = TabControl();
  if (!first || !first->IsLoaded() || !tab) return;
  DestroyTabImageList();
  const SIZE size = first->GetSize();
  tabImageList_ = ui::ImageList_Create(size.cx, size.cy, ILC_COLORDDB | ILC_MASK, PageCount(), 0);
  if (!tabImageList_) return;
  ui::ImageList_SetBkColor(tabImageList_, CLR_NONE);
  AddTabImages();
  ui::SendMessage(tab, TCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(tabImageList_));
  for (int32_t i = 0; i < PageCount(); ++i) {
    const CScopeBitmap* image = GetTabImage(i);
    // Such a page does have a blank entry in the list, but its tab is given no picture and takes
    // no room for one.
    if (!image || !image->IsLoaded()) continue;
    TCITEM item;
    item.mask = TCIF_IMAGE;
    item.iImage = i;
    ui::SendMessage(tab, TCM_SETITEM, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
  }
  RepaintTabs();
}

void CScopePropSheet::RefreshTabImages() {
  if (wizard_ || !tabImageList_ || !GetTabImage(0)) return;
  bool changed = false;
  // Goes through all pictures without stopping at the first change, because each one has to be
  // reloaded.
  for (const std::unique_ptr<CScopeBitmap>& image : tabImages_)
    if (image && image->Reload(false, false)) changed = true;
  if (!changed) return;
  // Index -1 empties the list but keeps it attached to the tab control, so the tabs' picture
  // numbers hold once it is refilled in the same order.
  ui::ImageList_Remove(tabImageList_, -1);
  AddTabImages();
  RepaintTabs();
}

void CScopePropSheet::AddTabImages() {
  int cx = 0, cy = 0;
  if (!ui::ImageList_GetIconSize(tabImageList_, &cx, &cy)) return;
  // A page without a picture takes a blank one, so that every picture stays at its page's index.
  for (int32_t i = 0; i < PageCount(); ++i) {
    const CScopeBitmap* image = GetTabImage(i);
    const bool loaded = image && image->IsLoaded();
    // The mask colour is what AddMasked leaves out: the palette colour chosen for the sheet, or
    // with -1 the picture's own key colour.
    const COLORREF mask = tabImageMaskColor_ != -1 ? PaletteColorRef(tabImageMaskColor_)
                          : loaded                 ? image->GetKeyColor()
                                                   : kBlankPictureColour;
    std::unique_ptr<gfx::Surface> picture = gfx::Surface::Create(cx, cy);
    if (!picture) return;
    // Filled with the mask first, so what a smaller picture does not cover stays transparent: a 12
    // x 12 picture in a 16 x 16 list leaves 4 pixels clear at the right and bottom.
    picture->Fill(mask);
    if (loaded) {
      gfx::Canvas canvas(*picture);
      canvas.BitBlt(0, 0, cx, cy, *image->Pixels(), 0, 0);
    }
    ui::ImageList_AddMasked(tabImageList_, *picture, mask);
  }
}

void CScopePropSheet::RepaintTabs() {
  if (const HWND tab = TabControl()) {
    ui::InvalidateRect(tab, nullptr, TRUE);
    ui::UpdateWindow(tab);
  }
}

void CScopePropSheet::SetPagesState(int32_t state) {
  for (CScopePropPage* page : pages_) page->SetAllControlsState(state);
  if (HWND tab = TabControl()) {
    // The tab control is disabled for the hidden state and for states 1 and 2, but hidden only for
    // the first, so with 1 or 2 it stays visible and does not react.
    ui::EnableWindow(tab, state != kShowHidden && state != 1 && state != 2 ? TRUE : FALSE);
    ui::ShowWindow(tab, state == kShowHidden ? SW_HIDE : SW_SHOWNA);
  }
}

void CScopePropSheet::OnControlChanged(CScopeCtrl* changed) {
  CDlgInterface::OnControlChanged(changed);
  for (CScopePropPage* page : pages_) page->OnControlChanged(changed);
}

// Calls the function for the page in front after the others: with pages 0 to 3 and page 1 active
// the order is 0, 2, 3, 1. With no active page they go in plain order.
void CScopePropSheet::ForEachPageActiveLast(const std::function<void(CScopePropPage&)>& fn) {
  const int32_t active = ActivePageIndex();
  for (int32_t i = 0; i < PageCount(); ++i)
    if (i != active) fn(*pages_[static_cast<size_t>(i)]);
  if (CScopePropPage* page = GetPage(active)) fn(*page);
}

void CScopePropSheet::UpdateControls() {
  CDlgInterface::UpdateControls();
  ForEachPageActiveLast([](CScopePropPage& page) { page.UpdateControls(); });
}

void CScopePropSheet::RedrawControls() {
  CDlgInterface::RedrawControls();
  ForEachPageActiveLast([](CScopePropPage& page) { page.RedrawControls(); });
  // The tab pictures are copies held in the image list, so redrawing the controls does not refresh
  // them.
  RefreshTabImages();
}

// The change goes to every page, not just the visible one, and to an embedded child dialog if
// there is one.
void CScopePropSheet::OnControlRecordChanged(sControl* record) {
  for (CScopePropPage* page : pages_) page->OnControlRecordChanged(record);
  if (CDlgInterface* child = EmbeddedChild()) child->OnControlRecordChanged(record);
}

// Takes the same steps as ShowModeless, but from inside the creation. The controls are updated
// here because DoModal gets control back only after the sheet has closed.
void CScopePropSheet::AdoptWindow(HWND sheet) {
  ui::SetWindowLongPtr(sheet, DWLP_USER, reinterpret_cast<LONG_PTR>(this));
  const WNDPROC base = ui::SubclassWindow(sheet, SubclassProc);
  if (!g_sheetBaseProc) g_sheetBaseProc = base;
  SetWindow(sheet);
  OnInitDialog();
  UpdateControls();
}

// Handles the sheet's messages in a fixed order: record changes, the close box, the dialog's
// general handling, the buttons, and last the platform's procedure. A message handled earlier does
// not reach the later steps.
LRESULT CScopePropSheet::SubclassProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* sheet = reinterpret_cast<CScopePropSheet*>(ui::GetWindowLongPtr(h, DWLP_USER));
  if (msg == WM_DLG_RECORD_CHANGED) {
    if (sheet) sheet->OnControlRecordChanged(reinterpret_cast<sControl*>(lParam));
    return 0;
  }
  // Kept from the platform's procedure, so the close box goes through OnCloseBox alone.
  if (sheet && msg == WM_CLOSE) {
    sheet->OnCloseBox();
    return 0;
  }
  // WM_NCDESTROY is held back from this step, as an early return would skip the cleanup at the
  // end.
  if (LRESULT own = 0; sheet && msg != WM_NCDESTROY && sheet->OnDialogMessage(msg, wParam, lParam, &own)) return own;
  if (sheet && msg == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
    // The sheet's own buttons take the sheet's paths.
    const int32_t id = LOWORD(wParam);
    // Caught before the platform's procedure, which would otherwise run its own OK or Cancel on
    // the sheet.
    if (id == IDOK || id == IDCANCEL) {
      sheet->OnStdButton(nullptr, id);
      return 0;
    }
    // Finish applies every page and closes with OK.
    if (id == ID_WIZFINISH) {
      sheet->ApplyPath();
      return 0;
    }
  }
  const LRESULT r = ui::CallWindowProc(g_sheetBaseProc, h, msg, wParam, lParam);
  // The last message of the window: the platform's procedure has run, and the pointer is cleared
  // before the sheet forgets the window, so nothing later can reach the object through it.
  if (msg == WM_NCDESTROY && sheet) {
    ui::SetWindowLongPtr(h, DWLP_USER, 0);
    sheet->OnWindowGone();
  }
  return r;
}

namespace {
// The line over a wizard's buttons.
constexpr int32_t kWizardLineId = 0xFFFF;

// Moves an item left by dx, or with `shorten` keeps its place and takes dx off its width. An item
// that does not exist is passed over.
void MoveItemLeft(HWND sheet, int32_t id, int32_t dx, bool shorten) {
  const HWND item = ui::GetDlgItem(sheet, id);
  RECT r{};
  if (!item || !ui::GetWindowRect(item, &r)) return;
  // GetWindowRect answers screen coordinates, but a child window is placed in its parent's client
  // coordinates.
  POINT corner{r.left, r.top};
  ui::ScreenToClient(sheet, &corner);
  if (shorten)
    ui::SetWindowPos(item, HWND(), corner.x, corner.y, r.right - r.left - dx, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
  else
    ui::SetWindowPos(item, HWND(), corner.x - dx, corner.y, 0, 0,
                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSIZE);
}
}  // namespace

// Closes up the room of one button at the right of a wizard. With a Cancel 75 wide and a gap of 6,
// the buttons move 81 to the left, and the line and the sheet become 81 narrower. Answers that
// distance, or 0 when there is no Cancel to measure. It works from the current positions, so a
// second call narrows the sheet again.
int32_t CScopePropSheet::NarrowWizardButtons(int32_t gap) {
  const HWND sheet = Hwnd();
  const HWND cancel = sheet ? ui::GetDlgItem(sheet, IDCANCEL) : HWND();
  RECT r{};
  if (!cancel || !ui::GetWindowRect(cancel, &r)) return 0;
  const int32_t dx = (r.right - r.left) + gap;
  for (int32_t id : {IDCANCEL, ID_WIZBACK, ID_WIZNEXT, ID_WIZFINISH}) MoveItemLeft(sheet, id, dx, false);
  MoveItemLeft(sheet, kWizardLineId, dx, true);
  RECT w{};
  ui::GetWindowRect(sheet, &w);
  ui::SetWindowPos(sheet, HWND(), 0, 0, w.right - w.left - dx, w.bottom - w.top,
                   SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
  return dx;
}
