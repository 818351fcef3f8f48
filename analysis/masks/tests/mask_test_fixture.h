// The mask tests' instrument: a root of its own with the mask and temp folders, the control
// database as the start-up builds it with the mask test as the owner of its group, and a
// recording stand-in for what the mask test reaches above it (messages, boxes with scripted
// answers, the internal command session, the remote error queue and events, the results panel).
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analysis/masks/mask_engine.h"
#include "analysis/masks/mask_file_reader.h"
#include "analysis/masks/mask_group_owner.h"
#include "analysis/masks/mask_model.h"
#include "analysis/masks/mask_neighbours.h"
#include "app/run_control.h"
#include "core/instrument_info.h"
#include "core/user_messages.h"
#include "settings/control_db.h"
#include "settings/control_script.h"
#include "settings/control_values.h"
#include "settings/mask_group.h"
#include "settings/mask_polygons.h"
#include "settings/settings_bracket.h"
#include "settings/setup_slots.h"
#include "settings/tests/control_test_kit.h"
#include "testing/temp_root.h"

namespace mask_test_kit {

// Each override either appends its arguments to a public list or sets a public flag, and tests
// read those members directly. The calls that must return something take it from members a test
// sets beforehand, with fixed defaults otherwise.
class cRecordingMaskNeighbours : public cMaskNeighbours {
 public:
  void ShowMessage(int32_t n) override { messages.push_back(n); }
  void ShowMessageWith(int32_t n, const char* text) override {
    // The number goes into the same list as plain messages, but the text goes into a list of its
    // own. The two lists therefore do not share indices once a plain message has been shown.
    messages.push_back(n);
    // A null text is stored as an empty string, since building a std::string from a null pointer
    // is undefined.
    messageTexts.push_back(text ? text : "");
  }
  int32_t MessageBox(const std::string& text, int32_t buttons) override {
    boxes.push_back(text);
    // Scripted answers are used up from the front, one per box, whatever buttons the box has. With
    // {Cancel}, the first box gets Cancel and the second gets the default.
    if (!answers.empty()) {
      const int32_t a = answers.front();
      answers.erase(answers.begin());
      return a;
    }
    // The default declines a yes/no question and accepts any other box, so a test without scripted
    // answers must add one to get a yes.
    return buttons == kMaskBoxYesNo ? kMaskAnswerNo : kMaskAnswerOk;
  }
  std::string ExecuteCommand(const std::string& command) override {
    commands.push_back(command);
    // The command is recorded before the reply function runs, so that function already finds it at
    // the end of the list. Without a reply function every command, queries included, returns an
    // empty string.
    return reply ? reply(command) : std::string();
  }
  bool RemoteInterfaceAvailable() override { return remoteAvailable; }
  void QueueRemoteError(int32_t number, const std::string& detail) override {
    remoteErrors.push_back({number, detail});
  }
  void ReportRemoteEvent(int32_t code) override { events.push_back(code); }
  bool FamilyWithoutAcquisitionMode() override { return modeless; }
  void WriteResults(int32_t row, int32_t column, const std::string& text) override {
    panel.push_back({row, column, text});
  }
  void ShowResultsPanel(bool show) override { panelShown = show; }
  std::string TimeOfDay() override { return "12:34:56"; }
  void ShowNavigationPanel() override { navigationShown = true; }
  void HideNavigationPanel() override { navigationShown = false; }
  void RefreshMaskDialogs() override { ++dialogRefreshes; }
  void WriteNavigation(int32_t row, int32_t column, const std::string& text) override {
    navigation.push_back({row, column, text});
  }
  // Clearing goes into the same list as the writes, so a test can check their order.
  void ClearNavigationRow(int32_t row) override { navigation.push_back({row, -1, ""}); }
  void ZoomOnto(int32_t target, double scale, double centre) override {
    zooms.push_back({target, scale, centre});
  }

  struct Zoom {
    int32_t target;
    double scale, centre;
  };
  std::vector<Zoom> zooms;
  bool navigationShown = false;
  int32_t dialogRefreshes = 0;

  struct Cell {
    int32_t row, column;
    std::string text;
  };
  struct RemoteError {
    int32_t number;
    std::string detail;
  };
  std::vector<int32_t> messages;
  std::vector<std::string> messageTexts;
  std::vector<std::string> boxes;
  std::vector<int32_t> answers;
  std::vector<std::string> commands;
  std::function<std::string(const std::string&)> reply;
  bool remoteAvailable = false;
  bool modeless = false;
  std::vector<RemoteError> remoteErrors;
  std::vector<int32_t> events;
  std::vector<Cell> panel;
  std::vector<Cell> navigation;  // column -1: the row cleared
  bool panelShown = false;
};

// Gives each test a fresh root, database and mask state, with rec pointing at the recorder.
// Derived fixtures that override SetUp or TearDown have to call these versions.
class MaskTest : public vantor::testing::TempRootTest {
 protected:
  void SetUp() override {
    // The folders have to exist on the host before any code under test opens an instrument path on
    // drive C.
    std::filesystem::create_directories(root.Host("drives/c/scope/masks"));
    std::filesystem::create_directories(root.Host("drives/c/scope/temp"));
    std::filesystem::create_directories(root.Host("drives/c/scope/setups"));
    InitUserMessages();
    InitSettingsBracket();
    InstallRunControlNeighbours(nullptr);
    auto nb = std::make_unique<cRecordingMaskNeighbours>();
    // The raw pointer is taken before the move, because nb is null afterwards. Ownership passes to
    // the installed neighbours and rec only observes.
    rec = nb.get();
    InstallMaskNeighbours(std::move(nb));
    InstallMaskGroupNeighbours(MakeMaskGroupOwner());
    // The neighbours and the group owner are installed before the database starts, so that both
    // are in place for whatever the start-up calls.
    settings_test::StartDatabase();
    ResetMaskTest();
    // Assigning fresh values clears flags such as remote and setupDone, which tests set directly
    // or check.
    MaskFileState() = sMaskFileState{};
    MaskEngineState() = sMaskEngineState{};
    InitMaskPolygons(true, false);
  }
  void TearDown() override {
    MaskEngineState() = sMaskEngineState{};
    MaskFileState() = sMaskFileState{};
    ResetMaskTest();
    InstallMaskGroupNeighbours(nullptr);
    // The recorder was handed over at installation, so rec must not be used from here on.
    InstallMaskNeighbours(nullptr);
    // The remote mode is a global outside the mask state, so it needs its own reset to keep one
    // test from affecting the next.
    g_RemoteMode = 0;
  }

  // Writes a mask file under C:\scope\masks and returns its instrument path.
  std::string WriteMask(const std::string& name, const std::string& text) {
    // The host path uses forward slashes below the root, while the returned path is the same file
    // as the instrument spells it.
    root.WriteFile("drives/c/scope/masks/" + name, text);
    return "C:\\scope\\masks\\" + name;
  }
  // Loads a mask text as a user's load does (SETUP block run, messages shown).
  void Load(const std::string& text, bool remote = false) {
    // The file name is fixed, so a second Load in the same test replaces the text of the first.
    ReadMaskFile(remote, WriteMask("t.msk", text), true, true, true);
  }
  static int32_t Set(int32_t group, int32_t id, double v) {
    return SetControlNumber(group, id, v);
  }
  bool Shown(int32_t n) const {
    // Finds messages shown with or without a text, at any point since SetUp, because nothing in
    // this fixture empties the list between loads.
    for (int32_t m : rec->messages)
      if (m == n) return true;
    return false;
  }

  cRecordingMaskNeighbours* rec = nullptr;
};

}  // namespace mask_test_kit
