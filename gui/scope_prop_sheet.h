// Property pages and property sheets of the application: a page is a child dialog made from its
// template inside its sheet, with the dialog interface under its own id (registered by its sheet)
// and speaking for its sheet to the dialog manager; a sheet holds pages with a tab each (the
// sheet's buttons are hidden unless it is a wizard), makes every page when it shows, shares its
// open state with its pages, forwards record changes, updates and refreshes to them, closes them
// with itself, and can live as a child window inside another dialog. A wizard keeps the setup of
// the moment it was shown, and its Cancel puts that setup back. A sheet's tabs can show a
// picture each (scope bitmaps, reloaded when the palette changes them).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/dlg_interface.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/imagelist.h"
#include "platform/ui/propsheet.h"

class CScopeBitmap;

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
  // A page shows in its sheet only: these just take the open state.
  bool ShowModeless(HWND) override;
  INT_PTR DoModal(HWND) override;
  // The sheet's id for the manager-facing questions (1), the page's own for 0.
  int32_t GetDialogId(int32_t which) const override;
  int32_t GetShowMode() const override;
  // The page becomes its sheet's active page.
  int32_t ActivatePage() override;
  // Ends nothing by itself: the sheet ends.
  int32_t End(int32_t) override { return 0; }
  // Run for every page, in page order, by the sheet's apply path. The base does nothing.
  virtual void OnApplyPage() {}
  // 1 the sheet closes with OK, 2 the sheet's cancel path, 12325 its apply path.
  void OnStdButton(CScopeButton* button, int32_t id) override;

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
  HWND GetSheetParent() const { return parentWnd_; }
  // When set, the window is made as a child of its parent; answers the previous flag.
  bool SetChildMode(bool flag);
  bool IsWizard() const { return wizard_; }

  // Shows the sheet modeless (a wizard first keeps the setup of the moment), makes every page
  // once (then the current one again), refreshes the controls and shows the window.
  bool ShowModeless(HWND parent) override;
  // Runs the sheet modally; the answer is 0 however it ended.
  INT_PTR DoModal(HWND parent) override;
  // The window's initialisation: every page is made; unless a wizard, the buttons go and the
  // tabs get their pictures.
  BOOL OnInitDialog() override;
  void OnWindowGone() override;

  // The sheet's state goes to every page as well.
  void SetOpenFlag(int32_t flag) override;
  void SetShowMode(int32_t mode) override;
  void SetParentDialogId(int32_t id) override;
  void SetOpenState(int32_t state) override;
  bool SetKeepWindow(bool keep) override;
  bool SetFollowTransparency(bool follow) override;
  // Registers every page under its own id.
  void OnRegistered(cDlgMgr& mgr) override;
  // Every page closes through the manager, then the sheet.
  int32_t Close(int32_t code) override;
  int32_t EndOk() override;
  int32_t EndCancel() override;
  int32_t End(int32_t) override { return 0; }
  int32_t OnTransparencyChanged(int32_t index, bool forced) override;
  // A sheet left idle stays.
  bool TakesTimeOut() const override { return false; }
  // 1 OK, 2 the cancel path, 12325 the apply path.
  void OnStdButton(CScopeButton* button, int32_t id) override;
  // Cancel: a wizard first puts back the setup it kept; then the sheet closes with code 2.
  void CancelPath();
  // Apply: every page's OnApplyPage in page order, then the sheet closes with OK. Answers 1.
  int32_t ApplyPath();
  // The window of a modal run, once made.
  void AdoptWindow(HWND sheet);
  // A wizard's Cancel, Back, Next and Finish move left by Cancel's width and `gap`, the line
  // over them shortens and the sheet narrows by as much. Answers the shift (0 without Cancel).
  int32_t NarrowWizardButtons(int32_t gap);
  // The button of the pages that applies them all and closes the sheet.
  static constexpr int32_t kApplyPagesButtonId = 12325;

  int32_t PageCount() const { return static_cast<int32_t>(pages_.size()); }
  CScopePropPage* GetPage(int32_t index) const;
  int32_t IndexOf(const CScopePropPage* page) const;
  // The current page's index (-1 without a window).
  int32_t ActivePageIndex() const;
  bool ActivatePage(int32_t index);
  HWND TabControl() const;
  // The state on every page's controls and the same show rule on the tab control.
  void SetPagesState(int32_t state);
  // Makes every page the active page once, which makes every page's window; a wizard first
  // goes to its first page when asked; the page active before comes back when asked.
  void ActivateAllPages(bool restoreActive, bool firstForWizard);
  // True while ActivateAllPages runs.
  bool IsActivatingPages() const { return activatingPages_; }
  // The sheet (when asked) and every page with a window are invalidated (erased when asked)
  // and, with `update`, painted at once.
  void InvalidateAll(bool sheetToo, bool update, bool erase);

  // The palette index whose colour the tab pictures leave out (-1: each picture's own top-left
  // colour); answers the previous index.
  int32_t SetTabImageMaskColor(int32_t index);
  int32_t GetTabImageMaskColor() const { return tabImageMaskColor_; }
  // The picture of page `index`'s tab (null: none).
  CScopeBitmap* GetTabImage(int32_t index) const;
  // The list the tabs show their pictures from (null until a window with pictures is made).
  HIMAGELIST TabImageList() const { return tabImageList_; }

  void OnControlChanged(CScopeCtrl* changed) override;
  void UpdateControls() override;
  // The sheet's own controls, every page but the active one, the active page; then the tab
  // pictures are loaded again when the palette changed them.
  void RedrawControls() override;
  void OnControlRecordChanged(sControl* record) override;

 protected:
  void AddPage(CScopePropPage* page) { pages_.push_back(page); }
  // The sheet is a wizard (one page at a time, with Back, Next, Finish and Cancel).
  void SetWizard(bool wizard) { wizard_ = wizard; }
  // Page `index`'s tab picture, kept by the sheet. The first page's picture sets the size of
  // every tab picture; without it no tab shows one. Taken before the window is made.
  void SetTabImage(int32_t index, std::unique_ptr<CScopeBitmap> image);

 private:
  static LRESULT SubclassProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
  // Every page but the active one, then the active page.
  void ForEachPageActiveLast(const std::function<void(CScopePropPage&)>& fn);
  // Makes the tab pictures' list and gives the tabs their pictures.
  void BuildTabImages();
  // Loads the pictures again after a palette change and renews the list when one changed.
  void RefreshTabImages();
  // Every page's picture into the list, at its page's index.
  void AddTabImages();
  void RepaintTabs();
  void DestroyTabImageList();
  // The wizard keeps the setup of the moment (slot 11, and its own copy of the image).
  void KeepWizardSetup();
  void OnCloseBox() override;
  std::vector<PROPSHEETPAGE> PageRecords() const;

  std::vector<uint8_t> wizardSetup_;
  std::vector<CScopePropPage*> pages_;
  std::vector<std::unique_ptr<CScopeBitmap>> tabImages_;
  HIMAGELIST tabImageList_ = nullptr;
  int32_t tabImageMaskColor_ = -1;
  bool activatingPages_ = false;
  HWND parentWnd_;
  std::string caption_;
  bool childMode_ = false;
  bool wizard_ = false;
};
