// "Measurement Setup" over the instrument's own records: which groups each kind of measurement
// shows and in what order, what the source lists edit and are called, the rules of the "NCycle
// Parameters" and "Ideal Frequency" groups, the picture taking its sources' colours, the stacked
// layout, the general-purpose marker, and the view's menu road through the dialog. Also "Internal
// Meas", whose "Start Measurement" places a measurement as the menu does.
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "display/display_manager.h"
#include "gui/dlg_mgr.h"
#include "gui/meas_internal_dlg.h"
#include "gui/meas_src_dlg.h"
#include "gui/scope_controls.h"
#include "gui/scope_ctrl.h"
#include "gui/scope_view.h"
#include "gui/tests/dialog_test_kit.h"
#include "gui/view_meas_commands.h"
#include "measure/measurement_slots.h"
#include "platform/ui/dialog.h"
#include "platform/ui/window.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "settings/marker_modes.h"
#include "settings/palette.h"
#include "settings/settings_bracket.h"
#include "settings/tests/control_test_kit.h"
#include "testing/temp_root.h"

namespace dialog_test {
namespace meas_src_dlg_test {

using Dlg = CMeasSrcDlg;
using Groups = std::vector<int32_t>;

constexpr int32_t kDeltaTime = 43, kVpp = 34, kClockTie = 153, kDataTie = 154;
constexpr int32_t kSetupTime = 158, kHoldTime = 161, kNCycleJitter = 145;

// The dialog object belongs to the dialog manager and exists before its window does, which is why
// Open can prepare it first. The fixture only borrows it through dlg_.
class MeasSrcDialog : public DialogTest {
 protected:
  void SetUp() override {
    settings_test::StartDatabase();
    DialogTest::SetUp();
    dlg_ = dynamic_cast<Dlg*>(g_pDlgMgr->GetDialog(kMeasurementSetupDialog));
    // The cast gives null for a missing dialog and for one of another class. A fatal failure in
    // SetUp keeps the test body from running, so the tests use dlg_ without checking it.
    ASSERT_NE(dlg_, nullptr);
  }
  void TearDown() override {
    // The responder is state outside the fixture, so it is cleared here for the next test.
    ui::SetDialogResponder(nullptr);
    DialogTest::TearDown();
  }
  // Opens the dialog modeless for a measurement laid out as asked.
  void Open(int32_t type, int32_t kind, int32_t flags, int32_t sources) {
    // Name, picture and layout go in before the window opens, so its first showing is already for
    // the kind asked. If the dialog is open already, these calls just lay it out again.
    dlg_->SetMeasurementName("Some Measurement");
    dlg_->SetPicture(kMeasSetupPictureBitmap, type);
    dlg_->SetLayout(kind, flags, sources);
    if (!dlg_->IsOpen()) {
      // An ASSERT in a helper leaves only the helper, not the test that called it; a test that
      // depends on the window must check IsOpen itself.
      ASSERT_EQ(g_pDlgMgr->OpenDialog(kMeasurementSetupDialog, 0, cDlgMgr::kModeless, 0, 0), 1);
      Pump();
    }
  }
  // Type and kind are both needed: the kind picks the groups, while labels and titles can differ
  // by type within one kind. The name is left alone.
  void Relayout(int32_t type, int32_t kind, int32_t flags, int32_t sources) {
    dlg_->SetPicture(kMeasSetupPictureBitmap, type);
    dlg_->SetLayout(kind, flags, sources);
  }
  bool Shown(int32_t id) const { return dlg_->Item(id) && dlg_->Item(id)->IsVisible(); }
  // Shown comes first, so a missing item ends the check before IsEnabled. A hidden item is not
  // live even if its window is enabled.
  bool Live(int32_t id) const { return Shown(id) && dlg_->Item(id)->IsEnabled(); }
  std::string Text(int32_t id) const { return dlg_->Item(id)->GetText(); }
  // Changes a setting the way the interface does, commits it and pumps the messages, so the dialog
  // has reacted by the time this returns.
  static void Set(int32_t group, int32_t id, int32_t value) {
    UiSetControlById(group, id, value);
    CommitSettingChange(1);
    Pump();
  }
  // The groups shown, in order from the top.
  Groups ShownGroups() const {
    // The top comes first in each pair, so sorting orders by position and falls back to the group
    // number on a tie. Groups 0 and 3 with tops 90 and 10 give {3, 0}.
    std::vector<std::pair<int32_t, int32_t>> tops;
    for (int32_t g = 0; g < Dlg::kGroupCount; ++g)
      if (dlg_->GroupBox(g)->IsVisible()) tops.push_back({dlg_->GroupBox(g)->GetRect().top, g});
    std::sort(tops.begin(), tops.end());
    Groups groups;
    for (const auto& t : tops) groups.push_back(t.second);
    return groups;
  }

  // As a member it is built before SetUp and destroyed after TearDown, so the database starts and
  // ends within its lifetime.
  vantor::testing::TempRoot root_;
  Dlg* dlg_ = nullptr;
};

TEST_F(MeasSrcDialog, EachKindShowsItsGroupsAndSources) {
  using G = Dlg;
  // In the flags, 1 asks for the first edges group and 2 for the second, but the second also needs
  // two sources: flags 3 with one source shows kGroupEdges1 alone. Kind 0 ignores both. A source
  // count of -1 means the source is already given, so no list is shown.
  struct Case {
    const char* what;
    int32_t kind, flags, sources;
    Groups groups;
    int32_t source1;  // the setting the first list edits (-1: hidden)
    const char* source1Label;
    bool source2;
  } cases[] = {
      {"one source", 1, 1, 1, {G::kGroupMeasurement, G::kGroupEdges1}, 46, "Source", false},
      {"two sources", 1, 3, 2, {G::kGroupMeasurement, G::kGroupEdges1, G::kGroupEdges2}, 6, "Source 1", true},
      {"one source drops the second edges", 1, 3, 1, {G::kGroupMeasurement, G::kGroupEdges1}, 46, "Source", false},
      {"from one source to another", 2, 0, 2, {G::kGroupMeasurement, G::kGroupTo}, 6, "From Source 1", true},
      {"area", 3, 0, 1, {G::kGroupMeasurement, G::kGroupArea}, 46, "Source", false},
      {"rms", 4, 1, 1, {G::kGroupMeasurement, G::kGroupEdges1, G::kGroupArea, G::kGroupRmsType}, 46, "Source", false},
      {"jitter", 5, 0, 1, {G::kGroupMeasurement, G::kGroupJitterType}, 46, "Source", false},
      {"readout", 6, 0, 1, {G::kGroupMeasurement, G::kGroupReadout}, 46, "Source", false},
      {"n cycles", 7, 0, 1, {G::kGroupMeasurement, G::kGroupNCycle}, 46, "Source", false},
      {"clock", 8, 0, 1, {G::kGroupMeasurement, G::kGroupIdeal, G::kGroupUnits}, 46, "Source", false},
      {"peaks", 9, 0, 1, {G::kGroupMeasurement, G::kGroupPeak}, 46, "Source", false},
      {"eye", 10, 0, 1, {G::kGroupMeasurement, G::kGroupEye}, 46, "Source", false},
      {"delta time", 11, 3, 2,
       {G::kGroupMeasurement, G::kGroupEdges1, G::kGroupEdges2, G::kGroupDeltaTime}, 6, "Source 1", true},
      {"no kind", 0, 3, 1, {G::kGroupMeasurement}, -1, "", false},
      {"a given source", 1, 0, -1, {G::kGroupMeasurement}, -1, "Source", false},
  };
  Open(kVpp, 1, 0, 1);
  for (const Case& c : cases) {
    Relayout(kVpp, c.kind, c.flags, c.sources);
    // The first check reads the windows' real positions, the second the dialog's own list of what
    // it placed; the two must agree in content and in order.
    EXPECT_EQ(ShownGroups(), c.groups) << c.what;
    EXPECT_EQ(dlg_->PlacedGroups(), c.groups) << c.what;
    CScopeCtrl* list = dlg_->Item(Dlg::kSource1Id);
    EXPECT_EQ(list->IsVisible(), c.source1 >= 0) << c.what;
    // Records are compared by pointer, so the list must be bound to the very setting: 46 with one
    // source, 6 with two. A hidden list's binding is not checked.
    if (c.source1 >= 0)
      EXPECT_EQ(list->GetControlRecord(), FindControl(kGroupMeasureSetup, c.source1)) << c.what;
    EXPECT_EQ(Text(Dlg::kSource1LabelId), c.source1Label) << c.what;
    EXPECT_EQ(Shown(Dlg::kSource2Id), c.source2) << c.what;
    EXPECT_EQ(Shown(Dlg::kSource2LabelId), c.source2) << c.what;
    // Relayout passes no name, so the one given by Open has to survive every change of kind.
    EXPECT_EQ(Text(Dlg::kNameId), "Some Measurement") << c.what;
  }
  // The dialog answers for the source settings its list stands for, and N.
  struct Proxy {
    // An item of 0 means the dialog must answer null. The questions are asked in the layout of the
    // last case, where the source list and N are both hidden, so the answers must not depend on
    // what is visible.
    int32_t group, id, item;
  } proxies[] = {{35, 5, Dlg::kSource1Id}, {35, 6, Dlg::kSource1Id}, {35, 46, Dlg::kSource1Id},
                 {43, 25, Dlg::kSource1Id}, {35, 69, Dlg::kNId}, {35, 7, 0}};
  for (const Proxy& p : proxies) {
    sControl* record = FindControl(p.group, p.id);
    // A record the database does not hold is passed over.
    if (!record) continue;
    EXPECT_EQ(dlg_->GetControlForRecord(record), p.item ? dlg_->Item(p.item) : nullptr) << p.id;
  }
}

// Kind, flags and sources stay the same throughout, so the type alone picks the labels. The last
// case checks that the plain names come back after "Data" and "Clock".
TEST_F(MeasSrcDialog, SetupAndHoldTimesCallTheirSourcesDataAndClock) {
  struct Case {
    int32_t type;
    const char *first, *second;
  } cases[] = {{kSetupTime, "Data", "Clock"}, {kHoldTime, "Data", "Clock"}, {kDeltaTime, "Source 1", "Source 2"}};
  Open(kVpp, 1, 0, 2);
  for (const Case& c : cases) {
    Relayout(c.type, 1, 0, 2);
    EXPECT_EQ(Text(Dlg::kSource1LabelId), c.first) << c.type;
    EXPECT_EQ(Text(Dlg::kSource2LabelId), c.second) << c.type;
  }
}

TEST_F(MeasSrcDialog, StartCycleWaitsForThreeCycles) {
  // N is set before the dialog opens, so the opening layout itself has to apply the rule.
  Set(kGroupMeasureSetup, 69, 2);
  Open(kNCycleJitter, 7, 0, 1);
  // Makes sure the setting took the value; otherwise the checks below would be testing some other
  // N.
  ASSERT_EQ(GetControlInt(kGroupMeasureSetup, 69), 2);
  EXPECT_TRUE(Shown(Dlg::kStartCycleId));
  EXPECT_FALSE(Live(Dlg::kStartCycleId));
  EXPECT_FALSE(Live(Dlg::kStartCycleLabelId));
  // A change of N lays the open dialog out again.
  Set(kGroupMeasureSetup, 69, 3);
  ASSERT_EQ(GetControlInt(kGroupMeasureSetup, 69), 3);
  EXPECT_TRUE(Live(Dlg::kStartCycleId));
  EXPECT_TRUE(Live(Dlg::kStartCycleLabelId));
}

// The table's rules: clock TIE edits kNominalId and data TIE kSecondRateId; the automatic setting
// greys the rate and its label; mode 2 hides the automatic item. In mode 2, method 0 adds the loop
// bandwidth, while method 1 leaves just the radio button and kSeeSerialId.
TEST_F(MeasSrcDialog, TheIdealFrequencyGroupFollowsTheClockSettings) {
  using D = Dlg;
  enum { H = 0, G = 1, L = 3 };  // hidden, greyed, live
  struct Case {
    const char* what;
    int32_t type, mode, fixed, method;
    const char* title;
    const char* nominalLabel;
    int32_t radio, automatic, nominalLabelState, nominal, second, loopLabel, loop, seeSerial;
  } cases[] = {
      {"clock TIE", kClockTie, 1, 0, 0, "Ideal Clock Frequency", "Nominal Clock Frequency", H, L, L, L, H, H, H, H},
      {"clock TIE, automatic", kClockTie, 1, 1, 0, "Ideal Clock Frequency", "Nominal Clock Frequency", H, L, G, G, H, H, H, H},
      {"data TIE, constant", kDataTie, 1, 0, 0, "Ideal Data Rate", "Nominal Data Rate", L, L, L, H, L, H, H, H},
      {"data TIE, constant, automatic", kDataTie, 1, 1, 0, "Ideal Data Rate", "Nominal Data Rate", L, L, G, H, G, H, H, H},
      {"data TIE, variable, first order", kDataTie, 2, 0, 0, "Ideal Data Rate", "Nominal Data Rate", L, H, L, H, L, L, L, H},
      {"data TIE, variable, other method", kDataTie, 2, 0, 1, "Ideal Data Rate", "Nominal Data Rate", L, H, H, H, H, H, H, L},
  };
  // Hidden is tested first because Live is false for a hidden item too, which would otherwise be
  // taken for greyed.
  const auto state = [&](int32_t id) { return !Shown(id) ? H : Live(id) ? L : G; };
  Open(kClockTie, 8, 0, 1);
  for (const Case& c : cases) {
    SetControlIntById(kGroupMeasureSetup, 107, c.mode);
    SetControlIntById(kGroupMeasureSetup, 129, c.fixed);
    SetControlIntById(kGroupMeasureSetup, 121, c.method);
    // If a setting does not hold the case's value, the case is reported and skipped, and the
    // remaining ones still run.
    if (GetControlInt(kGroupMeasureSetup, 107) != c.mode || GetControlInt(kGroupMeasureSetup, 121) != c.method) {
      ADD_FAILURE() << c.what << ": the settings refused the case";
      continue;
    }
    // The layout depends on the settings just written, so it has to come after them.
    Relayout(c.type, 8, 0, 1);
    EXPECT_EQ(dlg_->GroupBox(D::kGroupIdeal)->GetText(), c.title) << c.what;
    EXPECT_EQ(Text(D::kNominalLabelId), c.nominalLabel) << c.what;
    EXPECT_EQ(state(D::kIdealClockId), c.radio) << c.what;
    EXPECT_EQ(state(D::kAutomaticId), c.automatic) << c.what;
    EXPECT_EQ(state(D::kNominalLabelId), c.nominalLabelState) << c.what;
    EXPECT_EQ(state(D::kNominalId), c.nominal) << c.what;
    EXPECT_EQ(state(D::kSecondRateId), c.second) << c.what;
    EXPECT_EQ(state(D::kLoopBandwidthLabelId), c.loopLabel) << c.what;
    EXPECT_EQ(state(D::kLoopBandwidthId), c.loop) << c.what;
    EXPECT_EQ(state(D::kSeeSerialId), c.seeSerial) << c.what;
  }
  // Any other kind hides the group's every item.
  Relayout(kVpp, 1, 0, 1);
  // The last case left kIdealClockId and kSeeSerialId live, so at least these two really have to
  // change to hidden.
  for (int32_t id : {D::kIdealClockId, D::kAutomaticId, D::kNominalLabelId, D::kNominalId, D::kSecondRateId,
                     D::kLoopBandwidthLabelId, D::kLoopBandwidthId, D::kSeeSerialId})
    EXPECT_FALSE(Shown(id)) << id;
}

TEST_F(MeasSrcDialog, GroupsStackFourPixelsApartWithTheButtonsBelowAndTheDialogFitted) {
  struct Case {
    // The kinds alternate between many groups and few, so the stack has to grow and shrink, with
    // the buttons and the dialog's height following.
    int32_t kind, flags, sources;
  } cases[] = {{11, 3, 2}, {1, 0, 1}, {9, 1, 1}, {8, 1, 1}, {11, 0, 2}};
  Open(kDeltaTime, 1, 0, 1);
  for (const Case& c : cases) {
    Relayout(kDeltaTime, c.kind, c.flags, c.sources);
    const Groups groups = ShownGroups();
    // The checks below use groups.back(), which is undefined on an empty vector.
    ASSERT_FALSE(groups.empty());
    for (size_t k = 1; k < groups.size(); ++k)
      EXPECT_EQ(dlg_->GroupBox(groups[k])->GetRect().top,
                dlg_->GroupBox(groups[k - 1])->GetRect().bottom + Dlg::kGroupGap)
          << c.kind << " group " << groups[k];
    // A group moves as a whole: its items keep their places in it.
    for (int32_t g : groups) {
      const RECT box = dlg_->GroupBox(g)->GetRect();
      // The home rectangle is the place that offsets are measured from. If a box's home top is 100
      // and it now stands at 40, an item with home top 120 must be at 60.
      const RECT home = dlg_->GroupBox(g)->GetHomeRect();
      for (int32_t id : {Dlg::kFromEdgeId, Dlg::kEdges1Id, Dlg::kPeakLevelId}) {
        CScopeCtrl* item = dlg_->Item(id);
        // The same three items are tried against every group. One counts as belonging to this box
        // only if it is visible and its top lies within the box.
        if (!item->IsVisible() || item->GetRect().top < box.top || item->GetRect().top > box.bottom) continue;
        EXPECT_EQ(item->GetRect().top - box.top, item->GetHomeRect().top - home.top) << c.kind << " " << id;
      }
    }
    const int32_t last = dlg_->GroupBox(groups.back())->GetRect().bottom;
    const RECT ok = dlg_->StdButton(IDOK)->GetRect();
    EXPECT_EQ(ok.top, last + Dlg::kGroupGap) << c.kind;
    EXPECT_EQ(dlg_->StdButton(IDCANCEL)->GetRect().top, ok.top) << c.kind;
    RECT client{};
    ui::GetClientRect(dlg_->Hwnd(), &client);
    // The client area has to end one gap below the OK button, so a dialog left at the height of a
    // taller layout fails here.
    EXPECT_EQ(client.bottom - client.top, ok.bottom + Dlg::kGroupGap) << c.kind;
  }
}

TEST_F(MeasSrcDialog, TheSourcesColourThePicture) {
  // Both sources start at 0, so the first case's source 1 is a real change.
  SetControlIntById(kGroupMeasureSetup, 46, 0);
  SetControlIntById(kGroupMeasureSetup, 7, 0);
  Open(kDeltaTime, 11, 0, 2);
  // Held by reference, so the pixels read in each case are those of the dialog's current picture,
  // not of a copy.
  const CScopeBitmap& bitmap = dlg_->Picture().Bitmap();
  ASSERT_TRUE(bitmap.IsLoaded());
  // A pixel of each trace in the picture (source 1 along the top, source 2 along the bottom).
  const auto pixel = [&](int32_t x, int32_t y) { return bitmap.Pixels()->GetPixel(x, y); };
  const auto colour = [](int32_t signal) { return g_ScopePalette.GetColor(GetSignalColorIndex(signal)); };
  struct Case {
    // The first two cases swap the sources, which shows that each trace follows its own; the third
    // gives both traces one colour.
    int32_t source1, source2;
  } cases[] = {{1, 0}, {0, 1}, {1, 1}};
  for (const Case& c : cases) {
    Set(kGroupMeasureSetup, 46, c.source1);
    Set(kGroupMeasureSetup, 7, c.source2);
    ASSERT_EQ(GetControlInt(kGroupMeasureSetup, 46), c.source1);
    // The sources' colours must arrive in two places: palette entries 65 and 66, and the pixels of
    // the loaded picture. A new palette entry alone would leave the old picture on screen.
    EXPECT_EQ(g_ScopePalette.GetColor(65), colour(c.source1)) << c.source1;
    EXPECT_EQ(g_ScopePalette.GetColor(66), colour(c.source2)) << c.source2;
    EXPECT_EQ(pixel(2, 13), colour(c.source1)) << c.source1 << " " << c.source2;
    EXPECT_EQ(pixel(2, 28), colour(c.source2)) << c.source1 << " " << c.source2;
  }
  // A one-source measurement leaves the second trace in its own colour.
  Relayout(kVpp, 1, 0, 1);
  dlg_->OnControlChanged(nullptr);
  // Setting 46 is still 1 from the last case, so the first trace must keep that colour in the
  // one-source layout too.
  EXPECT_EQ(pixel(2, 13), colour(1));
}

// The value fields show their settings' values: the delta time's edge numbers, the cycle count.
TEST_F(MeasSrcDialog, TheValueFieldsShowTheirSettings) {
  // These values are written before the opening, so the fields must pick them up when first shown.
  // The later calls to Set check that an open dialog follows a change.
  SetControlIntById(kGroupMeasureSetup, 36, 2);
  SetControlIntById(kGroupMeasureSetup, 40, 3);
  Open(kDeltaTime, 11, 0, 2);
  EXPECT_EQ(Text(Dlg::kFromEdgeId), "2");
  EXPECT_EQ(Text(Dlg::kToEdgeId), "3");
  Set(kGroupMeasureSetup, 40, 5);
  EXPECT_EQ(Text(Dlg::kToEdgeId), "5");
  Relayout(kNCycleJitter, 7, 0, 1);
  Set(kGroupMeasureSetup, 69, 4);
  EXPECT_EQ(Text(Dlg::kNId), "4");
}

TEST_F(MeasSrcDialog, OkAndCancelTakeTheGeneralPurposeMarkerAway) {
  // Each pass opens the dialog again, so the marker has to come back to 1 after the first button
  // took it to 0.
  for (int32_t button : {IDOK, IDCANCEL}) {
    Open(kVpp, 3, 0, 1);
    ASSERT_TRUE(dlg_->IsOpen());
    // Open modeless, the marker shows the measurement's source and level.
    EXPECT_EQ(GetControlInt(kGroupMarkers, kMarkerGeneralStateId), 1) << button;
    // Calls the button's handler directly, so no mouse or key message is involved.
    dlg_->OnStdButton(dlg_->StdButton(button), button);
    Pump();
    EXPECT_EQ(GetControlInt(kGroupMarkers, kMarkerGeneralStateId), 0) << button;
    EXPECT_FALSE(dlg_->IsOpen()) << button;
  }
}

// The view's side of the menu road: every usable source offered, the dialog's answer given.
class cMenuRoadNeighbours final : public cViewNeighbours {
 public:
  sSignalSet UsableMeasurementSources(int32_t, const sSignalSet& selectable) override { return selectable; }
  // Notes how the dialog was prepared, without opening it, and returns the chosen answer at once,
  // so the menu's road runs on with no user. Another class of dialog is not recorded, and the test
  // then fails on the count of seen.
  int32_t OpenDialog(int32_t id, int32_t mode) override {
    auto* dlg = dynamic_cast<Dlg*>(g_pDlgMgr->GetDialog(id));
    if (dlg) seen.push_back({dlg->Kind(), dlg->Flags(), dlg->SourceCount(), dlg->PictureType(), dlg->MeasurementName()});
    (void)mode;
    return answer;
  }
  // Packs group and id into one number: (35, 48) becomes 35048. This is unambiguous while ids stay
  // below 1000.
  void PressControl(int32_t group, int32_t id) override { presses.push_back(group * 1000 + id); }

  // The field order must match the braces in OpenDialog, which fill it by position.
  struct sSeen {
    int32_t kind, flags, sources, type;
    std::string name;
  };
  std::vector<sSeen> seen;
  std::vector<int32_t> presses;
  int32_t answer = IDCANCEL;
};

TEST_F(MeasSrcDialog, TheMenuLaysTheDialogOutForTheMeasurementAndPlacesItOnOk) {
  auto owned = std::make_unique<cMenuRoadNeighbours>();
  // The plain pointer is taken before the move, since owned is empty afterwards. It serves to set
  // the answer and read the records while the object is installed.
  cMenuRoadNeighbours* n = owned.get();
  InstallViewNeighbours(std::move(owned));
  struct Case {
    int32_t type, answer;
    int32_t kind, sources;
    // An empty name means that the exact text is not compared; the check of capitals still
    // applies.
    const char* name;
    bool placed;
  } cases[] = {{kDeltaTime, IDCANCEL, 11, 2, "", false},
               {kDeltaTime, IDOK, 11, 2, "", true},
               {kNCycleJitter, IDOK, 7, 1, "", true},
               {100, IDOK, 5, 1, "Jitter", true}};
  for (const Case& c : cases) {
    // Records are cleared for each case, so the counts below belong to one menu call.
    n->seen.clear();
    n->presses.clear();
    n->answer = c.answer;
    AddMeasurementFromMenu(c.type, -1);
    // Exactly one preparation is expected, and the check is fatal because seen[0] is read next.
    ASSERT_EQ(n->seen.size(), 1u) << c.type;
    EXPECT_EQ(n->seen[0].kind, c.kind) << c.type;
    EXPECT_EQ(n->seen[0].sources, c.sources) << c.type;
    EXPECT_EQ(n->seen[0].type, c.type) << c.type;
    EXPECT_EQ(n->seen[0].flags, GetMarkerTrackMode(c.type)) << c.type;
    if (*c.name) EXPECT_EQ(n->seen[0].name, c.name) << c.type;
    // Each word of the definition's name starts in upper case.
    for (size_t k = 0; k < n->seen[0].name.size(); ++k)
      if (k == 0 || n->seen[0].name[k - 1] == ' ')
        EXPECT_FALSE(std::islower(static_cast<unsigned char>(n->seen[0].name[k]))) << n->seen[0].name;
    // OK must lead to a single press of (35, 48), and Cancel to none.
    EXPECT_EQ(n->presses, c.placed ? std::vector<int32_t>{35048} : std::vector<int32_t>{}) << c.type;
  }
  // Takes the recording object out again, so that later tests do not run with it; n is not used
  // past this point.
  InstallViewNeighbours(nullptr);
}

// Nothing is pressed here. The test compares bindings: the button and both lists must hold the
// same records that the menu's road uses.
TEST_F(MeasSrcDialog, InternalMeasStartsTheMeasurementOfItsSettingsAsTheMenuDoes) {
  ASSERT_EQ(g_pDlgMgr->OpenDialog(kMeasInternalDialogId, 0, cDlgMgr::kModeless, 0, 0), 1);
  Pump();
  auto* internal = dynamic_cast<CMeasInternalDlg*>(g_pDlgMgr->GetOpenDialog(kMeasInternalDialogId));
  ASSERT_NE(internal, nullptr);
  // The menu places a measurement by pressing (35, 48) with the type and source set; so does the
  // button, over the type and source its lists edit.
  EXPECT_EQ(internal->Start().GetControlRecord(), FindControl(kGroupMeasureSetup, 48));
  EXPECT_EQ(internal->Type().GetControlRecord(), FindControl(kGroupMeasureSetup, 13));
  EXPECT_EQ(internal->Source().GetControlRecord(), FindControl(kGroupMeasureSetup, 5));
}

}  // namespace meas_src_dlg_test
}  // namespace dialog_test
