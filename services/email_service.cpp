#include "services/email_service.h"

#include <algorithm>

#include "core/contract.h"
#include "core/date_text.h"
#include "core/instrument_info.h"
#include "core/registry_values.h"
#include "core/system_action.h"
#include "core/time_stamp.h"
#include "core/user_messages.h"
#include "platform/os/sysinfo.h"
#include "platform/os/vfs.h"
#include "services/smtp_connection.h"
#include "services/smtp_message.h"
#include "services/sock_client.h"
#include "settings/setup_slots.h"

namespace {

cContract<cEmailNeighbours> g_neighbours;

constexpr int32_t kMsgSending = 21;
constexpr int32_t kMsgSent = 46;
constexpr int32_t kMsgNoServer = 47;
constexpr int32_t kMsgVerifying = 172;
constexpr char kSeparators[] = " ;";
constexpr size_t kDateChars = 32;

std::string_view TrimRight(std::string_view s) {
  const size_t end = s.find_last_not_of(" \t\r\n");
  return end == std::string_view::npos ? std::string_view{} : s.substr(0, end + 1);
}

// Stores a text value, creating the key when needed (registry failures are ignored).
void StoreText(const char* key, const char* name, const std::string& text) {
  std::string probe = text;
  ReadOrCreateRegistryString(probe, key, name);
  WriteRegistryString(text.c_str(), key, name);
}

// Reads a text value back into `text` when the value is there.
void LoadText(const char* key, const char* name, std::string& text, size_t limit) {
  std::string value = text;
  if (ReadOrCreateRegistryString(value, key, name) && value.size() <= limit &&
      IsSafeMailHeaderText(value, limit))
    text = value;
}

}  // namespace

bool cEmailNeighbours::HasNetwork() { return plat::sysinfo::NetworkPresent(); }
int32_t cEmailNeighbours::SaveSetup(const std::string& path) { return SaveSetupToFile(path, 0); }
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

std::string cEmailService::FirstAddress(std::string_view text) {
  const size_t end = text.find_first_of(kSeparators);
  return std::string(text.substr(0, end));
}

std::string cEmailService::SafeFileStem(std::string_view subject) {
  std::string stem;
  for (unsigned char c : subject) {
    if (c < 0x20 || c == 0x7F || std::string_view("<>:\"/\\|?*;,").find(static_cast<char>(c)) !=
                                     std::string_view::npos)
      stem += '-';
    else
      stem += static_cast<char>(c);
  }
  const size_t first = stem.find_first_not_of(". ");
  stem = first == std::string::npos ? std::string() : stem.substr(first);
  if (stem.size() > kMaxFileStemChars) stem.resize(kMaxFileStemChars);
  while (!stem.empty() && (stem.back() == ' ' || stem.back() == '.')) stem.pop_back();
  return stem.empty() ? std::string("Screen") : stem;
}

bool cEmailService::SetTo(std::string_view text) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  for (const auto& a : SplitAddresses(text))
    if (!IsSafeMailAddress(a)) return false;
  if (!IsSafeMailHeaderText(text, kMaxMailAddressChars)) return false;
  settings_.to = text;
  StoreText(kEmailToHistoryKey, "0", settings_.to);
  if (TrimRight(settings_.from).empty() && !SplitAddresses(text).empty()) {
    SetFrom(SplitAddresses(text).front());
    EmailNeighbours().FromChanged();
  }
  return true;
}

bool cEmailService::SetFrom(std::string_view text) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (!IsSafeMailHeaderText(text, kMaxMailAddressChars) || !IsSafeMailAddress(FirstAddress(text)))
    return false;
  settings_.from = text;
  StoreText(kEmailFromHistoryKey, "0", settings_.from);
  return true;
}

bool cEmailService::SetServer(std::string_view text) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (!IsSafeMailHeaderText(text, kMaxServerChars)) return false;
  settings_.server = text;
  StoreText(kEmailRegistryKey, "emailServer", settings_.server);
  if (!TrimRight(settings_.server).empty()) {
    ConnectMailServer(true);
    DisconnectMailServer();
  }
  return true;
}

bool cEmailService::SetSubject(std::string_view text) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (!IsSafeMailHeaderText(text, kMaxMailSubjectChars)) return false;
  settings_.subject = text;
  StoreText(kEmailRegistryKey, "emailSubject", settings_.subject);
  return true;
}

bool cEmailService::IsMailSetupComplete() const {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  return EmailNeighbours().HasNetwork() && !TrimRight(settings_.to).empty() &&
         !TrimRight(settings_.server).empty();
}

int32_t cEmailService::TriggerCountLimit() const {
  return settings_.onTrigger ? kMaxTriggerMails : kMaxTriggerActions;
}

int32_t cEmailService::SetTriggerCount(int32_t count) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  settings_.count = std::clamp(count, 1, TriggerCountLimit());
  return settings_.count;
}

bool cEmailService::SetMailOnTrigger(bool on) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (on) {
    on = IsMailSetupComplete() && ConnectMailServer(true) == 0 && connected_;
    DisconnectMailServer();
  }
  settings_.onTrigger = on;
  if (on) settings_.count = std::min(settings_.count, kMaxTriggerMails);
  armMail_ = on;
  if (on) counter_ = 0;
  return on;
}

void cEmailService::SetQuickActionOnTrigger(bool on) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  settings_.quickAction = on;
  armQuick_ = on;
  if (on) counter_ = 0;
}

void cEmailService::SwitchTriggerActionsOff() {
  SetMailOnTrigger(false);
  SetQuickActionOnTrigger(false);
}

int32_t cEmailService::ConnectMailServer(bool showMessages) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (!EmailNeighbours().HasNetwork()) {
    if (showMessages) ShowUserMessage(kMsgNoServer);
    return kMailNoNetwork;
  }
  if (probe_) DisconnectMailServer();
  probe_ = std::make_unique<cSockClient>();
  if (showMessages) ShowUserMessage(kMsgVerifying);
  EmailNeighbours().ShowWaitCursor(true);
  const std::string server(TrimRight(settings_.server));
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
  for (const auto& a : SplitAddresses(settings_.to))
    message.AddAddress(CSMTPAddress(a), CSMTPMessage::kTo);
  message.SetFrom(CSMTPAddress(FirstAddress(settings_.from)));
  const char* serial = g_InstrumentInfo.GetSerialNumber();
  message.SetSubject(onTrigger ? std::string("Your Lumetra has triggered. (Serial Number: ") +
                                     serial + ")."
                               : settings_.subject);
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
  const std::string stem = onTrigger ? std::string() : SafeFileStem(settings_.subject);
  const std::string picture = folder + (onTrigger ? "Screen" : stem) + ".gif";
  plat::vfs::CreateDirectories(kMailTempFolder);
  // A picture left from an earlier mail must not go out in place of this screen.
  plat::vfs::DeleteFile(picture);
  bool ready = EmailNeighbours().SaveScreenImage(picture);
  ShowUserMessage(kMsgSending);
  std::string attachments = picture;
  if (ready && settings_.attachSetup) {
    const std::string setup = folder + (onTrigger ? "Setup" : stem) + ".set";
    plat::vfs::DeleteFile(setup);
    ready = EmailNeighbours().SaveSetup(setup) == 0;
    attachments += ", " + setup;
  }
  ready = ready && message.AttachFiles(attachments);
  const bool sent = ready && MailConnection().SendMail(message);
  ShowUserMessage(-kMsgSending);
  if (sent) ShowUserMessageWith(kMsgSent, settings_.to.c_str(), -1);
  if (onTrigger) CountTriggerAction();
  DisconnectMailServer();
  return sent;
}

void cEmailService::CountTriggerAction() {
  if (++counter_ < settings_.count) return;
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

void cEmailService::NoteTrigger() {
  if (armMail_) pendingMail_ = true;
  if (armQuick_) pendingQuick_ = true;
}

void cEmailService::RunPostAcquisitionStep() {
  if (inhibit_) return;
  if (pendingMail_.exchange(false)) SendScopeMail(true);
  if (pendingQuick_.exchange(false)) RunTriggerQuickAction();
}

void cEmailService::Reapply() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  settings_.onTrigger = settings_.quickAction = false;
  armMail_ = armQuick_ = false;
  pendingMail_ = pendingQuick_ = false;
  counter_ = 0;
  settings_.to.clear();
  settings_.from.clear();
  settings_.server.clear();
  settings_.subject = kDefaultEmailSubject;
  LoadText(kEmailToHistoryKey, "0", settings_.to, kMaxMailAddressChars);
  LoadText(kEmailFromHistoryKey, "0", settings_.from, kMaxMailAddressChars);
  LoadText(kEmailRegistryKey, "emailServer", settings_.server, kMaxServerChars);
  LoadText(kEmailRegistryKey, "emailSubject", settings_.subject, kMaxMailSubjectChars);
}

void cEmailService::ResetDefault() {
  StoreText(kEmailRegistryKey, "emailSubject", kDefaultEmailSubject);
  Reapply();
}
