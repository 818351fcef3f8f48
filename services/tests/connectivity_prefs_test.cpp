// The connectivity preferences of group 18 as the user meets them: the web-control users'
// messages, the question before users are disconnected, the web services switched in order, the
// monitor that falls back, the jitter application that is not installed.
#include "services/connectivity_prefs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/user_messages.h"
#include "platform/os/config.h"
#include "platform/os/registry.h"
#include "platform/os/sysinfo.h"
#include "platform/ui/message_box.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/preference_records.h"
#include "settings/tests/control_test_kit.h"
#include "testing/temp_root.h"

namespace connectivity_prefs_test {

// Hands the preference group's two hooks to the connectivity functions, so a plain
// SetControlValueById in a test runs the real validation and change code.
class cRouting final : public cPreferenceRecords {
 public:
  void Changed(sControl* c, uint32_t flags) override { ConnectivityChanged(c, flags); }
  void Validate(sControl* c, sControlRequest* r) override { ConnectivityValidate(c, r); }
};

// Turns each call into one text in a shared log, so a test can compare the calls, their order and
// their arguments in a single EXPECT_EQ.
class cRecordingNeighbours final : public cConnectivityNeighbours {
 public:
  explicit cRecordingNeighbours(std::vector<std::string>* log) : log_(log) {}
  void ShowWebServerWait(bool starting) override { log_->push_back(starting ? "wait on" : "wait off"); }
  void EndWebServerWait() override { log_->push_back("wait end"); }
  void WebUsersChanged(int32_t count) override { log_->push_back("dialog " + std::to_string(count)); }
  bool StartupComplete() override { return startupComplete; }
  void ExternalMonitorChanged(bool on) override {
    log_->push_back(on ? "monitor on" : "monitor off");
  }
  bool startupComplete = true;

 private:
  // Borrowed from the fixture, not owned. TearDown uninstalls this object before the fixture's log
  // is destroyed.
  std::vector<std::string>* log_;
};

// The service `name` as `state` says: "running", "stopped", or absent (null).
void SeedService(const char* name, const char* state) {
  // Removing first clears what an earlier case installed, so a null state really leaves the
  // service absent.
  plat::sysinfo::RemoveService(name);
  if (!state) return;
  plat::sysinfo::InstallService(name, SERVICE_DEMAND_START);
  // Any text other than "running" leaves the service installed but stopped.
  plat::sysinfo::SetServiceRunning(name, std::string(state) == "running");
}

class ConnectivityPrefs : public vantor::testing::TempRootTest {
 protected:
  void SetUp() override {
    settings_test::StartDatabase();
    InitUserMessages();
    InstallPreferenceRecords(std::make_unique<cRouting>());
    // The raw pointer is taken before the move, since ownership passes to the installed slot. It
    // may be used until TearDown installs null.
    auto n = std::make_unique<cRecordingNeighbours>(&log);
    neighbours = n.get();
    InstallConnectivityNeighbours(std::move(n));
    // The responder reads `answer` when a box comes up, so a test may change it between cases. It
    // captures `this`, which is why TearDown has to clear it.
    ui::SetMessageBoxResponder([this](const ui::MessageBoxRequest& r) {
      boxes.push_back(r.text);
      return answer;
    });
    // This points at the control's live set of allowed values, not a copy: adding 1 here is what
    // lets web access be turned on.
    webAccessAllowed = FindControl(kGroupPreferences, kPrefWebAccess)->value->oneofn.allowed;
  }
  void TearDown() override {
    // The records are the process's: the next test starts from nobody connected, all off.
    ui::SetMessageBoxResponder({});
    // cRouting goes before the values are zeroed, so these writes do not reach the connectivity
    // code through it and cannot ask about users or switch services.
    InstallPreferenceRecords(nullptr);
    for (int32_t id : {kPrefWebUsers, kPrefWebAccess, kPrefWebServer, kPrefExternalMonitor})
      SetControlValueById(kGroupPreferences, id, 0);
    InstallPreferenceRecords(nullptr);
    InstallConnectivityNeighbours(nullptr);
    // The set belongs to the control and outlives the test, so the 1 that Connect added, or the
    // code under test, must be taken out again.
    if (webAccessAllowed) webAccessAllowed->Remove(1);
  }
  static void Set(int32_t id, int32_t value, uint16_t flags = 0) {
    SetControlValueById(kGroupPreferences, id, value, flags);
  }
  static int32_t Get(int32_t id) { return GetControlInt(kGroupPreferences, id); }
  static std::vector<std::string> Shown() {
    std::vector<std::string> texts;
    for (const sActiveMessage& e : ActiveMessageElements()) texts.emplace_back(e.text);
    return texts;
  }
  // Web access on with `users` connected.
  void Connect(int32_t users) {
    // The order matters. The services run before the server preference is set, so nothing has to
    // be switched; 1 is allowed before access is set to it; the users come last. Clearing both
    // lists at the end leaves only what the test itself causes.
    SeedService("IISAdmin", "running");
    SeedService("W3SVC", "running");
    Set(kPrefWebServer, 1);
    webAccessAllowed->Add(1);
    Set(kPrefWebAccess, 1);
    Set(kPrefWebUsers, users);
    boxes.clear();
    log.clear();
  }
  std::vector<std::string> log, boxes;
  int answer = IDOK;
  cRecordingNeighbours* neighbours = nullptr;
  sSignalSet* webAccessAllowed = nullptr;
};

TEST_F(ConnectivityPrefs, TheUsersComingAndGoingAreAnnounced) {
  Set(kPrefWebUsers, 1);
  std::vector<std::string> shown = Shown();
  EXPECT_EQ(log, (std::vector<std::string>{"dialog 1"}));
  ASSERT_FALSE(shown.empty());
  EXPECT_NE(std::find(shown.begin(), shown.end(), "A Web Control user is connecting..."), shown.end());
  EXPECT_NE(std::find(shown.begin(), shown.end(), "Web Control users connected:   1"), shown.end());
  Set(kPrefWebUsers, 0);
  shown = Shown();
  EXPECT_NE(std::find(shown.begin(), shown.end(), "A Web Control user has been disconnected."), shown.end());
  EXPECT_NE(std::find(shown.begin(), shown.end(), "All Web Control users have been disconnected."), shown.end());
  // The count line goes away with the last user instead of showing a zero.
  EXPECT_EQ(std::find(shown.begin(), shown.end(), "Web Control users connected:   1"), shown.end());
}

TEST_F(ConnectivityPrefs, TurningWebAccessOrTheServerOffAsksWhileUsersAreConnected) {
  struct Case {
    int32_t id;
    int answer;
    int32_t users;
    uint16_t flags;
    bool asked;
    int32_t after;
  };
  // With two users connected, Cancel keeps the value at 1 and OK lets it go to 0. With no users,
  // or with kReqQuiet, no box comes up, so the Cancel held ready has no effect and the value
  // becomes 0. The last row shows that the server preference asks as well, already at one user.
  const Case cases[] = {
      {kPrefWebAccess, IDCANCEL, 2, 0, true, 1},
      {kPrefWebAccess, IDOK, 2, 0, true, 0},
      {kPrefWebAccess, IDCANCEL, 0, 0, false, 0},
      {kPrefWebAccess, IDCANCEL, 2, kReqQuiet, false, 0},
      {kPrefWebServer, IDCANCEL, 1, 0, true, 1},
  };
  for (const Case& c : cases) {
    // Each case connects anew, because the one before may have left web access off.
    Connect(c.users);
    answer = c.answer;
    Set(c.id, 0, c.flags);
    EXPECT_EQ(boxes.size(), c.asked ? 1u : 0u) << c.id << " " << c.users;
    if (c.asked && !boxes.empty()) {
      // rfind with position 0 only matches at the start, so this is a prefix test; the rest of the
      // question is left open.
      EXPECT_EQ(boxes[0].rfind("There are one or more users connected to this scope!", 0), 0u);
    }
    EXPECT_EQ(Get(c.id), c.after) << c.id << " " << c.answer;
  }
}

TEST_F(ConnectivityPrefs, TheWebServicesSwitchInOrderAndAFailureIsShown) {
  struct Case {
    const char* iisAdmin;  // null: the service does not exist
    const char* w3svc;
    int32_t value;
    bool iisRunning, w3Running;
    const char* box;  // the start of the box, or null
  };
  const Case cases[] = {
      {"stopped", "stopped", 1, true, true, nullptr},
      {"running", "running", 0, false, false, nullptr},
      // The second is handled only after the first succeeded.
      {nullptr, "stopped", 1, false, false, "Error Enabling Web Server, Error #0x"},
      // Not both running is off already: nothing is stopped.
      {"running", nullptr, 0, true, false, nullptr},
  };
  for (const Case& c : cases) {
    SeedService("IISAdmin", c.iisAdmin);
    SeedService("W3SVC", c.w3svc);
    // The opposite value is stored without notification, so the write under test is a real change
    // while the preparation switches no service.
    SetControlValueById(kGroupPreferences, kPrefWebServer, c.value ? 0 : 1, kReqSkipNotify);
    boxes.clear();
    log.clear();
    Set(kPrefWebServer, c.value);
    EXPECT_EQ(plat::sysinfo::IsServiceRunning("IISAdmin"), c.iisRunning) << c.value;
    EXPECT_EQ(plat::sysinfo::IsServiceRunning("W3SVC"), c.w3Running) << c.value;
    // Every row that turns the server on gets the wait box. Turning it off gets one only where
    // both services exist: in the last row W3SVC is null, so the log must stay empty. The failing
    // third row still expects "wait end", so an error must not leave the wait box open.
    const bool switched = c.value == 1 || (c.iisAdmin && c.w3svc);
    const std::vector<std::string> waits{c.value ? "wait on" : "wait off", "wait end"};
    EXPECT_EQ(log, switched ? waits : std::vector<std::string>());
    if (c.box) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].rfind(c.box, 0), 0u) << boxes[0];
    } else {
      EXPECT_TRUE(boxes.empty());
    }
  }
  // Nothing to do when the services already are as asked: no wait box.
  SeedService("IISAdmin", "running");
  SeedService("W3SVC", "running");
  // The stored value says off while both services run, so the write of 1 is a change of the
  // preference but not of the services.
  SetControlValueById(kGroupPreferences, kPrefWebServer, 0, kReqSkipNotify);
  log.clear();
  Set(kPrefWebServer, 1);
  EXPECT_TRUE(log.empty());
}

// A recalled setup may bring back another web server value: the setting follows the services
// again, and web access may be turned on only while both run.
TEST_F(ConnectivityPrefs, TheWebServerSettingFollowsTheServicesAfterARecall) {
  // Each stored value contradicts the services: 0 with both running must become 1, and 1 with
  // W3SVC stopped or IISAdmin absent must become 0.
  const struct {
    const char* iisAdmin;
    const char* w3svc;
    int32_t stored, value;
    bool accessAllowed;
  } cases[] = {{"running", "running", 0, 1, true}, {"running", "stopped", 1, 0, false}, {nullptr, "running", 1, 0, false}};
  for (const auto& c : cases) {
    SeedService("IISAdmin", c.iisAdmin);
    SeedService("W3SVC", c.w3svc);
    // Skipping the notification imitates a recall: the value changes and no service is touched.
    Set(kPrefWebServer, c.stored, kReqSkipNotify);
    log.clear();
    ConnectivityFollowWebServices();
    EXPECT_EQ(Get(kPrefWebServer), c.value) << c.stored;
    EXPECT_EQ(webAccessAllowed->Contains(1), c.accessAllowed) << c.stored;
    // Nothing is switched: the services stay as they are.
    EXPECT_TRUE(log.empty());
  }
}

TEST_F(ConnectivityPrefs, TheSecondMonitorFallsBackWhenThereIsOnlyOne) {
  struct Case {
    int monitors;
    uint16_t flags;
    bool startupComplete;
    int32_t after;
    bool box;
  };
  // With one monitor the value falls back to 0 in all three rows, but the box appears only when
  // the request is not quiet and startup is complete. With two monitors the 1 stays.
  const Case cases[] = {
      {1, 0, true, 0, true},
      {1, kReqQuiet, true, 0, false},
      {1, 0, false, 0, false},
      {2, 0, true, 1, false},
  };
  for (const Case& c : cases) {
    plat::config::Set("system.monitors", std::to_string(c.monitors));
    neighbours->startupComplete = c.startupComplete;
    SetControlValueById(kGroupPreferences, kPrefExternalMonitor, 0, kReqSkipNotify);
    boxes.clear();
    log.clear();
    Set(kPrefExternalMonitor, 1, c.flags);
    EXPECT_EQ(Get(kPrefExternalMonitor), c.after) << c.monitors;
    // The display follows the value the preference kept.
    const bool toldOn = std::find(log.begin(), log.end(), "monitor on") != log.end();
    // Only "monitor on" is looked for, so a "monitor off" logged during the fallback does not
    // matter.
    EXPECT_EQ(toldOn, c.after == 1) << c.monitors;
    // ASSERT rather than EXPECT, because boxes[0] is read next.
    ASSERT_EQ(boxes.size(), c.box ? 1u : 0u) << c.monitors;
    if (c.box) {
      EXPECT_EQ(boxes[0], "Lumetra could not detect a secondary monitor. Please setup and enable the "
                          "secondary monitor using the Windows Display Properties.");
    }
  }
}

TEST_F(ConnectivityPrefs, TheJitterApplicationNeedsItsInstallPath) {
  // No InstallPath has been written yet, so the start fails and exactly one box reports it.
  Set(kPrefJitterApp, 1);
  EXPECT_EQ(boxes, (std::vector<std::string>{"Error Starting JA1 Jitter Application"}));
  plat::reg::Key key;
  ASSERT_EQ(plat::reg::Key::Create(plat::reg::Hive::CurrentUser, "Software\\Halvard Corp\\JA1(tm) v2",
                                   KEY_ALL_ACCESS, &key),
            ERROR_SUCCESS);
  key.SetString("InstallPath", "C:\\Program Files\\JA1");
  // The registry holds only the folder; the function adds the separator and the program name.
  EXPECT_EQ(JitterApplicationPath(), "C:\\Program Files\\JA1\\JA1_32.exe");
}

TEST_F(ConnectivityPrefs, TheDisplayModeFollowsWebAccessAndTheUsers) {
  // The pointer leads to the live set, so the checks below see each change without looking the
  // control up again.
  const sSignalSet* allowed = FindControl(kGroupPreferences, kPrefDisplayMode)->value->oneofn.allowed;
  ASSERT_NE(allowed, nullptr);
  Connect(1);
  EXPECT_TRUE(allowed->Contains(1));
  EXPECT_FALSE(allowed->Contains(0));
  // Web access stays on here; the user count alone swaps which mode is allowed.
  Set(kPrefWebUsers, 0);
  EXPECT_TRUE(allowed->Contains(0));
  EXPECT_FALSE(allowed->Contains(1));
}

TEST_F(ConnectivityPrefs, TheUsersTextTakesTheCountThreeCharactersAfterTheColon) {
  // The three blanks are fixed and not a field width: 12 keeps all three, so the text grows by one
  // character.
  EXPECT_EQ(WebUsersText(3), "Web Control users connected:   3");
  EXPECT_EQ(WebUsersText(12), "Web Control users connected:   12");
}

}  // namespace connectivity_prefs_test
