// The "Front Panel Knob and Key Test" dialog (227): a picture of every key and knob of the panel.
// While it is open the front-panel codes reach the board family's key-test handler through the
// self-test manager; the handler changes the pictures, marks the items it counts as exercised and
// asks for a recount, which the status window shows. Close logs the outcome in the self-test log.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "gui/panel_test_dlg.h"
#include "gui/scope_text_window.h"

constexpr int32_t kKnobKeyTestDialogId = 227;

class CFrontPanelTestDlg : public CPanelTestDlg {
 public:
  static constexpr int32_t kStatusId = 25574;
  static constexpr int32_t kCodes = 528;   // test codes 0..527
  static constexpr int32_t kItems = 64;    // verified flags

  explicit CFrontPanelTestDlg(HWND parent = HWND());
  BOOL OnInitDialog() override;
  // Close: ends the test when every item is verified, else asks first.
  void OnStdButton(CScopeButton* button, int32_t id) override;

  // The family's entries in place of the last ones; pictures of unregistered controls hide.
  void RegisterKeys(const std::vector<sKeyTestEntry>& entries);
  // The picture of `code` shows `argument` (a key's state 0 or 1, a knob's state word); a code
  // without an entry shows its error box and the test goes on.
  void HandleKey(int32_t code, int32_t argument);
  void MarkItemVerified(int32_t item);
  bool IsItemVerified(int32_t item) const;
  int32_t GetTestItemCount() const { return itemCount_; }
  void ResetVerified();
  // Whether every registered item is verified; with `refresh`, a changed count is shown.
  bool CountVerified(bool refresh);
  void AddStatusLine(const std::string& text);
  void ClearStatus();

  // What the open dialog's status window shows (empty while it is closed).
  std::string StatusText() const;

  // The knob bitmap for a state word: bits 0-3 the position frame, bits 4-5 the directions seen.
  static int32_t KnobBitmap(int32_t state);

 private:
  void ShowProgress(int32_t total, int32_t verified);
  // Closes the dialog, then logs how the test ended.
  void EndTest(bool incomplete);

  CScopeTextWindow status_{CScopeTextWindow::kScrollNone, CScopeTextWindow::kOptionLog};
  std::array<int32_t, kItems> verified_{};
  int32_t itemCount_ = 0;
  int32_t lastShown_ = -1;
};
