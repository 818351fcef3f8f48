// The e-mail service: a picture of the screen (and optionally the setup) mailed once on request
// or after triggered acquisitions ("e-mail on trigger", stopping after a count), through the
// instrument's one SMTP connection without login. The settings are controls of the utility group
// (settings/utility_controls.h); the texts keep registry copies under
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
  // Runs the pending trigger actions (RunPendingTriggerActions) on the GUI thread; the default
  // runs them at once.
  virtual void PostTriggerActions();
};
cEmailNeighbours& EmailNeighbours();  // never null
void InstallEmailNeighbours(std::unique_ptr<cEmailNeighbours> impl);

constexpr char kEmailRegistryKey[] = "SOFTWARE\\Corvane\\Lumetrum\\email";
constexpr char kEmailToHistoryKey[] = "SOFTWARE\\Corvane\\Lumetrum\\email\\toHistory";
constexpr char kEmailFromHistoryKey[] = "SOFTWARE\\Corvane\\Lumetrum\\email\\fromHistory";
// The front-panel code that switches both trigger actions off.
constexpr int32_t kTriggerActionsOffCode = 434;
// The system action of the trigger quick action.
constexpr int32_t kTriggerQuickActionCode = 445;
constexpr char kMailTempFolder[] = "C:\\scope\\temp";

// Results of ConnectMailServer.
constexpr int32_t kMailNoNetwork = -2;
constexpr int32_t kMailSessionFailed = -3;
constexpr int32_t kMailNoProbe = 8;

// The settings are the controls of the utility group (settings/utility_controls.h); the service
// keeps only the run-time state: the trigger-action arms, the pending flags, the counter and the
// open mail session.
class cEmailService {
 public:
  cEmailService();
  ~cEmailService();

  // Entry of the texts through their controls: false, nothing changed, for text unfit for a
  // mail header or too long. A To entered while From is empty also fills From with the To
  // text's first address. Each accepted text is stored in the registry.
  bool SetTo(std::string_view text);
  bool SetFrom(std::string_view text);
  bool SetServer(std::string_view text);
  bool SetSubject(std::string_view text);
  void SetAttachSetup(bool on);
  // E-mail on trigger: on only while the set-up is complete and the server answers; the answer
  // is the value that stands. Switching it on resets the trigger-action counter.
  bool SetMailOnTrigger(bool on);
  void SetQuickActionOnTrigger(bool on);
  // The count of trigger actions before stopping, kept within 1-1000 (1-20 while e-mail on
  // trigger is on); the value that stands.
  int32_t SetTriggerCount(int32_t count);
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
  // The server check of switching e-mail on trigger on: connects and disconnects; true when the
  // session opened.
  bool CheckMailServer();
  // Connects, builds and sends the mail, disconnects; true when the server accepted it.
  bool SendScopeMail(bool onTrigger);
  void RunTriggerQuickAction();

  // The trigger hook. The acquisition loop notes a trigger of a completed acquisition; the end
  // of each display frame (on the acquisition thread, once per record) hands the pending actions
  // to the GUI thread, which runs them.
  void NoteTrigger();
  void RunFrameActions();
  void RunPendingTriggerActions();
  void SetPostAcquisitionInhibit(bool on) { inhibit_ = on; }
  bool PendingMail() const { return pendingMail_.load(); }

  int32_t TriggerActionsDone() const { return counter_; }
  bool MailArmed() const { return armMail_.load(); }
  bool QuickActionArmed() const { return armQuick_.load(); }

  // A change of one of the e-mail controls (22, 23, 24, 26, 27, 37).
  void ControlChanged(int32_t id);
  // The group's reapply: the run-time state cleared, the texts read back from the registry.
  void Reapply();
  // The reset-default: the default subject goes to the registry.
  void ResetDefault();

 private:
  void CountTriggerAction();

  // The GUI thread (entries, requested mail) and the trigger mail take turns on the one mail
  // connection.
  mutable std::recursive_mutex lock_;
  std::atomic<bool> armMail_{false}, armQuick_{false};
  std::atomic<bool> pendingMail_{false}, pendingQuick_{false};
  std::atomic<bool> handedOver_{false};
  std::atomic<bool> inhibit_{false};
  int32_t counter_ = 0;
  bool connected_ = false;
  std::unique_ptr<cSockClient> probe_;
};

// The instrument's one e-mail service (made at first use).
cEmailService& EmailService();
