// The Velmar "Acquisition Setup" dialog over test records of the acquisition and trigger groups:
// the states that follow the trigger's advanced mode, the averaging switch and the enhanced
// bandwidth, and the layout that grows for the bandwidth note.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "gui/tests/dialog_picture.h"
#include "gui/tests/dialog_test_kit.h"
#include "gui/velmar_acquire_dlg.h"
#include "settings/tests/control_test_kit.h"
#include "platform/ui/gfx_font.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "platform/ui/window.h"
#include "settings/acquisition_settings.h"
#include "settings/control_values.h"
#include "settings/settings_bracket.h"
#include "trigger/model/trig_common.h"
#include "trigger/model/trig_group.h"

namespace dialog_test {
namespace velmar_acquire_dlg_test {

using Dlg = CVelmarAcquireDlg;
using trig_detail::kAdvanced;
using trig_detail::kEdge;
using trig_detail::kGlitch;
// The record values of both mode choices, also used as the radios column of the trigger test's
// case table.
constexpr int32_t kAutomatic = 1, kManual = 0;

// A trigger choice written in place, given back afterwards.
struct TriggerChoice {
  // Members initialise in declaration order, so current must stay declared before saved, whose
  // initialiser reads through it. The lookup is dereferenced unchecked: build one only once the
  // database holds that trigger record.
  explicit TriggerChoice(int32_t id)
      : current(FindControl(kGroupTrigger, id)->value->oneofn.current), saved(*current) {}
  // Runs on an early return from a failed ASSERT too, so a changed trigger mode doesn't reach
  // later tests.
  ~TriggerChoice() { *current = saved; }
  int32_t* current;
  int32_t saved;
};

// Puts its own acquisition records over the started database and leaves the trigger group as the
// instrument has it, which is why trigger values need TriggerChoice to restore them.
class VelmarAcquireDialog : public DialogTest {
 protected:
  void SetUp() override {
    settings_test::StartDatabase();
    DialogTest::SetUp();
    acq_.AddNumber(kAcqSampleRate, kSubtypeDouble, 1, 2e10, 1e9, 1e9);
    rateMode_ = acq_.AddChoice(kAcqRateMode, {kAutomatic, kManual});
    acq_.AddNumber(kAcqMemoryDepth, kSubtypeDouble, 1, 1e8, 1e6, 1e6);
    depthMode_ = acq_.AddChoice(kAcqDepthMode, {kAutomatic, kManual});
    averaging_ = acq_.AddChoice(kAcqAveraging, {0, 1});
    acq_.AddContinuous(kAcqAverageCount, 1, 4096, 16, 16);
    bandwidthMode_ = acq_.AddChoice(kAcqEnhancedBandwidth, {0, 1, 2});
    bandwidth_ = acq_.AddNumber(kAcqFilterBandwidth, kSubtypeDouble, 1e9, 1.3e10, 6e9, 6e9);
    acq_.Install();
  }
  // Gives null when the dialog is absent, of another class or not open, so callers assert on the
  // result before using it. Pumping first lets queued messages finish.
  Dlg* Open() {
    g_pDlgMgr->OpenDialog(Dlg::kDialogId, 0, cDlgMgr::kModeless, -1, 0);
    ui::testkit::PumpUntilIdle();
    auto* dlg = dynamic_cast<Dlg*>(g_pDlgMgr->GetDialog(Dlg::kDialogId));
    return dlg && dlg->IsOpen() ? dlg : nullptr;
  }
  // Goes through the user-interface setter, unlike TriggerChoice's raw write, and then drains the
  // messages, so an open dialog can be checked straight after the call.
  static void Set(sControl* record, int32_t value) {
    UiSetControlById(record->group, record->id, value);
    ui::testkit::PumpUntilIdle();
  }
  // An entry's state as the user meets it: a read-only entry stays shown and enabled.
  static int32_t EntryState(const CScopeContinuous& entry) {
    return entry.IsReadOnly() ? Dlg::kReadOnly : entry.ShowState();
  }
  static int32_t Height(const RECT& r) { return r.bottom - r.top; }
  static int32_t WindowHeight(Dlg* dlg) {
    RECT r{};
    ui::GetWindowRect(dlg->Hwnd(), &r);
    return Height(r);
  }

  TestGroup acq_{kGroupAcquisition};
  // Only the records that tests change or read back are kept; SetUp assigns them, and they hold
  // nothing usable before it.
  sControl *rateMode_, *depthMode_, *averaging_, *bandwidthMode_, *bandwidth_;
};

// Notes need both the advanced mode and sub-mode 5. The edge case with 5 left in the sub-mode
// shows no notes and, with manual radios, enabled entries. Without the notes the radios decide:
// automatic makes both entries read-only.
TEST_F(VelmarAcquireDialog, TheTriggersAdvancedModeFiveFixesDepthAndRateWhateverTheRadiosSay) {
  struct Case {
    int32_t trigMode, advMode, radios;
    bool notes;
    int32_t entries;
  } cases[] = {
      {kAdvanced, 5, kManual, true, Dlg::kReadOnly},    {kAdvanced, 5, kAutomatic, true, Dlg::kReadOnly},
      {kAdvanced, 4, kManual, false, Dlg::kEnabled},    {kEdge, 5, kManual, false, Dlg::kEnabled},
      {kEdge, 0, kAutomatic, false, Dlg::kReadOnly},
  };
  // Declared outside the loop so that the values saved are those from before the first case.
  TriggerChoice trigMode(kTrigMode), advMode(kTrigAdvMode);
  for (const Case& c : cases) {
    // The sub-mode as the trigger model holds it, whichever sub-modes this model offers.
    *trigMode.current = c.trigMode;
    *advMode.current = c.advMode;
    // Trigger and radios are all written before Open, because the raw trigger writes notify nobody
    // and the dialog has to find them when it opens.
    Set(depthMode_, c.radios);
    Set(rateMode_, c.radios);
    // Confirms that the record took the radio's value; otherwise a refused write would look like a
    // wrong entry state below.
    ASSERT_EQ(TestGroup::ValueOf(depthMode_), c.radios);
    Dlg* dlg = Open();
    ASSERT_NE(dlg, nullptr);
    const std::string at = std::to_string(c.trigMode) + "/" + std::to_string(c.advMode) + "/" +
                           std::to_string(c.radios);
    EXPECT_EQ(dlg->DepthNote().ShowState(), c.notes ? Dlg::kEnabled : Dlg::kHidden) << at;
    EXPECT_EQ(dlg->RateNote().ShowState(), c.notes ? Dlg::kEnabled : Dlg::kHidden) << at;
    EXPECT_EQ(EntryState(dlg->Depth()), c.entries) << at;
    EXPECT_EQ(EntryState(dlg->Rate()), c.entries) << at;
    // Closing here makes the next case a new opening over its own trigger values.
    g_pDlgMgr->CloseDialog(Dlg::kDialogId, IDCANCEL);
    ui::testkit::PumpUntilIdle();
  }
}

TEST_F(VelmarAcquireDialog, AveragingOffGreysTheCountAndOnEnablesIt) {
  Dlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  // The last 1 follows a 0, so enabling is also checked from the greyed state.
  for (const int32_t on : {1, 0, 1}) {
    Set(averaging_, on);
    const int32_t state = on ? Dlg::kEnabled : Dlg::kGreyed;
    EXPECT_EQ(dlg->AverageCountTitle().ShowState(), state) << on;
    EXPECT_EQ(EntryState(dlg->AverageCount()), state) << on;
  }
}

TEST_F(VelmarAcquireDialog, TheBandwidthNoteShowsFromSevenPointSevenFiveGigahertzAndTheDialogGrowsForIt) {
  Dlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  // It opens at the template's size, less the note below the sampling rate.
  const int32_t plain = WindowHeight(dlg);
  // An empty rectangle would make the height comparisons meaningless, and equal heights would hide
  // a dialog that never grows.
  ASSERT_GT(Height(dlg->NoNoteRect()), 0);
  EXPECT_EQ(plain, Height(dlg->NoNoteRect()));
  ASSERT_GT(Height(dlg->FullLayoutRect()), Height(dlg->NoNoteRect()));
  RECT r{};
  ui::GetWindowRect(dlg->Hwnd(), &r);
  // The short layout already has the full layout's width; only the height differs between them.
  EXPECT_EQ(r.right - r.left, dlg->FullLayoutRect().right - dlg->FullLayoutRect().left);
  EXPECT_GT(r.right - r.left, 0);
  struct Case {
    double value;
    bool note;
  } cases[] = {{7.75e9, true}, {7.7e9, false}, {1.2e10, true}, {6e9, false}};
  // The values alternate across the limit, so every step flips the note: 7.75e9 shows it, 7.7e9
  // hides it and shrinks the window, 1.2e10 grows it again, 6e9 returns it to the plain height.
  for (const Case& c : cases) {
    UiSetControlDouble(bandwidth_, c.value);
    ui::testkit::PumpUntilIdle();
    // Compared as floats to allow for rounding; a value the record had limited would stop the test
    // here.
    ASSERT_FLOAT_EQ(static_cast<float>(GetControlDouble(kGroupAcquisition, kAcqFilterBandwidth)),
                    static_cast<float>(c.value));
    EXPECT_EQ(dlg->BandwidthNote().ShowState(), c.note ? Dlg::kEnabled : Dlg::kHidden) << c.value;
    EXPECT_EQ(dlg->FullLayout(), c.note) << c.value;
    EXPECT_EQ(WindowHeight(dlg), c.note ? Height(dlg->FullLayoutRect()) : plain) << c.value;
  }
  // The increased-bandwidth mode greys the value; the others let it be typed.
  for (const int32_t mode : {1, 0, 2}) {
    // Mode 1 comes first so that 0 has to undo the greying.
    Set(bandwidthMode_, mode);
    EXPECT_EQ(EntryState(dlg->Bandwidth()), mode == 1 ? Dlg::kGreyed : Dlg::kEnabled) << mode;
  }
}

}  // namespace velmar_acquire_dlg_test
}  // namespace dialog_test

namespace dialog_test {
namespace velmar_acquire_dlg_test {

// Installs no test group, so the dialog meets the database's own acquisition records.
class VelmarAcquireOwnRecords : public DialogTest {
 protected:
  void SetUp() override {
    settings_test::StartDatabase();
    DialogTest::SetUp();
  }
};

TEST_F(VelmarAcquireOwnRecords, ItOpensOverTheInstrumentsOwnAcquisitionSettings) {
  g_pDlgMgr->OpenDialog(Dlg::kDialogId, 0, cDlgMgr::kModeless, -1, 0);
  ui::testkit::PumpUntilIdle();
  auto* dlg = dynamic_cast<Dlg*>(g_pDlgMgr->GetDialog(Dlg::kDialogId));
  ASSERT_NE(dlg, nullptr);
  EXPECT_TRUE(dlg->IsOpen());
  // Compares addresses: the radio must be bound to the very record the database finds.
  EXPECT_EQ(dlg->DepthMode().GetControlRecord(), FindControl(kGroupAcquisition, kAcqDepthMode));
}

}  // namespace velmar_acquire_dlg_test
}  // namespace dialog_test

namespace dialog_test {
namespace velmar_acquire_dlg_test {

// Every check and radio caption fits its button (the dialog's font, after the box and its gap),
// no two buttons overlap, and the context help button shows its picture.
TEST_F(VelmarAcquireDialog, CaptionsFitAndNoButtonsOverlap) {
  // Pixels taken before the caption starts: a 60-pixel caption needs a button at least 77 wide.
  constexpr int kBoxAndGap = 13 + 4;
  Dlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  const gfx::Font& font = gfx::GetFont(gfx::FontId::kDialog);
  struct Item {
    int32_t id;
    // False for push buttons, which skip the caption measurement but still take part in the
    // overlap check.
    bool hasBox;
  } items[] = {
      {Dlg::kDepthModeId, true},      {Dlg::kDepthManualId, true},        {Dlg::kAveragingId, true},
      {Dlg::kRateModeId, true},       {Dlg::kRateManualId, true},         {Dlg::kSinXId, true},
      {Dlg::kPeakDetectId, true},     {Dlg::kBandwidthModeId, true},      {Dlg::kBandwidthIncreasedId, true},
      {Dlg::kBandwidthReductionId, true}, {IDOK, false}, {kHelpButtonId, false}, {kContextHelpButtonId, false},
  };
  std::vector<std::pair<int32_t, RECT>> rects;
  for (const Item& item : items) {
    const HWND w = ui::GetDlgItem(dlg->Hwnd(), item.id);
    ASSERT_NE(w, HWND()) << item.id;
    RECT r{};
    ui::GetWindowRect(w, &r);
    if (item.hasBox) {
      int width = kBoxAndGap;
      // The cast keeps characters above 127 from becoming negative where char is signed.
      for (const char c : ui::GetWindowTextString(w)) width += font.Advance(static_cast<uint8_t>(c));
      EXPECT_LE(width, r.right - r.left) << ui::GetWindowTextString(w);
    }
    // Strict comparisons let buttons touch: one ending at x = 100 and another starting at 100
    // don't overlap. Each button is compared with those before it, so every pair is met once.
    for (const auto& [other, o] : rects)
      EXPECT_FALSE(r.left < o.right && o.left < r.right && r.top < o.bottom && o.top < r.bottom)
          << item.id << " overlaps " << other;
    rects.emplace_back(item.id, r);
  }
  const CScopeButton* contextHelp = dlg->StdButton(kContextHelpButtonId);
  ASSERT_NE(contextHelp, nullptr);
  EXPECT_EQ(contextHelp->ImageId(), kContextHelpImage);
}

// The dialog as it opens over its default settings.
TEST_F(VelmarAcquireDialog, TheDialogIsGolden) {
  Dlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  const auto [size, crc] = DialogPicture(*dlg, "velmar_acquire");
  // Size and checksum belong to one picture, so an intended change of appearance, or of the values
  // SetUp installs, means renewing both together.
  constexpr size_t kGoldenSize = 5326;
  constexpr uLong kGoldenCrc = 2340805774u;
  EXPECT_EQ(size, kGoldenSize);
  EXPECT_EQ(crc, kGoldenCrc);
}

}  // namespace velmar_acquire_dlg_test
}  // namespace dialog_test
