// The "Front Panel LED Test" dialog (331): a picture of every front-panel LED. While it is open
// the board family's LED test lights the panel's LEDs from the keys and knobs, and the dialog
// shows each LED's state beside its label so that panel and screen can be compared. Close writes
// the FINISHED line of the test in the self-test log.
#pragma once
#include <cstdint>
#include <vector>

#include "gui/panel_test_dlg.h"

constexpr int32_t kLedTestDialogId = 331;

class CFrontPanelLEDTestDlg : public CPanelTestDlg {
 public:
  static constexpr int32_t kCodes = 64;  // LED test codes 0..63

  explicit CFrontPanelLEDTestDlg(HWND parent = HWND());
  BOOL OnInitDialog() override;
  void OnStdButton(CScopeButton* button, int32_t id) override;

  // The family's LEDs in place of the last ones; pictures of unregistered LEDs hide.
  void RegisterLeds(const std::vector<sKeyTestEntry>& entries);
  // The picture of LED code `code` shows it off (0) or lit (1); a code without an entry shows
  // its error box and the test goes on.
  void HandleLed(int32_t code, int32_t on);
  // Lights the family's LED n on the panel (its board control bit, or the calibration signal
  // for the trigger-status LEDs) and in its picture.
  void LightLed(int32_t n);
};

// The panel's LEDs all off: the trigger-status LEDs, then every board control bit 0..42.
void ClearAllPanelLeds();
