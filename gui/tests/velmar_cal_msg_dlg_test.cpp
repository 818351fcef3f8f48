// The "Time Scale Calibration" dialog: the error texts it is given, and the choice each way of
// closing it gives.
#include "gui/velmar_cal_msg_dlg.h"

#include <gtest/gtest.h>

#include <string>

#include "gui/tests/dialog_test_kit.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"

namespace velmar_cal_msg_dlg_test {

class VelmarCalMsgDialog : public dialog_test::DialogTest {
 protected:
  // The responder outlives the test body unless cleared, and its lambda refers to that body's
  // locals; a later dialog would then write into dead strings.
  void TearDown() override {
    ui::SetDialogResponder(nullptr);
    DialogTest::TearDown();
  }
};

// Only the three buttons carry a choice of their own; cancel and OK both have to end as a skip.
TEST_F(VelmarCalMsgDialog, EachButtonEndsItWithItsChoiceAndAnyOtherCloseSkips) {
  const struct {
    int32_t item;
    int32_t choice;
  } cases[] = {
      {CVelmarCalMsg::kCalibrateId, CVelmarCalMsg::kCalibrate},
      {CVelmarCalMsg::kSkipId, CVelmarCalMsg::kSkip},
      {CVelmarCalMsg::kDefaultId, CVelmarCalMsg::kDefault},
      {IDCANCEL, CVelmarCalMsg::kSkip},  // Escape or the caption's close box
      {IDOK, CVelmarCalMsg::kSkip},      // Enter
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    // Fresh for each case, so texts from an earlier dialog can't satisfy the checks.
    std::string caption, existing, factory;
    // Installed before Ask, since it reads the texts while the window exists and then closes it.
    ui::SetDialogResponder([&](HWND dlg) {
      caption = ui::GetWindowTextString(dlg);
      existing = ui::GetDlgItemTextString(dlg, CVelmarCalMsg::kExistingError);
      factory = ui::GetDlgItemTextString(dlg, CVelmarCalMsg::kDefaultError);
      // An id without a button in the dialog is sent as the command itself.
      if (HWND button = ui::GetDlgItem(dlg, c.item))
        ui::SendMessage(button, BM_CLICK, 0, 0);
      else
        ui::SendMessage(dlg, WM_COMMAND, MAKEWPARAM(c.item, BN_CLICKED), 0);
    });
    CVelmarCalMsg dialog("1.1 ppm", "10 ppm");
    EXPECT_EQ(dialog.Ask(HWND()), c.choice);
    EXPECT_EQ(caption, "Time Scale Calibration");
    // The constructor's first text belongs in the existing error, the second in the default one.
    EXPECT_EQ(existing, "1.1 ppm");
    EXPECT_EQ(factory, "10 ppm");
  }
}

}  // namespace velmar_cal_msg_dlg_test
