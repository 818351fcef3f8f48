// The general debug controls of group 40: Execute Test's calls by test function, the listing's
// layout on the debug panel and the line control that scrolls it once a listing is shown.
#include "settings/service_debug_controls.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "acquisition/acq_if.h"
#include "core/instrument_info.h"
#include "display/text_win.h"
#include "drivers/scope_device.h"
#include "drivers/scope_ioctl.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "settings/single_shot.h"
#include "settings/tests/control_test_kit.h"
#include "testing/scope_device_fake.h"

namespace service_debug_controls_test {

constexpr int32_t kServiceGroup = 40;

// What the board was asked, in order.
std::vector<std::string> g_calls;

struct RecordingAcqIF : cAcqIF {
  void TriggerDebugWrite(int32_t first, int32_t select, int32_t pattern, int32_t fourth) override {
    g_calls.push_back("debug " + std::to_string(first) + "," + std::to_string(select) + "," +
                      std::to_string(pattern) + "," + std::to_string(fourth));
  }
  void SetTestLatch() override { g_calls.push_back("latch"); }
  void SetExtendedFeatures(int32_t on) override { g_calls.push_back("extd " + std::to_string(on)); }
};

// A board whose acquisition is done at once, triggered or not; the comparators answer `set`.
struct ProbedBoard : cSingleShotNeighbours {
  ProbedBoard(bool set, bool triggered) : set(set), triggered(triggered) {}
  void AbortAcquisition() override {}
  uint32_t ReadStatus() override { return 0; }
  bool IsDone(uint32_t) override { return true; }
  bool IsTriggered(uint32_t) override { return triggered; }
  bool ComparatorSet(int32_t source, int32_t selector) override {
    g_calls.push_back("comparator " + std::to_string(source) + "," + std::to_string(selector));
    return set;
  }
  bool set, triggered;
};

class ServiceDebugControls : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_test::StartDatabase();
    g_InstrumentInfo.SetForcedModelId(kKandorModel);
    g_InstrumentInfo.SelectModel();
    g_calls.clear();
    g_pAcqIF = &board_;
  }
  void TearDown() override {
    g_pAcqIF = nullptr;
    InstallSingleShotNeighbours(nullptr);
    g_InstrumentInfo.SetForcedModelId(0);
    g_InstrumentInfo.SelectModel();
  }
  static constexpr int32_t kKandorModel = 5;
  RecordingAcqIF board_;
};

TEST_F(ServiceDebugControls, ExecuteTestMakesTheCallsOfTheChosenFunction) {
  struct Case {
    int32_t function;
    bool comparatorSet, triggered;
    std::vector<std::string> calls;
    std::vector<std::pair<DWORD, uint32_t>> bits;
  } cases[] = {
      {0, false, false, {"latch", "comparator 3,1"}, {}},
      {1, false, false, {"debug 0,0,63,8192"}, {}},
      {2, false, false, {"debug 0,1,0,8192"}, {}},
      // Bit 30 lights whenever the probe did not trigger, whichever side the comparator is on.
      {3, true, false, {"comparator 0,1"}, {{IOCTL_ACQ_SET_LED, 30}}},
      {3, false, false, {"comparator 0,1"}, {{IOCTL_ACQ_SET_LED, 30}}},
      {3, false, true, {}, {{IOCTL_ACQ_CLEAR_LED, 30}}},
  };
  fake::RegisteredScope scope;
  g_hScopeDevice = plat::device::Open(kScopeDeviceName);
  ASSERT_TRUE(g_hScopeDevice);
  for (const Case& c : cases) {
    g_calls.clear();
    scope.device->controlBits.clear();
    InstallSingleShotNeighbours(std::make_unique<ProbedBoard>(c.comparatorSet, c.triggered));
    SetControlIntById(kServiceGroup, kTestFunctionControl, c.function);
    SetControlValue(nullptr, FindControl(kServiceGroup, kExecuteTestControl));
    EXPECT_EQ(g_calls, c.calls) << c.function << " " << c.triggered;
    EXPECT_EQ(scope.device->controlBits, c.bits) << c.function << " " << c.triggered;
  }
  plat::device::Close(g_hScopeDevice);
  g_hScopeDevice.reset();
  g_calls.clear();
  EXPECT_FALSE(ExecuteServiceTest(kServiceTestCount));
  EXPECT_FALSE(ExecuteServiceTest(-1));
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(ServiceDebugControls, ExtdFeaturesAppliesTheSwitchThroughTheBoard) {
  SetControlValue(nullptr, FindControl(kServiceGroup, kExtdFeaturesControl));
  EXPECT_EQ(g_calls, std::vector<std::string>{"extd 0"});
}

TEST_F(ServiceDebugControls, AListingRunsTenRowsToAColumnFortyColumnsApart) {
  std::vector<sDebugListEntry> entries;
  for (int32_t i = 0; i < 12; ++i) entries.push_back({i + 1, i % 2, 0});
  const std::vector<sDebugListCell> cells = LayOutDebugListing(entries);
  ASSERT_EQ(cells.size(), 36u);
  struct Case {
    size_t cell;
    int32_t row, column;
    const char* text;
  } cases[] = {
      {0, 0, 0, "01"},  {1, 0, 10, "MAIN"}, {2, 0, 20, ""}, {4, 1, 10, "DLYD"},
      {27, 9, 0, "10"}, {30, 0, 40, "11"},  {31, 0, 50, "MAIN"},     {34, 1, 50, "DLYD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cells[c.cell].row, c.row) << c.cell;
    EXPECT_EQ(cells[c.cell].column, c.column) << c.cell;
    if (c.cell % 3 != 2) {
      EXPECT_EQ(cells[c.cell].text, c.text) << c.cell;
    }
  }
  EXPECT_FALSE(cells[2].text.empty());
}

TEST_F(ServiceDebugControls, TheLineScrollsThePanelOnlyOnceAListingShowedIt) {
  InitTextWins();
  sTextWin* panel = FindTextWin(kDebugPanelName);
  ASSERT_NE(panel, nullptr);
  SetTextWinScroll(panel, 0);
  SetControlIntById(kServiceGroup, kDebugLineControl, 7);
  EXPECT_EQ(GetTextWinScrollRow(panel), 0);
  SetControlValue(nullptr, FindControl(kServiceGroup, kMeasDescControl));
  EXPECT_EQ(panel->state->state, kTextWinShown);
  // Every signal has its permanent instances: the listing's first row is on the panel.
  ASSERT_FALSE(MeasurementEngineEntries().empty());
  const char* text = GetTextWinText(panel, 0, 10);
  ASSERT_NE(text, nullptr);
  const std::string window = text;
  EXPECT_TRUE(window.rfind("MAIN", 0) == 0 || window.rfind("DLYD", 0) == 0) << window;
  struct Case {
    int32_t line, scrolled;
  } cases[] = {{5, 5}, {9, 9}, {2, 2}, {0, 0}};
  for (const Case& c : cases) {
    SetControlIntById(kServiceGroup, kDebugLineControl, c.line);
    EXPECT_EQ(GetTextWinScrollRow(panel), c.scrolled) << c.line;
  }
  // Choosing the traced source hides the panel again.
  SetControlIntById(kServiceGroup, kDebugSourceControl, 1);
  EXPECT_EQ(panel->state->state, kTextWinHidden);
}

// The panel also holds the calibration log: a recall of the setup, which tells every control of
// the group again, keeps the log a debug run wrote there (the run saves it after its recall).
// Only another traced source hides the panel.
TEST_F(ServiceDebugControls, ARecallKeepsThePanelsTextWhileTheTracedSourceStays) {
  InitTextWins();
  sTextWin* panel = FindTextWin(kDebugPanelName);
  ASSERT_NE(panel, nullptr);
  // As the recall at the debug run's start: the source is the setup's.
  ReapplyGroup(kServiceGroup, 1, 1);
  MakeTextWinCells(panel);
  SuspendTextWin(panel);
  ClearTextWin(panel);
  const std::string logged = "Starting ---- Cal Risetime ----";
  WriteTextWinLine(panel, logged.c_str());
  const auto firstRow = [&] { return panel->RowText(0).substr(0, logged.size()); };
  ReapplyGroup(kServiceGroup, 1, 1);
  EXPECT_EQ(firstRow(), logged);
  EXPECT_EQ(panel->state->state, kTextWinSuspended);
  SetControlIntById(kServiceGroup, kDebugSourceControl,
                    GetControlInt(kServiceGroup, kDebugSourceControl) + 1);
  EXPECT_EQ(panel->state->state, kTextWinHidden);
  EXPECT_NE(firstRow(), logged);
}

}  // namespace service_debug_controls_test
