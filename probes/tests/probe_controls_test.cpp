/*
 * Drives the per-input probe controls through the same calls an operator's entries take and checks
 * what arrives in the probe, its record and the message boxes. A test builds a bench, plugs a
 * simulated probe and runs detection. It then sends requests to SetControl and reads back the
 * current value or the input's record. Set, Step and Press build the three kinds of request, while
 * HeadProbe prepares a probe with a list of heads. Detection has to run before a test touches the
 * probe object, because the helpers take it from the manager afterwards.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/message_dialog.h"
#include "platform/os/vfs.h"
#include "platform/ui/message_box.h"
#include "probes/probe_controls.h"
#include "probes/tests/probe_bench.h"
#include "settings/control.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "testing/temp_root.h"

using probe_test::ManagerBench;
using sim::eSimProbe;
using namespace probe_ctl;

namespace probe_controls_test {

// The message boxes the test answers, with their texts.
struct Boxes {
  // The responder captures this, so the object has to stay in place while it is installed. The
  // responder found at the start is kept in previous for the destructor.
  Boxes() {
    CreateMessageDlg();
    previous = ui::SetMessageBoxResponder([this](const ui::MessageBoxRequest& r) {
      texts.push_back(r.text);
      titles.push_back(r.caption);
      // The index is that of the box just recorded, so the first box takes answers[0]. Once the
      // answers run out, further boxes get IDOK, and the test sees them through the number of
      // texts.
      const size_t i = texts.size() - 1;
      return i < answers.size() ? answers[i] : IDOK;
    });
  }
  // The earlier responder goes back first, so nothing can call into this object once its vectors
  // are gone.
  ~Boxes() {
    ui::SetMessageBoxResponder(previous);
    DeleteMessageDlg();
  }
  std::vector<int> answers;
  std::vector<std::string> texts, titles;
  ui::MessageBoxResponder previous;
};

class ProbeControls : public vantor::testing::TempRootTest {
 protected:
  // A fatal failure here makes the framework skip the test body, so no test runs without the probe
  // directory.
  void SetUp() override { ASSERT_TRUE(plat::vfs::CreateDirectories("C:\\scope\\probes")); }

  // Stages a value and applies it from the shadow, as the update pass does.
  static void Set(int32_t n, int32_t id, double value) {
    sControl* c = ProbeControl(n, id);
    // The assertion returns from this helper only. The calling test goes on, with a failure
    // recorded under the control's id.
    ASSERT_NE(c, nullptr) << id;
    // The shadow of a one-of-n control is an integer and that of a continuous one a float, so the
    // value has to be converted to the matching type before it is written. Other kinds get nothing
    // staged.
    if (c->kind == kControlOneOfN) *c->value->oneofn.shadow = static_cast<int32_t>(value);
    if (c->kind == kControlContinuous)
      *static_cast<float*>(c->value->continuous.shadow) = static_cast<float>(value);
    sControlRequest r{};
    r.flags = kReqUseStored;
    SetControl(c, &r);
  }
  // The clicks are signed: 1 moves one entry up the control's table and -1 one entry down.
  static void Step(int32_t n, int32_t id, int32_t clicks) {
    sControlRequest r{};
    r.flags = kReqStep;
    r.value.i = clicks;
    SetControl(ProbeControl(n, id), &r);
  }
  // The request carries neither a flag nor a value, which is enough for controls that start an
  // action, such as adding a head or the auto zero.
  static void Press(int32_t n, int32_t id) {
    sControlRequest r{};
    SetControl(ProbeControl(n, id), &r);
  }
  // Reads the current value and not the shadow, so a value that was staged but never applied does
  // not pass. It is for continuous controls only, since the pointer is read as a float.
  static float Float(int32_t n, int32_t id) {
    return *static_cast<const float*>(ProbeControl(n, id)->value->continuous.current);
  }
  static std::string Label(int32_t n) { return ProbeCurrentRecord(n).editHeadLabel; }

  // A 10:1 probe on input 0 whose attenuation units are decibels.
  static void DecibelProbe(ManagerBench& m) {
    m.Plug(0, eSimProbe::kTenToOne);
    ASSERT_EQ(m.manager->DetectAll(), 1);
    cProbe* p = m.manager->GetProbe(0);
    // Works on a copy of the detected probe's block, so the other input properties stay as
    // detection left them. This needs a probe that already has an input block.
    sProbeInputBlock block = *p->InputBlock();
    block.flags |= kInputSecondUnitsApply;
    block.secondUnits = {kUnitDecibel, kUnitConstant, 1, 0};
    p->SetInputBlock(&block);
    // Carries the changed block into the input's record. Without this step the record would still
    // hold the units taken over at detection.
    ReinitProbeFromProbe(0);
  }
};

// The two forms are tied by dB = 20 * log10(ratio), so 10 is 20 dB and 100 is 40 dB. The unit
// setting decides which form leads: with decibel units a new dB value moves the ratio, but a new
// ratio leaves the dB value behind, as in the third case with 100 beside 20 dB.
TEST_F(ProbeControls, TheTwoAttenuationFormsFollowEachOtherOnlyInTheirUnits) {
  struct Case {
    const char* what;
    std::function<void(ManagerBench&)> act;
    float db, ratio;
  };
  const Case cases[] = {
      {"a 10:1 probe with units decibel", [](ManagerBench& m) { DecibelProbe(m); }, 20.0f, 10.0f},
      {"ratio 100 with units ratio gives 40 dB",
       [](ManagerBench& m) {
         m.Plug(0, eSimProbe::kOneToOne);
         m.manager->DetectAll();
         Set(0, kAttenRatio, 100.0);
       },
       40.0f, 100.0f},
      {"ratio changed with units decibel: nothing follows",
       [](ManagerBench& m) {
         DecibelProbe(m);
         Set(0, kAttenRatio, 100.0);
       },
       20.0f, 100.0f},
      {"decibels changed with units decibel",
       [](ManagerBench& m) {
         DecibelProbe(m);
         Set(0, kAttenDb, 40.0);
       },
       40.0f, 100.0f},
      {"a stored record is loaded as it stands",
       [](ManagerBench& m) {
         m.Plug(0, eSimProbe::kOneToOne);
         m.manager->DetectAll();
         sProbeSettings stored = ProbeCurrentRecord(0);
         // The pair is inconsistent on purpose, as 5:1 is about 14 dB and not 0. Loading a record
         // must not recompute one form from the other.
         stored.attenRatio = 5.0f;
         stored.attenDb = 0.0f;
         ApplyProbeRecord(stored, 0);
       },
       0.0f, 5.0f},
  };
  for (const Case& c : cases) {
    // A fresh bench for each case keeps the units and ratios of one case out of the next.
    ManagerBench m;
    c.act(m);
    EXPECT_NEAR(Float(0, kAttenDb), c.db, 1e-4) << c.what;
    EXPECT_NEAR(Float(0, kAttenRatio), c.ratio, 1e-4) << c.what;
  }
}

TEST_F(ProbeControls, AnAttenuationChangeReachesTheProbeAndResetsTheCalibration) {
  ManagerBench m;
  m.Plug(1, eSimProbe::kOneToOne);
  ASSERT_EQ(m.manager->DetectAll(), 1);
  // Done is written by hand so that the reset to None can be seen. The gain is the reciprocal of
  // the ratio: 20:1 gives 0.05.
  ProbeCurrentRecord(1).attenStatus = kCalStatusDone;
  Set(1, kAttenRatio, 20.0);
  EXPECT_FLOAT_EQ(m.manager->GetProbe(1)->GetGain(), 0.05f);
  EXPECT_EQ(ProbeCurrentRecord(1).attenStatus, kCalStatusNone);
  // Inside a calibration the status stays.
  ProbeCurrentRecord(1).attenStatus = kCalStatusDone;
  // While the nesting is raised, an attenuation change counts as the calibration's own and keeps
  // its status. Each raise needs its matching lower, or later changes would keep a stale status
  // too.
  RaiseProbeCalNesting();
  Set(1, kAttenRatio, 10.0);
  LowerProbeCalNesting();
  EXPECT_EQ(ProbeCurrentRecord(1).attenStatus, kCalStatusDone);
}

// A step goes to the next table entry in its direction, also from a value between entries: 15 goes
// up to 100 and down to 10. The tables reach further than the controls do, so a click up from
// 1000:1 or from 60 dB stays where it is.
TEST_F(ProbeControls, KnobStepsWalkTheDecadeAndDecibelTables) {
  ASSERT_FLOAT_EQ(ProbeDecadeSteps()[0], 1e-18f);
  ASSERT_FLOAT_EQ(ProbeDecadeSteps()[kDecadeSteps - 1], 1e18f);
  ASSERT_EQ(ProbeDbSteps()[0], -120.0);
  ASSERT_EQ(ProbeDbSteps()[kDbSteps - 1], 120.0);
  struct Case {
    int32_t id;
    double from;
    int32_t clicks;
    float to;
  };
  const Case cases[] = {
      {kAttenRatio, 10, 1, 100},   {kAttenRatio, 10, -1, 1},    {kAttenRatio, 15, 1, 100},
      {kAttenRatio, 15, -1, 10},   {kAttenRatio, 1000, 1, 1000}, {kAttenDb, 0, 1, 3},
      {kAttenDb, 6, -1, 3},        {kAttenDb, -6, -1, -10},     {kAttenDb, 10, 1, 20},
      {kAttenDb, 60, 1, 60},       {kExtRatio, 1, 1, 10},       {kExtDb, -3, 1, 0},
  };
  ManagerBench m;
  m.Plug(0, eSimProbe::kOneToOne);
  m.manager->DetectAll();
  for (const Case& c : cases) {
    // The units are chosen before the value, so that the form under test is the leading one when
    // it is set and stepped.
    Set(0, kAttenUnits, c.id == kAttenDb ? kUnitsDecibel : kUnitsRatio);
    Set(0, kExtAttenUnits, c.id == kExtDb ? kUnitsDecibel : kUnitsRatio);
    Set(0, c.id, c.from);
    Step(0, c.id, c.clicks);
    EXPECT_FLOAT_EQ(Float(0, c.id), c.to) << c.id << " from " << c.from << " by " << c.clicks;
  }
}

// Two heads of the probe on input 0 and entries of the head list.
struct HeadProbe {
  // Needs a bench that outlives it, since probe is a pointer to the manager's object. The list
  // points to refs, which is a member so that it lasts as long as this helper.
  explicit HeadProbe(ManagerBench& m) {
    m.Plug(0, eSimProbe::kOneToOne);
    m.manager->DetectAll();
    probe = m.manager->GetProbe(0);
    refs[0] = {1, {{1e9f, 1e-12f, 1e5f}, {1e9f, 1e-12f, 1e5f}}};
    refs[1] = {3, {{2e9f, 1e-12f, 1e5f}, {2e9f, 1e-12f, 1e5f}}};
    sProbeAccessoryList list{0, nullptr, 0, 2, refs, 0, 2};
    probe->SetAccessories(&list);
    sProbeSettings& r = ProbeCurrentRecord(0);
    r.headInUse = 1;
    // Type -1 marks an entry as empty. Emptying the whole list first lets each test fill just the
    // entries it needs.
    for (sProbeHeadRecord& h : r.heads) h.type = -1;
  }
  void Entry(int32_t i, int32_t type, const char* label) {
    sProbeHeadRecord& h = ProbeCurrentRecord(0).heads[i];
    h.type = type;
    std::memset(h.label, 0, sizeof h.label);
    // A label that fills the field or exceeds it is stored without a terminator. Shorter ones end
    // in the zeros written just before.
    std::memcpy(h.label, label, std::strlen(label) < sizeof h.label ? std::strlen(label) : sizeof h.label);
  }
  sProbeHeadRef refs[2];
  cProbe* probe;
};

// Shows which labels are taken over as they stand: up to six characters are, seven give the plain
// word Head, and an empty label gives a numbered default. The type follows the entry in all four
// cases.
TEST_F(ProbeControls, SelectingAHeadEntryFillsTheLabelControl) {
  struct Case {
    const char* label;
    const char* expected;
  };
  const Case cases[] = {{"Seven77", "Head"}, {"", "Head3"}, {"Tip", "Tip"}, {"SixSix", "SixSix"}};
  for (const Case& c : cases) {
    ManagerBench m;
    HeadProbe h(m);
    h.Entry(0, 0, "First");
    h.Entry(1, 1, c.label);
    Set(0, kHeadEntry, 1);
    EXPECT_EQ(Label(0), c.expected) << c.label;
    EXPECT_EQ(ProbeCurrentRecord(0).editHeadType, 1u) << c.label;
  }
}

TEST_F(ProbeControls, AddingHeadsStopsAtTenAndCopiesTheLabel) {
  ManagerBench m;
  HeadProbe h(m);
  h.Entry(0, 0, "First");
  Set(0, kEditHeadType, 1);
  ProbeControl(0, kHeadLabel);
  // The text goes into the shadow by hand because Set stages numbers only. The size of 8 leaves
  // room for seven characters and the terminator.
  std::snprintf(ProbeShadowRecord(0).editHeadLabel, 8, "Probe2");
  sControlRequest r{};
  r.flags = kReqUseStored;
  SetControl(ProbeControl(0, kHeadLabel), &r);
  Press(0, kAddHead);
  EXPECT_EQ(ProbeCurrentRecord(0).heads[1].type, 1);
  EXPECT_STREQ(ProbeCurrentRecord(0).heads[1].label, "Probe2");
  // Entries 0 and 1 are in use already, so this fills the list to its end and leaves the next add
  // no free entry.
  for (int32_t i = 2; i < kProbeHeadEntries; ++i) h.Entry(i, 0, "More");
  // A copy of the whole record lets the comparison catch a change in any field, not just in the
  // head list.
  const sProbeSettings before = ProbeCurrentRecord(0);
  Press(0, kAddHead);
  EXPECT_EQ(std::memcmp(&before, &ProbeCurrentRecord(0), sizeof before), 0);
  // Delete all leaves the probe's first head.
  Press(0, kDeleteAllHeads);
  int32_t left = 0;
  for (const sProbeHeadRecord& e : ProbeCurrentRecord(0).heads) left += e.type != -1;
  EXPECT_EQ(left, h.probe->GetHeadFlag() ? 1 : 0);
}

// With false the dialog proposes the next default label, Head3 when two entries are in use. With
// true it takes label and type from the selected entry.
TEST_F(ProbeControls, TheHeadDialogStartsFromTheNextDefaultLabelOrTheSelectedEntry) {
  ManagerBench m;
  HeadProbe h(m);
  h.Entry(0, 0, "First");
  h.Entry(1, 1, "Tip");
  ProbeCurrentRecord(0).selectedHead = 1;
  PrepareHeadDialog(0, false);
  EXPECT_EQ(Label(0), "Head3");
  PrepareHeadDialog(0, true);
  EXPECT_EQ(Label(0), "Tip");
  EXPECT_EQ(ProbeCurrentRecord(0).editHeadType, 1u);
  // An empty selected entry leaves both alone.
  ProbeCurrentRecord(0).selectedHead = 5;
  PrepareHeadDialog(0, true);
  EXPECT_EQ(Label(0), "Tip");
}

TEST_F(ProbeControls, AutoZeroAsksFirstAndPostsItsMessage) {
  struct Case {
    int answer;
    std::string posted;
  };
  const Case cases[] = {{IDOK, "Probe Auto Zero on Channel 1 complete."}, {IDCANCEL, ""}};
  for (const Case& c : cases) {
    ManagerBench m;
    m.Plug(0, eSimProbe::kOneToOne);
    m.manager->DetectAll();
    // Clears the text posted at detection. Otherwise the cancelled case would find that message
    // instead of an empty one.
    m.manager->PostProbeMessage("", kProbeMessageFlags);
    Boxes boxes;
    boxes.answers = {c.answer};
    Press(0, kAutoZero);
    // Exactly one box may appear: the question beforehand. The result is posted as a probe message
    // and not shown in a second box.
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], "Please remove all signals from probe and then press OK");
    EXPECT_EQ(m.manager->LastPosted(), c.posted);
  }
}

TEST_F(ProbeControls, TheProbeGroupsHoldTheirControlsAndItemIds) {
  // The ids run from 0 to 39 without 18 and 29, which makes the 38 controls counted below.
  const int32_t ids[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 19,
                         20, 21, 22, 23, 24, 25, 26, 27, 28, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39};
  for (int32_t n = 0; n < kProbeInputs; ++n) {
    int32_t count = 0;
    // The list has no length of its own and ends with a null pointer.
    for (sControl* const* c = GetProbeControlList(n); *c; ++c) {
      EXPECT_EQ((*c)->group, ProbeGroup(n));
      ++count;
    }
    EXPECT_EQ(count, 38);
    for (int32_t id : ids) EXPECT_NE(ProbeControl(n, id), nullptr) << id;
    EXPECT_EQ(ProbeControl(n, 18), nullptr);
    EXPECT_EQ(ProbeControl(n, 29), nullptr);
  }
  // Both values fit 41000 + 400 * input + id: input 3 with id 13 gives 41000 + 1200 + 13 = 42213.
  EXPECT_EQ(ItemId(0, 9), 41009);
  EXPECT_EQ(ItemId(3, 13), 42213);
  char name[64];
  EXPECT_STREQ(GetOneOfNNameOf(ProbeControl(0, kAttenSource), name, sizeof name, 2),
               "Calibrated Atten/Offset");
}

TEST(ProbeHeadText, FormatsAndCutsTheHeadTexts) {
  // The table below keeps a pointer into this string, so it has to live as long as the cases.
  const std::string longName(80, 'N');
  struct Case {
    const char* label;
    const char* name;
    const char* suffix;
    std::string expected;
  };
  const Case cases[] = {
      {"Tip", "SE Browser", "", "Tip (SE Browser)"},
      {"", "SE Browser", "x", "SE Browser:x"},
      {"Tip", "SE Browser", "x", "Tip (SE Browser:x)"},
      {"", "SE Browser", "", "SE Browser"},
      {nullptr, nullptr, nullptr, ""},
      {"Tip", longName.c_str(), "x", "Tip (" + std::string(30, 'N')},
  };
  for (const Case& c : cases) {
    // In the long case 35 characters fit before the terminator: five for the opening "Tip (" and
    // thirty of the name. The closing bracket and the suffix are cut off.
    char out[36];
    // The filler is not zero, so a terminator that was never written would show up in the compared
    // string.
    std::memset(out, '#', sizeof out);
    FormatHeadText(c.label, c.name, c.suffix, out, sizeof out);
    EXPECT_EQ(std::string(out), c.expected);
  }
}

}  // namespace probe_controls_test
