// "VevorAdaradi" (dialog 25661): starts and stops the outside voice-control program, allows
// printing from voice commands (18, 25) and asks the program to play its tutorial. The started
// program's record is the view's (gui/voice_program.h), so it outlives the dialog; the activate
// box is the box's own state, unchecked whenever the window is made.
#pragma once
#include <cstdint>

#include "gui/scope_controls.h"
#include "gui/scope_dlg.h"

constexpr int32_t kVoiceDialogId = 25661;

class CVoiceDlg : public CScopeDlg {
 public:
  static constexpr int32_t kPrintNoteId = 25993, kPrintingId = 46225, kActivateId = 56925;
  static constexpr int32_t kTutorId = 56926, kTutorTextId = 25727;
  // "Starting voice recognition. Please wait until Lumetra indicates that it's listening."
  static constexpr int32_t kStartingMessage = 203;

  CVoiceDlg();
  BOOL OnInitDialog() override;
  // The activate box greys the printing box and its note and enables the tutor, or the reverse.
  void OnControlChanged(CScopeCtrl* changed) override;
  void OnCheckClicked(CScopeCtrl* box) override;
  void OnStdButton(CScopeButton* button, int32_t id) override;

  bool Activated() const { return activate_.IsChecked(); }
  int32_t ShowStateOf(int32_t id) const;

 private:
  void StartProgram();
  void StopProgram();

  CScopeTitle printNote_, tutorText_;
  CScopeCheck printing_, activate_;
  CScopeButton tutor_{CScopeButton::kCaptionFixed};
};
