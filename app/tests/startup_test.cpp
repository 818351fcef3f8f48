// The start-up sequence as the application object runs it: the folders, the order of the calls
// into the other subsystems against the documented sequence, the start-up marker, the user menu
// data, and a start without C:\scope.
#include "app/startup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "acquisition/nvram.h"
#include "app/app.h"
#include "app/system_threads.h"
#include "app/tests/shutdown_order.h"
#include "core/instrument_info.h"
#include "core/options.h"
#include "core/startup_trace.h"
#include "gui/app_start_dlg.h"
#include "hardware/memctl/quillon_debug_panel.h"
#include "platform/os/config.h"
#include "platform/os/vfs.h"
#include "platform/ui/message.h"
#include "platform/ui/message_box.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "services/uxtend_mgr.h"
#include "settings/control_db.h"
#include "settings/control_groups.h"
#include "settings/control_values.h"
#include "settings/fft_callbacks.h"
#include "testing/temp_root.h"

namespace startup_test {

using vantor::testing::kShutdownOrder;

constexpr int kNoNvram = -1;
constexpr uint8_t kForeignMarker = 0x77;

class StartupTest : public vantor::testing::TempRootTest {
 protected:
  struct Call {
    std::string name;
    int marker;  // the start-up marker when the call was made
  };

  void SetUp() override {
    // The LAN servers of a start listen on ports of their own choosing, on this host only.
    plat::config::Set("lan.bind", "127.0.0.1");
    plat::config::Set("lan.telnet.port", "0");
    plat::config::Set("lan.socket.port", "0");
    SetStartupTraceSink([this](const char* call) {
      std::lock_guard<std::mutex> hold(lock_);
      // Just before the marker is written for the first time, leave a value in it that the
      // start-up did not write, so that the checks below see the start-up's own write.
      if (std::string(call) == "BuildChannelSets" && g_pNvStartupMarker) {
        g_pNvStartupMarker->Write(kForeignMarker);
      }
      calls_.push_back({call, g_pNvStartupMarker ? g_pNvStartupMarker->Read() : kNoNvram});
    });
  }
  void TearDown() override { SetStartupTraceSink({}); }

  void MakeScopeFolder() { std::filesystem::create_directories(root.Host("drives/c/scope")); }

  std::vector<Call> Calls() {
    std::lock_guard<std::mutex> hold(lock_);
    return calls_;
  }
  void ClearCalls() {
    std::lock_guard<std::mutex> hold(lock_);
    calls_.clear();
  }

  // The index of the first call of that name at or after `from`; -1 when none.
  int IndexOf(const std::string& name, int from = 0) {
    const auto calls = Calls();
    for (int i = from; i < static_cast<int>(calls.size()); ++i) {
      if (calls[static_cast<size_t>(i)].name == name) return i;
    }
    return -1;
  }
  int MarkerAt(const std::string& name) {
    const int i = IndexOf(name);
    return i < 0 ? -2 : Calls()[static_cast<size_t>(i)].marker;
  }

  // Each name occurs, in this order (other calls may come between them).
  void ExpectInOrder(const std::vector<std::string>& names) {
    std::vector<std::string> calls;
    for (const Call& c : Calls()) calls.push_back(c.name);
    EXPECT_TRUE(vantor::testing::CallsInOrder(calls, names));
  }
  std::string Dump() {
    std::string text;
    for (const Call& c : Calls()) text += "  " + c.name + "\n";
    return text;
  }

  // Starts the application as `vantor <commandLine>` would, up to its message loop.
  std::unique_ptr<CScopeApp> Start(const char* commandLine) {
    auto app = std::make_unique<CScopeApp>(commandLine);
    EXPECT_TRUE(app->InitInstance());
    return app;
  }
  // Closes the main window, runs the loop to its end and destroys the application object.
  void Stop(std::unique_ptr<CScopeApp> app) {
    ASSERT_TRUE(ui::PostMessage(app->GetMainWindow(), WM_CLOSE, 0, 0));
    EXPECT_EQ(app->Run(), 0);
    app.reset();
  }

 private:
  std::mutex lock_;
  std::vector<Call> calls_;
};

// The documented order of the start-up, as far as it reaches the other subsystems.
const std::vector<std::string> kStartupOrder = {
    "CMainFrame::Create",
    "CScopeView::OnInitialUpdate",
    "RunSystemStartup",
    "StartTimerThread",                // 4
    "CreateTriggerRegisters",          // 5
    "cInstrumentInfo::SelectModel",    // 6
    "CreateDlgMgr",                    // 7
    "CScopeView::LayoutPanes",         // 8
    "CreateAcqObjects",                // 9
    "cInstrumentInfo::LoadSerialNumber",  // 10
    "cHwObj::Init",                    // 13
    // Model 21: the Velmar board's serial outputs and object graph on plain memory.
    "Velmar: serial outputs",
    "Velmar: memory-controller utility",
    "Velmar: channel DAC blocks",
    "Velmar: measurement ADC",
    "Velmar: probe manager",
    "Velmar: clock synthesizer",
    "Velmar: interpolator",
    "Velmar: temperature sensors",
    "Velmar: trigger chip interfaces",
    "Velmar: self-cal",
    "Velmar: variables",
    "Velmar: memory-controller manager",
    "Velmar: Ostrel manager",
    "Velmar: muxing and window template",
    "Velmar: Ostrel acquisition objects",
    "Velmar: inner loops",
    "Velmar: calibration manager",
    "Velmar: trigger driver",
    "cHwObj::CreateNvRam",
    "cAcqIF::CreateSelfTestObjects",
    "CreateFrontEnds",                 // 14
    "CreateCorrectionFilters",
    "InitUserMessages",                // 15
    "cAcqIF::RegisterCalMessages",
    "InitTestLogTexts",                // 16
    "ClearKeyBindings",
    "InitKeyQueue",
    "InitRemoteEnumTables",
    "ChooseStartupSetup",              // 17
    "WriteAcqCycleNvramByte",
    "InitRemoteStatusModel",           // 18
    "StartRemoteThreads",
    "ShowRunStopState",                // 19
    "cHSAcqStatus::SetStopRequest",    // 20
    "cAnalyzer::cAnalyzer",            // 21
    "StartAnalyzerThread",
    "StartAcquisitionThread",
    "PauseAcquisition",                // 22
    "cMonoliteGraphics::cMonoliteGraphics",  // 23
    "cMonoliteGraphics::SetWaveArea",
    "ProbeGroupDescriptor",            // 24
    "cAcqIF::GetCapabilityRecord",
    "InitControlDescriptors",
    "BuildChannelSets",
    "BuildAllControlGroups",           // 26
    "cUserIntIF::RegisterControls",
    "cProbeManager::DetectAll",        // 27
    "cProbeManager::ApplyProbe",
    "RecallSetup",                     // 28
    "SaveSetup",
    "RecallSetupFromUi",               // 29
    "StartAlwaysOnTop",                // 33
    "cAcqIF::EnableAcqInterrupts",     // 35
    "CMainFrame::PruneMainMenu",       // 36
    "MergeUserMenuData",               // 37
    "cUxtendMgr::Clear",
    "cUxtendMgr::Load",
    "cUxtendMgr::Load",
    "cUxtendMgr::InstallAll",
    "RegisterComIntfcFactory",
    "CMainFrame::RunUpdateStep",
};

TEST_F(StartupTest, RunsTheDocumentedSequenceAndShutsDownInOrder) {
  MakeScopeFolder();
  auto app = Start("-noscope");

  ExpectInOrder(kStartupOrder);
  // The started frame gave its view the focus, which closed the start-up dialog.
  ui::testkit::PumpUntilIdle();
  EXPECT_EQ(GetStartupDialog(), nullptr);
  // Every analog channel's probe is applied; every stored setup is made again.
  const auto calls = Calls();
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                          [](const Call& c) { return c.name == "cProbeManager::ApplyProbe"; }),
            4);
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                          [](const Call& c) { return c.name == "SaveSetup"; }),
            10);
  // The start-up finished: its flag is down and the threads run.
  EXPECT_EQ(g_StartupInProgress.load(), 0);
  EXPECT_EQ(GetThreadRunFlag(kThreadAcquisition), 1);
  ASSERT_NE(GetTimerWindow(), HWND());

  ClearCalls();
  Stop(std::move(app));
  ExpectInOrder(kShutdownOrder);
  EXPECT_EQ(IndexOf("cTransientDialog: stop"), -1) << "no start-up dialog was left to stop";
}

// Model 25: the Tolvi board's register map and object graph on plain memory, between the
// hardware object's bring-up and the front ends, and deleted in reverse at the shutdown; the
// acquisition thread starts on it.
TEST_F(StartupTest, TheTolviBoardComesUpAndGoesDownInOrder) {
  MakeScopeFolder();
  auto app = Start("-noscope -tolvi");
  ExpectInOrder({"CreateAcqObjects", "cHwObj::CreateNvRam", "cHwObj::Init",
                 "Tolvi: register map", "Tolvi: memory-controller utility", "Tolvi: board timer",
                 "Tolvi: NVRAM port", "Tolvi: measurement ADC", "Tolvi: probe manager",
                 "Tolvi: clock synthesizer", "Tolvi: interpolator", "Tolvi: board monitors",
                 "Tolvi: trigger chip interface", "Tolvi: acquisition variables",
                 "Tolvi: memory-controller variables", "Tolvi: memory-controller manager",
                 "Tolvi: Ostrel manager", "Tolvi: muxing and window template",
                 "Tolvi: Ostrel acquisition objects", "Tolvi: inner loops", "CreateFrontEnds",
                 "StartAcquisitionThread", "cProbeManager::DetectAll",
                 "cAcqIF::EnableAcqInterrupts"});
  EXPECT_EQ(IndexOf("Velmar: serial outputs"), -1);
  EXPECT_EQ(GetThreadRunFlag(kThreadAcquisition), 1);
  ClearCalls();
  Stop(std::move(app));
  ExpectInOrder({"cHwObj::Exit", "Tolvi: delete muxing and window template",
                 "Tolvi: delete Ostrel manager", "Tolvi: delete memory-controller manager",
                 "Tolvi: delete variables", "Tolvi: delete trigger chip interface",
                 "Tolvi: delete board monitors", "Tolvi: delete interpolator",
                 "Tolvi: delete clock synthesizer", "Tolvi: delete probe manager",
                 "Tolvi: delete measurement ADC", "Tolvi: delete NVRAM port",
                 "Tolvi: delete board timer", "Tolvi: delete memory-controller utility",
                 "Tolvi: delete register map", "cHwObj::DeleteNvRam"});
  g_InstrumentInfo.SetForcedModelId(0);
}

// Model 11: the Kandor board's registers and object graph on plain memory, made in the board's
// order between the hardware object's bring-up and the front ends, and deleted in reverse at the
// shutdown; the start-up finishes as model 11 with no critical-error box.
TEST_F(StartupTest, TheKandorBoardComesUpAndGoesDownInOrder) {
  MakeScopeFolder();
  std::vector<ui::MessageBoxRequest> boxes;
  ui::MessageBoxResponder previous =
      ui::SetMessageBoxResponder([&boxes](const ui::MessageBoxRequest& r) {
        boxes.push_back(r);
        return IDOK;
      });
  g_InstrumentInfo.SetForcedModelId(11);
  auto app = Start("-noscope");
  ExpectInOrder({"CreateAcqObjects", "cHwObj::CreateNvRam", "cHwObj::Init",
                 "Kandor: board-control registers", "Kandor: board timer",
                 "Kandor: latch fields and hold relays", "Kandor: DAC channels",
                 "Kandor: memory-controller utility", "Kandor: acquisition variables",
                 "Kandor: trigger chip interfaces", "Kandor: calibrator", "Kandor: pulse relays",
                 "Kandor: probe objects and manager", "Kandor: memory-controller manager",
                 "Kandor: acquisition status", "Kandor: memory-controller control latch",
                 "Kandor: sample-rate model", "Kandor: muxing configuration", "Kandor: calibration manager",
                 "Kandor: relay tables", "Kandor: trigger driver",
                 "Kandor: window template and loops", "CreateFrontEnds",
                 "StartAcquisitionThread", "cAcqIF::EnableAcqInterrupts"});
  EXPECT_EQ(g_InstrumentInfo.GetModelId(), 11);
  EXPECT_EQ(GetThreadRunFlag(kThreadAcquisition), 1);
  ClearCalls();
  Stop(std::move(app));
  ExpectInOrder({"cHwObj::Exit", "Kandor: delete window template and loops",
                 "Kandor: delete trigger driver", "Kandor: delete relay tables",
                 "Kandor: delete calibration manager", "Kandor: delete muxing configuration", "Kandor: delete sample-rate model",
                 "Kandor: delete memory-controller control latch",
                 "Kandor: delete acquisition status", "Kandor: delete memory-controller manager",
                 "Kandor: delete probe objects and manager", "Kandor: delete pulse relays", "Kandor: delete calibrator",
                 "Kandor: delete trigger chip interfaces", "Kandor: delete acquisition variables",
                 "Kandor: delete memory-controller utility", "Kandor: delete DAC channels",
                 "Kandor: delete latch fields and hold relays", "Kandor: delete board timer",
                 "Kandor: delete board-control registers", "cHwObj::DeleteNvRam"});
  for (const auto& box : boxes) EXPECT_NE(box.caption, "Critical Error") << box.text;
  ui::SetMessageBoxResponder(previous);
  g_InstrumentInfo.SetForcedModelId(0);
}

// A minimised start leaves the view without the focus: the start-up dialog lasts until the
// shutdown closes it.
TEST_F(StartupTest, AMinimisedStartKeepsTheStartupDialogUntilTheShutdown) {
  MakeScopeFolder();
  auto app = Start("-noscope -minimize");
  ui::testkit::PumpUntilIdle();
  EXPECT_NE(GetStartupDialog(), nullptr);
  ClearCalls();
  Stop(std::move(app));
  EXPECT_GE(IndexOf("cTransientDialog: stop"), 0);
}

TEST_F(StartupTest, TheMarkerIsZeroFromStep25AndZAfterStep34) {
  MakeScopeFolder();
  auto app = Start("-noscope");
  EXPECT_EQ(MarkerAt("BuildChannelSets"), kForeignMarker);  // step 24, before the write
  EXPECT_EQ(MarkerAt("cUserIntIF::RegisterControls"), kStartupMarkerBuilding);  // 26
  EXPECT_EQ(MarkerAt("cProbeManager::DetectAll"), kStartupMarkerBuilding);      // 27
  EXPECT_EQ(MarkerAt("RecallSetupFromUi"), kStartupMarkerBuilding);             // 29
  EXPECT_EQ(MarkerAt("StartAlwaysOnTop"), kStartupMarkerBuilding);              // 33
  EXPECT_EQ(MarkerAt("cAcqIF::EnableAcqInterrupts"), kStartupMarkerDone);       // 35
  ASSERT_NE(g_pNvStartupMarker, nullptr);
  EXPECT_EQ(g_pNvStartupMarker->Read(), kStartupMarkerDone);
  Stop(std::move(app));
}

TEST_F(StartupTest, MakesTheFifteenFoldersUnderAnExistingScopeFolder) {
  MakeScopeFolder();
  // One folder exists already: no error.
  std::filesystem::create_directories(root.Host("drives/c/scope/cal"));
  auto app = Start("-noscope");
  for (const char* folder : kStartupFolders) EXPECT_TRUE(plat::vfs::IsDirectory(folder)) << folder;
  EXPECT_TRUE(std::filesystem::is_directory(root.Host("drives/c/scope/masks/users")));
  Stop(std::move(app));
}

TEST_F(StartupTest, WithoutTheScopeFolderMakesNoFoldersAndStillStarts) {
  auto app = Start("-noscope");
  EXPECT_FALSE(std::filesystem::exists(root.Host("drives/c/scope")));
  EXPECT_GE(IndexOf("CMainFrame::RunUpdateStep"), 0) << Dump();
  EXPECT_EQ(g_StartupInProgress.load(), 0);
  Stop(std::move(app));
  EXPECT_FALSE(std::filesystem::exists(root.Host("drives/c/scope")));
}

TEST_F(StartupTest, WithoutHardwareTheGpibInterfaceIsNotTried) {
  auto app = Start("-noscope");
  EXPECT_LT(IndexOf("InitRemoteInterface"), 0);
  EXPECT_EQ(g_RemoteGpib.load(), 0);
  Stop(std::move(app));
}

TEST_F(StartupTest, WithHardwareExpectedButNoDeviceRunsAsWithoutHardware) {
  // No scope device exists: the timer thread clears the hardware-present flag. The remote
  // interface stays enabled: its LAN and internal sessions work without a GPIB bus.
  auto app = Start("");
  EXPECT_EQ(g_HwPresent.load(), 0);
  EXPECT_EQ(g_RemoteGpib.load(), 1);
  EXPECT_GE(IndexOf("InitRemoteInterface"), 0);
  EXPECT_LT(IndexOf("ConfigurePciBridges"), 0);
  EXPECT_EQ(IndexOf("MergeUserMenuData") > 0, true);
  Stop(std::move(app));
}

TEST_F(StartupTest, DefaultSetupOptionAndATraceLevel) {
  auto app = Start("-noscope -defaultsetup -trace=0x10");
  EXPECT_GE(IndexOf("SetTriggerRegisterTrace"), 0);
  EXPECT_LT(IndexOf("SetTriggerRegisterTrace"), IndexOf("RunSystemStartup"));
  EXPECT_GE(IndexOf("RecallSetupFromUi"), 0);
  Stop(std::move(app));
}

// The remote-interface debug log is off after every start; "digloopback" switches the board
// family's digital loop-back on.
TEST_F(StartupTest, DigLoopbackSwitchesTheLoopBackOn) {
  auto app = Start("-noscope -digloopback");
  EXPECT_EQ(GetControlInt(37, 10), 0);
  EXPECT_EQ(GetControlInt(40, 127), 1);
  Stop(std::move(app));
}

TEST_F(StartupTest, WithoutDigLoopbackTheLoopBackStaysOff) {
  auto app = Start("-noscope");
  EXPECT_EQ(GetControlInt(37, 10), 0);
  EXPECT_EQ(GetControlInt(40, 127), 0);
  Stop(std::move(app));
}

// The groups whose owners are built serve their owners' controls, not stand-ins: the FFT
// controls of the function groups (function 3 linear, the others logarithmic), the memory
// controller's reading control in group 41.
TEST_F(StartupTest, OwnersControlsServeTheirGroups) {
  auto app = Start("-noscope");
  for (int32_t k = 0; k < 8; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(FindControl(FunctionGroup(k), kFftCtlScale), FftFunctionControl(k, kFftCtlScale));
    EXPECT_EQ(GetControlInt(FunctionGroup(k), kFftCtlScale), FactoryFftScale(k));
  }
  sControl* read = FindControl(41, kQdReadActivity);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->kind, kControlMomentary);
  Stop(std::move(app));
}

class MergeUserMenuTest : public vantor::testing::TempRootTest {
 protected:
  void SetUp() override { std::filesystem::create_directories(root.Host("drives/c/scope/bin")); }
};

TEST_F(MergeUserMenuTest, JoinsTheUserMenuFilesAsATextCopyWould) {
  root.WriteFile("drives/c/scope/bin/b.UIDAT", "second\r\n");
  root.WriteFile("drives/c/scope/bin/a.uidat", std::string("first\r\n\x1A" "ignored", 15));
  root.WriteFile("drives/c/scope/bin/c.txt", "not a menu file");
  root.WriteFile("drives/c/scope/bin/dnetxu.dat", "old");
  root.WriteFile("drives/c/scope/config/Uxtend.txt", "ext");
  MergeUserMenuData();
  EXPECT_EQ(root.ReadFile("drives/c/scope/bin/dnetxu.dat"), "first\r\nsecond\r\n\x1A");
  const auto& loaded = g_UxtendMgr.LoadedFiles();
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(loaded[0], "C:\\scope\\bin\\dnetxu.dat");
  EXPECT_EQ(loaded[1], "C:\\scope\\config\\Uxtend.txt");
}

TEST_F(MergeUserMenuTest, WithoutUserMenuFilesTheOldDataStays) {
  root.WriteFile("drives/c/scope/bin/dnetxu.dat", "old");
  MergeUserMenuData();
  EXPECT_EQ(root.ReadFile("drives/c/scope/bin/dnetxu.dat"), "old");
  ASSERT_EQ(g_UxtendMgr.LoadedFiles().size(), 1u);
}

TEST_F(MergeUserMenuTest, LeavesNoTemporaryFileBehind) {
  root.WriteFile("drives/c/scope/bin/x.uidat", "x");
  MergeUserMenuData();
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(root.Host("drives/c/scope/bin"))) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"dnetxu.dat", "x.uidat"}));
}

}  // namespace startup_test
