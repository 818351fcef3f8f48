// The interface mode dialog (554): a caption-less strip of three image buttons at the right end
// of the status pane. The first two switch between the full-screen and the graphical interface
// (they press the Momentary preferences (18, 23) and (18, 24)); the third minimises the
// application through the File menu's minimise command, stopping acquisition first when
// "Stop Before Min" asks for it. It stays opaque whatever the dialog look, and a right click on
// it shows no menu.
#pragma once
#include <cstdint>

#include "gui/scope_controls.h"
#include "gui/scope_dlg.h"

constexpr int32_t kUserIntModeDialogId = 554;

class CUserIntModeDlg : public CScopeDlg {
 public:
  static constexpr int32_t kFullScreenId = 56784;
  static constexpr int32_t kGraphicalId = 56785;
  static constexpr int32_t kMinimizeId = 57032;
  static constexpr uint32_t kFullScreenImage = 134;
  static constexpr uint32_t kGraphicalImage = 136;
  static constexpr uint32_t kMinimizeImage = 2388;
  static constexpr uint32_t kStopAndMinimizeImage = 2409;
  // The File menu's minimise command, posted to the view.
  static constexpr UINT kMinimizeCommand = 32660;

  explicit CUserIntModeDlg(HWND parent = HWND());
  BOOL OnInitDialog() override;
  CScopeCtrl* GetControlForRecord(sControl* record) override;
  void OnStdButton(CScopeButton* button, int32_t id) override;
  void OnControlChanged(CScopeCtrl* changed) override;
  bool OnDialogMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

  // The mode buttons' images, records and group; the checked one follows the frame's mode.
  void InitModeButtons();
  // Checks the graphical (true) or the full-screen button.
  void SetModeButtons(bool graphical);

  CScopeButton& FullScreenButton() { return fullScreen_; }
  CScopeButton& GraphicalButton() { return graphical_; }
  CScopeButton& MinimizeButton() { return minimize_; }

 private:
  CScopeButton fullScreen_;
  CScopeButton graphical_;
  CScopeButton minimize_;
};
