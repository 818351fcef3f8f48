// The "Pattern/State Trigger Setup" dialog (762): one pattern button per analog channel and per
// digital channel D0-D15, the three buttons that reset the whole pattern, the pattern in
// hexadecimal and the patterns of digital buses 1 and 2. Every value is a trigger setting; the
// dialog adds only its model variants and the keypad of its hexadecimal fields.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "gui/scope_controls.h"
#include "gui/scope_dlg.h"

class CScopeTitle;

class CPatnStateDlg : public CScopeDlg {
 public:
  static constexpr int32_t kDialogId = 762;
  static constexpr int32_t kResetGroupId = 25900;
  static constexpr int32_t kSetTo1Id = 40211, kSetTo0Id = 40212, kSetToXId = 40213;
  static constexpr int32_t kFirstPatternId = 40214;  // (3, 14): sources 0-19
  static constexpr int32_t kButtonCount = 20;        // channels 1-4 and D0-D15
  static constexpr int32_t kSourceCount = 36;
  static constexpr int32_t kHexCaptionId = 25901;
  static constexpr int32_t kHexId = 40256;       // (3, 56)
  static constexpr int32_t kBusGroupId = 25903;
  static constexpr int32_t kBus1CaptionId = 25905, kBus1HexId = 40257;  // (3, 57)
  static constexpr int32_t kBus2CaptionId = 25907, kBus2HexId = 40258;  // (3, 58)
  static constexpr int32_t kThresholdsId = 56935;
  static constexpr int32_t kThresholdsDialogId = 2271;
  static constexpr int32_t kExternalHelpId = 40266;
  // Without digital channels the dialog keeps only its left part.
  static constexpr int32_t kNoDigitalNarrowing = 250;
  static constexpr int32_t kBusGroupMargin = 8;

  CPatnStateDlg();
  ~CPatnStateDlg() override;
  BOOL OnInitDialog() override;
  void OnControlClicked(CScopeCtrl* control) override;

  // The label item above source i's button (0 for a source without one).
  static int32_t LabelId(int32_t source);
  // The digits of a hexadecimal pattern over `count` sources and the keypad's prompt.
  static int32_t HexDigits(int32_t count);
  static std::string HexPrompt(int32_t digits);
  // The image of pattern value `value` (0-5) on source `source`'s button.
  static uint32_t PatternImage(int32_t source, int32_t value);

  CScopeButton* PatternButton(int32_t source) const;
  CScopeTitle* Label(int32_t source) const;
  CScopeCtrl* Item(int32_t id) const;

 protected:
  // Edits the text on the hexadecimal keypad; 1 when the user confirmed (a test answers it).
  virtual int32_t EditOnKeypad(char* text, const char* prompt, int32_t maxLength, const char* initial);

 private:
  struct sItem {
    int32_t id;
    std::unique_ptr<CScopeCtrl> control;
  };
  CScopeCtrl* Add(int32_t id, std::unique_ptr<CScopeCtrl> control);
  std::vector<sItem> items_;
};
