// The e-mail service: a picture of the screen (and optionally the setup) mailed once on request
// or after triggered acquisitions ("e-mail on trigger", stopping after a count), through the
// instrument's one SMTP connection without login. The settings keep registry copies under
// HKLM SOFTWARE\Corvane\Lumetrum\email.
//
// Addresses, the server name and the subject are checked when they are entered (no CR, LF or
// NUL; no '<' or '>' in addresses; bounded lengths) and again before the envelope is sent. The
// picture and setup file names are one safe file-name component under C:\scope\temp.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class cSockClient;

// What the service needs of the view, the main frame and the acquisition above it. Defaults: the
// host's network flag, no screen image, nothing to restore or stop.
class cEmailNeighbours {
 public:
  virtual ~cEmailNeighbours() = default;
  virtual bool HasNetwork();
  // Restores the main frame when it is not in its normal state.
  virtual void RestoreMainFrame() {}
  // Writes the screen image to the path as a GIF; false when it could not.
  virtual bool SaveScreenImage(const std::string& /*path*/) { return false; }
  // Writes the current setup to the path; 0 or a file error code.
  virtual int32_t SaveSetup(const std::string& path);
  // Asks the acquisition to stop.
  virtual void StopAcquisition() {}
  virtual void ShowWaitCursor(bool /*on*/) {}
  // The From text changed from the To entry: the open e-mail dialog refreshes its From history.
  virtual void FromChanged() {}
};
cEmailNeighbours& EmailNeighbours();  // never null
void InstallEmailNeighbours(std::unique_ptr<cEmailNeighbours> impl);

constexpr char kEmailRegistryKey[] = "SOFTWARE\\Corvane\\Lumetrum\\email";
constexpr char kEmailToHistoryKey[] = "SOFTWARE\\Corvane\\Lumetrum\\email\\toHistory";
constexpr char kEmailFromHistoryKey[] = "SOFTWARE\\Corvane\\Lumetrum\\email\\fromHistory";
constexpr char kDefaultEmailSubject[] = "E-mail from Lumetra.";
constexpr size_t kMaxServerChars = 256;
constexpr int32_t kMaxTriggerActions = 1000;
constexpr int32_t kMaxTriggerMails = 20;
// The front-panel code that switches both trigger actions off.
constexpr int32_t kTriggerActionsOffCode = 434;
// The system action of the trigger quick action.
constexpr int32_t kTriggerQuickActionCode = 445;
constexpr char kMailTempFolder[] = "C:\\scope\\temp";

struct sEmailSettings {
  std::string to, from, server, subject = kDefaultEmailSubject;
  bool onTrigger = false;
  bool quickAction = false;
  bool attachSetup = false;
  int32_t count = 1;
};

// Results of ConnectMailServer.
constexpr int32_t kMailNoNetwork = -2;
constexpr int32_t kMailSessionFailed = -3;
constexpr int32_t kMailNoProbe = 8;

class cEmailService {
 public:
  cEmailService();
  ~cEmailService();

  sEmailSettings Settings() const {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return settings_;
  }

  // Entry of the texts: false, nothing changed, for text unfit for a mail header or too long.
  // A To entered while From is empty also fills From with the To text's first address. Each
  // accepted text is stored in the registry.
  bool SetTo(std::string_view text);
  bool SetFrom(std::string_view text);
  bool SetServer(std::string_view text);
  bool SetSubject(std::string_view text);
  void SetAttachSetup(bool on) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    settings_.attachSetup = on;
  }
  // E-mail on trigger: on only while the set-up is complete and the server answers; the answer
  // is the value that stands. Switching it on resets the trigger-action counter.
  bool SetMailOnTrigger(bool on);
  void SetQuickActionOnTrigger(bool on);
  // The count of trigger actions before stopping, clamped to 1-1000 (1-20 while e-mail on
  // trigger is on); the value that stands.
  int32_t SetTriggerCount(int32_t count);
  int32_t TriggerCountLimit() const;
  // Both trigger actions off (the momentary control).
  void SwitchTriggerActionsOff();

  bool IsMailSetupComplete() const;
  // The addresses of the To text (separated by blanks or ';'), and the From address (the From
  // text up to its first separator).
  static std::vector<std::string> SplitAddresses(std::string_view text);
  static std::string FirstAddress(std::string_view text);
  // One safe file-name component of a subject: no drive, separator, reserved or control
  // character, no leading dots or blanks, at most kMaxFileStemChars characters.
  static constexpr size_t kMaxFileStemChars = 64;
  static std::string SafeFileStem(std::string_view subject);

  int32_t ConnectMailServer(bool showMessages);
  bool DisconnectMailServer();
  // Connects, builds and sends the mail, disconnects; true when the server accepted it.
  bool SendScopeMail(bool onTrigger);
  void RunTriggerQuickAction();

  // The trigger hook: the acquisition loop notes a trigger of a completed acquisition, the end
  // of each run, single and digitize cycle runs the pending actions.
  void NoteTrigger();
  void RunPostAcquisitionStep();
  void SetPostAcquisitionInhibit(bool on) { inhibit_ = on; }
  bool PendingMail() const { return pendingMail_.load(); }

  int32_t TriggerActionsDone() const { return counter_; }
  bool MailArmed() const { return armMail_.load(); }
  bool QuickActionArmed() const { return armQuick_.load(); }

  // The group's reapply: trigger actions off, texts emptied, then read back from the registry.
  void Reapply();
  // The reset-default: the default subject goes to the registry, then the reapply.
  void ResetDefault();

 private:
  void CountTriggerAction();

  // The GUI thread (entries, requested mail) and the acquisition thread's end-of-cycle step (trigger
  // mail) take turns on the settings and the one mail connection.
  mutable std::recursive_mutex lock_;
  sEmailSettings settings_;
  std::atomic<bool> armMail_{false}, armQuick_{false};
  std::atomic<bool> pendingMail_{false}, pendingQuick_{false};
  std::atomic<bool> inhibit_{false};
  int32_t counter_ = 0;
  bool connected_ = false;
  std::unique_ptr<cSockClient> probe_;
};

// The instrument's one e-mail service (made at first use).
cEmailService& EmailService();
