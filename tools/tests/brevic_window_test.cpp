// Brevic's output window, headless: the lines the run writes, and its button that cancels while
// the script runs and closes the window afterwards.
#include <gtest/gtest.h>

#include "platform/ui/dialog.h"
#include "platform/ui/message.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "platform/ui/window.h"
#include "tools/brevic/brevic_window.h"

namespace brevic_window_test {
namespace {

using namespace brevic;

// Takes messages off the queue and dispatches them until WM_QUIT turns up or the queue is empty.
// The quit itself is removed, so a second call does not see it again, and whatever was queued
// behind it stays there.
bool QuitPosted() {
  MSG msg;
  while (ui::PeekMessage(&msg, HWND(), 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) return true;
    ui::DispatchMessage(&msg);
  }
  return false;
}

TEST(BrevicWindow, LinesGoToTheEndOfTheBox) {
  sRunFlags flags;
  const HWND window = CreateOutputWindow(&flags);
  ASSERT_TRUE(window);
  EXPECT_EQ(ui::GetWindowTextString(window), "Brevic");
  EXPECT_TRUE(ui::IsWindowVisible(ui::GetDlgItem(window, kOutputBox)));
  EXPECT_TRUE(ui::IsWindowVisible(ui::GetDlgItem(window, kOutputButton)));
  // The worker writes from its own thread.
  const auto helper = ui::testkit::RunOnHelper([window] {
    AppendLine(window, ":RUN");
    AppendLine(window, ">>> VANTOR,SIM,0,1");
    AppendLine(window, " ");
  });
  // Pumping while waiting lets this thread serve its window in case the helper's writes need it. A
  // bare Join would block the loop.
  ASSERT_TRUE(ui::testkit::PumpUntilSignalled(helper, 10000));
  helper->Join();
  ui::testkit::PumpUntilIdle();
  const std::string text = ui::GetDlgItemTextString(window, kOutputBox);
  EXPECT_NE(text.find(":RUN\r\n>>> VANTOR,SIM,0,1\r\n"), std::string::npos) << text;
  // The last line is a single space plus CR LF, so a blank line must be kept and nothing may
  // follow it.
  EXPECT_EQ(text.substr(text.size() - 3), " \r\n");
  ui::DestroyWindow(window);
  // Takes away a quit left by the destroyed window, which the next test would otherwise find.
  QuitPosted();
}

TEST(BrevicWindow, TheButtonCancelsWhileRunningAndClosesAfterwards) {
  struct sCase {
    const char* name;
    bool running;
    bool ended;
    bool closeNow;
    bool cancelled;
    bool closed;
    const char* label;
  } cases[] = {
      {"during the run: Cancel", true, false, false, true, false, "Cancel"},
      {"before the run: closes", false, false, false, false, true, "Cancel"},
      {"after the run: Close", false, true, false, false, true, "Close"},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.name);
    sRunFlags flags;
    flags.running = c.running;
    const HWND window = CreateOutputWindow(&flags);
    // With false the window outlives the end of the run and only its button changes to Close. The
    // headless test passes true.
    if (c.ended) RunEnded(window, false);
    ui::testkit::PumpUntilIdle();
    EXPECT_EQ(ui::GetDlgItemTextString(window, kOutputButton), c.label);
    // SendMessage returns after the window has handled the click, so the flag and the window can
    // be checked at once.
    ui::SendMessage(window, WM_COMMAND, kOutputButton, 0);
    EXPECT_EQ(flags.cancel.load(), c.cancelled);
    EXPECT_EQ(!ui::IsWindow(window), c.closed);
    EXPECT_EQ(QuitPosted(), c.closed);
    // A cancelled run leaves the window open. It has to go before flags, whose address it was
    // given, leaves scope.
    if (ui::IsWindow(window)) ui::DestroyWindow(window);
    QuitPosted();
  }
}

TEST(BrevicWindow, AHeadlessWindowClosesItselfWhenTheRunEnds) {
  sRunFlags flags;
  const HWND window = CreateOutputWindow(&flags);
  RunEnded(window, true);
  // Checked before IsWindow because QuitPosted also dispatches any messages the closing still
  // needs.
  EXPECT_TRUE(QuitPosted());
  EXPECT_FALSE(ui::IsWindow(window));
}

}  // namespace
}  // namespace brevic_window_test
