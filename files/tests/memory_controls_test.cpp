// The waveform memory group's controls over the memories the file layer stores and loads.
#include "settings/memory_controls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>

#include "core/source_names.h"
#include "core/user_messages.h"
#include "files/tests/wfm_signal_fixture.h"
#include "files/waveform_memories.h"
#include "measure/measure_engine_if.h"
#include "measure/meas_definitions.h"
#include "settings/channel_groups.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/files_group.h"
#include "settings/setup_summary.h"

namespace memory_controls_test {

constexpr int32_t kChannel1 = 0;
constexpr int32_t kGroup = kGroupFiles;

bool Active(int32_t n) {
  const std::vector<int32_t> active = ActiveUserMessages();
  return std::find(active.begin(), active.end(), n) != active.end();
}

// Which signals count as shown.
class cShown final : public cSetupSummaryNeighbours {
 public:
  explicit cShown(std::set<int32_t> ids) : ids_(std::move(ids)) {}
  int32_t IsSignalDisplayed(int32_t signal) override { return ids_.count(signal) ? 1 : 0; }

 private:
  std::set<int32_t> ids_;
};

double Query(int32_t id) {
  sControlRequest r{};
  r.queryFlags = kQueryBinary;
  EXPECT_EQ(QueryControl(FindControl(kGroup, id), &r), 0);
  return r.value.d;
}

class MemoryControlsTest : public WfmSignalTest {
 protected:
  void SetUp() override {
    WfmSignalTest::SetUp();
    InstallFilesGroupNeighbours(MakeMemoryFilesGroupNeighbours());
    InitControlDescriptors();
    BuildAllControlGroups();
    SetMemoryOffsetTracking(0);
  }
  void TearDown() override {
    InstallSetupSummaryNeighbours(nullptr);
    InstallFilesGroupNeighbours(nullptr);
    WfmSignalTest::TearDown();
  }

  // Channel 1 with 300 points over 8 V centred on 0.5 V and 300 us starting at 0.
  cScopeSignal* Channel() {
    cScopeSignal* s = Script(kChannel1, 300);
    s->SetVerticalRange(8.0, kContextCurrent);
    s->SetVerticalCentre(0.5, kContextCurrent);
    s->SetHorizontalSpan(300e-6, kContextWindow1);
    s->SetHorizontalStart(0.0, kContextWindow1);
    return s;
  }

  static double D(int32_t id) { return GetControlDouble(kGroup, id); }
};

TEST_F(MemoryControlsTest, TheStoreControlFillsTheChosenMemoryAndItsControls) {
  Channel();
  MemoryGroupRecord()->saveSource = kChannel1;
  MemoryGroupRecord()->storeDestination = 2;
  MemoryGroupRecord()->storeRange = 0;
  PressControlById(kGroup, kMemCtlStore);
  EXPECT_EQ(root.ReadFile("drives/c/scope/memories/memory3.wfm").size(), 296u + 600u);
  const cScopeSignal* m = g_pSignalMgr->Signal(kFirstMemory + 2);
  EXPECT_EQ(m->GetLastIndex(kContextCurrent), 299);
  // The memory's controls follow its record, and the stored memory is shown.
  EXPECT_DOUBLE_EQ(D(kMemCtlVerticalScale + 2), 1.0);
  EXPECT_DOUBLE_EQ(D(kMemCtlVerticalOffset + 2), 0.5);
  EXPECT_DOUBLE_EQ(D(kMemCtlHorizontalScale + 2), 30e-6);
  EXPECT_DOUBLE_EQ(D(kMemCtlHorizontalPosition + 2), 150e-6);
  EXPECT_EQ(GetControlInt(kGroup, kMemCtlDisplay + 2), 1);
  EXPECT_EQ(GetControlInt(kGroup, kMemCtlStoreDestination), 2);

  // Its scale and position controls move the memory's trace.
  SetControlDoubleById(kGroup, kMemCtlVerticalScale + 2, 0.25);
  SetControlDoubleById(kGroup, kMemCtlHorizontalScale + 2, 10e-6);
  SetControlDoubleById(kGroup, kMemCtlHorizontalPosition + 2, 50e-6);
  EXPECT_DOUBLE_EQ(m->GetVerticalRange(kContextCurrent), 2.0);
  EXPECT_DOUBLE_EQ(m->GetVerticalCentre(kContextCurrent), 0.5);
  EXPECT_DOUBLE_EQ(m->GetHorizontalSpan(kContextWindow1), 100e-6);
  EXPECT_DOUBLE_EQ(m->GetHorizontalStart(kContextWindow1), 0.0);

  // Control 49 turns every shown memory off; a reset to defaults deletes the files.
  PressControlById(kGroup, kMemCtlAllOff);
  EXPECT_EQ(GetControlInt(kGroup, kMemCtlDisplay + 2), 0);
  ResetGroup(kGroup, 1);
  EXPECT_EQ(root.ReadFile("drives/c/scope/memories/memory3.wfm"), "");
  EXPECT_EQ(m->GetAcquiredDataCount(), 0);
}

// A reset to defaults (the default setup behind *RST) empties the memories and puts every setting
// of the group back: an emptied memory is no longer shown, its scale is the default one, and the
// transfer reads channel 1 over the whole record as MSBFirst ASCii.
TEST_F(MemoryControlsTest, AResetToDefaultsHidesTheEmptiedMemoriesAndPutsTheSettingsBack) {
  Channel();
  MemoryGroupRecord()->saveSource = kChannel1;
  MemoryGroupRecord()->storeDestination = 1;
  PressControlById(kGroup, kMemCtlStore);
  ASSERT_EQ(GetControlInt(kGroup, kMemCtlDisplay + 1), 1);
  constexpr int32_t kFormat = 32, kByteOrder = 28;
  SetOneOfNById(kGroup, kMemCtlTransferSource, kFirstMemory + 1);
  SetOneOfNById(kGroup, kMemCtlTransferView, 1);
  SetOneOfNById(kGroup, kFormat, 2);
  SetOneOfNById(kGroup, kByteOrder, 1);
  ResetGroup(kGroup, 1);
  const struct {
    int32_t id, value;
  } choices[] = {{kMemCtlDisplay + 1, 0},    {kMemCtlTransferSource, kChannel1},
                 {kMemCtlTransferView, 0},   {kFormat, 0},
                 {kByteOrder, 0},            {kMemCtlStoreRange, 1}};
  for (const auto& c : choices) EXPECT_EQ(GetControlInt(kGroup, c.id), c.value) << c.id;
  EXPECT_DOUBLE_EQ(D(kMemCtlVerticalScale + 1), 0.1);
  EXPECT_DOUBLE_EQ(D(kMemCtlHorizontalScale + 1), 1e-6);
  EXPECT_EQ(g_pSignalMgr->Signal(kFirstMemory + 1)->GetAcquiredDataCount(), 0);
}

TEST_F(MemoryControlsTest, AnEmptyMemoryStaysOffWithMessage41) {
  UpdateActiveMessages(0);
  SetControlIntById(kGroup, kMemCtlDisplay + 1, 1);
  EXPECT_EQ(GetControlInt(kGroup, kMemCtlDisplay + 1), 0);
  EXPECT_TRUE(Active(41));
}

TEST_F(MemoryControlsTest, ARecalledSetupFindsItsEmptyMemoriesOffAndTheFilledOnesOn) {
  Channel();
  MemoryGroupRecord()->saveSource = kChannel1;
  MemoryGroupRecord()->storeDestination = 1;
  PressControlById(kGroup, kMemCtlStore);
  // The recalled record had memories 1 and 2 on; only memory 2 holds a waveform.
  const struct {
    int32_t memory, on;
  } kAfterRecall[] = {{0, 0}, {1, 1}};
  for (const auto& m : kAfterRecall) {
    const sControl* display = FindControl(kGroup, kMemCtlDisplay + m.memory);
    *display->value->oneofn.current = *display->value->oneofn.shadow = 1;
  }
  UpdateActiveMessages(0);
  ReapplyGroup(kGroup, 1, 1);
  for (const auto& m : kAfterRecall)
    EXPECT_EQ(GetControlInt(kGroup, kMemCtlDisplay + m.memory), m.on) << "memory " << m.memory + 1;
  EXPECT_FALSE(Active(41));
}

// A setup saved while no signal was shown holds the save source "none": its recall re-applies
// it (the group's reapply, as a recall marks it) without a refusal, and a signal asked for while
// none can be saved is still refused with message 25. (The recall of such a setup queued message
// 25, "This entry isn't a valid selection".)
TEST_F(MemoryControlsTest, ASaveSourceOfNoneIsRecalledWithoutARefusal) {
  InstallSetupSummaryNeighbours(std::make_unique<cShown>(std::set<int32_t>{}));
  const sControl* source = FindControl(kGroup, kMemCtlSaveSource);
  ASSERT_NE(source, nullptr);
  *source->value->oneofn.current = *source->value->oneofn.shadow = -1;
  UpdateActiveMessages(0);
  ReapplyGroup(kGroup, 1, 1);
  EXPECT_EQ(GetControlInt(kGroup, kMemCtlSaveSource), -1);
  EXPECT_FALSE(Active(25));
  SetControlIntById(kGroup, kMemCtlSaveSource, kChannel1);
  EXPECT_EQ(GetControlInt(kGroup, kMemCtlSaveSource), -1);
  EXPECT_TRUE(Active(25));
}

TEST_F(MemoryControlsTest, OffsetTrackingScalesTheOffsetWithTheScale) {
  Channel();
  ASSERT_EQ(StoreToMemory(0, kChannel1, 0, false), 0);
  SetControlDoubleById(kGroup, kMemCtlVerticalOffset, 0.3);
  SetControlDoubleById(kGroup, kMemCtlVerticalScale, 2.0);  // tracking off: the offset stays
  EXPECT_DOUBLE_EQ(D(kMemCtlVerticalOffset), 0.3);
  SetMemoryOffsetTracking(1);
  SetControlDoubleById(kGroup, kMemCtlVerticalScale, 4.0);  // doubled: so is the offset
  EXPECT_DOUBLE_EQ(D(kMemCtlVerticalOffset), 0.6);
  EXPECT_DOUBLE_EQ(g_pSignalMgr->Signal(kFirstMemory)->GetVerticalCentre(kContextCurrent), 0.6);
}

TEST_F(MemoryControlsTest, SaveSourceChoicesFollowWhatIsShownAndTheFormat) {
  struct sCase {
    const char* what;
    std::set<int32_t> shown;
    int32_t format;
    std::set<int32_t> expected;  // among 0-3, 40, 48 and 55
  };
  const sCase cases[] = {
      {"binary: the shown channel only", {0}, 0, {0}},
      {"binary: two shown, no column export", {0, 1}, 0, {0, 1}},
      {"text: one shown, no column export", {1}, 1, {1}},
      {"text: two shown add the column export", {0, 48}, 2, {0, 48, 55}},
      {"nothing shown", {}, 3, {}},
  };
  SetSourceChannelSets(sSignalSet(kSignalCount, 0, 3), sSignalSet(kSignalCount));
  RebuildSourceLists();
  for (const sCase& c : cases) {
    InstallSetupSummaryNeighbours(std::make_unique<cShown>(c.shown));
    SelectSaveSource(c.format, kChannel1);
    RefreshSaveSourceChoices();
    std::set<int32_t> got;
    for (int32_t id : {0, 1, 2, 3, 40, 48, 55})
      if (SaveSourceChoices().Contains(id)) got.insert(id);
    EXPECT_EQ(got, c.expected) << c.what;
    for (int32_t id = 4; id <= 39; ++id) EXPECT_FALSE(SaveSourceChoices().Contains(id)) << c.what;
    EXPECT_EQ(CurrentWaveformFileFormat(), c.format) << c.what;
  }
  // The column export is never remembered as the single source.
  SelectSaveSource(2, 55);
  EXPECT_EQ(RememberedSaveSource(), kChannel1);
}

TEST_F(MemoryControlsTest, TransferQueriesAnswerForTheSourceAndView) {
  cScopeSignal* s = Channel();
  SetOneOfNById(kGroup, kMemCtlTransferSource, kChannel1);
  SetOneOfNById(kGroup, kMemCtlTransferView, 0);
  EXPECT_DOUBLE_EQ(Query(33), 300.0);  // points of the whole record
  EXPECT_DOUBLE_EQ(Query(27), 0.0);    // a plain record
  s->SetSignalFlagBits(0x400, kContextCurrent);
  EXPECT_DOUBLE_EQ(Query(27), 1.0);  // real time: read through the acquisition memory
  EXPECT_DOUBLE_EQ(Query(41), 0.001);
  EXPECT_DOUBLE_EQ(Query(47), 8.0);
  // A spectrum answers 0 everywhere.
  s->SetKind(4, kContextCurrent);
  EXPECT_DOUBLE_EQ(Query(33), 0.0);
}

// Every acquired record is read through the acquisition memory (flag 0x400): that says real time,
// never peak detect; peak detect is the record's own processing mode.
TEST_F(MemoryControlsTest, TheWaveformTypeOfAnAcquiredRecordIsNormalUnlessItWasPeakDetected) {
  cScopeSignal* s = Channel();
  SetOneOfNById(kGroup, kMemCtlTransferSource, kChannel1);
  s->SetSignalFlagBits(0x400 | 0x800 | 0x10 | 0x20, kContextCurrent);
  const struct {
    const char* what;
    int32_t recordWord;
    double type, mode;
  } cases[] = {
      {"a plain acquired record", 4, 0.0, 1.0},
      {"a record in processing mode 0", 0, 0.0, 1.0},
      {"a peak-detect record", 1, 9.0, 3.0},
  };
  for (const auto& c : cases) {
    s->SetRecordWord(c.recordWord);
    EXPECT_DOUBLE_EQ(Query(34), c.type) << c.what;
    EXPECT_DOUBLE_EQ(Query(27), c.mode) << c.what;
  }
}

TEST_F(MemoryControlsTest, CouplingOfAChannelFollowsItsInputAndOfARecordItsLowLimit) {
  Channel();
  const int32_t group = ChannelGroup(kChannel1);
  SetOneOfNById(kGroup, kMemCtlTransferSource, kChannel1);
  const struct {
    int32_t coupling, impedance;
    double code;
  } inputs[] = {{1, 0, 2.0}, {1, 1, 1.0}, {3, 1, 0.0}, {4, 1, 3.0}};
  for (const auto& c : inputs) {
    // The channel's values as they stand, without the rules that tie the two.
    *FindControl(group, kChCoupling)->value->oneofn.current = c.coupling;
    *FindControl(group, kChImpedance)->value->oneofn.current = c.impedance;
    EXPECT_DOUBLE_EQ(Query(30), c.code) << c.coupling << "/" << c.impedance;
  }
  // A stored record answers from what it carries: its low limit and its record word A.
  ASSERT_EQ(StoreToMemory(0, kChannel1, 0, false), 0);
  cScopeSignal* m = g_pSignalMgr->Signal(kFirstMemory);
  SetOneOfNById(kGroup, kMemCtlTransferSource, kFirstMemory);
  const struct {
    float low, wordA;
    double code;
  } records[] = {{0.0f, 0.0f, 1.0}, {0.0f, 50.0f, 2.0}, {0.5f, 0.0f, 3.0}, {10.0f, 0.0f, 0.0}};
  for (const auto& r : records) {
    m->SetBandwidthLimits(sFloatPair{1e9f, r.low}, kContextCurrent);
    m->SetVerticalSettingC(r.wordA, kContextCurrent);
    EXPECT_DOUBLE_EQ(Query(30), r.code) << r.low << "/" << r.wordA;
  }
}

// Completion and count are one-shot measurements of the source.
class cScriptedEngine final : public cMeasureEngineIF {
 public:
  int32_t MeasureOnce(int32_t kind, int32_t source, double* value, int32_t* status) override {
    *status = 0;
    *value = source == kChannel1 && kind == kMeasTypeCompletion ? 100.0
             : source == kChannel1 && kind == kMeasTypeEnsemble ? 16.0
                                                                 : 0.0;
    return 0;
  }
};

TEST_F(MemoryControlsTest, CompletionAndCountAreMeasuredOnTheSource) {
  Channel();
  SetOneOfNById(kGroup, kMemCtlTransferSource, kChannel1);
  InstallMeasureEngineIF(std::make_unique<cScriptedEngine>());
  EXPECT_DOUBLE_EQ(Query(29), 100.0);
  EXPECT_DOUBLE_EQ(Query(31), 16.0);
  InstallMeasureEngineIF(nullptr);
}

// A memory stored from the part a window shows is not drawn: its window still describes its empty
// record until the transfer brings it up to date.
TEST_F(MemoryControlsTest, TheShownPartOfAMemoryJustStoredIsItsWholeStoredPart) {
  cScopeSignal* s = Channel();
  Show(s, 100, 199);
  ASSERT_EQ(StoreToMemory(1, kChannel1, 0, false), 0);
  const cScopeSignal* m = g_pSignalMgr->Signal(kFirstMemory);
  EXPECT_EQ(m->GetLastIndex(kContextCurrent), 101) << "the shown 100 points and one on each side";
  SetOneOfNById(kGroup, kMemCtlTransferSource, kFirstMemory);
  SetOneOfNById(kGroup, kMemCtlTransferView, 1);
  EXPECT_DOUBLE_EQ(Query(33), 100.0);
}

}  // namespace
