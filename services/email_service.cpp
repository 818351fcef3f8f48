/*
 * Mails a picture of the screen on request or after a trigger, and runs the quick action that a
 * trigger can start. The setters go through the utility controls, and ControlChanged arms, stores
 * or checks what a changed control asks for. A trigger passes through NoteTrigger, RunFrameActions
 * and RunPendingTriggerActions, which share atomic flags; the counter and the connection state
 * change under lock_. Each mail opens its own session with ConnectMailServer and ends it with
 * DisconnectMailServer.
 */
#include "services/email_service.h"

#include <algorithm>

#include "core/contract.h"
#include "core/date_text.h"
#include "core/instrument_info.h"
#include "core/registry_values.h"
#include "core/system_action.h"
#include "core/time_stamp.h"
#include "core/user_messages.h"
#include "platform/os/registry.h"
#include "platform/os/sysinfo.h"
#include "platform/os/vfs.h"
#include "services/smtp_connection.h"
#include "services/smtp_message.h"
#include "services/sock_client.h"
#include "settings/control_kinds.h"
#include "settings/settings_bracket.h"
#include "settings/setup_slots.h"
#include "settings/utility_controls.h"

namespace {

cContract<cEmailNeighbours> g_neighbours;

constexpr int32_t kMsgSending = 21;
constexpr int32_t kMsgSent = 46;
constexpr int32_t kMsgNoServer = 47;
constexpr int32_t kMsgVerifying = 172;
constexpr char kSeparators[] = " ;";
constexpr size_t kDateChars = 32;

// The view points into the argument, so the argument must outlive the result.
std::string_view TrimRight(std::string_view s) {
  const size_t end = s.find_last_not_of(" \t\r\n");
  return end == std::string_view::npos ? std::string_view{} : s.substr(0, end + 1);
}

// Stores a text value, creating the key when needed (registry failures are ignored).
void StoreText(const char* key, const char* name, const std::string& text) {
  // The probe is a copy: whatever the first call reads into it, the write below still stores text.
  std::string probe = text;
  ReadOrCreateRegistryString(probe, key, name);
  WriteRegistryString(text.c_str(), key, name);
}

// Reads a text value back into its control when the value is there and fit for a mail header
// (a missing value is not made: an empty entry would stand in the dialogs' histories).
void LoadText(const char* key, const char* name, int32_t id, size_t limit) {
  plat::reg::Key k;
  std::string value;
  // Registry text passes the same check as typed text; a value that fails any of the three tests
  // leaves the control as it is.
  if (plat::reg::Key::Open(plat::reg::Hive::LocalMachine, key, KEY_READ, &k) == ERROR_SUCCESS &&
      k.GetString(name, &value) == ERROR_SUCCESS && IsSafeMailHeaderText(value, limit))
    StoreUtilityText(id, value);
}

// Sets a mail text control; true when the text was taken.
bool SetMailText(int32_t id, std::string_view text, size_t limit) {
  if (!IsSafeMailHeaderText(text, limit)) return false;
  // The view may lack a closing NUL, so it is copied for c_str(). Any result but kResultChanged
  // counts as not taken.
  const std::string value(text);
  return SetControlPointerById(kGroupUtilities, id, value.c_str(), kReqNoMessage) ==
         kResultChanged;
}

std::string To() { return UtilityText(kUtilMailTo); }
std::string Server() { return std::string(TrimRight(UtilityText(kUtilMailServer))); }

}  // namespace

bool cEmailNeighbours::HasNetwork() { return plat::sysinfo::NetworkPresent(); }
int32_t cEmailNeighbours::SaveSetup(const std::string& path) { return SaveSetupToFile(path, 0); }
void cEmailNeighbours::PostTriggerActions() { EmailService().RunPendingTriggerActions(); }
cEmailNeighbours& EmailNeighbours() { return g_neighbours.Get(); }
void InstallEmailNeighbours(std::unique_ptr<cEmailNeighbours> impl) {
  g_neighbours.Install(std::move(impl));
}

cEmailService::cEmailService() = default;
cEmailService::~cEmailService() {
  if (probe_) probe_->Close();
}

cEmailService& EmailService() {
  static cEmailService service;
  return service;
}

// Empty pieces between separators are dropped: in "ab; cd" the first piece ends at 2, the one at 3
// is empty and skipped, and "cd" starts at 4.
std::vector<std::string> cEmailService::SplitAddresses(std::string_view text) {
  std::vector<std::string> items;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find_first_of(kSeparators, at);
    if (end == std::string_view::npos) end = text.size();
    if (end > at) items.emplace_back(text.substr(at, end - at));
    at = end + 1;
  }
  return items;
}

// Without a separator the whole text comes back. Text that starts with one gives an empty string,
// where SplitAddresses would skip ahead.
std::string cEmailService::FirstAddress(std::string_view text) {
  const size_t end = text.find_first_of(kSeparators);
  return std::string(text.substr(0, end));
}

std::string cEmailService::SafeFileStem(std::string_view subject) {
  std::string stem;
  // Unsigned, so that bytes above 0x7F do not turn negative and pass for control characters.
  for (unsigned char c : subject) {
    if (c < 0x20 || c == 0x7F || std::string_view("<>:\"/\\|?*;,").find(static_cast<char>(c)) !=
                                     std::string_view::npos)
      stem += '-';
    else
      stem += static_cast<char>(c);
  }
  const size_t first = stem.find_first_not_of(". ");
  stem = first == std::string::npos ? std::string() : stem.substr(first);
  // The cut comes before the trailing strip because it can leave a blank or dot at the end. For
  // example " .a/b: c. " becomes "a-b- c".
  if (stem.size() > kMaxFileStemChars) stem.resize(kMaxFileStemChars);
  while (!stem.empty() && (stem.back() == ' ' || stem.back() == '.')) stem.pop_back();
  return stem.empty() ? std::string("Screen") : stem;
}

bool cEmailService::SetTo(std::string_view text) {
  // Each address is checked alone, then the whole text for its length. A text without addresses
  // skips the loop and is left to SetMailText.
  for (const auto& a : SplitAddresses(text))
    if (!IsSafeMailAddress(a)) return false;
  return SetMailText(kUtilMailTo, text, kMaxMailAddressChars);
}

// Only the first address is checked, as SendScopeMail uses no other; the control still gets the
// full text.
bool cEmailService::SetFrom(std::string_view text) {
  return IsSafeMailAddress(FirstAddress(text)) &&
         SetMailText(kUtilMailFrom, text, kMaxMailAddressChars);
}

bool cEmailService::SetServer(std::string_view text) {
  return SetMailText(kUtilMailServer, text, kMaxServerChars);
}

bool cEmailService::SetSubject(std::string_view text) {
  return SetMailText(kUtilMailSubject, text, kMaxMailSubjectChars);
}

void cEmailService::SetAttachSetup(bool on) {
  SetControlIntById(kGroupUtilities, kUtilAttachSetup, on ? 1 : 0);
}

bool cEmailService::SetMailOnTrigger(bool on) {
  SetControlIntById(kGroupUtilities, kUtilMailOnTrigger, on ? 1 : 0, kReqNoMessage);
  // The control decides which value stands, so it is read back instead of returning the request.
  return UtilityValue(kUtilMailOnTrigger) == 1;
}

void cEmailService::SetQuickActionOnTrigger(bool on) {
  SetControlIntById(kGroupUtilities, kUtilQuickAction, on ? 1 : 0);
}

int32_t cEmailService::SetTriggerCount(int32_t count) {
  SetControlIntById(kGroupUtilities, kUtilActionCount, count, kReqNoMessage);
  return UtilityValue(kUtilActionCount);
}

void cEmailService::SwitchTriggerActionsOff() {
  PressControlById(kGroupUtilities, kUtilTriggerActionsOff);
}

// An empty From or subject does not make the set-up incomplete.
bool cEmailService::IsMailSetupComplete() const {
  return EmailNeighbours().HasNetwork() && !TrimRight(To()).empty() && !Server().empty();
}

void cEmailService::ControlChanged(int32_t id) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  switch (id) {
    case kUtilMailOnTrigger:
    case kUtilQuickAction: {
      PauseAcquisition();
      const bool on = UtilityValue(id) == 1;
      (id == kUtilMailOnTrigger ? armMail_ : armQuick_) = on;
      // Both actions share this counter, so switching either one on restarts the count for the
      // other too.
      if (on) counter_ = 0;
      break;
    }
    case kUtilMailTo: {
      PauseAcquisition();
      StoreText(kEmailToHistoryKey, "0", To());
      const auto items = SplitAddresses(To());
      // Only a blank From is filled, so an address already entered survives. SetFrom may lead back
      // here through its control, which the recursive lock allows.
      if (TrimRight(UtilityText(kUtilMailFrom)).empty() && !items.empty()) {
        SetFrom(items.front());
        EmailNeighbours().FromChanged();
      }
      break;
    }
    case kUtilMailFrom:
      StoreText(kEmailFromHistoryKey, "0", UtilityText(kUtilMailFrom));
      break;
    case kUtilMailServer:
      StoreText(kEmailRegistryKey, "emailServer", UtilityText(kUtilMailServer));
      // The answer shows only in the messages: the server text stays stored even when the check
      // fails.
      if (!Server().empty()) CheckMailServer();
      break;
    case kUtilMailSubject:
      StoreText(kEmailRegistryKey, "emailSubject", UtilityText(kUtilMailSubject));
      break;
    default:
      break;
  }
}

bool cEmailService::CheckMailServer() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  // Taken before the disconnect, which clears connected_.
  const bool answered = ConnectMailServer(true) == 0 && connected_;
  DisconnectMailServer();
  return answered;
}

// Works in two stages: a plain socket first proves that the host answers on the port, then the
// mail connection opens its own session. Returns 0, kMailNoNetwork, kMailSessionFailed or the
// socket's error code.
int32_t cEmailService::ConnectMailServer(bool showMessages) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (!EmailNeighbours().HasNetwork()) {
    if (showMessages) ShowUserMessage(kMsgNoServer);
    return kMailNoNetwork;
  }
  // connected_ is true only while probe_ exists, so testing probe_ also catches a session left
  // open.
  if (probe_) DisconnectMailServer();
  probe_ = std::make_unique<cSockClient>();
  if (showMessages) ShowUserMessage(kMsgVerifying);
  EmailNeighbours().ShowWaitCursor(true);
  const std::string server = Server();
  const uint16_t port = ConfiguredSmtpPort();
  int32_t result = probe_->Connect(server, port) == 0 ? 0 : probe_->ErrorCode();
  if (result == 0) {
    if (MailConnection().OpenSession(server, CSMTPConnection::kAuthNone, {}, {}, port, {}))
      connected_ = true;
    else
      result = kMailSessionFailed;
  }
  EmailNeighbours().ShowWaitCursor(false);
  if (showMessages) ShowUserMessage(-kMsgVerifying);
  if (result != 0) {
    probe_->Close();
    probe_.reset();
    if (showMessages) ShowUserMessage(kMsgNoServer);
  }
  return result;
}

// Can be called with nothing open and then returns true; the result tells only how closing the
// session went.
bool cEmailService::DisconnectMailServer() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  bool result = true;
  if (connected_) {
    result = MailConnection().CloseSession();
    connected_ = false;
  }
  if (probe_) {
    probe_->Disconnect();
    probe_->Close();
    probe_.reset();
  }
  return result;
}

bool cEmailService::SendScopeMail(bool onTrigger) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  EmailNeighbours().RestoreMainFrame();
  // A failed connection has shown message 47 already (once: a second copy would only stand
  // twice on the status line).
  ConnectMailServer(true);
  if (!connected_) {
    DisconnectMailServer();
    return false;
  }
  CSMTPMessage message;
  const std::string to = To();
  const std::string subject = UtilityText(kUtilMailSubject);
  for (const auto& a : SplitAddresses(to)) message.AddAddress(CSMTPAddress(a), CSMTPMessage::kTo);
  message.SetFrom(CSMTPAddress(FirstAddress(UtilityText(kUtilMailFrom))));
  const char* serial = g_InstrumentInfo.GetSerialNumber();
  message.SetSubject(onTrigger ? std::string("Your Lumetra has triggered. (Serial Number: ") +
                                     serial + ")."
                               : subject);
  sTimeStamp now{};
  GetTimeStamp(now);
  char date[kDateChars], time[kDateChars];
  FormatDate(now, date, sizeof date, true, ' ');
  FormatTimeHms(now, time, sizeof time);
  std::string body = onTrigger ? "Your Lumetra Oscilloscope triggered at " : "E-mail from your Lumetra Oscilloscope at ";
  body += std::string(time) + " on " + date + ".\nModel Number: " +
          g_InstrumentInfo.GetModelName(false) + "\nSerial Number: " + serial +
          "\nAttached is a picture of the scope display in GIF format.";
  message.SetBodyText(body);

  const std::string folder = std::string(kMailTempFolder) + "\\";
  // Trigger mails reuse the fixed names Screen.gif and Setup.set. A requested mail is named by its
  // subject: "Run 5: ok" gives "Run 5- ok.gif".
  const std::string stem = onTrigger ? std::string() : SafeFileStem(subject);
  const std::string picture = folder + (onTrigger ? "Screen" : stem) + ".gif";
  plat::vfs::CreateDirectories(kMailTempFolder);
  // A picture left from an earlier mail must not go out in place of this screen.
  plat::vfs::DeleteFile(picture);
  // The picture and the setup are taken with acquisition paused: meanwhile the acquisition
  // thread would be drawing the next record over the screen being captured.
  PauseAcquisition();
  bool ready = EmailNeighbours().SaveScreenImage(picture);
  ShowUserMessage(kMsgSending);
  std::string attachments = picture;
  if (ready && UtilityValue(kUtilAttachSetup) == 1) {
    const std::string setup = folder + (onTrigger ? "Setup" : stem) + ".set";
    plat::vfs::DeleteFile(setup);
    ready = EmailNeighbours().SaveSetup(setup) == 0;
    attachments += ", " + setup;
  }
  // Resumed before attaching and sending, so a slow server does not hold up acquisition. No return
  // lies between the pause and this line, so a failed capture resumes too.
  ResumeAcquisition();
  ready = ready && message.AttachFiles(attachments);
  const bool sent = ready && MailConnection().SendMail(message);
  ShowUserMessage(-kMsgSending);
  if (sent) ShowUserMessageWith(kMsgSent, to.c_str(), -1);
  // A mail that failed after connecting still counts; one that never connected has returned above
  // and does not.
  if (onTrigger) CountTriggerAction();
  DisconnectMailServer();
  return sent;
}

// The caller holds lock_. With a count of 3, runs one and two return early and the third disarms
// both actions and stops acquisition. With both actions armed, one trigger can use up two counts.
// The arms are cleared here at once, without waiting for the posted action to switch the controls
// off.
void cEmailService::CountTriggerAction() {
  if (++counter_ < UtilityValue(kUtilActionCount)) return;
  armMail_ = false;
  armQuick_ = false;
  EmailNeighbours().StopAcquisition();
  PostSystemAction(kTriggerActionsOffCode);
}

void cEmailService::RunTriggerQuickAction() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  EmailNeighbours().RestoreMainFrame();
  PostSystemAction(kTriggerQuickActionCode);
  CountTriggerAction();
}

// Takes no lock, so the acquisition loop never waits for a mail in progress. The flags do not
// count: several triggers before the next run give one action.
void cEmailService::NoteTrigger() {
  if (armMail_) pendingMail_ = true;
  if (armQuick_) pendingQuick_ = true;
}

void cEmailService::RunFrameActions() {
  // The pending flags stay set while inhibited, so a later frame still hands them over.
  if (inhibit_) return;
  if (!pendingMail_ && !pendingQuick_) return;
  // Once until the GUI thread has run them.
  if (!handedOver_.exchange(true)) EmailNeighbours().PostTriggerActions();
}

void cEmailService::RunPendingTriggerActions() {
  // Cleared before the work, so that a frame ending during a long mail can hand over its own
  // trigger.
  handedOver_ = false;
  // Acquisition goes on while an action runs: a trigger noted before the action was switched
  // off (its count reached, or by the user) does nothing.
  if (pendingMail_.exchange(false) && armMail_) SendScopeMail(true);
  // The arm is tested after the mail has run: if that mail reached the count, the quick action is
  // dropped.
  if (pendingQuick_.exchange(false) && armQuick_) RunTriggerQuickAction();
}

void cEmailService::Reapply() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  // handedOver_ is left alone: a run already posted clears it and finds nothing pending.
  armMail_ = armQuick_ = false;
  pendingMail_ = pendingQuick_ = false;
  counter_ = 0;
  LoadText(kEmailToHistoryKey, "0", kUtilMailTo, kMaxMailAddressChars);
  LoadText(kEmailFromHistoryKey, "0", kUtilMailFrom, kMaxMailAddressChars);
  LoadText(kEmailRegistryKey, "emailServer", kUtilMailServer, kMaxServerChars);
  LoadText(kEmailRegistryKey, "emailSubject", kUtilMailSubject, kMaxMailSubjectChars);
}

void cEmailService::ResetDefault() {
  // Only the registry changes here; the control takes the default up when Reapply next loads it.
  StoreText(kEmailRegistryKey, "emailSubject", kDefaultEmailSubject);
}
