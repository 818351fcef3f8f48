// "Load Mask" (25608) and "Save Mask" (25647): the file dialogs of the mask test. Loading reads a
// mask file through the mask test (its SETUP block run) once a mask test source is chosen, with
// averaging off; the load dialog also installs the masks of a floppy disk into the masks folder.
// Saving writes the mask in force under the chosen name; its panel edits the mask's title on the
// keypad. Each dialog starts in its own remembered folder.
#pragma once
#include <cstdint>
#include <string>

#include "gui/file_dialogs.h"
#include "gui/scope_controls.h"

// Copies every plain "*.msk" file of A:\ into C:\scope\masks\ (each copy replaces the old file in
// one step); the number copied.
int32_t InstallMasksFromFloppy();
// The box text after an install.
std::string MasksCopiedText(int32_t count);

class CLoadMaskDlg : public CRememberingFileDlg {
 public:
  static constexpr int32_t kSourceTitleId = 25937, kSourceId = 48201;    // (23, 1)
  static constexpr int32_t kTriggerTitleId = 25938, kTriggerId = 48279;  // (23, 79)
  static constexpr int32_t kInstallId = 56911;

  CLoadMaskDlg();
  // Without a mask test source OK says so and the dialog opens again on the same file.
  INT_PTR DoModal(HWND parent) override;
  // The trigger source rows show only for a function source.
  void OnControlChanged(CScopeCtrl* changed) override;
  void OnStdButton(CScopeButton* button, int32_t id) override;

  CScopeComboBox& Source() { return source_; }
  CScopeComboBox& Trigger() { return trigger_; }
  CScopeTitle& TriggerTitle() { return triggerTitle_; }
  CScopeButton& Install() { return install_; }

 protected:
  void OnFileChosen(const std::string& path) override;

 private:
  CScopeTitle sourceTitle_, triggerTitle_;
  CScopeComboBox source_, trigger_;
  CScopeButton install_;
};

class CSaveMaskDlg : public CRememberingFileDlg {
 public:
  static constexpr int32_t kNameTitleId = 25822, kNameId = 48280;
  static constexpr int32_t kNameMax = 23;  // characters of a mask title

  CSaveMaskDlg();
  BOOL OnInitDialog() override;
  // A click on the mask name opens the keypad.
  void OnStdButton(CScopeButton* button, int32_t id) override;
  // The keypad's entry, accepted: the mask's new title.
  void TakeName(const char* name);
  CScopeButton& Name() { return name_; }

 protected:
  void OnFileChosen(const std::string& path) override;

 private:
  CScopeTitle nameTitle_;
  CScopeButton name_;
};
