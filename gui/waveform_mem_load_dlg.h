// "Load Waveform Memory" (dialog 338): the source to store, all data or the data on screen, and
// "Load", which stores the source into the chosen memory (the memory group's store). The group's
// title names the memory: "Load Memory 1" to "Load Memory 4" after the destination (25, 22), and
// "Load" stores into that memory (the store's own destination follows it before the press).
#pragma once
#include <cstdint>
#include <string>

#include "gui/scope_controls.h"
#include "gui/scope_dlg.h"

constexpr int32_t kWaveformMemLoadDialogId = 338;

class CWaveformMemLoadDlg : public CScopeDlg {
 public:
  static constexpr int32_t kSourceId = 49023, kAllDataId = 49026, kOnScreenId = 26037;
  static constexpr int32_t kGroupId = 25448, kLoadId = 49000, kHelpId = 32300;
  CWaveformMemLoadDlg();
  // The source list offers the signals a memory can store now, the chosen one selected.
  BOOL OnInitDialog() override;
  bool ShowModeless(HWND parent) override;
  // The group's title follows the destination.
  void OnControlChanged(CScopeCtrl* changed) override;
  CScopeCtrl* GetControlForRecord(sControl* record) override;
  bool OnDialogMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  std::string GroupTitle() const;
  const CScopeComboBox& Source() const { return source_; }

 private:
  CScopeComboBox source_;
  CScopeRadio range_;
  CScopeGroupTitle group_;
  CScopeButton load_{CScopeButton::kCaptionFixed};
};
