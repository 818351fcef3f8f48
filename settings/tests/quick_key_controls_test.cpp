// The quick-measure key's configuration: its controls and their ranges, the numbered file names,
// the file names kept for the modes and the arguments a chosen program brings.
#include "settings/quick_key_controls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "settings/measure_setup.h"
#include "settings/tests/control_test_kit.h"
#include "testing/temp_root.h"

namespace quick_key_controls_test {

using settings_test::StartDatabase;

// Drives the quick-key controls by group and id and compares what is read back with tables of
// cases. The fixture builds the control database first, then resets the quick-key controls, and
// resets them once more after the test so that values set by one test do not reach the next. A
// target file name comes from two places: StoreQuickKeyFileName keeps a mode's base name and a
// suffix control keeps its number. QuickKeyTargetName joins the two by the rules that the
// NumberedNames table sets out for QuickKeyNumberedName.
class QuickKey : public vantor::testing::TempRootTest {
 protected:
  void SetUp() override {
    StartDatabase();
    ResetQuickKeyControls();
  }
  void TearDown() override { ResetQuickKeyControls(); }
};

TEST_F(QuickKey, TheControlsHoldTheirValuesInRange) {
  struct Case {
    int32_t id, value;
    // True when the value must be stored, false when it lies outside the control's range and the
    // earlier value must stay.
    bool taken;
  } cases[] = {
      {kQuickKeyModeId, 6, true},          {kQuickKeyModeId, 7, false},
      {kQuickKeyModeId, -1, false},        {kQuickKeyFirstMeasurementId, 193, true},
      {kQuickKeyFirstMeasurementId + 4, 194, false},
      {kQuickKeyWaveformTypeId, 3, true},  {kQuickKeyWaveformTypeId, 4, false},
      {kQuickKeyMultiRunId, 1, true},      {kQuickKeyMultiRunId, 2, false},
      // The screen images' options and the text files' header, which the dialogs set.
      {kImageOptionFirstId, 1, true},      {kImageOptionLastId, 1, true},
      {kImageOptionLastId, 2, false},      {kImageFormatChoiceId, 4, true},
      {kImageFormatChoiceId, 5, false},    {kTextHeaderChoiceId, 1, true},
  };
  for (const Case& c : cases) {
    // Each row starts from the defaults, so a refusal is judged against the default and not
    // against what the row before stored: mode 7 is refused after a reset, not after the 6 of the
    // first row.
    ResetQuickKeyControls();
    ASSERT_NE(FindControl(kGroupMeasureSetup, c.id), nullptr) << c.id;
    const int32_t before = GetControlInt(kGroupMeasureSetup, c.id);
    SetControlIntById(kGroupMeasureSetup, c.id, c.value);
    EXPECT_EQ(GetControlInt(kGroupMeasureSetup, c.id), c.taken ? c.value : before)
        << c.id << " " << c.value;
  }
  // The numbers are whole and never negative.
  for (int32_t id : {kQuickKeyScreenSuffixId, kQuickKeyWaveformSuffixId, kQuickKeyIncrementId}) {
    SetControlIntById(kGroupMeasureSetup, id, 1234);
    EXPECT_EQ(GetControlInt(kGroupMeasureSetup, id), 1234) << id;
    // Only the sign is checked here: a control that refuses -5 and keeps 1234 passes, and so does
    // one that limits it to 0.
    SetControlIntById(kGroupMeasureSetup, id, -5);
    EXPECT_GE(GetControlInt(kGroupMeasureSetup, id), 0) << id;
  }
  // The defaults: the measurement mode and five measurements to place.
  ResetQuickKeyControls();
  EXPECT_EQ(QuickKeyMode(), kQuickMeasure);
  for (int32_t k = 0; k < kQuickKeyMeasurementCount; ++k)
    EXPECT_GT(GetControlInt(kGroupMeasureSetup, kQuickKeyFirstMeasurementId + k), 0) << k;
}

TEST_F(QuickKey, NumberedNames) {
  struct Case {
    std::string base;
    // A double, as the table also feeds in a fraction, a NaN and a number beyond the 32-bit range.
    double suffix;
    std::string name;
  } cases[] = {
      {"C:\\scope\\data\\scr.bmp", 12, "C:\\scope\\data\\scr012.bmp"},
      {"C:\\scope\\data\\scr.bmp", 1234, "C:\\scope\\data\\scr1234.bmp"},
      {"C:\\scope\\data\\wave.wfm", 7, "C:\\scope\\data\\wave007.wfm"},
      {"C:\\scope\\data\\scr", 5, "C:\\scope\\data\\scr005"},
      {".bmp", 5, ".bmp005"},
      {"a.b.c", 2.6, "a.b003.c"},
      {"x.bmp", -4, "x000.bmp"},
      {"x.bmp", 1e12, "x2147483647.bmp"},
      {"x.bmp", std::nan(""), "x000.bmp"},
      {"", 1, "001"},
  };
  // The suffix is rounded (2.6 gives 003), padded to at least three digits and put before the last
  // dot, so a.b.c becomes a.b003.c. A name whose only dot comes first has no extension and gets
  // the number at its end. Negative numbers and NaN count as 0, and 1e12 stops at 2147483647.
  for (const Case& c : cases)
    EXPECT_EQ(QuickKeyNumberedName(c.base, c.suffix), c.name) << c.base << " " << c.suffix;
}

TEST_F(QuickKey, TheModesFileNames) {
  EXPECT_EQ(QuickKeyFileName(kQuickRun), kQuickProgramDefault);
  EXPECT_EQ(QuickKeyFileName(kQuickMacro), "C:\\scope\\data\\Fleetmacro.mcr");
  // A macro's target is its plain file name without a number, while the measure and print modes
  // have no target at all.
  EXPECT_EQ(QuickKeyTargetName(kQuickMacro), "C:\\scope\\data\\Fleetmacro.mcr");
  EXPECT_EQ(QuickKeyTargetName(kQuickMeasure), "");
  EXPECT_EQ(QuickKeyTargetName(kQuickPrint), "");
  ASSERT_TRUE(StoreQuickKeyFileName(kQuickScreen, "C:\\scope\\data\\scr.bmp"));
  SetControlIntById(kGroupMeasureSetup, kQuickKeyScreenSuffixId, 12);
  EXPECT_EQ(QuickKeyTargetName(kQuickScreen), "C:\\scope\\data\\scr012.bmp");
  ASSERT_TRUE(StoreQuickKeyFileName(kQuickWaveform, "C:\\scope\\data\\trace"));
  SetControlIntById(kGroupMeasureSetup, kQuickKeyWaveformSuffixId, 3);
  EXPECT_EQ(QuickKeyTargetName(kQuickWaveform), "C:\\scope\\data\\trace003");
  // A name longer than the dialogs keep is cut; modes without a file keep nothing.
  ASSERT_TRUE(StoreQuickKeyFileName(kQuickSetup, std::string(400, 'a')));
  // The store reports success even though it cut the 400 characters, so a true result does not
  // mean the whole name was kept.
  EXPECT_EQ(QuickKeyFileName(kQuickSetup).size(), static_cast<size_t>(kQuickKeyPathSize - 1));
  // The macro mode has a name to read, as checked above, but refuses a new one.
  EXPECT_FALSE(StoreQuickKeyFileName(kQuickMacro, "x"));
  EXPECT_FALSE(StoreQuickKeyFileName(kQuickMeasure, "x"));
}

TEST_F(QuickKey, AChosenProgramBringsItsArguments) {
  struct Case {
    std::string oldProgram, newProgram;
    bool set;
    std::string arguments;
  } cases[] = {
      {"C:\\scope\\util\\other.exe", "C:\\scope\\util\\Brevic.exe", true,
       "C:\\scope\\util\\gpib.gpb DVALUE=%d"},
      {"C:\\scope\\util\\other.exe", "c:\\SCOPE\\util\\brevic.EXE", true,
       "C:\\scope\\util\\gpib.gpb DVALUE=%d"},
      {"C:\\scope\\util\\Brevic.exe", "C:\\scope\\util\\other.exe", true, ""},
      {"C:\\scope\\util\\Brevic.exe", "c:\\scope\\util\\BREVIC.exe", false, "kept"},
      {"C:\\x.exe", "C:\\x.exe", false, "kept"},
  };
  for (const Case& c : cases) {
    // The preset text shows whether the call wrote: a false result must leave it alone, while a
    // change to a program without arguments returns true and empties it.
    std::string arguments = "kept";
    // Paths are compared without regard to case, so BREVIC.exe in place of Brevic.exe is no change
    // of program and the user's arguments stay.
    EXPECT_EQ(QuickKeyProgramArguments(c.oldProgram, c.newProgram, &arguments), c.set)
        << c.newProgram;
    EXPECT_EQ(arguments, c.arguments) << c.newProgram;
  }
}

}  // namespace quick_key_controls_test
