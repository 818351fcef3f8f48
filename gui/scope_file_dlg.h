// The base of the instrument's load and save dialogs: the system's file dialog joined to the
// dialog interface, so that it is registered, opened and closed like every other dialog. It adds
// what an instrument without a keyboard needs: a keypad button that types the file name on the
// text keypad, a name whose extension follows the chosen file type, and an OK button that reads
// "&Load" or "&Save" ("&OK" when the dialog only picks a name). The derived dialogs supply the
// filters, folders and remembered paths.
#pragma once
#include <cstdint>
#include <string>

#include "gui/dlg_interface.h"
#include "gui/scope_controls.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/file_dialog.h"

// The keypad button of the file dialogs' panel.
constexpr int32_t kFileDlgKeypadButtonId = 56895;
// The file-name box of the file dialog before and after Windows 2000.
constexpr int32_t kOldFileNameBoxId = 1152;
constexpr int32_t kFileNameBoxId = 1148;
constexpr int32_t kFileNameMax = 260;

// A row of a format table {code, filter index, name}; a table ends with a row whose code and
// filter index are both -1.
struct sFileFormat {
  int32_t code;
  int32_t filterIndex;
  const char* name;
};
int32_t IndexOfCode(const sFileFormat* table, int32_t code);
int32_t IndexOfFilterIndex(const sFileFormat* table, int32_t filterIndex);
// Names compared exactly when `exact`, else without regard to case.
int32_t IndexOfName(const sFileFormat* table, const char* name, bool exact);
bool IsEndRow(const sFileFormat* table, int32_t index);

class CScopeFileDlg : public CDlgInterface {
 public:
  CScopeFileDlg(int32_t dialogId, HWND parent, bool open);

  // While set, OK reads "&OK" and saving over a file asks nothing.
  static void SetPickOnlyMode(bool pickOnly);
  static bool PickOnlyMode();

  bool IsFileDialog() const override { return true; }
  bool IsOpenDialog() const { return open_; }
  OPENFILENAME& Ofn() { return ofn_; }
  // The filter string (pairs of description and pattern) and the chosen filter (1-based).
  void SetFilter(std::string filter, DWORD index = 1);
  std::string GetPathName() const { return ofn_.file; }

  // The pattern of a filter without the part up to its first dot ("*.wfm" gives "wfm"); empty
  // when there is no such filter.
  std::string GetFilterPattern(DWORD filterIndex) const;
  // The 0-based index of the first filter whose pattern is `ext` (any case); -1 when none.
  int32_t FindFilterForExtension(const std::string& ext) const;
  // The name with the extension of the chosen file type (see the source).
  std::string FixExtension(const std::string& name, bool appendOther) const;
  // The file-name box of the dialog window (null without a window).
  HWND GetFileNameBox() const;
  // With setFlag the overwrite question follows the pick-only mode; an open window's OK reads
  // "&OK", "&Load" or "&Save".
  void SetupOkButton(bool setFlag);

  bool ShowModeless(HWND parent) override;
  INT_PTR DoModal(HWND parent) override;
  BOOL OnInitDialog() override;
  int32_t EndOk() override { return EndWithState(IDOK); }
  int32_t EndCancel() override { return EndWithState(IDCANCEL); }
  int32_t End(int32_t code) override { return EndWithState(code); }
  void OnStdButton(CScopeButton* button, int32_t id) override;
  // The user picked another file type: a typed name with a known extension follows it.
  virtual void OnTypeChange();

 protected:
  // The panel beside the system dialog's controls (the keypad button by default).
  void SetPanelTemplate(ui::DialogTemplate panel);
  // The keypad button, for a derived dialog's own control table.
  CScopeButton& KeypadButton() { return keypadButton_; }

 private:
  static INT_PTR HookProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
  int32_t EndWithState(int32_t code);
  // Ends the running dialog (the system dialog around the panel) with the code.
  void EndWith(int32_t code);
  void RunKeypad();

  bool open_;
  HWND owner_;
  CScopeButton keypadButton_;
  OPENFILENAME ofn_;
};
