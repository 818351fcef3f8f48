// The Horizontal Setup dialog over the instrument's own timebase records.
#include "gui/horizontal_dlg.h"

#include <gtest/gtest.h>

#include "core/instrument_info.h"
#include "gui/tests/dialog_test_kit.h"
#include "gui/tests/text_fit.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "settings/control_values.h"
#include "settings/settings_bracket.h"
#include "settings/tests/control_test_kit.h"
#include "settings/timebase.h"

namespace dialog_test {
namespace horizontal_dlg_test {

// Opens the Horizontal Setup dialog through the dialog manager and checks that its height,
// controls and pictures follow the timebase settings and the selected model. A test changes a
// setting, pumps the queue and then reads the window. Heights are judged against the full height,
// worked out from whichever layout the window has, not against fixed pixels. Tests that need a
// newly built window first tell the dialog not to keep its old one when it closes.
int32_t Height(const RECT& r) { return r.bottom - r.top; }

class HorizontalDialog : public DialogTest {
 protected:
  void SetUp() override {
    settings_test::StartDatabase();
    DialogTest::SetUp();
    Set(kTbDelayedSweep, 0);
  }
  void TearDown() override {
    // The forced model lives in a global object, so it is put back after each test. SelectModel
    // follows each change of the forced id here, as it does in the model test.
    g_InstrumentInfo.SetForcedModelId(0);
    g_InstrumentInfo.SelectModel();
    DialogTest::TearDown();
  }
  static void Set(int32_t id, int32_t value) {
    UiSetControlById(kGroupTimebase, id, value);
    Pump();
  }
  CHorizontalDlg* Open() {
    g_pDlgMgr->OpenDialog(kHorizontalDialogId, 0, cDlgMgr::kModeless, -1, 0);
    auto* dlg = dynamic_cast<CHorizontalDlg*>(g_pDlgMgr->GetDialog(kHorizontalDialogId));
    return dlg && dlg->IsOpen() ? dlg : nullptr;
  }
  void Close() {
    g_pDlgMgr->CloseDialog(kHorizontalDialogId, IDOK);
    Pump();
  }
  // The height of a window built at the template's full size.
  static int32_t FullHeight(CHorizontalDlg* dlg) {
    // Gives the same answer in either layout: with a section of 80, a window of 280 showing it and
    // a window of 200 without it both count as 280.
    return dlg->LaidOutDelayed() ? Height(dlg->GetDialogRect())
                                 : Height(dlg->GetDialogRect()) + dlg->DelayedSectionHeight();
  }
};

TEST_F(HorizontalDialog, TheDelayedSectionShowsOnlyWhileTheDelayedSweepIsOn) {
  CHorizontalDlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  // With a section of height 0 the full and the reduced height would be equal, and the comparisons
  // below would prove nothing.
  ASSERT_GT(dlg->DelayedSectionHeight(), 0);
  const int32_t full = FullHeight(dlg);
  const int32_t section = dlg->DelayedSectionHeight();
  EXPECT_EQ(dlg->LaidOutDelayed(), 0);
  EXPECT_EQ(Height(dlg->GetDialogRect()), full - section);
  Set(kTbDelayedSweep, 1);
  EXPECT_EQ(dlg->LaidOutDelayed(), 1);
  EXPECT_EQ(Height(dlg->GetDialogRect()), full);
  EXPECT_EQ(dlg->DelayedButton().GetBkColor(), CHorizontalDlg::kDelayedButtonBkColour);
  Set(kTbDelayedSweep, 0);
  EXPECT_EQ(Height(dlg->GetDialogRect()), full - section);
  // Another control's change leaves the size alone.
  Set(kTbReference, 2);
  EXPECT_EQ(Height(dlg->GetDialogRect()), full - section);
}

// Each new window is built at full size; the layout starts from that, whatever the last window
// showed.
// Every caption shows its text whole ("Position", not "Positio"; "Left", "Center", "Right").
TEST_F(HorizontalDialog, TheCaptionsShowTheirTextsWhole) {
  // Switched on before opening so that the delayed captions are measured in a layout that includes
  // their section.
  Set(kTbDelayedSweep, 1);
  CHorizontalDlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  using Dlg = CHorizontalDlg;
  // The result lists the captions that do not fit. Comparing it with an empty list makes a failure
  // print which ones they are.
  EXPECT_EQ(ClippedCaptions(dlg->Hwnd(), {Dlg::kMainScaleTitleId, Dlg::kMainPositionTitleId,
                                          Dlg::kLeftTitleId, Dlg::kCenterTitleId,
                                          Dlg::kRightTitleId, Dlg::kDelayedScaleTitleId,
                                          Dlg::kDelayedPositionTitleId}),
            std::vector<std::string>{});
  Close();
}

TEST_F(HorizontalDialog, ANewWindowIsLaidOutFromItsFullSize) {
  struct Case {
    int32_t closedWith;  // the sweep state while the previous window closed
    int32_t openWith;
  };
  for (const Case c : {Case{0, 0}, Case{0, 1}, Case{1, 0}, Case{1, 1}}) {
    Set(kTbDelayedSweep, c.closedWith);
    CHorizontalDlg* dlg = Open();
    ASSERT_NE(dlg, nullptr);
    // Makes the close destroy the window. If it were kept, the next Open could reuse it and the
    // layout of a new window would go untested.
    dlg->SetKeepWindow(false);
    // Measured now, while this window exists, and used as the yardstick for the next one.
    const int32_t full = FullHeight(dlg);
    const int32_t section = dlg->DelayedSectionHeight();
    Close();
    // Confirms that the window really went. The dialog object is still read after the close; only
    // its window is gone.
    ASSERT_FALSE(ui::IsWindow(dlg->Hwnd()));
    Set(kTbDelayedSweep, c.openWith);
    dlg = Open();
    ASSERT_NE(dlg, nullptr);
    // For the case {1, 0} the old window closed at full height and the new one must be one section
    // shorter. For {0, 1} the new one must be full, not short by a section carried over from the
    // last window.
    EXPECT_EQ(Height(dlg->GetDialogRect()), c.openWith ? full : full - section)
        << c.closedWith << " then " << c.openWith;
    Close();
  }
}

TEST_F(HorizontalDialog, TheExternalClockBoxShowsOnlyOnTheTolviModel) {
  for (const int32_t model : {cInstrumentInfo::kNoHardwareModelId, cInstrumentInfo::kTolviModelId}) {
    g_InstrumentInfo.SetForcedModelId(model);
    g_InstrumentInfo.SelectModel();
    CHorizontalDlg* dlg = Open();
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->ExternalClock().IsVisible(), model == cInstrumentInfo::kTolviModelId) << model;
    // Each model must be checked on a window built while it is selected, so the previous model's
    // window may not be kept.
    dlg->SetKeepWindow(false);
    Close();
  }
}

TEST_F(HorizontalDialog, TheFieldsAndTheReferenceFollowTheirRecords) {
  CHorizontalDlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  // These compare pointers: each field must be bound to the very record in the timebase group, not
  // to one with an equal value.
  EXPECT_EQ(dlg->MainScale().GetControlRecord(), FindControl(kGroupTimebase, kTbScale));
  EXPECT_EQ(dlg->MainPosition().GetControlRecord(), FindControl(kGroupTimebase, kTbPosition));
  EXPECT_EQ(dlg->DelayedScale().GetControlRecord(), FindControl(kGroupTimebase, kTbDelayedScale));
  EXPECT_EQ(dlg->DelayedPosition().GetControlRecord(),
            FindControl(kGroupTimebase, kTbDelayedPosition));
  EXPECT_EQ(dlg->DelayedOn().GetControlRecord(), FindControl(kGroupTimebase, kTbDelayedSweep));
  ASSERT_EQ(dlg->Reference().StateCount(), 3);
  // Each selection checks all three pictures, so the old one must also be reset. With 1 selected,
  // pictures 0 and 2 must be normal and only 1 selected.
  for (int32_t selected = 0; selected < 3; ++selected) {
    Set(kTbReference, selected);
    for (int32_t s = 0; s < 3; ++s)
      EXPECT_EQ(dlg->Reference().GetPicture(s)->GetBitmapId(),
                s == selected ? CHorizontalDlg::kReferenceSelectedImage
                              : CHorizontalDlg::kReferenceNormalImage)
          << selected << " " << s;
  }
  // Ticking the box switches the sweep on.
  ui::SendMessage(dlg->DelayedOn().Hwnd(), BM_CLICK, 0, 0);
  // SetUp left the sweep off, so one click turns it on. The pump lets the dialog respond to the
  // new setting before its layout is read.
  Pump();
  EXPECT_EQ(GetControlInt(kGroupTimebase, kTbDelayedSweep), 1);
  EXPECT_EQ(dlg->LaidOutDelayed(), 1);
}

}  // namespace
}  // namespace dialog_test
