// The Print dialog (1538): the printer to print on (a list of the printers), the options of the printed screen ("Waveforms
// Only", "Invert Waveform Colors", "Include Setup Information", the settings (35, 91)-(35, 93))
// and Preview. OK makes the chosen printer the default until the job is done and starts the
// print, except while the quick key's set-up opened the dialog only to choose the printer. A text
// report opens it to choose its printer alone: the screen's options and Preview are then hidden.
#pragma once
#include <cstdint>

#include "gui/scope_controls.h"
#include "gui/scope_dlg.h"

constexpr int32_t kPrintDialogId = 1538;

// The base of the application's print dialogs.
class CScopePrintDlg : public CScopeDlg {
 public:
  CScopePrintDlg(int32_t dialogId, HWND parent) : CScopeDlg(dialogId, parent) {}
  // OK asks the view to print (unless the quick key's set-up or a report opened the dialog), then
  // closes.
  void OnStdButton(CScopeButton* button, int32_t id) override;
  // The dialog only chooses the printer (a report prints itself after OK).
  void SetChooseOnly(bool on) { chooseOnly_ = on; }
  bool ChooseOnly() const { return chooseOnly_; }

 private:
  bool chooseOnly_ = false;
};

class CPrintDlg : public CScopePrintDlg {
 public:
  static constexpr int32_t kPrinterNameId = 1139, kPreviewId = 6;
  static constexpr int32_t kWaveformsOnlyId = 53091, kInvertId = 53092, kSetupInfoId = 53093;
  CPrintDlg();
  // The printers, the default one chosen.
  BOOL OnInitDialog() override;
  // OK: the chosen printer becomes the default first. Preview: the dialog closes and the preview
  // starts.
  void OnStdButton(CScopeButton* button, int32_t id) override;
  // The screen's options and Preview shown, or hidden while the dialog only chooses a printer.
  void ShowScreenOptions();

 private:
  CScopeCheck waveformsOnly_, invert_, setupInfo_;
  CScopeButton preview_{CScopeButton::kCaptionFixed};
};

// Opens the Print dialog modally to choose the printer of a report, owned by the dialog `ownerId`
// when it is open (else the main window): IDOK when the report may print (the chosen printer is
// the default until RestoreDefaultPrinter), IDCANCEL when the user cancelled. Without the dialog
// (none registered) the report prints on the default printer: IDOK.
int32_t ChooseReportPrinter(int32_t ownerId);
