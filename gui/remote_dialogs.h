// The two service dialogs of the remote interface: the command dialog (736, "Kvib Command
// Interface") runs one typed command, or a whole command file, through the internal session and
// shows the reply and the first error; the debug dialog (25607, "Debug") sets up the remote
// debug log over the utility group's records (37, 10) to (37, 13).
#pragma once
#include <cstdint>
#include <string>

#include "gui/scope_controls.h"
#include "gui/scope_dlg.h"

constexpr int32_t kKvibCommandDialogId = 736;
constexpr int32_t kDebugLogDialogId = 25607;

class CKvibCmdDlg : public CScopeDlg {
 public:
  static constexpr int32_t kCommandId = 25845;
  static constexpr int32_t kReplyId = 25846;
  static constexpr int32_t kExecuteId = 25847;
  static constexpr int32_t kHeaderId = 25848;
  static constexpr int32_t kErrorCheckingId = 25849;
  static constexpr int32_t kErrorReplyId = 25850;
  static constexpr int32_t kFileNameId = 25851;
  static constexpr int32_t kEditFileId = 25852;
  static constexpr int32_t kExecuteFileId = 25853;
  static constexpr int32_t kCommandChars = 128;
  // The platform.conf key that names the program "Edit File" opens a command file with.
  static constexpr const char* kEditorKey = "remote.command_file_editor";

  explicit CKvibCmdDlg(HWND parent = HWND());
  BOOL OnInitDialog() override;
  void OnStdButton(CScopeButton* button, int32_t id) override;

  void OnExecuteCommand();
  void OnEditFile();
  void OnExecuteFile();

 private:
  bool Checked(int32_t id) const;
  std::string ItemText(int32_t id) const;
  void SetItemText(int32_t id, const std::string& text);
  // The line of the command edit that holds the caret.
  std::string CaretLine() const;

  CScopeButton execute_, editFile_, executeFile_;
};

class CHbDbgDlg : public CScopeDlg {
 public:
  static constexpr int32_t kEnableId = 53810;       // (37, 10)
  static constexpr int32_t kDestinationId = 53811;  // (37, 11): Screen, File, Screen && File
  static constexpr int32_t kFileRadioId = 25638;
  static constexpr int32_t kBothRadioId = 25639;
  static constexpr int32_t kModeId = 53812;  // (37, 12): Create, Append
  static constexpr int32_t kAppendRadioId = 25640;
  static constexpr int32_t kDestinationGroupId = 25616;
  static constexpr int32_t kModeGroupId = 25618;
  static constexpr int32_t kFileTitleId = 25613;
  static constexpr int32_t kFileNameId = 25033;
  static constexpr int32_t kKeyboardId = 56895;
  static constexpr int32_t kHintId = 25697;
  static constexpr int32_t kFileNameChars = 259;

  explicit CHbDbgDlg(HWND parent = HWND());
  BOOL OnInitDialog() override;
  void OnStdButton(CScopeButton* button, int32_t id) override;
  void OnControlClicked(CScopeCtrl* control) override;
  void OnControlChanged(CScopeCtrl* changed) override;

  // An empty name becomes the default log file; the name goes into (37, 13).
  void ApplyFileName();
  void OnKeyboard();
  void OnFileNameChanged();
  // The controls' states by the enable box and the destination.
  void OnDestinationOrModeClicked();
  void OnEnableClicked();

 private:
  CScopeCheck enable_;
  CScopeRadio destination_, mode_;
  CScopeButton keyboard_;
  CScopeGroupTitle destinationGroup_, modeGroup_;
  CScopeTitle fileTitle_, hint_;
};
