// The common commands on the started instrument over the simulated Velmar board, through the
// application's own owners: *OPT? answers the model's option designations, and Default Setup,
// *RST and a factory default close every open dialog and forget where the user moved them.
#include <gtest/gtest.h>

#include <string>

#include "acquisition/acq_if.h"
#include "app/app.h"
#include "app/tests/started_app.h"
#include "core/instrument_info.h"
#include "core/instrument_options.h"
#include "gui/dlg_interface.h"
#include "gui/dlg_mgr.h"
#include "gui/scope_view.h"
#include "gui/trigger_dlg.h"
#include "platform/ui/message.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "platform/ui/winuser.h"
#include "remote/gui_execute.h"

namespace remote_support_wiring_test {

constexpr uint32_t kDefaultSetupKeyAction = 51;
constexpr WPARAM kFactoryDefaultCommand = 32653;
constexpr int32_t kMovedBy = 37;

class RemoteSupportWiring : public vantor::testing::StartedAppTest {
 protected:
  // Runs one command and returns its reply without the trailing line ends, so callers can compare
  // whole strings. The buffer starts zeroed, so a command that writes no reply, as *RST may,
  // yields an empty string. A non-zero result is recorded as a failure but the text is still
  // returned.
  static std::string Ask(const char* command) {
    char reply[kInternalCommandSize] = {};
    EXPECT_EQ(ExecuteCommandString(command, reply), 0) << command;
    std::string text = reply;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
  }
  // Gives (-1, -1) when the dialog is not open, so a missing dialog shows up as a failed
  // comparison rather than a null dereference.
  static POINT TopLeft(int32_t id) {
    CDlgInterface* dialog = g_pDlgMgr->GetOpenDialog(id);
    if (!dialog) return POINT{-1, -1};
    const RECT r = dialog->GetDialogRect();
    return POINT{r.left, r.top};
  }
};

TEST_F(RemoteSupportWiring, OptAnswersTheModelsDesignationsMemoryDepthFirst) {
  Start();
  ASSERT_NE(g_pAcqIF, nullptr);
  const std::string expected =
      OptionDesignations(g_InstrumentInfo.Model(), g_pAcqIF->GetMaxMemoryDepth());
  ASSERT_FALSE(expected.empty()) << "the Velmar board's memory is an option";
  EXPECT_EQ(Ask("*OPT?"), expected);
  // Takes the text before the first comma, or the whole list when it holds a single designation,
  // and looks at its last letter.
  EXPECT_EQ(expected.substr(0, expected.find(',')).back(), 'M') << "the memory depth first";
  // *IDN? ends in the same list.
  const std::string idn = Ask("*IDN?");
  // Compares the tail of the same length as the list; this lines up because Ask has already cut
  // the line end.
  EXPECT_EQ(idn.substr(idn.size() - expected.size()), expected);
  Close();
}

TEST_F(RemoteSupportWiring, DefaultSetupRstAndFactoryDefaultCloseEveryDialogAndForgetItsPlace) {
  Start();
  ui::testkit::PumpUntilIdle();
  ASSERT_NE(g_pScopeView, nullptr);
  struct Case {
    const char* name;
    // The lambdas capture nothing, so they convert to plain function pointers; the application is
    // passed in instead.
    void (*run)(CScopeApp&);
  } cases[] = {
      {"Default Setup key", [](CScopeApp&) { g_pScopeView->RunAction(kDefaultSetupKeyAction); }},
      {"*RST", [](CScopeApp&) { Ask("*RST"); }},
      {"factory default",
       [](CScopeApp& app) {
         ui::SendMessage(app.GetMainWindow(), WM_COMMAND, kFactoryDefaultCommand, 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(ViewNeighbours().OpenDialog(kTriggerSetupDialogId, cDlgMgr::kModeless), 1);
    ui::testkit::PumpUntilIdle();
    // Measured afresh in each case, so no screen coordinates are fixed here.
    const POINT home = TopLeft(kTriggerSetupDialogId);
    g_pDlgMgr->GetOpenDialog(kTriggerSetupDialogId)->MoveDialog(home.x + kMovedBy,
                                                                home.y + kMovedBy);
    // Without a real move the final comparison would pass even if the place were remembered.
    ASSERT_EQ(TopLeft(kTriggerSetupDialogId).x, home.x + kMovedBy);

    c.run(*app);
    ui::testkit::PumpUntilIdle();
    EXPECT_FALSE(g_pDlgMgr->IsDialogOpen(kTriggerSetupDialogId));

    // Only reopening shows whether the place was forgotten: with home.x at 100 the dialog was
    // moved to 137, and a remembered place would give 137 again.
    ASSERT_EQ(ViewNeighbours().OpenDialog(kTriggerSetupDialogId, cDlgMgr::kModeless), 1);
    ui::testkit::PumpUntilIdle();
    const POINT again = TopLeft(kTriggerSetupDialogId);
    EXPECT_EQ(again.x, home.x) << "opens at its default place";
    EXPECT_EQ(again.y, home.y);
    // The next case opens the same dialog and must start with it closed.
    g_pDlgMgr->CloseDialog(kTriggerSetupDialogId, 0);
    ui::testkit::PumpUntilIdle();
  }
  Close();
}

}  // namespace remote_support_wiring_test
