// The Velmar side of the front-panel tests: the key table, the LED groups and maps that fill the
// knob and key dialog and the LED dialog, and the key handlers that turn front-panel codes into
// marked keys and lit LEDs while an interactive test runs.
#pragma once
#include <cstdint>
#include <vector>

#include "calibration/selftest/panel_test_dialogs.h"

namespace Velmar {

class cVelmarPanelTest {
 public:
  static constexpr int32_t kLeds = 24;
  static constexpr int32_t kLedGroups = 6;
  static constexpr int32_t kItems = 37;
  static constexpr int32_t kNoCode = 53;
  enum eMode : int32_t { kSingleLed = 0, kLedGroup = 1, kLedByKey = 2 };

  struct sKeyRow {
    int32_t code, item;
    std::vector<int32_t> leds;
  };
  static const std::vector<sKeyRow>& KeyTable();
  static const std::vector<int32_t>& LedGroup(int32_t group);
  static int32_t LedButton(int32_t led);
  static int32_t LedControlCode(int32_t led);
  // A code the model lacks (two-channel configurations lack seven).
  static bool CodeAbsent(int32_t code, bool twoChannel, bool mixedSignal);

  // The leaf routines: both register their key handler and pass.
  static int32_t StartKnobKeyTest();
  static int32_t StartLedTest();
  void HandleKnobKeyCode(int32_t code);
  void HandleLedTestCode(int32_t code);

  // The dialogs' hooks: the items the knob and key dialog shows (33, 28 on two-channel models)
  // and the LEDs the LED dialog shows (their presence bits set, the test at its start).
  std::vector<sKeyTestEntry> InitKnobKeyTestDlg();
  std::vector<sKeyTestEntry> InitLedTestDlg();
  // The key table rows the LED dialog takes: those the model has, without the end row.
  std::vector<sKeyRow> LoadLedTestKeys() const;
  // Clears the flags and item states (the acquisition interface's panel-test begin and end).
  void ResetPanelTestState();
  bool InvalidCodeSeen() const { return invalidCode_; }
  int32_t ItemState(int32_t item) const { return item >= 0 && item < kItems ? state_[item] : 0; }
  int32_t CurrentLed() const { return currentLed_; }
  int32_t CurrentGroup() const { return group_; }
  int32_t Mode() const { return mode_; }
  bool Lit() const { return lit_; }

 private:
  void UpdateLeds();
  int32_t lastCode_ = kNoCode;
  bool boxOpen_ = false, invalidCode_ = false;
  int32_t state_[kItems] = {};
  int32_t mode_ = kLedByKey, currentLed_ = 0, group_ = 0;
  bool lit_ = false;
  bool present_[kLeds] = {};
};

cVelmarPanelTest* VelmarPanelTest();
void SetVelmarPanelTest(cVelmarPanelTest* test);

}  // namespace Velmar
