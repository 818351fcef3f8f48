// The utility group's owner: the GPIB address, the notification switches and the upgrade checks,
// the probe-bus commands through their controls, the view commands, and the remote-command debug
// log with its file.
#include "settings/utility_group.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/message_dialog.h"
#include "core/registry_values.h"
#include "core/user_messages.h"
#include "platform/os/config.h"
#include "platform/ui/message_box.h"
#include "services/debug_log.h"
#include "services/upgrade_check.h"
#include "services/utility_group_owner.h"
#include "services/utility_neighbours.h"
#include "services/utility_ops.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/utility_controls.h"
#include "testing/temp_root.h"

namespace utility_group_test {

constexpr auto kWatchdog = std::chrono::seconds(20);

struct sBusCall {
  bool write;
  int32_t channel;
  uint32_t address;
  std::vector<uint8_t> bytes;
};

class cRecordingBus final : public cProbeBusAccess {
 public:
  bool Write(int32_t channel, uint32_t address, const std::vector<uint8_t>& bytes) override {
    calls.push_back({true, channel, address, bytes});
    return true;
  }
  bool Read(int32_t channel, uint32_t address, size_t count, std::vector<uint8_t>* out) override {
    calls.push_back({false, channel, address, {}});
    *out = {0x2A, 0, 0, 0};
    out->resize(count);
    return true;
  }
  std::vector<sBusCall> calls;
};

// A check that holds its worker until released.
struct sGate {
  std::mutex lock;
  std::condition_variable changed;
  bool open = false;
  std::vector<int32_t> selections;
  void Wait() {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait_for(hold, kWatchdog, [this] { return open; });
  }
  void Open() {
    std::lock_guard<std::mutex> hold(lock);
    open = true;
    changed.notify_all();
  }
};

struct sLog {
  std::vector<uint32_t> gpib;
  std::vector<int32_t> viewCommands, sinks;
  std::vector<bool> active, window;
  bool remote = false;
  std::string shownFile;
  cRecordingBus bus;
  sGate gate;
};

class cFakeUtility final : public cUtilityNeighbours {
 public:
  explicit cFakeUtility(sLog* log) : log_(log) {}
  void SetGpibSessionAddress(uint32_t a) override { log_->gpib.push_back(a); }
  void RunViewCommand(int32_t id) override { log_->viewCommands.push_back(id); }
  cProbeBusAccess& ProbeBus() override { return log_->bus; }
  void SetRemoteDebugActive(bool on) override { log_->active.push_back(on); }
  void NotifyDebugSinks(int32_t v) override { log_->sinks.push_back(v); }
  void ShowDebugWindow(bool on) override { log_->window.push_back(on); }
  bool IsRemoteCommand() override { return log_->remote; }
  void ShowDebugFileName(const std::string& path) override { log_->shownFile = path; }
  void CheckForUpgrades(int32_t selection) override {
    {
      std::lock_guard<std::mutex> hold(log_->gate.lock);
      log_->gate.selections.push_back(selection);
    }
    log_->gate.Wait();
  }

 private:
  sLog* log_;
};

bool MessageShown(const std::string& part) {
  for (const auto& e : ActiveMessageElements())
    if (std::string(e.text).find(part) != std::string::npos) return true;
  return false;
}

class UtilityGroupTest : public vantor::testing::TempRootTest {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(root.Host("drives/c/scope/data"));
    InitUserMessages();
    InstallUtilityNeighbours(std::make_unique<cFakeUtility>(&log));
    InstallUtilityGroupNeighbours(MakeUtilityGroupOwner());
    InitControlDescriptors();
    BuildAllControlGroups();
    ReapplyGroup(kGroupUtilities, 1, 0);
  }
  void TearDown() override {
    log.gate.Open();
    UpgradeCheck().Wait();
    // The group's values are the process's: the next test starts from the defaults again.
    ResetGroupDefaults(kGroupUtilities, 0);
    ui::SetMessageBoxResponder({});
    DeleteMessageDlg();
    InstallUtilityGroupNeighbours(nullptr);
    InstallUtilityNeighbours(nullptr);
  }
  static uint16_t Set(int32_t id, int32_t value) {
    return SetControlIntById(kGroupUtilities, id, value, kReqNoMessage);
  }
  static uint16_t SetText(int32_t id, const std::string& text) {
    return SetControlPointerById(kGroupUtilities, id, text.c_str(), kReqNoMessage);
  }
  std::string DataFile(const char* name) {
    return root.ReadFile(std::string("drives/c/scope/data/") + name);
  }
  sLog log;
};

TEST_F(UtilityGroupTest, GpibAddressGoesToTheRegistryAndTheSessionAndComesBackOnReapply) {
  EXPECT_EQ(UtilityValue(kUtilGpibAddress), 7) << "a missing value gives 7";
  ASSERT_EQ(Set(kUtilGpibAddress, 12), kResultChanged);
  EXPECT_EQ(ReadGpibAddress(), 12u);
  EXPECT_EQ(log.gpib, std::vector<uint32_t>{12});
  Set(kUtilGpibAddress, 3);
  ReapplyGroup(kGroupUtilities, 1, 0);
  EXPECT_EQ(UtilityValue(kUtilGpibAddress), 3);
}

TEST_F(UtilityGroupTest, NotificationSwitchesStoreTheirInverse) {
  plat::config::Set("system.network_present", "1");
  RefreshUtilityChoices();
  ASSERT_EQ(Set(kUtilSoftwareNotify, 1), kResultChanged);
  EXPECT_TRUE(ReadUpgradeNotify(true));
  ASSERT_EQ(Set(kUtilSoftwareNotify, 0), kResultChanged);
  DWORD stored = 0;
  ASSERT_TRUE(ReadOrCreateRegistryDword(stored, kUpgradeKey, "DisableSwNotify"));
  EXPECT_EQ(stored, 1u);
  // The reapply reads the switches back, inverted.
  WriteUpgradeNotify(false, true);
  ReapplyGroup(kGroupUtilities, 1, 0);
  EXPECT_EQ(UtilityValue(kUtilSoftwareNotify), 0);
  EXPECT_EQ(UtilityValue(kUtilHardwareNotify), 1);
}

TEST_F(UtilityGroupTest, CheckNowStartsOneWorkerAtATime) {
  PressControlById(kGroupUtilities, kUtilCheckSoftware);
  ASSERT_TRUE(UpgradeCheck().IsRunning());
  PressControlById(kGroupUtilities, kUtilCheckHardware);  // refused: the first still runs
  log.gate.Open();
  UpgradeCheck().Wait();
  EXPECT_FALSE(UpgradeCheck().IsRunning());
  PressControlById(kGroupUtilities, kUtilCheckHardware);
  UpgradeCheck().Wait();
  EXPECT_EQ(log.gate.selections, (std::vector<int32_t>{kCheckSoftware, kCheckHardware}));
  EXPECT_FALSE(UpgradeCheck().Start(0));
  EXPECT_FALSE(UpgradeCheck().Start(4));
}

TEST_F(UtilityGroupTest, ProbeCommandsGoThroughTheChosenChannelAndFormat) {
  Set(kUtilProbeChannel, 2);
  ASSERT_EQ(SetText(kUtilProbeWrite, "w 0x50 2 0x1234"), kResultChanged);
  Set(kUtilProbeFormat, 2);
  ASSERT_EQ(SetText(kUtilProbeRead, "r 0x51"), kResultChanged);
  ASSERT_EQ(log.bus.calls.size(), 2u);
  EXPECT_TRUE(log.bus.calls[0].write);
  EXPECT_EQ(log.bus.calls[0].channel, 2);
  EXPECT_EQ(log.bus.calls[0].address, 0x50u);
  EXPECT_EQ(log.bus.calls[0].bytes, (std::vector<uint8_t>{0x34, 0x12}));
  EXPECT_EQ(log.bus.calls[1].address, 0x51u);
  EXPECT_EQ(UtilityText(kUtilProbeRead), "0x2a");
  // A malformed command does nothing and the read text stays as entered.
  ASSERT_EQ(SetText(kUtilProbeRead, "r"), kResultChanged);
  EXPECT_EQ(log.bus.calls.size(), 2u);
  EXPECT_EQ(UtilityText(kUtilProbeRead), "r");
}

TEST_F(UtilityGroupTest, ViewCommandsReachTheView) {
  for (int32_t id : {kUtilMainWindowCommand, kUtilReleaseNotes, kUtilUpgradePage, kUtilDataSheets})
    PressControlById(kGroupUtilities, id);
  EXPECT_EQ(log.viewCommands, (std::vector<int32_t>{kUtilMainWindowCommand, kUtilReleaseNotes,
                                                    kUtilUpgradePage, kUtilDataSheets}));
}

TEST_F(UtilityGroupTest, DebugLogToAFileInTheDataFolder) {
  Set(kUtilDebugOutput, kDebugToBoth);
  ASSERT_EQ(SetText(kUtilDebugFile, "log.txt"), kResultChanged);
  ASSERT_EQ(Set(kUtilDebugLog, 1), kResultChanged);
  ASSERT_TRUE(RemoteDebugLog().IsFileOpen());
  EXPECT_EQ(RemoteDebugLog().FilePath(), "C:\\scope\\data\\log.txt");
  EXPECT_EQ(log.shownFile, "C:\\scope\\data\\log.txt");
  EXPECT_EQ(log.sinks, std::vector<int32_t>{0});
  EXPECT_EQ(log.window, std::vector<bool>{true});
  EXPECT_TRUE(RemoteDebugLog().WriteLine(":MEAS:FREQ?"));
  ASSERT_EQ(Set(kUtilDebugLog, 0), kResultChanged);
  EXPECT_FALSE(RemoteDebugLog().IsFileOpen());
  EXPECT_EQ(log.sinks, (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(log.window, (std::vector<bool>{true, false}));
  EXPECT_EQ(log.active, (std::vector<bool>{true, false}));
  const std::string text = DataFile("log.txt");
  EXPECT_EQ(text.rfind("\r\n\tDebug information file C:\\scope\\data\\log.txt\r\n\tDate:\t", 0), 0u)
      << text;
  EXPECT_NE(text.find("\tGPIB Language:\tVANTOR\r\n\n:MEAS:FREQ?\r\n"), std::string::npos) << text;

  // Appending to the file that now exists adds to it.
  Set(kUtilDebugFileMode, 1);
  Set(kUtilDebugLog, 1);
  Set(kUtilDebugLog, 0);
  EXPECT_NE(DataFile("log.txt").find("log.txt appended\r\n"), std::string::npos);
}

TEST_F(UtilityGroupTest, AppendingToAMissingFileFromARemoteCommandShows105AndLeavesTheLogOff) {
  log.remote = true;
  Set(kUtilDebugOutput, kDebugToFile);
  Set(kUtilDebugFileMode, 1);
  SetText(kUtilDebugFile, "missing.txt");
  Set(kUtilDebugLog, 1);
  EXPECT_TRUE(MessageShown("missing.txt")) << "message 105 names the file";
  EXPECT_EQ(UtilityValue(kUtilDebugLog), 0);
  EXPECT_FALSE(RemoteDebugLog().IsActive());
  EXPECT_EQ(log.sinks, (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(log.active.back(), false);
}

TEST_F(UtilityGroupTest, ReplacingAnExistingFileIsAskedAndCancelLeavesItAsItWas) {
  root.WriteFile("drives/c/scope/data/keep.txt", "earlier log");
  CreateMessageDlg();
  std::vector<std::string> questions;
  ui::SetMessageBoxResponder([&](const ui::MessageBoxRequest& r) {
    questions.push_back(r.text);
    return IDCANCEL;
  });
  Set(kUtilDebugOutput, kDebugToFile);
  SetText(kUtilDebugFile, "keep.txt");
  Set(kUtilDebugLog, 1);
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0], "File C:\\scope\\data\\keep.txt exists; Do you want to replace it?");
  EXPECT_EQ(UtilityValue(kUtilDebugLog), 0);
  EXPECT_EQ(DataFile("keep.txt"), "earlier log");
  // From a remote command nobody is asked and the file is replaced.
  log.remote = true;
  Set(kUtilDebugLog, 1);
  EXPECT_EQ(questions.size(), 1u);
  EXPECT_TRUE(RemoteDebugLog().IsFileOpen());
  Set(kUtilDebugLog, 0);
  EXPECT_EQ(DataFile("keep.txt").find("earlier log"), std::string::npos);
}

}  // namespace
