// The instrument's own modal question box (dialog 288, "Instructions"): a text, an OK and an
// optional Cancel button with captions the caller chooses, an optional Help button, a picture and
// an optional "Thanks!" farewell. Calibration prompts, probe calibration, self tests and the
// software upgrade ask their questions through ShowMessageBox.
//
// One dialog object serves every question, one at a time, on the GUI thread. Until the dialogs
// are drawn, a question is put to the window system's message box: its responder (the person in
// front of a drawn box, a test's script, or else the default button) gives the answer, and the
// dialog object keeps what its controls would show.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/os/wintypes.h"
#include "platform/ui/windef.h"

// Dialog resource 288 and its controls.
constexpr int32_t kMessageDlgId = 288;
constexpr int32_t kMessageDlgOkId = 1;
constexpr int32_t kMessageDlgCancelId = 2;
constexpr int32_t kMessageDlgTextId = 25291;
constexpr int32_t kMessageDlgPictureId = 25292;
constexpr int32_t kMessageDlgHelpButtonId = 32300;
constexpr uint32_t kMessageDlgBitmap = 290;
// Where the dialog opens on the screen.
constexpr int32_t kMessageDlgX = 210;
constexpr int32_t kMessageDlgY = 290;
// How long the farewell shows.
constexpr DWORD kThanksMs = 1000;

// What the dialog's controls show while it is up.
struct sMessageDlgView {
  std::string title;
  std::string text;
  std::string okText;
  std::string cancelText;
  bool okShown = true;
  bool cancelShown = true;
  bool helpShown = false;
  bool pictureShown = false;
  uint32_t pictureBitmap = 0;
  uint32_t helpContext = 0;
  POINT position;
};

class CMessageDlg {
 public:
  CMessageDlg();
  virtual ~CMessageDlg();
  CMessageDlg(const CMessageDlg&) = delete;
  CMessageDlg& operator=(const CMessageDlg&) = delete;

  // Each stores the value and, while the dialog is up, shows it at once. Null gives the default
  // ("OK", "Cancel", "", "Instructions").
  void SetOkCaption(const char* caption);
  void SetCancelCaption(const char* caption);
  void SetMessageText(const char* text);
  void SetDialogTitle(const char* title);
  // Shows or hides the Cancel button.
  void SetShowCancel(bool show);
  // The pointer goes to the OK button at the opening; while the dialog is up, shows or hides the
  // OK button.
  void SetCursorOnOk(bool onOk);
  // The Help button is shown with the flag; the help id (0 means 288) becomes the dialog's help
  // context.
  void SetHelp(bool show, uint32_t helpId);
  // The "Thanks!" farewell of the current question.
  void SetSayThanks(bool sayThanks);

  std::string OkCaption() const;
  std::string CancelCaption() const;
  std::string MessageText() const;
  std::string DialogTitle() const;
  bool ShowsCancel() const;
  bool IsUp() const;
  // What the controls show (the last question's state once it has closed).
  sMessageDlgView View() const;

  // Runs the question modally on the calling thread and returns the end code: 1 for OK, 2 for
  // Cancel (also when the box could not run or was closed otherwise).
  virtual int32_t DoModal(HWND owner);
  // Ends the open question with `endCode`, from any thread (a question still opening ends as
  // soon as it would ask). Nothing when no question is open or it is closing.
  void EndDialog(int32_t endCode);

 protected:
  // The dialog's initialisation, its controls-refresh step (0: the Help settings) and its close
  // step (the farewell).
  virtual void OnInitDialog();
  virtual void RefreshControls(int32_t what);
  virtual void OnDialogClose();

 private:
  void ApplyHelpLocked();

  mutable std::mutex lock_;
  std::string okCaption_ = "OK";
  std::string cancelCaption_ = "Cancel";
  std::string messageText_;
  std::string dialogTitle_ = "Instructions";
  bool showCancel_ = false;
  bool cursorOnOk_ = false;
  bool showHelp_ = false;
  uint32_t helpId_ = 0;
  bool sayThanks_ = false;

  enum class Phase { kClosed, kOpening, kAsking, kClosing };
  bool up_ = false;
  Phase phase_ = Phase::kClosed;
  uint64_t modalThread_ = 0;
  int32_t pendingEnd_ = 0;
  sMessageDlgView view_;
};

// The message dialog of the running instrument, made once with the dialog manager.
extern CMessageDlg* g_pMessageDlg;
CMessageDlg* CreateMessageDlg();
void DeleteMessageDlg();

// How the message box reaches dialog 288 through the dialog manager. The GUI framework installs
// its own when its dialog manager runs the drawn dialogs; until then dialog 288 is
// g_pMessageDlg, opened with DoModal (no owner window) and closed with EndDialog.
class cMessageDlgServices {
 public:
  virtual ~cMessageDlgServices() = default;
  // The dialog object of dialog 288; null while there is none.
  virtual CMessageDlg* GetDialog() { return g_pMessageDlg; }
  // Opens dialog `id` (the object `dialog`) modally; returns its end code.
  virtual int32_t OpenDialog(CMessageDlg& dialog, int32_t /*id*/, int32_t /*ownerId*/,
                             int32_t /*mode*/, int32_t /*position*/, uint32_t /*flags*/) {
    return dialog.DoModal(nullptr);
  }
  // Ends the open dialog `id` with `endCode`.
  virtual void CloseDialog(CMessageDlg& dialog, int32_t /*id*/, int32_t endCode) {
    dialog.EndDialog(endCode);
  }
};
cMessageDlgServices& MessageDlgServices();                                 // never null
void InstallMessageDlgServices(std::unique_ptr<cMessageDlgServices> impl);  // null: defaults

// Asks a question: stores the say-thanks flag, applies the captions, text, title, Cancel, OK and
// Help settings, opens dialog 288 through the dialog manager and returns its end code (1 OK,
// 2 Cancel), or 2 when the dialog does not exist. The captions read "OK" and "Cancel" again
// afterwards.
int32_t ShowMessageBox(int32_t ownerId, const char* text, const char* title, bool showCancel,
                       bool cursorOnOk, bool sayThanks, int32_t mode = 0, int32_t position = 0,
                       uint32_t flags = 0, const char* okCaption = nullptr,
                       const char* cancelCaption = nullptr, bool showHelp = false,
                       uint32_t helpId = 0);
// Closes dialog 288 with end code 2 when it exists; returns 1.
int32_t CloseMessageBox();
