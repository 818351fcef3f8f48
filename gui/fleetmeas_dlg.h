// "Customize Fleetmeas+" (dialog 172): what the quick-measure key does and with what. The mode
// list chooses the action; each mode shows its own items (the five measurements, the file name
// the key will use, the suffix or increment, the waveform source, the program's arguments) and
// the dialog takes the mode's height. Every item edits its setting directly (group 35 and the
// waveform source (25, 23)); the dialog keeps nothing but its width. The file names are the file
// dialogs' quick-key names: "Browse..." opens the mode's file dialog in its quick-key mode, or the
// text keypad where that dialog is not there.
#pragma once
#include <cstdint>
#include <string>

#include "gui/scope_continuous.h"
#include "gui/scope_controls.h"
#include "gui/scope_dlg.h"
#include "gui/view_macro_dlg.h"

constexpr int32_t kFleetmeasDialogId = 172;
// The file dialogs of modes 2-5 (save waveform, save screen, load setup, select executable).
constexpr int32_t kQuickKeyFileDialogs[] = {176, 590, 178, 2396};
// Set while a file dialog is opened for the quick-measure key: it then reads and writes the
// key's file name (QuickKeyFileName) instead of its last-used path.
bool FileDialogQuickKeyMode();
void SetFileDialogQuickKeyMode(bool on);
// "Configure Printer..." of the print mode: without a printer the box that says so, else the
// Print dialog, which then only takes its options (the print pages' quick-key flag is set).
void ConfigureQuickKeyPrinter();

class CFleetmeasDlg : public CScopeDlg {
 public:
  static constexpr int32_t kModeTitleId = 25728, kModeId = 53090, kDescriptionId = 25279;
  static constexpr int32_t kMeasTitleIds[5] = {25275, 25276, 25277, 25278, 26045};
  static constexpr int32_t kFirstMeasId = 53076;  // 53076..53080
  static constexpr int32_t kFileLabelId = 25729, kFileNameId = 25825;
  static constexpr int32_t kBrowseId = 56918, kViewFileId = 56919;
  static constexpr int32_t kNumberTitleId = 25730, kNumberId = 53096;
  static constexpr int32_t kWaveformTitleId = 25752, kWaveformId = 49023;
  static constexpr int32_t kArgumentsTitleId = 26608, kArgumentsId = 53100;
  static constexpr int32_t kMultiRunId = 53102, kNoteId = 26763, kFrameId = 25754;
  static constexpr int32_t kHelpButtonId = 32300, kContextHelpId = 32301;
  // The browse button's sizes (pixels) and its places in modes 0 and 1.
  static constexpr int32_t kBrowseWidth = 65, kPrinterWidth = 100, kBrowseHeight = 23;
  static constexpr POINT kBrowseAtMeasure{6, 156}, kBrowseAtPrint{6, 106};
  static constexpr int32_t kArgumentsMax = 260;  // bytes of (35, 100) with the terminator

  CFleetmeasDlg();
  BOOL OnInitDialog() override;
  // The refresh hook: with no control or the mode list, while the view is not busy, the mode's
  // items, height and file name.
  void OnControlChanged(CScopeCtrl* changed) override;
  void OnStdButton(CScopeButton* button, int32_t id) override;
  // A click on the arguments opens the text keypad.
  void OnControlClicked(CScopeCtrl* control) override;

  void ApplyMode(int32_t mode);
  void UpdateFileNameText();
  // The texts the mode shows (for the headless checks).
  std::string DescriptionText() const;
  std::string FileNameText() const;
  int32_t BrowseHelpId() const;
  int32_t Width() const { return width_; }
  // The dialog's height (pixels) and the description of a mode (7 modes; "" outside).
  static int32_t ModeHeight(int32_t mode);
  static const char* ModeDescription(int32_t mode);
  // The keypad prompt of the arguments: "Enter arguments (259 characters max)".
  static std::string ArgumentsPrompt();

  CScopeComboBox& ModeList() { return mode_; }
  CScopeCtrl& Item(int32_t id);

 private:
  void Browse(int32_t mode);
  // The file name of the mode typed on the keypad (no file dialog): true when one was taken.
  bool TypeFileName(int32_t mode);

  CScopeTitle modeTitle_, description_, fileLabel_, fileName_, numberTitle_, waveformTitle_;
  CScopeTitle argumentsTitle_, note_;
  CScopeTitle arguments_{1};
  CScopeGroupTitle frame_;
  CScopeTitle measTitles_[5];
  CScopeComboBox mode_, measurements_[5], waveform_;
  CScopeContinuous number_;
  CScopeCheck multiRun_;
  CScopeButton browse_{CScopeButton::kCaptionFixed}, viewFile_{CScopeButton::kCaptionFixed};
  int32_t width_ = 0;
};
