/*
 * Checks and carries out changes to the web access, web server, display, help and launch
 * preferences. ConnectivityValidate sees a request first and may rewrite it; ConnectivityChanged
 * then picks a handler by control id, and the handler reads the value now in force through Value.
 * Some settings limit others: the web server decides whether web access may be on, and web access
 * with the user count decides which display mode may be chosen. ConnectivityAfterInit brings these
 * settings into line with the real state of the services at start-up. Effects on windows, help and
 * the voice program go through g_neighbours.
 */
#include "services/connectivity_prefs.h"

#include <cstdio>
#include <cstring>

#include "core/active_object.h"
#include "core/contract.h"
#include "core/service_control.h"
#include "core/user_messages.h"
#include "platform/os/process.h"
#include "platform/os/registry.h"
#include "platform/os/sysinfo.h"
#include "platform/os/win_error.h"
#include "platform/ui/message_box.h"
#include "services/web_control.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/interface_preferences.h"
#include "settings/preference_records.h"
#include "settings/settings_bracket.h"

namespace connectivity_prefs {

cContract<cConnectivityNeighbours> g_neighbours;

constexpr const char* kIisAdmin = "IISAdmin";
constexpr const char* kW3Svc = "W3SVC";
constexpr const char* kUsersConnectedQuestion =
    "There are one or more users connected to this scope!  Disabling Web Access will disconnect "
    "them.  Press \"OK\" to disconnect all users.  Press \"Cancel\" to cancel this operation and "
    "leave all users connected.";
constexpr const char* kNoSecondMonitor =
    "Lumetra could not detect a secondary monitor. Please setup and enable the secondary monitor "
    "using the Windows Display Properties.";
constexpr const char* kJitterFailed = "Error Starting JA1 Jitter Application";
constexpr const char* kJitterKey = "Software\\Halvard Corp\\JA1(tm) v2";
constexpr const char* kJitterProgram = "\\JA1_32.exe";
constexpr const char* kDisplayApplet = "C:\\windows\\system32\\desk.cpl";
constexpr const char* kDisplayPropertiesTitle = "Display Properties";
// Message 64 serves as a template: OnWebUsers takes its text and attributes and shows the result
// under kUsersCountSlot.
constexpr int32_t kUsersConnectedMessage = 64;
constexpr int32_t kUserConnectingMessage = 65;
constexpr int32_t kUserDisconnectedMessage = 66;
constexpr int32_t kAllUsersGoneMessage = 63;
constexpr int32_t kRemoteModeProgress = 80;
// The run-time slot that shows message 64 with the count written into it.
constexpr int32_t kUsersCountSlot = 212;
constexpr int32_t kRemoteControlMode = 1;
constexpr int32_t kRefreshedIds[] = {kPrefDisplayMode, 0, kPrefExternalMonitor};
constexpr int32_t kHelpLanguageCount = 10;
constexpr int32_t kStartLanguageUnset = -1;

// The count at the last OnWebUsers call, kept so that the next one can tell an arrival from a
// departure.
int32_t g_previousUsers = 0;
bool g_remoteControlMode = false;
int32_t g_startLanguage = kStartLanguageUnset;

// Reads a preference of either kind as a whole number, cutting off any fraction. A missing control
// or a failed read gives 0, so the callers treat it like a setting that is off.
int32_t Value(int32_t id) {
  const sControl* c = FindControl(kGroupPreferences, id);
  if (!c) return 0;
  if (IsOneOfN(c)) return GetOneOfNValue(c);
  double value = 0.0;
  return GetContinuousAsDouble(c, &value) ? static_cast<int32_t>(value) : 0;
}

// The value a OneofN request asks for.
int32_t RequestedValue(const sControl* c, const sControlRequest* r) {
  // The stored value wins over value.i while kReqUseStored is set. Code that overrides a request
  // must therefore clear that flag as well as write value.i.
  if ((r->flags & kReqUseStored) && c->value->oneofn.shadow) return *c->value->oneofn.shadow;
  return r->value.i;
}

// Returns the control's own set, so edits take effect on the control directly. Null means a
// missing control, another kind, or a control without a set, and callers must test for it.
sSignalSet* AllowedSet(int32_t id) {
  sControl* c = FindControl(kGroupPreferences, id);
  return IsOneOfN(c) ? c->value->oneofn.allowed : nullptr;
}

// Entry 1 of web access is allowed only while the web server runs.
void FollowWebServer() {
  if (sSignalSet* allowed = AllowedSet(kPrefWebAccess)) {
    if (Value(kPrefWebServer) == 1) allowed->Add(1);
    else allowed->Remove(1);
  }
}

// The display mode's choice follows web access and the users.
void FollowWebUsers() {
  const bool remote = Value(kPrefWebAccess) == 1 && Value(kPrefWebUsers) > 0;
  if (sSignalSet* allowed = AllowedSet(kPrefDisplayMode)) {
    // Both entries are removed before one is added, so exactly one of modes 0 and 1 is left to
    // choose. With web access on and two users that is 1; with access off or no users it is 0.
    allowed->Remove(0).Remove(1).Add(remote ? 1 : 0);
  }
  g_remoteControlMode = remote;
}

void OnWebAccess() {
  PauseAcquisition();
  // The new state is set before the reload command is posted, so that it is already in place when
  // the command is handled.
  SetWebControlEnabled(Value(kPrefWebAccess) == 1);
  PostVncServerCommand(kVncReloadSettings, 0);
  FollowWebUsers();
}

void OnWebServer() {
  const bool on = Value(kPrefWebServer) == 1;
  // Done before the early return, so web access is allowed or barred correctly even when the
  // services already match the setting.
  FollowWebServer();
  if (WebServicesRunning() == on) return;
  PauseAcquisition();
  cConnectivityNeighbours& n = g_neighbours.Get();
  n.ShowWebServerWait(on);
  uint32_t error = 0;
  const bool done = SwitchWebServices(on, &error);
  // The wait box ends before an error box can open. The neighbours are told of the switch even
  // after a failure, because the first of the two services may have changed by then.
  n.EndWebServerWait();
  n.WebServicesChanged();
  if (!done) {
    char text[96];
    std::snprintf(text, sizeof text, "Error %s Web Server, Error #0x%x\n", on ? "Enabling" : "Disabling",
                  error);
    ui::MessageBox(HWND(), text, "Web Server", MB_OK | MB_ICONEXCLAMATION);
  }
}

void OnWebUsers() {
  const int32_t count = Value(kPrefWebUsers);
  g_neighbours.Get().WebUsersChanged(count);
  if (count > g_previousUsers) ShowUserMessage(kUserConnectingMessage);
  else if (count < g_previousUsers) ShowUserMessage(kUserDisconnectedMessage);
  // The old count is taken down before the slot is defined again. Going from 1 user to 2 shows
  // message 65 and then the text with 2; going from 1 to 0 shows message 66 and then message 63.
  ShowUserMessage(-kUsersCountSlot);
  if (count > 0) {
    const sUserMessage* rec = GetUserMessage(kUsersConnectedMessage);
    if (rec)
      DefineUserMessage(kUsersCountSlot, rec->type, rec->priority, rec->duration,
                        WebUsersText(count).c_str(), nullptr);
  } else {
    ShowUserMessage(kAllUsersGoneMessage);
  }
  // Updated only after the comparisons above, which need the earlier count.
  g_previousUsers = count;
  FollowWebUsers();
}

void OnDisplayMode() {
  PauseAcquisition();
  cConnectivityNeighbours& n = g_neighbours.Get();
  if (Value(kPrefDisplayMode) == kRemoteControlMode) {
    g_remoteControlMode = true;
    // The progress message goes up before the switch and is taken down only after the interface
    // has been set too, so it covers the whole change.
    ShowUserMessage(kRemoteModeProgress);
    n.EnterRemoteDisplay();
    UiSetControlById(kGroupPreferences, kPrefGraphicalInterface, 1);
    ShowUserMessage(-kRemoteModeProgress);
  } else {
    g_remoteControlMode = false;
    n.LeaveRemoteDisplay();
  }
}

void OnJitterApplication() {
  const std::string program = JitterApplicationPath();
  // Tested before the monitor check, so a missing installation is reported even where the launch
  // would otherwise be dropped without a word.
  if (program.empty()) {
    ui::MessageBox(HWND(), kJitterFailed, "Lumetra", MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  // With the secondary monitor chosen and only one there, nothing starts.
  if (Value(kPrefExternalMonitor) == 1 && plat::sysinfo::MonitorCount() < 2) return;
  // Only a program the program map names is started, with no command line.
  if (!plat::Process::Start(std::vector<std::string>{program}))
    ui::MessageBox(HWND(), kJitterFailed, "Lumetra", MB_OK | MB_ICONEXCLAMATION);
}

void OnDisplayProperties() {
  if (plat::Process::Start(std::vector<std::string>{"control.exe", kDisplayApplet}))
    cAlwaysOnTop::MakeTopmost(HWND(), kDisplayPropertiesTitle, false);
}

void ApplyHelp(int32_t value) {
  const int32_t language = ResolveHelpLanguage(value);
  cConnectivityNeighbours& n = g_neighbours.Get();
  // The shift binds tighter than the &, so this tests bit number language. With a mask of 5
  // (languages 0 and 2), language 2 is applied and language 1 leaves the present help as it is.
  if (n.AvailableHelpLanguages() >> language & 1u) n.ApplyHelpLanguage(language);
}

}  // namespace connectivity_prefs

cConnectivityNeighbours& ConnectivityNeighbours() { return connectivity_prefs::g_neighbours.Get(); }
void InstallConnectivityNeighbours(std::unique_ptr<cConnectivityNeighbours> impl) {
  connectivity_prefs::g_neighbours.Install(std::move(impl));
}

bool WebServicesRunning() {
  return IsServiceRunning(connectivity_prefs::kIisAdmin) && IsServiceRunning(connectivity_prefs::kW3Svc);
}

bool SwitchWebServices(bool on, uint32_t* error) {
  using namespace connectivity_prefs;
  // W3SVC depends on IISAdmin, so it is started after it and stopped before it.
  const char* order[2] = {on ? kIisAdmin : kW3Svc, on ? kW3Svc : kIisAdmin};
  for (const char* service : order) {
    if (!SetServiceRunning(service, on)) {
      // Read straight after the failure, before another system call can replace it. The service
      // switched earlier in the loop is not switched back.
      if (error) *error = plat::GetLastError();
      return false;
    }
  }
  return true;
}

// The text is cut or padded to end three characters after the colon, and the count follows.
// "Users:" has its colon at 5, is padded to 9 characters, and with a count of 3 becomes "Users:"
// plus three spaces and "3". A text without a colon comes back without a count, and a missing
// record gives an empty string.
std::string WebUsersText(int32_t count) {
  const sUserMessage* rec = GetUserMessage(connectivity_prefs::kUsersConnectedMessage);
  std::string text = rec && rec->text ? rec->text : "";
  const size_t colon = text.find(':');
  if (colon == std::string::npos) return text;
  text.resize(std::max(text.size(), colon + 4), ' ');
  return text.substr(0, colon + 4) + std::to_string(count);
}

int32_t ResolveHelpLanguage(int32_t value) {
  using namespace connectivity_prefs;
  // An out-of-range value counts as 0, the start language: 12 is handled like 0, while 7 stays 7.
  // The result is thus usable as a bit number in ApplyHelp.
  if (value < 0 || value >= kHelpLanguageCount) value = 0;
  if (value != 0) return value;
  return g_startLanguage == kStartLanguageUnset ? 0 : g_startLanguage;
}

// A missing key, a missing value and an empty value all give an empty path. Whether the program
// exists at that path is not tested here; the launch itself shows that.
std::string JitterApplicationPath() {
  using namespace connectivity_prefs;
  plat::reg::Key key;
  if (plat::reg::Key::Open(plat::reg::Hive::CurrentUser, kJitterKey, KEY_READ, &key) != ERROR_SUCCESS)
    return {};
  std::string folder;
  if (key.GetString("InstallPath", &folder) != ERROR_SUCCESS || folder.empty()) return {};
  return folder + kJitterProgram;
}

// Must run after the new value is in place, since the handlers read it with Value and not from an
// argument. A null control and ids without a case are ignored.
void ConnectivityChanged(sControl* control, uint32_t) {
  using namespace connectivity_prefs;
  if (!control) return;
  switch (control->id) {
    case kPrefWebAccess: OnWebAccess(); break;
    case kPrefWebServer: OnWebServer(); break;
    case kPrefWebUsers: OnWebUsers(); break;
    case kPrefDisplayMode: OnDisplayMode(); break;
    case kPrefJitterApp: OnJitterApplication(); break;
    case kPrefDisplayProperties: OnDisplayProperties(); break;
    case kPrefHelpLanguage: ApplyHelp(Value(kPrefHelpLanguage)); break;
    case kPrefExternalMonitor:
      g_neighbours.Get().ExternalMonitorChanged(Value(kPrefExternalMonitor) == 1);
      break;
    case kPrefVoiceConfiguration: g_neighbours.Get().PostVoiceConfiguration(); break;
    default: break;
  }
}

void ConnectivityValidate(sControl* control, sControlRequest* request) {
  using namespace connectivity_prefs;
  // Step requests pass unexamined, as they carry no target value to judge.
  if (!IsOneOfN(control) || !request || (request->flags & kReqStep)) return;
  const int32_t requested = RequestedValue(control, request);
  const bool quiet = (request->flags & kReqQuiet) != 0;
  if (control->id == kPrefExternalMonitor) {
    if (requested == 1 && plat::sysinfo::MonitorCount() < 2) {
      // The request is turned into "off" instead of being refused. Without clearing kReqUseStored,
      // a stored 1 would be used in place of this 0.
      request->value.i = 0;
      request->flags = static_cast<uint16_t>(request->flags & ~kReqUseStored);
      if (!quiet && g_neighbours.Get().StartupComplete())
        ui::MessageBox(HWND(), kNoSecondMonitor, "Lumetra", MB_OK | MB_ICONEXCLAMATION);
    }
    return;
  }
  // Turning web access, or the web server while web access is on, off with users connected.
  const bool asks = requested == 0 && Value(kPrefWebUsers) > 0 && !quiet &&
                    (control->id == kPrefWebAccess ||
                     (control->id == kPrefWebServer && Value(kPrefWebAccess) == 1));
  // Anything but OK, closing the box included, turns the request back into "on" and so keeps the
  // users connected. A quiet request never gets this far.
  if (asks && ui::MessageBox(HWND(), kUsersConnectedQuestion, "Web Control",
                             MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK) {
    request->value.i = 1;
    request->flags = static_cast<uint16_t>(request->flags & ~kReqUseStored);
  }
}

void ConnectivityAfterInit() {
  using namespace connectivity_prefs;
  cConnectivityNeighbours& n = g_neighbours.Get();
  n.ShowStartupFaults();
  // Must come before web access is set, because it decides whether entry 1 of that control is
  // allowed.
  ConnectivityFollowWebServices();
  if (FindControl(kGroupPreferences, kPrefWebAccess))
    SetControlValueById(kGroupPreferences, kPrefWebAccess, GetSocketConnect() ? 1 : 0, kReqSkipNotify);
  PostVncServerCommand(kVncWindowsDisplay, 0);
  if (g_startLanguage == kStartLanguageUnset) g_startLanguage = 0;
  // Copies the stored choice straight into the current one, so neither ConnectivityValidate nor
  // ConnectivityChanged sees this change.
  if (sControl* voice = FindControl(kGroupPreferences, kPrefVoiceConfiguration); IsOneOfN(voice) && voice->value->oneofn.shadow)
    *voice->value->oneofn.current = *voice->value->oneofn.shadow;
  for (int32_t id : kRefreshedIds)
    if (sControl* c = FindControl(kGroupPreferences, id)) MarkControlRefresh(c);
  // Without "stoponminimize" the "Stop Acquisition on Minimize" box stays off.
  if (sControl* stop = FindControl(kGroupPreferences, kPrefStopBeforeMin); IsOneOfN(stop)) {
    // Static because the control keeps the set's address after this function returns. A null set
    // lifts the restriction.
    static sSignalSet offOnly(2, 0);
    stop->value->oneofn.allowed = n.StopOnMinimizeOption() ? nullptr : &offOnly;
  }
  n.ClearZoomHistory();
}

void ConnectivityFollowWebServices() {
  using namespace connectivity_prefs;
  // The setting is made to match the services, not the services the setting. FollowWebServer must
  // come second, as it reads the value written here.
  if (FindControl(kGroupPreferences, kPrefWebServer))
    SetControlValueById(kGroupPreferences, kPrefWebServer, WebServicesRunning() ? 1 : 0, kReqSkipNotify);
  FollowWebServer();
}

void ConnectivityReapplyHelp() {
  using namespace connectivity_prefs;
  // Reads the preference afresh, so a language brought in by a recall or reset is the one applied.
  if (g_neighbours.Get().StartupComplete()) ApplyHelp(Value(kPrefHelpLanguage));
}
