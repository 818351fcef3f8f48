// The services' contracts as the application fills them: the stop after the trigger-action count
// ends the run through the run controls, so that the instrument stays stopped.
#include "app/services_wiring.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/system_action.h"
#include "gui/scope_view.h"
#include "platform/os/sync.h"
#include "platform/os/vfs.h"
#include "remote/commands/disk_directory.h"
#include "platform/ui/queue_snapshot.h"
#include "platform/ui/window.h"
#include "services/email_service.h"
#include "services/utility_neighbours.h"
#include "settings/utility_controls.h"
#include "settings/utility_group.h"
#include "testing/acq_status_fake.h"
#include "testing/temp_root.h"

namespace services_wiring_test {

constexpr int32_t kStopNowAction = 443;

TEST(ServicesWiring, TheStopAfterTheCountRequestsTheStopAndPostsStopNow) {
  WNDCLASS wc{};
  wc.lpfnWndProc = ui::DefWindowProc;
  wc.lpszClassName = "ServicesWiringTestView";
  ui::RegisterClass(wc);
  const HWND view = ui::CreateWindowEx(0, "ServicesWiringTestView", "view", WS_OVERLAPPEDWINDOW, 0,
                                       0, 64, 48, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(view);
  SetSystemActionWindow(view);
  fake::MemoryAcqStatus status;
  cAcqStatus* const saved = g_pAcqStatus;
  g_pAcqStatus = &status;
  InstallServicesContracts();

  EmailNeighbours().StopAcquisition();
  EXPECT_EQ(status.GetStopRequest(), 1);
  std::vector<WPARAM> actions;
  for (const MSG& m : ui::inspect::Queue(plat::CurrentThreadId()).posted)
    if (m.message == kSystemActionMessage) actions.push_back(m.wParam);
  EXPECT_EQ(actions, std::vector<WPARAM>{kStopNowAction});

  InstallUtilityGroupNeighbours(nullptr);
  InstallUtilityNeighbours(nullptr);
  InstallEmailNeighbours(nullptr);
  g_pAcqStatus = saved;
  SetSystemActionWindow(HWND());
  ui::DestroyWindow(view);
}

// The utility group's web-page presses open the maker's pages; without an address in
// platform.conf a box says which page was not found.
class cRecordedBoxes final : public cViewNeighbours {
 public:
  int32_t MessageBox(const std::string& text, const std::string& caption, UINT) override {
    boxes.push_back(caption + ": " + text);
    return IDOK;
  }
  std::vector<std::string> boxes;
};

TEST(ServicesWiring, TheWebPagePressesOpenTheMakersPages) {
  vantor::testing::TempRoot root;
  InstallServicesContracts();
  auto boxes = std::make_unique<cRecordedBoxes>();
  cRecordedBoxes* recorded = boxes.get();
  InstallViewNeighbours(std::move(boxes));
  for (const int32_t id : {kUtilReleaseNotes, kUtilUpgradePage, kUtilDataSheets})
    UtilityNeighbours().RunViewCommand(id);
  const std::string box = "Web Page Not Found: Lumetra's was not able to open the release notes at";
  EXPECT_EQ(recorded->boxes, (std::vector<std::string>{box, box, box}));
  InstallViewNeighbours(nullptr);
  InstallUtilityGroupNeighbours(nullptr);
  InstallUtilityNeighbours(nullptr);
  InstallEmailNeighbours(nullptr);
}

// The data directory is the folder a client chose with the disk commands, and only one the user
// may reach: the calibration folder, made current by other means, is never answered.
TEST(ServicesWiring, TheDataDirectoryIsTheDiskCommandsCheckedFolder) {
  vantor::testing::TempRoot root;
  plat::vfs::CreateDirectories("C:\\scope\\data\\runs");
  plat::vfs::CreateDirectories("C:\\scope\\cal");
  InstallServicesContracts();
  struct Case {
    const char* name;
    const char* chosen;  // null: no choice
    std::string expected;
  } cases[] = {
      {"no folder chosen", nullptr, "C:\\scope\\data"},
      {"a user folder", "C:\\scope\\data\\runs", "C:\\scope\\data\\runs"},
      {"the calibration folder", "C:\\scope\\cal", "C:\\scope\\data"},
  };
  for (const Case& c : cases) {
    ForgetDiskDirectory();
    if (c.chosen) ASSERT_TRUE(SetDiskDirectory(c.chosen)) << c.name;
    std::string answer = UtilityNeighbours().DataDirectory();
    for (char& ch : answer) if (ch == '/') ch = '\\';
    EXPECT_EQ(answer, c.expected) << c.name;
  }
  ForgetDiskDirectory();
  InstallUtilityGroupNeighbours(nullptr);
  InstallUtilityNeighbours(nullptr);
  InstallEmailNeighbours(nullptr);
}

}  // namespace services_wiring_test
