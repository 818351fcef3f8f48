#include "gui/scope_prop_sheet.h"

#include <utility>

#include "gui/scope_ctrl.h"
#include "platform/ui/controls.h"
#include "platform/ui/message.h"
#include "platform/ui/propsheet.h"
#include "platform/ui/window.h"

namespace {

// The dialog class's own procedure, under the sheets' subclass.
WNDPROC g_sheetBaseProc = nullptr;

// The sheet's template made a child of its parent (the pre-create callback).
int MakeChildSheet(HWND, UINT msg, LPARAM lParam) {
  if (msg == PSCB_PRECREATE && lParam) {
    auto* tpl = reinterpret_cast<ui::DialogTemplate*>(lParam);
    tpl->style = (tpl->style & ~WS_POPUP) | WS_CHILD | DS_CONTROL;
  }
  return 0;
}

LRESULT SendSheet(HWND sheet, UINT msg, WPARAM w, LPARAM l) {
  return sheet ? ui::SendMessage(sheet, msg, w, l) : 0;
}

}  // namespace

// ---- page

CScopePropPage::CScopePropPage(int32_t templateId, CScopePropSheet* sheet)
    : CDlgInterface(templateId), sheet_(sheet) {}

BOOL CScopePropPage::OnInitDialog() {
  InitControls();
  initialised_ = true;
  return TRUE;
}

void CScopePropPage::SetTabCaption(const std::string& text) {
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

CScopePropSheet::~CScopePropSheet() = default;

HWND CScopePropSheet::SetParentWnd(HWND wnd) {
  const HWND previous = parentWnd_;
  parentWnd_ = wnd;
  return previous;
}

bool CScopePropSheet::SetChildMode(bool flag) {
  const bool previous = childMode_;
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
  for (size_t i = 0; current && i < pages_.size(); ++i)
    if (pages_[i]->Hwnd() == current) return static_cast<int32_t>(i);
  return -1;
}

bool CScopePropSheet::ActivatePage(int32_t index) {
  return Hwnd() && index >= 0 && index < PageCount() &&
         SendSheet(Hwnd(), PSM_SETCURSEL, static_cast<WPARAM>(index), 0) != 0;
}

void CScopePropSheet::ActivateEveryPage() {
  const int32_t previous = ActivePageIndex();
  for (int32_t i = 0; i < PageCount(); ++i) ActivatePage(i);
  if (previous >= 0) ActivatePage(previous);
}

bool CScopePropSheet::ShowModeless(HWND parent) {
  if (parent) parentWnd_ = parent;
  if (!Hwnd()) {
    if (pages_.empty()) return false;
    std::vector<PROPSHEETPAGE> pages(pages_.size());
    for (size_t i = 0; i < pages_.size(); ++i) {
      pages[i].pResource = &pages_[i]->Template();
      pages[i].pfnDlgProc = FrameworkDlgProc;
      pages[i].lParam = reinterpret_cast<LPARAM>(pages_[i]);
      pages[i].pszTitle = pages_[i]->TabCaption().c_str();
    }
    PROPSHEETHEADER header;
    header.dwFlags = PSH_MODELESS | (childMode_ ? PSH_USECALLBACK : 0);
    header.hwndParent = parentWnd_;
    header.pszCaption = caption_.c_str();
    header.nPages = static_cast<UINT>(pages.size());
    header.ppsp = pages.data();
    header.pfnCallback = childMode_ ? MakeChildSheet : nullptr;
    const INT_PTR made = ui::PropertySheet(&header);
    if (made <= 0) return false;
    const HWND sheet(static_cast<uint32_t>(made));
    ui::SetWindowLongPtr(sheet, DWLP_USER, reinterpret_cast<LONG_PTR>(this));
    const WNDPROC base = ui::SubclassWindow(sheet, SubclassProc);
    if (!g_sheetBaseProc) g_sheetBaseProc = base;
    SetWindow(sheet);
    OnInitDialog();
  } else {
    ActivateEveryPage();
  }
  UpdateControls();
  ui::ShowWindow(Hwnd(), SW_SHOW);
  return true;
}

BOOL CScopePropSheet::OnInitDialog() {
  InitControls();
  if (!wizard_) {
    for (int32_t id : {IDOK, IDCANCEL, ID_APPLY_NOW})
      if (HWND b = ui::GetDlgItem(Hwnd(), id)) ui::ShowWindow(b, SW_HIDE);
  }
  ActivateEveryPage();
  return TRUE;
}

void CScopePropSheet::SetPagesState(int32_t state) {
  for (CScopePropPage* page : pages_) page->SetAllControlsState(state);
  if (HWND tab = TabControl()) {
    ui::EnableWindow(tab, state != kShowHidden && state != 1 && state != 2 ? TRUE : FALSE);
    ui::ShowWindow(tab, state == kShowHidden ? SW_HIDE : SW_SHOWNA);
  }
}

void CScopePropSheet::OnControlChanged(CScopeCtrl* changed) {
  for (CScopePropPage* page : pages_) page->OnControlChanged(changed);
}

void CScopePropSheet::UpdateControls() {
  const int32_t active = ActivePageIndex();
  for (int32_t i = 0; i < PageCount(); ++i)
    if (i != active) pages_[static_cast<size_t>(i)]->UpdateControls();
  if (CScopePropPage* page = GetPage(active)) page->UpdateControls();
}

void CScopePropSheet::OnControlRecordChanged(sControl* record) {
  for (CScopePropPage* page : pages_) page->OnControlRecordChanged(record);
  if (CDlgInterface* child = EmbeddedChild()) child->OnControlRecordChanged(record);
}

LRESULT CScopePropSheet::SubclassProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* sheet = reinterpret_cast<CScopePropSheet*>(ui::GetWindowLongPtr(h, DWLP_USER));
  if (msg == WM_DLG_RECORD_CHANGED) {
    if (sheet) sheet->OnControlRecordChanged(reinterpret_cast<sControl*>(lParam));
    return 0;
  }
  const LRESULT r = ui::CallWindowProc(g_sheetBaseProc, h, msg, wParam, lParam);
  if (msg == WM_NCDESTROY && sheet) {
    ui::SetWindowLongPtr(h, DWLP_USER, 0);
    sheet->OnWindowGone();
  }
  return r;
}
