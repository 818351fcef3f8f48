// Which Print Screen presses copy the screen: Ctrl alone always; Alt (or Ctrl and Alt) only over a
// window of the main window that is no shown dialog; a plain press never.
#include <gtest/gtest.h>

#include "gui/meas_internal_dlg.h"
#include "gui/tests/dialog_test_kit.h"
#include "gui/view_image_commands.h"
#include "platform/ui/controls.h"
#include "platform/ui/input.h"
#include "platform/ui/window.h"

namespace dialog_test {
namespace print_screen_keys_test {

// The three windows give each test point a known owner. The pane fills 400x300 of the 640x480 main
// window, so (450, 350) hits the main window itself. The other window covers (500, 400) to (600,
// 460), within the main window's area, and (900, 10) hits none of them.
class PrintScreenKeys : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    main_ = ui::CreateWindowEx(0, WC_STATIC, "", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, HWND(), HMENU(), nullptr,
                               nullptr);
    pane_ = ui::CreateWindowEx(0, WC_STATIC, "", WS_CHILD | WS_VISIBLE, 0, 0, 400, 300, main_, HMENU(), nullptr,
                               nullptr);
    // Created last and without an owner, this window lies over the main window at (550, 420) and
    // has itself as root owner, which is why Alt there must not copy.
    other_ = ui::CreateWindowEx(0, WC_STATIC, "", WS_POPUP | WS_VISIBLE, 500, 400, 100, 60, HWND(), HMENU(),
                                nullptr, nullptr);
  }
  void TearDown() override {
    ui::DestroyWindow(other_);
    // Destroying the main window takes its child pane with it, so the pane needs no call.
    ui::DestroyWindow(main_);
    DialogTest::TearDown();
  }
  HWND main_{}, pane_{}, other_{};
};

TEST_F(PrintScreenKeys, CtrlCopiesAnywhereAltOnlyOverTheInstrumentsOwnWindows) {
  struct sCase {
    const char* where;
    bool ctrl, alt;
    POINT at;
    bool copies;
  } cases[] = {
      {"ctrl over a pane", true, false, {10, 10}, true},
      {"ctrl over another program", true, false, {550, 420}, true},
      {"ctrl off the screen", true, false, {900, 10}, true},
      {"plain key", false, false, {10, 10}, false},
      {"alt over a pane", false, true, {10, 10}, true},
      {"alt over the main window", false, true, {450, 350}, true},
      {"ctrl and alt over a pane", true, true, {10, 10}, true},
      {"alt over another program", false, true, {550, 420}, false},
      {"alt off the screen", false, true, {900, 10}, false},
      {"ctrl and alt off the screen", true, true, {900, 10}, false},
  };
  for (const sCase& c : cases) EXPECT_EQ(PrintScreenCopies(c.ctrl, c.alt, c.at, main_), c.copies) << c.where;
}

TEST_F(PrintScreenKeys, AltOverAShownDialogOfTheMainWindowDoesNotCopy) {
  g_pDlgMgr->RegisterDialog(std::make_unique<CMeasInternalDlg>());
  CDlgInterface* dialog = g_pDlgMgr->GetDialog(kMeasInternalDialogId);
  ASSERT_TRUE(dialog->ShowModeless(main_));
  // The dialog is shown directly and not through the manager's OpenDialog, so the test sets the
  // open flag by hand and clears it again before End.
  g_pDlgMgr->SetOpenFlag(kMeasInternalDialogId, 1);
  RECT r{};
  ui::GetWindowRect(dialog->Hwnd(), &r);
  const POINT inside{r.left + 5, r.top + 5};
  // The dialog's root owner is the main window, so ownership alone would let Alt copy here. This
  // check makes sure the refusal below comes from the dialog being shown.
  ASSERT_EQ(ui::GetAncestor(ui::WindowFromPoint(inside), GA_ROOTOWNER), main_);
  EXPECT_FALSE(PrintScreenCopies(false, true, inside, main_));
  EXPECT_TRUE(PrintScreenCopies(true, false, inside, main_));
  g_pDlgMgr->SetOpenFlag(kMeasInternalDialogId, 0);
  dialog->End(IDCANCEL);
}

}  // namespace print_screen_keys_test
}  // namespace dialog_test
