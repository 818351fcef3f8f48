// Property pages and property sheets of the application: a page is a child dialog made from its
// template inside its sheet, with the dialog interface under its own id; a sheet holds pages with
// a tab each (the sheet's buttons are hidden unless it is a wizard), forwards record changes,
// updates and refreshes to its pages, and can live as a child window inside another dialog.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "gui/dlg_interface.h"
#include "platform/ui/dialog_template.h"

class CScopePropSheet;

class CScopePropPage : public CDlgInterface {
 public:
  CScopePropPage(int32_t templateId, CScopePropSheet* sheet);

  CScopePropSheet* Sheet() const { return sheet_; }
  const ui::DialogTemplate& Template() const { return template_; }
  bool IsInitialised() const { return initialised_; }

  // The page's tab text (kept while the sheet has no window and used when it makes the tab).
  void SetTabCaption(const std::string& text);
  const std::string& TabCaption() const { return caption_; }
  // The page's tab rectangle in screen coordinates; false while the sheet has no tabs.
  bool GetTabRect(RECT* rect) const;

  BOOL OnInitDialog() override;
  // A page shows in its sheet only.
  bool ShowModeless(HWND) override { return false; }
  INT_PTR DoModal(HWND) override { return -1; }

 protected:
  void SetTemplate(ui::DialogTemplate tpl) { template_ = std::move(tpl); }

 private:
  CScopePropSheet* sheet_;
  ui::DialogTemplate template_;
  std::string caption_;
  bool initialised_ = false;
};

class CScopePropSheet : public CDlgInterface {
 public:
  CScopePropSheet(int32_t dialogId, HWND parent, std::string caption);
  ~CScopePropSheet() override;

  // The parent window used when the window is made; answers the previous one.
  HWND SetParentWnd(HWND wnd);
  // When set, the window is made as a child of its parent; answers the previous flag.
  bool SetChildMode(bool flag);
  bool IsWizard() const { return wizard_; }

  // Makes the window when needed, activates every page once (then the current one again),
  // refreshes the controls and shows the window.
  bool ShowModeless(HWND parent) override;
  INT_PTR DoModal(HWND) override { return -1; }
  // The window's initialisation: the buttons go (unless a wizard) and every page is made.
  BOOL OnInitDialog() override;

  int32_t PageCount() const { return static_cast<int32_t>(pages_.size()); }
  CScopePropPage* GetPage(int32_t index) const;
  int32_t IndexOf(const CScopePropPage* page) const;
  // The current page's index (-1 without a window).
  int32_t ActivePageIndex() const;
  bool ActivatePage(int32_t index);
  HWND TabControl() const;
  // The state on every page's controls and the same show rule on the tab control.
  void SetPagesState(int32_t state);

  void OnControlChanged(CScopeCtrl* changed) override;
  void UpdateControls() override;
  void OnControlRecordChanged(sControl* record) override;

 protected:
  void AddPage(CScopePropPage* page) { pages_.push_back(page); }

 private:
  static LRESULT SubclassProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
  void ActivateEveryPage();

  std::vector<CScopePropPage*> pages_;
  HWND parentWnd_;
  std::string caption_;
  bool childMode_ = false;
  bool wizard_ = false;
};
