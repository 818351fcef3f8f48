// The outcome of "is <" reaches the mask test's results panel and the remote sessions' mask test
// event register through the program's own owners.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/app.h"
#include "display/text_win.h"
#include "measure/meas_definitions.h"
#include "measure/meas_evaluation.h"
#include "measure/meas_instances.h"
#include "platform/ui/message.h"
#include "platform/ui/winuser.h"
#include "testing/internal_command.h"
#include "testing/sim_device_root.h"

namespace level_compare_wiring_test {

class LevelCompareOwners : public vantor::testing::SimDeviceRootTest {
 protected:
  void TearDown() override {
    g_LevelCompareInputs = sLevelCompareInputs{};
    SimDeviceRootTest::TearDown();
  }
};

// A difference past a limit writes its message highlighted beside the panel's " is < " label
// and sets the mask test event register's bit of that limit (2 below, 3 above); between the
// limits the neutral message stands and no bit is set.
TEST_F(LevelCompareOwners, APassedLimitIsShownOnTheMaskPanelAndSetsItsEventBit) {
  constexpr int32_t kRow = 2, kColumn = 12;
  auto app = std::make_unique<CScopeApp>("");
  ASSERT_TRUE(app->InitInstance());
  sTextWin* panel = FindTextWin("Mask Test");
  ASSERT_NE(panel, nullptr);
  ShowTextWin(panel);
  struct sCase {
    const char* what;
    float a, b;
    const char* message;
    bool highlighted;
    const char* eventRegister;
  } cases[] = {
      {"below the lower limit", 0.1f, 0.6f, "under   ", true, "+4"},
      {"above the upper limit", 0.9f, 0.1f, "over    ", true, "+8"},
      {"between the limits", 0.4f, 0.3f, "within  ", false, "+0"},
  };
  sMeasInstance instance;
  instance.type = kMeasTypeLevelCompare;
  instance.limit.lower = -0.25;
  instance.limit.upper = 0.5;
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.what);
    vantor::testing::RunInternalCommand(":MTER?");  // reading empties the register
    g_LevelCompareInputs = {c.a, c.b, 0, 0, "under   ", "over    ", "within  "};
    int32_t status = -99;
    double value = 0.0;
    ComputeLevelCompare(&instance, &status, &value, 1);
    EXPECT_EQ(panel->RowText(kRow).substr(kColumn, 8), c.message);
    ASSERT_NE(panel->rowRecords, nullptr);
    EXPECT_EQ((panel->rowRecords[kRow].attributes[kColumn] & kTextWinHighlight) != 0, c.highlighted);
    EXPECT_EQ(IsTextWinHighlighted(panel), 0) << "the highlight is switched off after the write";
    EXPECT_EQ(vantor::testing::RunInternalCommand(":MTER?"), c.eventRegister);
  }
  ASSERT_TRUE(ui::PostMessage(app->GetMainWindow(), WM_CLOSE, 0, 0));
  EXPECT_EQ(app->Run(), 0);
}

}  // namespace level_compare_wiring_test
