// The panes of the bottom graticule bar that step through results: the navigation bar (876) with
// the first, previous, next and last arrows over the mask test's failures or the serial search's
// matches, and the list of those two sources while both have results; and its launcher (884),
// which opens the serial search's setup or restores the original mask, as the source is.
#pragma once
#include <cstdint>

#include "gui/scope_controls.h"
#include "gui/scope_dlg.h"

// The arrows' show state from the source's numbers: greyed without results (or while the run
// goes on), all live with one result, else the ends greyed where the current number lies.
struct sNavigationArrowStates {
  int32_t first, previous, next, last;
};
sNavigationArrowStates NavigationArrowStates(bool running, int32_t firstNumber, int32_t lastNumber,
                                             int32_t current);

class CNavigationDlg : public CScopeDlg {
 public:
  static constexpr int32_t kDialogId = 876;
  static constexpr int32_t kNextId = 48288, kPreviousId = 48289, kFirstId = 48290, kLastId = 48291;
  static constexpr int32_t kSourceId = 48292;
  // The arrows' images, live and disabled.
  static constexpr uint32_t kNextImage = 861, kNextDisabledImage = 863;
  static constexpr uint32_t kPreviousImage = 862, kPreviousDisabledImage = 864;
  static constexpr uint32_t kFirstImage = 877, kFirstDisabledImage = 879;
  static constexpr uint32_t kLastImage = 878, kLastDisabledImage = 880;
  // The pane's width with the source list and without it (pixels).
  static constexpr int32_t kWideWidth = 200, kNarrowWidth = 101;
  static constexpr int32_t kDefaultX = 278, kDefaultY = 418;
  // (23, 92): the source; (23, 85) the current failure; (23, 88)-(23, 91) and (34, 6)-(34, 9)
  // next, previous, first, last.
  static constexpr int32_t kSourceCtl = 92, kFailureIndexCtl = 85;
  static constexpr int32_t kMaskNextCtl = 88, kSearchNextCtl = 6, kSearchIndexCtl = 5;
  static constexpr int32_t kMaskFailures = 0, kSerialSearch = 1;
  static constexpr int32_t kRunKeyCtl = 0, kStopKeyCtl = 1;

  CNavigationDlg();
  BOOL OnInitDialog() override;
  // The width and list by the sources that have results, the arrows' settings and states by the
  // source chosen, then the pane back in its place among the panes.
  void OnControlChanged(CScopeCtrl* changed) override;
  // The run keys, the source and the current failure show through the next arrow.
  CScopeCtrl* GetControlForRecord(sControl* record) override;
  // A right click opens no menu.
  bool OnDialogMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

  CScopeButton& Next() { return next_; }
  CScopeButton& Previous() { return previous_; }
  CScopeButton& First() { return first_; }
  CScopeButton& Last() { return last_; }
  CScopeComboBox& Source() { return source_; }
  bool ListShown() const { return listShown_ == 1; }

 private:
  static constexpr int32_t kListUnknown = -1;
  CScopeComboBox source_;
  CScopeButton next_, previous_, first_, last_;
  int32_t listShown_ = kListUnknown;
};

class CNavLaunchDlg : public CScopeDlg {
 public:
  static constexpr int32_t kDialogId = 884;
  static constexpr int32_t kSetupSearchId = 57156, kRestoreMaskId = 48287;
  static constexpr int32_t kSerialSetupDialog = 881;
  static constexpr int32_t kRightEdge = 635, kTop = 447;
  static constexpr int32_t kSearchWidth = 86, kRestoreWidth = 117;

  CNavLaunchDlg();
  BOOL OnInitDialog() override;
  // One of the two buttons, at the bar's right end, by the source.
  void OnControlChanged(CScopeCtrl* changed) override;
  CScopeCtrl* GetControlForRecord(sControl* record) override;

  CScopeButton& SetupSearch() { return setupSearch_; }
  CScopeButton& RestoreMask() { return restoreMask_; }

 private:
  CScopeButton setupSearch_, restoreMask_;
};
