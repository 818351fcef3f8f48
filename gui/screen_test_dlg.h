// The "Screen Test" dialog (512): a large area painted in the colour chosen with "Screen Color
// Select" (black, white, red, blue or yellow) to count stuck pixels against. Close writes the
// FINISHED line of the test in the self-test log.
#pragma once
#include <cstdint>

#include "gui/panel_test_dlg.h"
#include "gui/scope_controls.h"
#include "gui/scope_text_window.h"

constexpr int32_t kScreenTestDialogId = 512;

class CScreenTestDlg : public CPanelTestDlg {
 public:
  static constexpr int32_t kColorId = 54609, kAreaId = 25494;

  explicit CScreenTestDlg(HWND parent = HWND());
  BOOL OnInitDialog() override;
  void OnStdButton(CScopeButton* button, int32_t id) override;
  void OnControlChanged(CScopeCtrl* changed) override;

  // The palette colour the test area shows.
  int32_t AreaColor() const { return area_.GetBkColor(); }

 private:
  void ApplyColor();

  CScopeRadio color_;
  CScopeTextWindow area_{CScopeTextWindow::kScrollNone, CScopeTextWindow::kOptionLog};
};
