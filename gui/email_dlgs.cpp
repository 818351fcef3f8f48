/*
 * Runs the two e-mail dialogs, setup and send, on one shared base and one template builder. A
 * click on a field leads to EditText, which runs the alpha pad and hands an accepted text to the
 * virtual ApplyText; each dialog stores it in the control record in its own way. EditText then
 * reads the record back to learn whether the text was taken, and only then adds an address to its
 * history. Ending the send dialog with OK queues the command that follows it.
 */
#include "gui/email_dlgs.h"

#include <cstdio>
#include <vector>

#include "core/mail_text.h"
#include "core/system_action.h"
#include "core/user_messages.h"
#include "gui/alpha_pad.h"
#include "gui/dlg_mgr.h"
#include "platform/ui/controls.h"
#include "platform/ui/message.h"
#include "services/email_service.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/settings_bracket.h"
#include "settings/utility_controls.h"

namespace {

constexpr int32_t kAddressBytes = static_cast<int32_t>(kMaxMailAddressChars);  // with the end
constexpr int32_t kServerBytes = static_cast<int32_t>(kMaxServerChars);
constexpr int32_t kSubjectBytes = static_cast<int32_t>(kMaxMailSubjectChars);
constexpr int32_t kHelpId = 32300;

// The items both dialogs show, from the top; `send` adds the subject and the attach choice.
ui::DialogTemplate EMailTemplate(bool send) {
  using Dlg = CEMailDlgBase;
  ui::DialogTemplate t;
  t.cx = 250;
  // Must be set before the item list, whose group box takes its height from it: 118 of 124 for
  // sending, 86 of 92 for setup, which leaves 4 units below the box.
  t.cy = send ? 124 : 92;
  t.caption = send ? "Send E-mail" : "E-mail Setup";
  const char* intro =
      send ? "Provide e-mail addresses and an SMTP server name to e-mail a screen image."
           : "Provide e-mail addresses and an SMTP server name to enable e-mailing a screen image";
  constexpr DWORD kField = WS_VISIBLE | WS_TABSTOP;
  t.items = {
      {WC_BUTTON, "", Dlg::kGroupBoxId, WS_VISIBLE | BS_GROUPBOX, 0, 4, 2, 190, t.cy - 6},
      {WC_STATIC, intro, Dlg::kIntroId, WS_VISIBLE, 0, 8, 10, 182, 16},
      {WC_STATIC, "To:", Dlg::kToTitleId, WS_VISIBLE, 0, 8, 30, 30, 8},
      {WC_COMBOBOX, "", Dlg::kToId, kField | CBS_DROPDOWNLIST, 0, 40, 28, 150, 80},
      {WC_STATIC, "From:", Dlg::kFromTitleId, WS_VISIBLE, 0, 8, 46, 30, 8},
      {WC_COMBOBOX, "", Dlg::kFromId, kField | CBS_DROPDOWNLIST, 0, 40, 44, 150, 80},
      {WC_STATIC, "Server:", Dlg::kServerTitleId, WS_VISIBLE, 0, 8, 62, 30, 8},
      {WC_BUTTON, "", Dlg::kServerId, kField, 0, 40, 60, 150, 12},
      {WC_BUTTON, send ? "Send" : "OK", IDOK, kField | BS_DEFPUSHBUTTON, 0, 198, 4, 48, 14},
      {WC_BUTTON, "Help", kHelpId, kField, 0, 198, send ? 36 : 20, 48, 14},
  };
  if (send) {
    using Send = CSendEMailDlg;
    t.items.push_back({WC_STATIC, "Subject:", Send::kSubjectTitleId, WS_VISIBLE, 0, 8, 78, 30, 8});
    t.items.push_back({WC_BUTTON, "", Send::kSubjectId, kField, 0, 40, 76, 150, 12});
    t.items.push_back({WC_BUTTON, "Attach Scope Setup File", Send::kAttachSetupId,
                       kField | BS_AUTOCHECKBOX, 0, 40, 94, 150, 10});
    // Takes the place at y 20 between Send at 4 and Help, which sits at 36 here; the setup dialog
    // has no Cancel, so its Help moves up to 20.
    t.items.push_back({WC_BUTTON, "Cancel", IDCANCEL, kField, 0, 198, 20, 48, 14});
  }
  return t;
}

// `bytes` counts the terminating zero, so the user is told one less: a size of 65 reads as 64. The
// format must hold exactly one %d, and a result over 95 characters is cut.
std::string Prompt(const char* format, int32_t bytes) {
  char text[96];
  std::snprintf(text, sizeof text, format, bytes - 1);
  return text;
}

}  // namespace

CEMailDlgBase::CEMailDlgBase(int32_t dialogId, HWND parent)
    : CScopeDlg(dialogId, parent),
      to_(kEMailHistoryEntries, kEmailToHistoryKey),
      from_(kEMailHistoryEntries, kEmailFromHistoryKey) {}

// Answers true only when the pad was accepted and the record then holds exactly the entered text;
// a field whose record is not text, or a cancelled pad, changes nothing.
bool CEMailDlgBase::EditText(CScopeCtrl& field, const char* prompt, int32_t bytes) {
  sControl* record = field.GetControlRecord();
  if (!IsText(record)) return false;
  // A copy of the old text, which the pad gets as its starting text.
  const std::string before = GetTextBuffer(record);
  std::vector<char> entry(static_cast<size_t>(bytes), '\0');
  // The keypad opens clear of the dialog.
  auto* pad =
      g_pDlgMgr ? dynamic_cast<CAlphaPad*>(g_pDlgMgr->GetDialog(kAlphaPadDialogId)) : nullptr;
  if (pad) pad->SetEntryRect(GetDialogRect());
  const int32_t accepted = AlphaPadEdit(entry.data(), Prompt(prompt, bytes).c_str(), bytes,
                                        before.c_str(), 0, DialogId(), kAlphaPadDialogId);
  // The manager keeps the pad object for later uses, so the rectangle is cleared before the early
  // return below, on cancel as well as on accept.
  if (pad) pad->SetEntryRect(RECT{});
  if (accepted != 1) return false;
  const std::string text(entry.data());
  ShowUserMessage(0);
  ApplyText(record, text);
  // A text the setting refused goes into no history.
  const bool taken = GetTextBuffer(record) == text;
  // The field is recognised by its address; server and subject texts pass through here without
  // entering a history.
  if (taken && &field == &to_) to_.AddText(text);
  if (taken && &field == &from_) from_.AddText(text);
  UpdateControls();
  return taken;
}

void CEMailDlgBase::OnControlClicked(CScopeCtrl* control) {
  if (control == &to_)
    EditText(to_, "Enter To e-mail address (%d characters max)", kAddressBytes);
  else if (control == &from_)
    EditText(from_, "Enter From e-mail address (%d characters max)", kAddressBytes);
  else if (control == &server_)
    EditText(server_, "Enter SMTP server (%d characters max)", kServerBytes);
}

// Called from the derived constructors, since their own controls do not exist yet while the base
// is being built. The shared rows come first, then `own`, then the empty entry that ends the
// table; the ids must match those in EMailTemplate.
void CEMailDlgBase::SetRows(std::initializer_list<sDlgCtrlEntry> own) {
  std::vector<sDlgCtrlEntry> rows = {{&group_, kGroupBoxId, 0},          {&intro_, kIntroId, 0},
                                     {&toTitle_, kToTitleId, 0},         {&to_, kToId, 1},
                                     {&fromTitle_, kFromTitleId, 0},     {&from_, kFromId, 1},
                                     {&serverTitle_, kServerTitleId, 0}, {&server_, kServerId, 1}};
  rows.insert(rows.end(), own);
  rows.push_back({});
  SetControlTable(rows.data());
}

// A mere refresh leaves the two history lists as they are; only a full update loads them again.
void CEMailDlgBase::Update(bool onlyRefresh) {
  if (onlyRefresh) return;
  to_.LoadHistory();
  from_.LoadHistory();
}

CEMailSetupDlg::CEMailSetupDlg(HWND parent) : CEMailDlgBase(kEMailSetupDialogId, parent) {
  SetTemplate(EMailTemplate(false));
  SetRows({});
}

// The request only borrows the characters of `text`, which outlive the call. Unlike the send
// dialog, this one commits the setting change right after storing it.
void CEMailSetupDlg::ApplyText(sControl* record, const std::string& text) {
  sControlRequest request{};
  request.value.text = text.c_str();
  SetControl(record, &request);
  CommitSettingChange(1);
}

CSendEMailDlg::CSendEMailDlg(HWND parent) : CEMailDlgBase(kSendEMailDialogId, parent) {
  SetTemplate(EMailTemplate(true));
  SetRows({{&subjectTitle_, kSubjectTitleId, 0},
           {&subject_, kSubjectId, 1},
           {&attach_, kAttachSetupId, 1}});
}

BOOL CSendEMailDlg::OnInitDialog() {
  CScopeDlg::OnInitDialog();
  if (CScopeButton* send = StdButton(IDOK)) send->SetHelpId(kSendHelpId, 1);
  if (CScopeButton* cancel = StdButton(IDCANCEL)) cancel->SetHelpId(kCancelHelpId, 1);
  // Loads the histories, sets the state of Send and labels the other button "Cancel" for a dialog
  // in which nothing has been entered yet.
  Update(false);
  return TRUE;
}

// Handles only the subject, which the base does not know; other controls go on to the base.
void CSendEMailDlg::OnControlClicked(CScopeCtrl* control) {
  if (control == &subject_) {
    EditText(subject_, "Enter e-mail subject (%d characters max)", kSubjectBytes);
    return;
  }
  CEMailDlgBase::OnControlClicked(control);
}

// Send is live only while the mail setup is complete, and this is checked again on both kinds of
// update. The second button reads "Close" after a refresh, which ApplyText asks for once it has
// handed over a text.
void CSendEMailDlg::Update(bool onlyRefresh) {
  CEMailDlgBase::Update(onlyRefresh);
  if (CScopeButton* send = StdButton(IDOK))
    send->Show(EmailService().IsMailSetupComplete() ? kShowLive : kShowGreyed);
  if (CScopeButton* cancel = StdButton(IDCANCEL)) cancel->SetText(onlyRefresh ? "Close" : "Cancel");
}

void CSendEMailDlg::ApplyText(sControl* record, const std::string& text) {
  sControlRequest request{};
  request.value.text = text.c_str();
  SetControlFromUi(record, &request);
  // A new address or server may have completed the setup, so Send is checked again; passing true
  // leaves the histories alone, as EditText adds the text only after this returns.
  Update(true);
}

// The command is posted, not sent, so it waits in the queue and runs after this call has returned,
// when the base has already done its ending.
int32_t CSendEMailDlg::EndOk() {
  const int32_t ended = CEMailDlgBase::EndOk();
  ui::PostMessage(GetSystemActionWindow(), WM_COMMAND, kSendEMailViewCommand, 0);
  return ended;
}

// Does nothing without a manager. A closed dialog comes back as null, which the cast passes on, so
// the search moves to the next id; it tries the send dialog first and stops at the first open one.
void RefreshEMailFromHistory() {
  if (!g_pDlgMgr) return;
  for (int32_t id : {kSendEMailDialogId, kEMailSetupDialogId})
    if (auto* dialog = dynamic_cast<CEMailDlgBase*>(g_pDlgMgr->GetOpenDialog(id))) {
      dialog->FromHistoryChanged();
      return;
    }
}
