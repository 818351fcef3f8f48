// The e-mail dialogs on the touch screen: "E-mail Setup" (dialog 25963) edits the addresses and the
// server that e-mail on trigger uses, "Send E-mail" (dialog 25964) also the subject and the
// attach-setup choice, and sends one mail. The texts are entered on the keypad (AlphaPadEdit); the
// To and From fields keep a history of five entries each in the registry.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>

#include "gui/scope_controls.h"
#include "gui/scope_dlg.h"
#include "gui/scope_text_combo.h"

constexpr int32_t kEMailSetupDialogId = 25963;
constexpr int32_t kSendEMailDialogId = 25964;
// The view's command that sends the requested mail from its timer.
constexpr int32_t kSendEMailViewCommand = 699;
constexpr int32_t kEMailHistoryEntries = 5;

// What the two dialogs share: the To, From and server fields with their keypad entry.
class CEMailDlgBase : public CScopeDlg {
 public:
  static constexpr int32_t kGroupBoxId = 25965;
  static constexpr int32_t kIntroId = 25967;
  static constexpr int32_t kToTitleId = 25917;
  static constexpr int32_t kToId = 53824;  // (37, 24)
  static constexpr int32_t kFromTitleId = 25922;
  static constexpr int32_t kFromId = 53827;  // (37, 27)
  static constexpr int32_t kServerTitleId = 25920;
  static constexpr int32_t kServerId = 53826;  // (37, 26)

  CScopeTextCombo& To() { return to_; }
  CScopeTextCombo& From() { return from_; }
  CScopeTitle& Server() { return server_; }

  void OnControlClicked(CScopeCtrl* control) override;
  // The update: without `onlyRefresh` the histories are read again.
  virtual void Update(bool onlyRefresh);
  void OnControlChanged(CScopeCtrl* changed) override { Update(changed != nullptr); }
  // The From history was changed behind the dialog (a To entered while From was empty).
  void FromHistoryChanged() { from_.LoadHistory(); }

 protected:
  CEMailDlgBase(int32_t dialogId, HWND parent);
  // The control table: the shared rows, then the dialog's own.
  void SetRows(std::initializer_list<sDlgCtrlEntry> own);
  // Edits the text of a record on the keypad; true when a new text was entered and set.
  bool EditText(CScopeCtrl& field, const char* prompt, int32_t maxChars);
  // How an entered text becomes the setting's value.
  virtual void ApplyText(sControl* record, const std::string& text) = 0;

  CScopeGroupTitle group_;
  CScopeTitle intro_, toTitle_, fromTitle_, serverTitle_;
  CScopeTextCombo to_, from_;
  CScopeTitle server_{1};
};

class CEMailSetupDlg : public CEMailDlgBase {
 public:
  explicit CEMailSetupDlg(HWND parent = HWND());

 protected:
  // The change is committed and saved.
  void ApplyText(sControl* record, const std::string& text) override;
};

class CSendEMailDlg : public CEMailDlgBase {
 public:
  static constexpr int32_t kSubjectTitleId = 25914;
  static constexpr int32_t kSubjectId = 53837;      // (37, 37)
  static constexpr int32_t kAttachSetupId = 53840;  // (37, 40)
  static constexpr int32_t kSendHelpId = 53841;
  static constexpr int32_t kCancelHelpId = 53828;

  explicit CSendEMailDlg(HWND parent = HWND());

  CScopeTitle& Subject() { return subject_; }
  CScopeCheck& AttachSetup() { return attach_; }

  BOOL OnInitDialog() override;
  void OnControlClicked(CScopeCtrl* control) override;
  // Send is live only while the mail set-up is complete; Cancel reads "Close" once a change has
  // been made.
  void Update(bool onlyRefresh) override;
  // Send closes the dialog and asks the view to send the mail.
  int32_t EndOk() override;

 protected:
  // The value is set as from the screen, which commits it.
  void ApplyText(sControl* record, const std::string& text) override;

 private:
  CScopeTitle subjectTitle_;
  CScopeTitle subject_{1};
  CScopeCheck attach_;
};

// A To entered while From was empty filled From: the open e-mail dialog (Send E-mail before
// E-mail Setup) shows the From history again.
void RefreshEMailFromHistory();
