// "View Macro File" (dialog 25734): the quick key's macro file line by line, "===>" marking the
// line that ran last (the first line alone before anything ran and after the last line ran).
#pragma once
#include <cstdint>

#include "gui/scope_controls.h"
#include "gui/scope_dlg.h"
#include "gui/scope_text_window.h"

constexpr int32_t kViewMacroDialogId = 25734;

class CViewMacroDlg : public CScopeDlg {
 public:
  static constexpr int32_t kListingId = 25736, kTitleId = 25738, kLegendId = 25740;
  CViewMacroDlg();
  BOOL OnInitDialog() override;
  // Lists the macro afresh: without a macro that can be read, one box and the dialog closes (2).
  void OnControlChanged(CScopeCtrl* changed) override;
  CScopeTextWindow& Listing() { return listing_; }
  CScopeTitle& Title() { return title_; }

 private:
  CScopeTextWindow listing_;
  CScopeTitle title_;
  CScopeTitle legend_;
};
