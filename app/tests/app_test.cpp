// The application object: one instance per machine, the registry work of every start, the
// command text it hands on, the close on SIGTERM, and the release of the instance lock.
#include "app/app.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <memory>

#include "app/app_signals.h"
#include "core/instrument_info.h"
#include "core/options.h"
#include "display/graphics_neighbours.h"
#include "gui/dlg_mgr.h"
#include "gui/scope_dlg.h"
#include "platform/os/cmdline.h"
#include "platform/os/named_mutex.h"
#include "platform/os/registry.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "testing/temp_root.h"
#include "trigger/trigger_registers.h"

namespace app_test {

class AppTest : public vantor::testing::TempRootTest {
 protected:
  static DWORD SpeakwellActive() {
    plat::reg::Key key;
    if (plat::reg::Key::Open(plat::reg::Hive::LocalMachine, kSpeakwellKey, KEY_READ, &key) !=
        ERROR_SUCCESS) {
      return 0xDEAD;
    }
    DWORD value = 0xDEAD;
    if (key.GetDword(kSpeakwellValue, &value) != ERROR_SUCCESS) return 0xBEEF;
    return value;
  }
  static void Close(CScopeApp& app) {
    ASSERT_TRUE(ui::PostMessage(app.GetMainWindow(), WM_CLOSE, 0, 0));
    EXPECT_EQ(app.Run(), 0);
  }
};

TEST_F(AppTest, EveryStartSetsVoiceControlInactive) {
  plat::reg::Key key;
  ASSERT_EQ(plat::reg::Key::Create(plat::reg::Hive::LocalMachine, kSpeakwellKey, KEY_ALL_ACCESS,
                                   &key),
            ERROR_SUCCESS);
  ASSERT_EQ(key.SetDword(kSpeakwellValue, 1), ERROR_SUCCESS);
  auto app = std::make_unique<CScopeApp>("-noscope");
  ASSERT_TRUE(app->InitInstance());
  EXPECT_EQ(SpeakwellActive(), 0u);
  EXPECT_STREQ(app->GetRegistryKey(), "Corvane");
  Close(*app);
}

TEST_F(AppTest, ASecondInstanceIsRefusedAndChangesNothing) {
  auto first = std::make_unique<CScopeApp>("-noscope");
  ASSERT_TRUE(first->InitInstance());
  EXPECT_FALSE(first->IsSecondInstance());
  // The second start finds the instance lock and stops before touching anything.
  plat::reg::Key key;
  ASSERT_EQ(plat::reg::Key::Open(plat::reg::Hive::LocalMachine, kSpeakwellKey, KEY_ALL_ACCESS,
                                 &key),
            ERROR_SUCCESS);
  ASSERT_EQ(key.SetDword(kSpeakwellValue, 5), ERROR_SUCCESS);
  const HWND mainWindow = first->GetMainWindow();
  {
    CScopeApp second("-noscope -defaultsetup");
    EXPECT_FALSE(second.InitInstance());
    EXPECT_TRUE(second.IsSecondInstance());
    EXPECT_EQ(second.GetMainWindow(), HWND());
  }
  EXPECT_EQ(SpeakwellActive(), 5u);
  EXPECT_TRUE(ui::IsWindow(mainWindow));
  EXPECT_EQ(g_CmdSwitches.defaultSetup, 0);
  Close(*first);
  first.reset();
  // The lock went with the first instance.
  auto mutex = plat::NamedMutex::Create(kInstanceMutexName, false);
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(plat::GetLastError(), ERROR_SUCCESS);
}

// A process that runs the instrument again after closing it (the benchmarks, the tests) gets an
// instrument that draws: the display mirror asks whether the program shuts down before it posts
// the screen's redraw, and the closed instance had said so.
TEST_F(AppTest, AnInstanceStartedAfterAnotherClosedIsNotShuttingDown) {
  auto first = std::make_unique<CScopeApp>("-noscope");
  ASSERT_TRUE(first->InitInstance());
  EXPECT_FALSE(GraphicsNeighbours().ShuttingDown());
  Close(*first);
  first.reset();
  auto second = std::make_unique<CScopeApp>("-noscope");
  ASSERT_TRUE(second->InitInstance());
  EXPECT_FALSE(GraphicsNeighbours().ShuttingDown());
  Close(*second);
}

TEST_F(AppTest, OptionsAreCutFromTheCommandText) {
  auto app = std::make_unique<CScopeApp>("-noscope C:\\scope\\setups\\a.set -minimize");
  ASSERT_TRUE(app->InitInstance());
  EXPECT_EQ(app->GetCommandLine(), " C:\\scope\\setups\\a.set ");
  EXPECT_EQ(g_HwPresent.load(), 0);
  EXPECT_TRUE(ui::IsIconic(app->GetMainWindow()));
  Close(*app);
}

// The shell gives "-idn=\"MY IDN\"" as one argument with its quotes; the program's command text
// keeps them, so the idn is taken whole.
TEST_F(AppTest, AQuotedIdnFromTheShellIsTaken) {
  auto app = std::make_unique<CScopeApp>(
      plat::cmdline::ArgumentText({"-noscope", "-idn=\"MY IDN\"", "-service"}));
  ASSERT_TRUE(app->InitInstance());
  ASSERT_NE(g_pIdnText, nullptr);
  EXPECT_STREQ(g_pIdnText, "MY IDN");
  EXPECT_EQ(g_CmdSwitches.serviceMode, 1);
  Close(*app);
}

// The options that reach the instrument identity and the trigger registers.
TEST_F(AppTest, OptionsReachTheIdentityAndTheRegisterTrace) {
  auto app = std::make_unique<CScopeApp>("-noscope -tolvi -hwdebug=0x10");
  ASSERT_TRUE(app->InitInstance());
  EXPECT_EQ(g_InstrumentInfo.GetModelId(), cInstrumentInfo::kTolviModelId);
  EXPECT_EQ(g_InstrumentInfo.GetTraceLevel(), 16);
  EXPECT_EQ(GetTriggerRegisterTraceLevel(), 16);
  // Without hardware nothing is marked present; the abort handshake is on in every case.
  EXPECT_FALSE(g_InstrumentInfo.IsHwPresent(6));
  EXPECT_TRUE(g_InstrumentInfo.IsAbortHandshakeEnabled());
  Close(*app);
  // The options hold for the rest of the process: the next program of this one starts without.
  g_InstrumentInfo.SetForcedModelId(0);
  g_InstrumentInfo.SetTraceLevel(0);
  SetTriggerRegisterTrace(0);
}

TEST_F(AppTest, SigtermClosesTheMainWindowAndEndsTheLoop) {
  auto app = std::make_unique<CScopeApp>("-noscope");
  ASSERT_TRUE(app->InitInstance());
  const HWND mainWindow = app->GetMainWindow();
  ASSERT_EQ(::raise(SIGTERM), 0);
  EXPECT_EQ(app->Run(), 0);
  EXPECT_TRUE(CloseRequestedBySignal());
  EXPECT_FALSE(ui::IsWindow(mainWindow));
  app.reset();
}

// A dialog standing in for one the application has not built yet.
class StandInDlg : public CScopeDlg {
 public:
  explicit StandInDlg(int32_t id) : CScopeDlg(id, HWND()) {
    ui::DialogTemplate t;
    t.cx = 80;
    t.cy = 30;
    SetTemplate(t);
  }
};

TEST_F(AppTest, AboutAndHelpLanguageOpenTheirDialogsModeless) {
  auto app = std::make_unique<CScopeApp>("-noscope");
  ASSERT_TRUE(app->InitInstance());
  ASSERT_NE(g_pDlgMgr, nullptr);
  for (int32_t id : {kAboutDialog, kHelpLanguageDialog})
    if (!g_pDlgMgr->GetDialog(id)) {
      ASSERT_TRUE(g_pDlgMgr->RegisterDialog(std::make_unique<StandInDlg>(id)));
    }
  // Both stay open: each opens beside the other when the user has modeless dialogs.
  g_pDlgMgr->SetDialogMode(cDlgMgr::kAllModeless);
  ui::SendMessage(app->GetMainWindow(), WM_COMMAND, ID_APP_ABOUT, 0);
  ui::SendMessage(app->GetMainWindow(), WM_COMMAND, ID_HELP_LANGUAGE, 0);
  ASSERT_NE(g_pDlgMgr, nullptr);
  EXPECT_TRUE(g_pDlgMgr->IsDialogOpen(kAboutDialog));
  EXPECT_TRUE(g_pDlgMgr->IsDialogOpen(kHelpLanguageDialog));
  const HWND about = g_pDlgMgr->GetDialog(kAboutDialog)->Hwnd();
  Close(*app);
  // The frame's close ended the dialogs; the manager itself went with the system's end.
  EXPECT_FALSE(ui::IsWindow(about));
  ASSERT_NE(g_pDlgMgr, nullptr);
  EXPECT_TRUE(g_pDlgMgr->IsShuttingDown());
  app.reset();
  EXPECT_EQ(g_pDlgMgr, nullptr);
}

}  // namespace app_test
