// The software upgrade from the upgrade disk: the first press only asks for the disk, the second
// copies the data and the loader and asks for the restart two seconds later; each failure leaves
// the work folder empty; only a plain file name in the header is taken. The notification dialog
// disables its checks without a network.
#include "gui/upgrade_dlgs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "gui/tests/dialog_test_kit.h"
#include "platform/os/clock.h"
#include "platform/os/config.h"
#include "platform/os/process.h"
#include "platform/os/sysinfo.h"
#include "platform/os/vfs.h"
#include "platform/ui/message.h"
#include "platform/ui/message_box.h"
#include "platform/ui/window.h"
#include "testing/temp_root.h"

namespace dialog_test {
namespace upgrade_dlgs_test {

// A header naming `name` (its 26-byte field as given, padded with NULs).
std::string Header(const std::string& name, size_t size = kUpgradeHeaderBytes) {
  // Starts as NULs over the full size, so whatever the name does not cover, its padding included,
  // is already zero.
  std::string h(size, '\0');
  // Replaces as many NULs as the name has characters, which keeps the length: "scope.upg" takes
  // the place of nine NULs. Where less room is left, as with a small size, the string grows past
  // the size and the next line cuts it back.
  h.replace(kUpgradeNameOffset, std::min(name.size(), size - std::min(size, kUpgradeNameOffset)), name);
  return h.substr(0, size);
}

class Upgrade : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    g_pDlgMgr->RegisterDialog(std::make_unique<CUpgradeDlg>());
    g_pDlgMgr->RegisterDialog(std::make_unique<CUpgradeNotifyDlg>());
    // The drive exists but is empty: there is no upgrade on it until a test writes the files.
    plat::vfs::CreateDirectories("D:\\");
    // Serves as a marker. While old.bin is still listed the upgrade has not touched the work
    // folder; once a copy has begun it must be gone.
    root_.WriteFile("drives/c/scope/upgrade/scope/temp/old.bin", "left by an earlier run");
  }
  CUpgradeDlg* Dialog() { return dynamic_cast<CUpgradeDlg*>(g_pDlgMgr->GetDialog(kUpgradeDialogId)); }
  // The same button carries both steps. The first press turns it into "Continue", so calling this
  // twice asks for the disk and then reads it.
  void PressStart() {
    ui::SendMessage(ui::GetDlgItem(Dialog()->Hwnd(), CUpgradeDlg::kStartId), BM_CLICK, 0, 0);
    Pump();
  }
  std::vector<std::string> WorkFiles() {
    std::vector<plat::vfs::FindData> found;
    plat::vfs::FindAll(std::string(kUpgradeWorkFolder) + "\\*", found);
    std::vector<std::string> names;
    // Folders are skipped, so an entry such as "." does not count as a file left behind. The names
    // stay in the order FindAll gives, and the tests compare them in that order.
    for (const auto& f : found)
      if (!(f.attributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(f.name);
    return names;
  }
  static std::vector<std::string> Texts(const ui::testkit::BoxScript& boxes) {
    std::vector<std::string> texts;
    for (const auto& b : boxes.Shown()) texts.push_back(b.text);
    return texts;
  }
  // As members, the root and the clock exist before SetUp and outlast TearDown, so the dialogs
  // work on the temporary drives and the virtual time from their registration on.
  vantor::testing::TempRoot root_;
  plat::clock::VirtualClock clock_;
};

TEST_F(Upgrade, TheSecondPressCopiesTheUpgradeAndTheRestartFollowsTwoSecondsLater) {
  const std::string data(40000, 'u');  // three blocks, the last a short one
  root_.WriteFile("drives/d/vantoupg.hdr", Header("scope.upg"));
  root_.WriteFile("drives/d/scope.upg", data);
  root_.WriteFile("drives/d/vantoldr.exe", "loader");
  ui::testkit::BoxScript boxes;
  ASSERT_EQ(g_pDlgMgr->OpenDialog(kUpgradeDialogId, 0, cDlgMgr::kModeless, 0, 0), 1);
  EXPECT_EQ(Dialog()->StatusText(), "Lumetra is ready for upgrade.");

  PressStart();
  EXPECT_EQ(Dialog()->StatusText(), "Please insert upgrade CD in the drive,\r\nand then click Continue");
  EXPECT_EQ(ui::GetDlgItemTextString(Dialog()->Hwnd(), CUpgradeDlg::kStartId), "Continue");
  EXPECT_EQ(WorkFiles(), (std::vector<std::string>{"old.bin"}));  // nothing read or written yet

  // The count is not reset for the test, so it is read here and later checks compare against it.
  const int requests = plat::sysinfo::ShutdownRequests();
  PressStart();
  EXPECT_EQ(Texts(boxes), (std::vector<std::string>{"Please remove the CD from the drive."}));
  // The old file is gone and the loader is not listed, because the loader goes to the bin folder
  // and not to the work folder.
  EXPECT_EQ(WorkFiles(), (std::vector<std::string>{"scope.upg", "vantoupg.hdr"}));
  EXPECT_EQ(root_.ReadFile("drives/c/scope/upgrade/scope/temp/scope.upg"), data);
  EXPECT_EQ(root_.ReadFile("drives/c/scope/upgrade/scope/temp/vantoupg.hdr"), Header("scope.upg"));
  EXPECT_EQ(root_.ReadFile("drives/c/scope/bin/vantoldr.exe"), "loader");
  // With the button off, no further press can start a second copy while the restart is pending.
  EXPECT_FALSE(ui::IsWindowEnabled(ui::GetDlgItem(Dialog()->Hwnd(), CUpgradeDlg::kStartId)));
  // rfind with position 0 can match only at the start, so this checks the beginning of the text
  // and leaves the rest open.
  EXPECT_EQ(Dialog()->StatusText().rfind("Lumetra will now restart", 0), 0u);

  // One millisecond short of the delay there must be no request, and the next millisecond must
  // bring exactly one. Together the two steps pin the delay to kUpgradeRestartDelayMs.
  ui::testkit::AdvanceAndPump(clock_, kUpgradeRestartDelayMs - 1);
  EXPECT_EQ(plat::sysinfo::ShutdownRequests(), requests);
  ui::testkit::AdvanceAndPump(clock_, 1);
  EXPECT_EQ(plat::sysinfo::ShutdownRequests(), requests + 1);
  g_pDlgMgr->CloseDialog(kUpgradeDialogId, IDOK);
}

TEST_F(Upgrade, AFailureSaysWhyClosesTheDialogAndLeavesTheWorkFolderEmpty) {
  const std::string notFound =
      "Upgrade files not found on the CD,\r\nplease verify that the upgrade CD is in the drive.";
  struct sCase {
    const char* what;
    std::string header;  // empty: no header file
    std::vector<std::string> boxes;
    // True where the header was accepted and the copy had begun, which clears the folder first. A
    // refused header leaves the folder as it was, with old.bin still in it. The 26-character name
    // is refused because it fills its whole field and leaves no NUL to end it.
    bool workEmptied;
  } cases[] = {
      {"no header", "", {notFound}, false},
      {"an empty header", std::string(), {notFound}, false},
      {"a short header", Header("scope.upg", 51), {notFound}, false},
      {"a name without its end", Header(std::string(26, 'n')), {notFound}, false},
      {"a name with a folder", Header("..\\..\\bin\\evil.exe"), {notFound}, false},
      {"a name with a drive", Header("c:boot.ini"), {notFound}, false},
      {"a file not on the disk", Header("missing.upg"), {"Failed to open upgrade file on CD."}, true},
  };
  // Tells the first two cases apart, whose header strings are both empty. In the first round
  // nothing is written, so the header file is missing; in the second the flag is down and a file
  // of zero bytes is written.
  bool first = true;
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The marker is put back for every case, so that no case depends on what the one before did to
    // the folder.
    root_.WriteFile("drives/c/scope/upgrade/scope/temp/old.bin", "left by an earlier run");
    // Takes away the previous round's header, so that each case starts with none on the disk.
    plat::vfs::DeleteFile("D:\\vantoupg.hdr");
    if (!c.header.empty() || !first) root_.WriteFile("drives/d/vantoupg.hdr", c.header);
    first = false;
    ui::testkit::BoxScript boxes;
    // With OK the dialog would read the disk again, as the next test shows, and the box would come
    // back for the same bad header.
    boxes.Answer(IDCANCEL);  // the missing disk's box: give up
    ASSERT_EQ(g_pDlgMgr->OpenDialog(kUpgradeDialogId, 0, cDlgMgr::kModeless, 0, 0), 1);
    PressStart();
    PressStart();
    EXPECT_EQ(Texts(boxes), c.boxes);
    // The dialog has to close itself on failure; no case closes it here, and the next one opens it
    // again.
    EXPECT_FALSE(g_pDlgMgr->IsDialogOpen(kUpgradeDialogId));
    if (c.workEmptied)
      EXPECT_TRUE(WorkFiles().empty());
    else
      EXPECT_EQ(WorkFiles(), (std::vector<std::string>{"old.bin"}));
    EXPECT_FALSE(plat::vfs::Exists("C:\\bin\\evil.exe"));
  }
}

TEST_F(Upgrade, TheMissingDisksBoxReadsAgainOnOk) {
  std::vector<std::string> shown;
  // The disk goes in while the box is up; OK reads again.
  const ui::MessageBoxResponder before = ui::SetMessageBoxResponder([&](const ui::MessageBoxRequest& box) {
    // Runs inside the second press, while the dialog waits for its answer. The files are on the
    // disk before IDOK is returned, so the read that follows finds them.
    shown.push_back(box.text);
    root_.WriteFile("drives/d/vantoupg.hdr", Header("scope.upg"));
    root_.WriteFile("drives/d/scope.upg", "data");
    return IDOK;
  });
  ASSERT_EQ(g_pDlgMgr->OpenDialog(kUpgradeDialogId, 0, cDlgMgr::kModeless, 0, 0), 1);
  PressStart();
  PressStart();
  // Put back before the ASSERT below can leave the test, because the lambda refers to the local
  // list and must not be called once that is gone.
  ui::SetMessageBoxResponder(before);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].rfind("Upgrade files not found", 0), 0u);
  EXPECT_EQ(root_.ReadFile("drives/c/scope/upgrade/scope/temp/scope.upg"), "data");
  g_pDlgMgr->CloseDialog(kUpgradeDialogId, IDOK);
}

TEST_F(Upgrade, WithoutANetworkTheChecksAreDisabled) {
  // The round with a network shows that the checks are disabled by the setting and are not simply
  // off from the start.
  for (const bool network : {true, false}) {
    SCOPED_TRACE(network);
    // Set before the dialog is opened, so that the new value is in place however early the dialog
    // reads it.
    plat::config::Set("system.network_present", network ? "true" : "false");
    ASSERT_EQ(g_pDlgMgr->OpenDialog(kUpgradeNotifyDialogId, 0, cDlgMgr::kModeless, 0, 0), 1);
    const HWND dlg = g_pDlgMgr->GetDialog(kUpgradeNotifyDialogId)->Hwnd();
    for (const int32_t id : {CUpgradeNotifyDlg::kCheckSoftwareId, CUpgradeNotifyDlg::kCheckHardwareId})
      EXPECT_EQ(ui::IsWindowEnabled(ui::GetDlgItem(dlg, id)) != FALSE, network) << id;
    g_pDlgMgr->CloseDialog(kUpgradeNotifyDialogId, IDOK);
  }
  // The setting outlives the dialog, so it goes back to true for whatever runs next.
  plat::config::Set("system.network_present", "true");
}

TEST_F(Upgrade, InternetPropertiesStartsTheAppletThroughTheProgramMap) {
  // A promise cannot be copied, so the handler holds it through a shared pointer. That also keeps
  // it alive if the program runs after the test has left early.
  auto ran = std::make_shared<std::promise<std::vector<std::string>>>();
  plat::process::RegisterBuiltin("C:\\windows\\rundll32.exe",
                                 [ran](const std::vector<std::string>& argv, const std::atomic<bool>&) -> DWORD {
                                   // A promise takes one value, so a second start of the program
                                   // would throw here and not pass unnoticed.
                                   ran->set_value(argv);
                                   return 0;
                                 });
  std::future<std::vector<std::string>> args = ran->get_future();
  ASSERT_EQ(g_pDlgMgr->OpenDialog(kUpgradeNotifyDialogId, 0, cDlgMgr::kModeless, 0, 0), 1);
  const HWND dlg = g_pDlgMgr->GetDialog(kUpgradeNotifyDialogId)->Hwnd();
  ui::SendMessage(ui::GetDlgItem(dlg, CUpgradeNotifyDlg::kInternetId), BM_CLICK, 0, 0);
  Pump();
  // Returns as soon as the program has run; the twenty seconds matter only if it never starts. The
  // ASSERT keeps get() below from blocking for good in that case.
  ASSERT_EQ(args.wait_for(std::chrono::seconds(20)), std::future_status::ready);  // watchdog
  EXPECT_EQ(args.get(), (std::vector<std::string>{"C:\\windows\\rundll32.exe",
                                                  "C:\\windows\\system32\\shell32.dll,Control_RunDLL",
                                                  "C:\\windows\\system32\\inetcpl.cpl"}));
  // The dialog stays open: the button is not a close button.
  EXPECT_TRUE(g_pDlgMgr->IsDialogOpen(kUpgradeNotifyDialogId));
  // The program map is not part of the fixture, so the entry is taken out by hand.
  plat::process::UnregisterBuiltin("C:\\windows\\rundll32.exe");
  g_pDlgMgr->CloseDialog(kUpgradeNotifyDialogId, IDOK);
}

}  // namespace upgrade_dlgs_test
}  // namespace dialog_test
