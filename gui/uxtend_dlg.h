// "Uxtend" (dialog 860): what the application integration package and the user menu entries
// are, and the buttons that open the entry file in the editor and read the entries again.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/scope_controls.h"
#include "gui/scope_dlg.h"

namespace plat {
class Process;
}

constexpr int32_t kUxtendDialogId = 860;

class cUxtendDlg : public CScopeDlg {
 public:
  static constexpr int32_t kGroupId = 26656;
  static constexpr int32_t kPackageTextId = 26659, kQuickKeyTextId = 26657, kEntriesTextId = 26658;
  static constexpr int32_t kEditId = 57148, kReloadId = 57149;

  cUxtendDlg();
  void OnStdButton(CScopeButton* button, int32_t id) override;

 private:
  void EditEntryFile();
  void ReloadEntries();

  CScopeGroupTitle group_;
  CScopeTitle packageText_, quickKeyText_, entriesText_;
  CScopeButton edit_{CScopeButton::kCaptionFixed}, reload_{CScopeButton::kCaptionFixed};
  std::shared_ptr<plat::Process> editor_;
};

// The editor opened on the user's entry file, as program and arguments (through the program map).
std::vector<std::string> UxtendEditorCommand();
