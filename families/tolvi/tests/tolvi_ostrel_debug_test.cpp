// The Tolvi converters' debug page: its ids 117-140 of group 40 carry the page's controls, the
// decimation choices and the delay's range follow each other there, the file-transfer buttons do
// nothing on this board, and a file name beyond its field is refused whole.
#include "families/tolvi/tolvi_ostrel_debug.h"

#include <gtest/gtest.h>

#include <string>

#include "core/signal_set.h"
#include "families/velmar/ostrel_debug_page.h"
#include "families/velmar/tests/ostrel_debug_page_testkit.h"
#include "settings/control.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"

namespace tolvi_ostrel_debug_test {

using namespace Tolvi;

using tPage = tOstrelDebugPageControls<&TolviOstrelDebugControls>;
// The template argument binds both helpers to this family's control list, and the address of a
// static member is a plain function pointer, so the tests call them like free functions.
constexpr auto Control = &tPage::Control;
constexpr auto SetChoice = &tPage::SetChoice;

// The request borrows the string's characters for the length of the call, and the result code
// tells a stored text from a refused one.
uint16_t StoreText(int32_t id, const std::string& text) {
  sControlRequest request{};
  request.value.text = text.c_str();
  request.flags = kReqNoMessage;
  return ApplyText(Control(id), &request, 0);
}

TEST(TolviOstrelDebugPage, TheControlsTakeTheFamilysIdsAndNames) {
  const struct {
    int32_t id, kind;
    const char* name;
    bool acts;
  } cases[] = {
      {kTolviOstrelSelectCtl, kControlOneOfN, "Ostrel Select", true},
      {kTolviOstrelOperationCtl, kControlOneOfN, "Operation", false},
      {kTolviOstrelFileNameCtl, kControlText, "Filename", false},
      {kTolviOstrelFileToChipCtl, kControlMomentary, "File --> Ostrel", false},
      {kTolviOstrelChipToFileCtl, kControlMomentary, "Ostrel --> File", false},
      {kTolviOstrelDoBistCtl, kControlMomentary, "Do BIST", true},
      {kTolviOstrelDisplayModeCtl, kControlOneOfN, "Display Mode", false},
      {kTolviOstrelTwoChannelsCtl, kControlOneOfN, "Two Channels", false},
      {kTolviOstrelNdecCtl, kControlOneOfN, "Ostrel NDEC", false},
      {kTolviOstrelDelayCtl, kControlContinuous, "MDelay", false},
      {kTolviOstrelApplyDecimationCtl, kControlMomentary, nullptr, true},
      {kTolviOstrelAcqOffsetCtl, kControlContinuous, "OstrelAcqOffset", false},
      {kTolviOstrelAcqPointsCtl, kControlContinuous, "OstrelNAcqPts", false},
      {kTolviOstrelDoStreamCtl, kControlMomentary, "Do Acq", true},
      {kTolviOstrelDoDumpCtl, kControlMomentary, "Do Acq", true},
      {kTolviOstrelViewAcqCtl, kControlMomentary, "View Acq...", false},
      {kTolviOstrelResetCtl, kControlMomentary, "Reset", true},
      {kTolviOstrelTestCtl, kControlMomentary, "Test", true},
  };
  // The list ends with a null pointer. The 22 covers the whole list, while the table above has 18
  // rows: the acquisition file name, for one, is counted but has no row.
  int32_t count = 0;
  for (sControl* const* c = TolviOstrelDebugControls(); *c; ++c) ++count;
  EXPECT_EQ(count, 22);
  for (const auto& c : cases) {
    sControl* control = Control(c.id);
    ASSERT_NE(control, nullptr) << c.id;
    EXPECT_EQ(control->kind, c.kind) << c.id;
    EXPECT_EQ(control->group, 40);
    // A row without a name expects the control's name pointer itself to be null, so it must not be
    // dereferenced for a string comparison.
    if (c.name)
      EXPECT_STREQ(*control->name, c.name) << c.id;
    else
      EXPECT_EQ(control->name, nullptr);
    // A control acts when it has a notify callback; a button without one can be pressed but calls
    // nothing.
    EXPECT_EQ(control->notify != nullptr, c.acts) << c.id;
  }
  // The operations in value order, the points from 0 at 800.
  const sOneOfNValue& op = Control(kTolviOstrelOperationCtl)->value->oneofn;
  ASSERT_EQ(op.count, 11);
  EXPECT_STREQ(*op.entries[0].name, "Gain");
  EXPECT_STREQ(*op.entries[5].name, "Test Idle");
  const sContinuousValue& points = Control(kTolviOstrelAcqPointsCtl)->value->continuous;
  // This reads the page's live value, so it holds only while no earlier test in the process has
  // stored another number of points.
  EXPECT_EQ(*static_cast<const uint32_t*>(points.current), 800u);
  EXPECT_EQ(static_cast<const sLimitsUInt*>(points.limits)->min, 0u);
}

TEST(TolviOstrelDebugPage, TwoChannelsHideByEightyAndByFiveLimitsTheDelayToFour) {
  sControl* ndec = Control(kTolviOstrelNdecCtl);
  sControl* delay = Control(kTolviOstrelDelayCtl);
  // Going from 1 to 0 shows that entry 9 comes back after being hidden, and leaves the shared page
  // at choice 0 for later tests.
  for (const int32_t two : {1, 0}) {
    SetChoice(kTolviOstrelTwoChannelsCtl, two);
    // The allowed set is read after an explicit validate, which works from the choice just stored.
    ndec->value->oneofn.validate(ndec, nullptr);
    EXPECT_EQ(ndec->value->oneofn.allowed->Contains(9), two == 0);
    EXPECT_TRUE(ndec->value->oneofn.allowed->Contains(8));
  }
  // The largest delay is one less than the decimation: 5 - 1 = 4.
  SetChoice(kTolviOstrelNdecCtl, 3);  // "/5"
  delay->value->continuous.validate(delay, nullptr);
  EXPECT_EQ(static_cast<const sLimitsUInt*>(delay->value->continuous.limits)->max, 4u);
  // The controls outlive the test, so the decimation goes back to its first entry.
  SetChoice(kTolviOstrelNdecCtl, 0);
}

TEST(TolviOstrelDebugPage, AFileNameBeyondItsFieldIsRefusedWhole) {
  for (const int32_t id : {kTolviOstrelFileNameCtl, kTolviOstrelAcqFileNameCtl}) {
    // A copy is needed because a store rewrites the buffer in place, and a kept pointer would only
    // compare it with itself.
    const std::string before = Control(id)->value->text.buffer;
    // The limit lies between 2047 and 2048 characters. The longer text must leave the old one
    // intact, not cut to fit.
    EXPECT_EQ(StoreText(id, std::string(2048, 'a')), kResultTooLong) << id;
    EXPECT_EQ(Control(id)->value->text.buffer, before) << id;
    const std::string fits(2047, 'b');
    EXPECT_EQ(StoreText(id, fits), kResultChanged) << id;
    EXPECT_EQ(Control(id)->value->text.buffer, fits) << id;
    // Restoring also reports a change, since the old text differs from the 2047 letters just
    // stored.
    EXPECT_EQ(StoreText(id, before), kResultChanged) << id;
  }
}

}  // namespace tolvi_ostrel_debug_test
