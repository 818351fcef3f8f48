// The self-test controls' "Print Diagnostics": the customer's log from the user's dialog (or with
// no manager), the service log from the service pages when it exists, on the default printer
// (the PDF printer of a scratch root).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "acquisition/acq_service.h"
#include "app/remote_command_wiring.h"
#include "app/selftest_wiring.h"
#include "calibration/selftest/selftest_mgr.h"
#include "calibration/selftest/selftest_neighbours.h"
#include "families/velmar/selftest/velmar_selftest_tree.h"
#include "families/velmar/velmar_selftest_hooks.h"
#include "platform/os/vfs.h"
#include "remote/commands/instrument_neighbours.h"
#include "settings/selftest_group.h"
#include "testing/temp_root.h"

namespace selftest_wiring_test {

constexpr const char* kFirstPdf = "C:\\scope\\print\\Lumetra Screen 001.pdf";
constexpr const char* kFirstPdfHost = "drives/c/scope/print/Lumetra Screen 001.pdf";

class SelfTestWiring : public vantor::testing::TempRootTest {
 protected:
  void SetUp() override { InstallSelfTestContracts(); }
  void TearDown() override {
    Velmar::DeleteVelmarSelfTestObjects();
    Velmar::InstallVelmarSelfTestHooks(nullptr);
    InstallSelfTestGroupNeighbours(nullptr);
    InstallSelfTestNeighbours(nullptr);
  }
};

TEST_F(SelfTestWiring, PrintDiagnosticsPrintsTheLogOfTheOwner) {
  struct sCase {
    const char* name;
    bool manager;
    int32_t owner;
    bool serviceLog;   // the service log exists
    const char* line;  // the line the print holds; null: nothing printed
  };
  const sCase cases[] = {
      {"no manager: the customer's log", false, kOwnerUserDialog, true, "customer line"},
      {"the user's dialog: the customer's log", true, kOwnerUserDialog, true, "customer line"},
      {"a service page: the service log", true, kOwnerServicePage, true, "service line"},
      {"a service page without the service log: nothing", true, kOwnerServicePage, false, nullptr},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.name);
    Velmar::DeleteVelmarSelfTestObjects();
    if (c.manager) {
      Velmar::CreateVelmarSelfTestObjects();  // its log writes the missing files' defaults
      ASSERT_NE(CurrentSelfTestMgr(), nullptr);
      CurrentSelfTestMgr()->SetOwnerMode(c.owner);
    }
    root.WriteFile("drives/c/scope/selftest/SelfTestLog.txt", "customer line\r\n");
    if (c.serviceLog)
      root.WriteFile("drives/c/scope/selftest/SerTestLog.txt", "service line\r\n");
    else
      plat::vfs::DeleteFile("C:\\scope\\selftest\\SerTestLog.txt");
    plat::vfs::DeleteFile(kFirstPdf);
    SelfTestGroupNeighbours().PrintLog();
    if (!c.line) {
      EXPECT_FALSE(plat::vfs::Exists(kFirstPdf));
      continue;
    }
    ASSERT_TRUE(plat::vfs::Exists(kFirstPdf));
    EXPECT_NE(root.ReadFile(kFirstPdfHost).find(c.line), std::string::npos);
  }
}

// A self test started remotely runs one pass: the runs go back to the user's dialog, which does
// not loop, even while the service page that loops them owned the manager; a repeat asked for
// leaves the page's runs with it, and a running test keeps its owner.
TEST_F(SelfTestWiring, ARemoteStartRunsOnePassWhateverTheServicePageLoops) {
  InstallRemoteCommandContracts();
  Velmar::CreateVelmarSelfTestObjects();
  cSelfTestMgr* mgr = CurrentSelfTestMgr();
  ASSERT_NE(mgr, nullptr);
  struct sCase {
    const char* name;
    int32_t repeat;
    bool running;
    int32_t owner;  // the owner afterwards
  } cases[] = {
      {"one pass", 0, false, kOwnerUserDialog},
      {"the configured repeats", 1, false, kOwnerServicePage},
      {"a run in progress keeps its owner", 0, true, kOwnerServicePage},
  };
  for (const sCase& c : cases) {
    mgr->SetOwnerMode(kOwnerServicePage);
    mgr->SetRunningFlag(c.running);
    InstrumentCommandNeighbours().SetSelfTestRepeat(c.repeat);
    EXPECT_EQ(mgr->GetOwnerMode(), c.owner) << c.name;
    mgr->SetRunningFlag(false);
  }
  InstallInstrumentCommandNeighbours(nullptr);
  InstallAcqServiceNeighbours(nullptr);
}

}  // namespace selftest_wiring_test
