// Nimbrel's dialog, headless: its three read-only fields and the buttons that end the program.
#include <gtest/gtest.h>

#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "tools/nimbrel/verification_dialog.h"

namespace nimbrel_dialog_test {
namespace {

using namespace nimbrel;

// Works through the queue until it is empty or a quit message turns up. The quit message is
// removed as it is found, so a second call returns false unless another was posted.
bool QuitPosted() {
  MSG msg;
  while (ui::PeekMessage(&msg, HWND(), 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) return true;
    ui::DispatchMessage(&msg);
  }
  return false;
}

TEST(NimbrelDialog, ShowsTheFieldsReadOnlyAndClosesOnEitherButton) {
  const sFields fields{"OK", "31 DEC 2003", "23.500000"};
  // Each button gets a dialog of its own, because pressing either one destroys the window.
  for (const int button : {IDOK, IDCANCEL}) {
    SCOPED_TRACE(button);
    const HWND dialog = CreateVerificationDialog(fields);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(ui::GetWindowTextString(dialog), "Factory Cal Verification");
    const std::pair<int, const char*> shown[] = {
        {kStatusField, "OK"}, {kDateField, "31 DEC 2003"}, {kTemperatureField, "23.500000"}};
    for (const auto& [id, text] : shown) {
      EXPECT_EQ(ui::GetDlgItemTextString(dialog, id), text) << id;
      EXPECT_NE(ui::GetWindowLongPtr(ui::GetDlgItem(dialog, id), GWL_STYLE) & ES_READONLY, 0) << id;
    }
    EXPECT_EQ(ui::GetDlgItemTextString(dialog, IDOK), "OK");
    // Checked before the press, so that the quit message found afterwards can only come from the
    // button.
    EXPECT_FALSE(QuitPosted());
    ui::SendMessage(dialog, WM_COMMAND, button, 0);
    EXPECT_FALSE(ui::IsWindow(dialog));
    EXPECT_TRUE(QuitPosted()) << "the program ends with its dialog";
  }
}

TEST(NimbrelDialog, ADeviceNotFoundLeavesTheDateAndTemperatureEmpty) {
  const HWND dialog = CreateVerificationDialog(DeviceNotFound());
  ASSERT_TRUE(dialog);
  EXPECT_EQ(ui::GetDlgItemTextString(dialog, kStatusField), "Device not found");
  EXPECT_EQ(ui::GetDlgItemTextString(dialog, kDateField), "");
  EXPECT_EQ(ui::GetDlgItemTextString(dialog, kTemperatureField), "");
  ui::DestroyWindow(dialog);
  // Takes out a quit message that the destruction may have posted, so that it does not stay in the
  // queue for the next test. The result does not matter here.
  QuitPosted();
}

}  // namespace
}  // namespace nimbrel_dialog_test
