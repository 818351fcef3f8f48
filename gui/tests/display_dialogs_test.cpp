// The Display Setup and Display Colors dialogs over the instrument's own display settings,
// clicked as a user would.
#include <gtest/gtest.h>

#include "gui/colours_dlg.h"
#include "gui/display_setup_dlg.h"
#include "gui/tests/dialog_test_kit.h"
#include "gui/tests/palette_guard.h"
#include "platform/ui/controls.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "settings/colour_schemes.h"
#include "settings/control_values.h"
#include "settings/display_settings.h"
#include "settings/settings_bracket.h"
#include "settings/tests/control_test_kit.h"

namespace dialog_test {
namespace display_dialogs_test {

using namespace display_item;

// Opens each dialog modelessly over a started database and works it through window messages, so
// the dialog's own handlers run as they do for a press. Open gives back the typed dialog, Click
// presses one of its items, and both pump the queue so that checks see the settled state.
class DisplayDialogs : public DialogTest {
 protected:
  void SetUp() override {
    settings_test::StartDatabase();
    DialogTest::SetUp();
  }
  void Click(HWND dlg, int32_t item) {
    ui::SendMessage(ui::GetDlgItem(dlg, item), BM_CLICK, 0, 0);
    Pump();
  }
  template <class D>
  D* Open(int32_t id) {
    g_pDlgMgr->OpenDialog(id, 0, cDlgMgr::kModeless, -1, 0);
    Pump();
    // The result is null when the dialog did not open or is of another class, which the tests
    // assert before using it.
    return dynamic_cast<D*>(g_pDlgMgr->GetOpenDialog(id));
  }
  // The colours a test edits go back for the tests after it.
  gui_test::PaletteGuard palette_;
};

// Walks one open dialog through a chain of clicks, checking after each which items are enabled.
TEST_F(DisplayDialogs, TheModeAndPersistenceGreyWhatDoesNotApply) {
  CDrawingDlg* dlg = Open<CDrawingDlg>(kDisplaySetupDialogId);
  ASSERT_NE(dlg, nullptr);
  const HWND h = dlg->Hwnd();
  struct Step {
    int32_t click;
    // The rows depend on their order, because each click starts from the state the one before
    // left. The fourth row returns to normal mode and expects the persistence time enabled, which
    // holds only because the first row chose variable persistence.
    bool persistence, persistenceTime, decay, connectDots;
  } steps[] = {
      {CDrawingDlg::kVariableId, true, true, false, true},
      {CDrawingDlg::kColourGradeId, false, false, false, false},
      {CDrawingDlg::kVastviewId, false, false, true, false},
      {CDrawingDlg::kModeRadioId, true, true, false, true},  // normal again, still variable
      {CDrawingDlg::kInfiniteId, true, false, false, true},
      {CDrawingDlg::kPersistenceRadioId, true, false, false, true},  // minimum
  };
  for (const Step& s : steps) {
    Click(h, s.click);
    EXPECT_EQ(dlg->PersistenceRadio().IsEnabled(), s.persistence) << s.click;
    EXPECT_EQ(dlg->PersistenceTitle().IsEnabled(), s.persistence) << s.click;
    EXPECT_EQ(dlg->PersistenceTime().IsEnabled(), s.persistenceTime) << s.click;
    EXPECT_EQ(dlg->DecayTime().IsEnabled(), s.decay) << s.click;
    EXPECT_EQ(dlg->DecayTitle().IsEnabled(), s.decay) << s.click;
    EXPECT_EQ(dlg->ConnectDots().IsEnabled(), s.connectDots) << s.click;
  }
}

TEST_F(DisplayDialogs, ConnectDotsShowsUntickedInColourGrade) {
  CDrawingDlg* dlg = Open<CDrawingDlg>(kDisplaySetupDialogId);
  ASSERT_NE(dlg, nullptr);
  // The setting must start at 1, or the unticked box below would prove nothing about the mode.
  ASSERT_EQ(GetControlInt(kGroupDisplay, kConnectDots), 1);
  Click(dlg->Hwnd(), CDrawingDlg::kColourGradeId);
  EXPECT_EQ(GetControlInt(kGroupDisplay, kDisplayMode), kDisplayModeColourGrade);
  EXPECT_FALSE(dlg->ConnectDots().IsChecked());
  EXPECT_EQ(GetControlInt(kGroupDisplay, kConnectDots), 1);  // the setting itself is kept
}

TEST_F(DisplayDialogs, AnEditedHueReachesTheTracesWhenTheDialogCloses) {
  CColorsDlg* dlg = Open<CColorsDlg>(kColoursDialogId);
  ASSERT_NE(dlg, nullptr);
  EXPECT_FALSE(dlg->ApplyEnabled());
  EXPECT_FALSE(dlg->ApplyButton().IsEnabled());
  const int32_t edit = GetControlInt(kGroupDisplay, kEditColour);
  const int32_t hue = SchemeColour(kUserScheme, edit)->hue;
  // The modulo keeps the new hue within 0 to 99 and still different from the old one: 95 becomes
  // 5.
  UiSetControlById(kGroupDisplay, kHue, (hue + 10) % 100);
  Pump();
  EXPECT_TRUE(dlg->ApplyEnabled());
  EXPECT_TRUE(dlg->ApplyButton().IsEnabled());
  settings_test::Notifies().clear();
  sControl* apply = FindControl(kGroupDisplay, kApplyColours);
  const void* applyNotify = reinterpret_cast<const void*>(apply->notify);
  int32_t applied = 0;
  // A lambda without captures converts to the plain function pointer that notify holds, so the
  // counter is reached through a static pointer instead of a capture.
  static int32_t* s_applied = nullptr;
  s_applied = &applied;
  apply->notify = [](sControl*, uint32_t) { ++*s_applied; };
  // Closing with OK is what applies the pending edit; the test never presses Apply itself.
  dlg->Close(IDOK);
  Pump();
  // The record outlives this test while the counter does not, so the old handler goes back before
  // the checks.
  apply->notify = reinterpret_cast<ControlNotifyFn>(const_cast<void*>(applyNotify));
  EXPECT_EQ(applied, 1);
  EXPECT_EQ(SchemeColour(kUserScheme, edit)->hue, (hue + 10) % 100);
}

TEST_F(DisplayDialogs, DefaultAllGreysApply) {
  CColorsDlg* dlg = Open<CColorsDlg>(kColoursDialogId);
  ASSERT_NE(dlg, nullptr);
  const int32_t edit = GetControlInt(kGroupDisplay, kEditColour);
  const int32_t hue = SchemeColour(kUserScheme, edit)->hue;
  UiSetControlById(kGroupDisplay, kHue, (hue + 10) % 100);
  Pump();
  // Apply has to be enabled first, so that the greyed state below is a change made by the Default
  // All click.
  ASSERT_TRUE(dlg->ApplyEnabled());
  Click(dlg->Hwnd(), CColorsDlg::kDefaultAllId);
  EXPECT_FALSE(dlg->ApplyEnabled());
  EXPECT_FALSE(dlg->ApplyButton().IsEnabled());
  EXPECT_EQ(SchemeColour(kUserScheme, edit)->hue, DefaultDisplayColour(edit).hue);
}

}  // namespace
}  // namespace dialog_test
