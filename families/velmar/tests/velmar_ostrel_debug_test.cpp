/*
 * Works the controls of the Ostrel debug page as a dialog would, but without one: the helpers find
 * a control by its id, write its stored value and call its validate or notify function directly.
 * The buttons then move data between the channel's calibration block and text files, or from an
 * acquisition into a file, all below a temporary root that stands for drive c. The page's values
 * and the calibration block outlive a single test, so the fixture and the tests put back what they
 * change.
 */
#include "families/velmar/velmar_ostrel_debug.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "families/velmar/velmar_cal_block.h"
#include "hardware/chips/ostrel/ostrel_quillon_acquire.h"
#include "families/velmar/tests/ostrel_debug_page_testkit.h"
#include "settings/control.h"
#include "testing/temp_root.h"

namespace velmar_ostrel_debug_test {

using namespace Velmar;

using tPage = tOstrelDebugPageControls<&OstrelDebugControls>;
constexpr auto Control = &tPage::Control;
constexpr auto SetChoice = &tPage::SetChoice;
// Writes the stored value directly, without validation or notification. The id must belong to a
// continuous control that keeps its value as uint32_t.
void SetNumber(int32_t id, uint32_t value) {
  *static_cast<uint32_t*>(Control(id)->value->continuous.current) = value;
}
// Cuts the text to maxLength - 1 characters. strncpy fills the remainder with zeros, so a short
// name leaves nothing of a longer one before it.
void SetText(int32_t id, const char* text) {
  sControl* c = Control(id);
  std::strncpy(c->value->text.buffer, text, static_cast<size_t>(c->value->text.maxLength) - 1);
}
// Runs the button's action before returning, so a test can look at the files and the block right
// after it.
void Press(int32_t id) {
  sControl* c = Control(id);
  c->notify(c, 0);
}

// The fixture shares its name with the argument of tPage. That alias has to stay above the class,
// because from here on the name means the fixture.
class OstrelDebugControls : public vantor::testing::TempRootTest {
 protected:
  // Writing a file creates its folders in the temporary root; the page's own writer fails when the
  // folder is missing, as the record test below shows.
  OstrelDebugControls() {
    root.WriteFile("drives/c/scope/cal/keep", "");
    root.WriteFile("drives/c/scope/data/keep", "");
  }
  // Returns the shared controls to the values that the defaults test expects, so that the order of
  // the tests does not matter.
  ~OstrelDebugControls() override {
    SetChoice(kOstrelSelectCtl, 0);
    SetChoice(kOstrelNdecCtl, 0);
    SetChoice(kOstrelTwoChannelsCtl, 0);
    SetNumber(kOstrelAcqPointsCtl, 800);
    SetText(kOstrelFileNameCtl, "c:\\scope\\cal\\ostrel.txt");
    SetText(kOstrelAcqFileNameCtl, "c:\\scope\\data\\raw.txt");
  }
};

TEST_F(OstrelDebugControls, TheDelayReachesOneBelowTheDecimationFactor) {
  sControl* delay = Control(kOstrelDelayCtl);
  ASSERT_NE(delay, nullptr);
  ASSERT_NE(delay->flags & kCtlPreValidate, 0u);
  const struct {
    int32_t index;
    uint32_t max;
  } cases[] = {{0, 0}, {1, 1}, {3, 4}, {6, 15}, {8, 39}, {9, 79}};
  for (const auto& c : cases) {
    SetChoice(kOstrelNdecCtl, c.index);
    // Validation derives the upper limit from the current decimation choice. Index 3 divides by 5,
    // so the delay runs from 0 to 4; index 0 does not decimate and leaves 0 alone.
    delay->value->continuous.validate(delay, nullptr);
    EXPECT_EQ(static_cast<const sLimitsUInt*>(delay->value->continuous.limits)->max, c.max)
        << c.index;
  }
}

TEST_F(OstrelDebugControls, TwoChannelModeOffersNoDecimationByEighty) {
  sControl* ndec = Control(kOstrelNdecCtl);
  ASSERT_NE(ndec, nullptr);
  ASSERT_EQ(ndec->value->oneofn.count, kOstrelDecimations);
  EXPECT_STREQ(*ndec->value->oneofn.entries[9].name, "/80");
  // Switching the mode off again must bring entry 9 back, so the allowed set has to be rebuilt on
  // each validation.
  for (int32_t two : {1, 0}) {
    SetChoice(kOstrelTwoChannelsCtl, two);
    ndec->value->oneofn.validate(ndec, nullptr);
    const sSignalSet* allowed = ndec->value->oneofn.allowed;
    for (int32_t i = 0; i < kOstrelDecimations; ++i)
      EXPECT_EQ(allowed->Contains(i), i < 9 || two == 0) << two << " " << i;
  }
}

TEST_F(OstrelDebugControls, TheControlsCarryTheirDefaults) {
  const struct {
    int32_t id;
    int32_t kind;
    const char* name;
  } cases[] = {
      {kOstrelSelectCtl, kControlOneOfN, "Ostrel Select"},
      {kOstrelOperationCtl, kControlOneOfN, "Operation"},
      {kOstrelFileNameCtl, kControlText, "Filename"},
      {kOstrelDelayCtl, kControlContinuous, "MDelay"},
      {kOstrelAcqPointsCtl, kControlContinuous, "OstrelNAcqPts"},
      {kOstrelDoAcqCtl, kControlMomentary, "Do Acq"},
      {kOstrelApplyDecimationCtl, kControlMomentary, nullptr},
  };
  for (const auto& c : cases) {
    sControl* control = Control(c.id);
    ASSERT_NE(control, nullptr) << c.id;
    EXPECT_EQ(control->kind, c.kind) << c.id;
    EXPECT_EQ(control->group, 40);
    // The name is a pointer to a string pointer and is null for a control without a label, so it
    // may be followed just for the cases that expect one.
    if (c.name)
      EXPECT_STREQ(*control->name, c.name);
    else
      EXPECT_EQ(control->name, nullptr);
  }
  EXPECT_EQ(*static_cast<const uint32_t*>(Control(kOstrelAcqPointsCtl)->value->continuous.current),
            800u);
  EXPECT_STREQ(Control(kOstrelFileNameCtl)->value->text.buffer, "c:\\scope\\cal\\ostrel.txt");
  EXPECT_STREQ(Control(kOstrelAcqFileNameCtl)->value->text.buffer, "c:\\scope\\data\\raw.txt");
  // "Operation" lists its entries in the order the dialog shows, not by value.
  const sOneOfNValue& op = Control(kOstrelOperationCtl)->value->oneofn;
  ASSERT_EQ(op.count, 11);
  EXPECT_EQ(op.entries[0].value, 1);
  EXPECT_STREQ(*op.entries[0].name, "Timing");
  EXPECT_EQ(op.entries[10].value, 10);
  EXPECT_STREQ(*op.entries[10].name, "Mem Control");
}

TEST_F(OstrelDebugControls, FactorFilesRoundTripAndForeignFilesChangeNothing) {
  sVelmarCalBlock& block = VelmarCalBlock();
  // The calibration block is shared by the whole program; this copy goes back at the end of the
  // test.
  const sVelmarVertChanCal saved = block.vert[1];
  SetChoice(kOstrelSelectCtl, 1);
  SetText(kOstrelFileNameCtl, "c:\\scope\\cal\\ostrel1.txt");
  block.vert[1].peakingDac[0] = 11;
  // A negative value shows that the sign survives the way through the text file.
  block.vert[1].sliceDac[5][1] = -7;
  Press(kOstrelChipToFileCtl);
  ASSERT_NE(root.ReadFile("drives/c/scope/cal/ostrel1.txt").find("Cal Factor Rev"),
            std::string::npos);
  // Both values are changed after writing, so finding 11 and -7 again proves that they came from
  // the file.
  block.vert[1].peakingDac[0] = 99;
  block.vert[1].sliceDac[5][1] = 3;
  Press(kOstrelFileToChipCtl);
  EXPECT_EQ(block.vert[1].peakingDac[0], 11u);
  EXPECT_EQ(block.vert[1].sliceDac[5][1], -7);

  // A file of another kind, a missing file and an empty name leave the block as it is.
  root.WriteFile("drives/c/scope/cal/other.txt", "3 Something Else\n1 peak\n");
  // The empty name comes last on purpose: it stays in the control and is what the write after the
  // loop uses.
  for (const char* name : {"c:\\scope\\cal\\other.txt", "c:\\scope\\cal\\missing.txt", ""}) {
    SetText(kOstrelFileNameCtl, name);
    Press(kOstrelFileToChipCtl);
    EXPECT_EQ(block.vert[1].peakingDac[0], 11u) << name;
  }
  // Writing with an empty name makes no file.
  Press(kOstrelChipToFileCtl);
  EXPECT_EQ(root.ReadFile("drives/c/scope/cal/.txt"), "");
  block.vert[1] = saved;
}

TEST_F(OstrelDebugControls, RecordsStepTheirTimeAndAFailedAcquisitionWritesNoFile) {
  const int16_t codes[] = {12, -3, 255};
  // The step is 4 * 5e-11 = 2e-10 s and row k carries k times that, which gives 0, 2e-10 and 4e-10
  // for the three codes.
  ASSERT_TRUE(WriteOstrelRecord("c:\\scope\\data\\r.txt", codes, 3, 4 * kOstrelSampleSeconds));
  EXPECT_EQ(root.ReadFile("drives/c/scope/data/r.txt"),
            "0.000000000e+00 12\r\n2.000000000e-10 -3\r\n4.000000000e-10 255\r\n");
  EXPECT_FALSE(WriteOstrelRecord("c:\\no\\such\\folder\\r.txt", codes, 3, 1.0));

  // No converter to acquire from: nothing is written, whatever the point count.
  cOstrelQuillonAcquire acquire;
  cOstrelQuillonAcquire* held = g_pOstrelAcquire;
  g_pOstrelAcquire = &acquire;
  // The second count is the largest an int32_t can hold, so this also covers the limit of the
  // point count.
  for (uint32_t points : {800u, 2147483647u}) {
    SetNumber(kOstrelAcqPointsCtl, points);
    SetText(kOstrelAcqFileNameCtl, "c:\\scope\\data\\raw.txt");
    Press(kOstrelDoAcqCtl);
    EXPECT_EQ(root.ReadFile("drives/c/scope/data/raw.txt"), "") << points;
  }
  // The acquire object is local, so the global must stop pointing at it before the test returns.
  g_pOstrelAcquire = held;
}

}  // namespace velmar_ostrel_debug_test
