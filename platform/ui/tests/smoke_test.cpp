/*
 * Checks that a created window has a valid handle, which stops naming a window after DestroyWindow
 * succeeds.
 */
#include <gtest/gtest.h>

#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "platform/ui/testkit/ui_testkit.h"

TEST(UiSmoke, CreatesAndDestroys) {
  ui::testkit::Recorder rec;
  HWND h = rec.Create("x");
  ASSERT_TRUE(h);
  EXPECT_TRUE(ui::DestroyWindow(h));
  EXPECT_FALSE(ui::IsWindow(h));
}
