// The desktop window following the main frame's minimise: with a desktop that iconifies, and
// without one (the frame comes back, the window is never left black).
#include "platform/ui/iconify_follower.h"

#include <gtest/gtest.h>

#include <vector>

namespace iconify_follower_test {

using Action = ui::IconifyFollower::Action;
// Taken from the class so that the steps just before and exactly at the limit stay right if the
// period changes.
constexpr uint64_t kGrace = ui::IconifyFollower::kIconifyGraceMs;

// One call of Step: what it is told, the action it must return and whether the picture is held
// afterwards. The time is passed in, so no case has to wait.
struct sLook {
  bool frameMinimised;
  bool windowMapped;
  uint64_t atMs;
  Action expected;
  bool holdsPicture;
};

// The looks run in order on one follower, and each answer depends on those before it. A minimised
// frame with a mapped window first gives kIconify, then kNone until the grace has passed, then
// kRestoreFrame; if the window was unmapped in between, its return gives kRestoreFrame whatever
// the time.
struct sCase {
  const char* name;
  std::vector<sLook> looks;
};

TEST(IconifyFollower, FollowsTheFrameAsTheDesktopAllows) {
  const sCase cases[] = {
      {"at rest nothing happens", {{false, true, 0, Action::kNone, false}}},
      {"a window manager iconifies, the person restores the window",
       {{true, true, 0, Action::kIconify, true},
        {true, false, 10, Action::kNone, false},
        {true, false, 5000, Action::kNone, false},
        {true, true, 6000, Action::kRestoreFrame, false},
        {false, true, 6010, Action::kNone, false}}},
      {"no window manager: the frame comes back after the grace",
       {{true, true, 0, Action::kIconify, true},
        {true, true, kGrace - 1, Action::kNone, true},
        {true, true, kGrace, Action::kRestoreFrame, false},
        {false, true, kGrace + 10, Action::kNone, false}}},
      {"the frame restored while the window is iconified maps it",
       {{true, true, 0, Action::kIconify, true},
        {true, false, 10, Action::kNone, false},
        {false, false, 20, Action::kMapWindow, false},
        {false, false, 30, Action::kNone, false},
        {false, true, 40, Action::kNone, false}}},
      {"a second minimise asks again",
       {{true, true, 0, Action::kIconify, true},
        {true, true, kGrace, Action::kRestoreFrame, false},
        {false, true, kGrace + 1, Action::kNone, false},
        {true, true, kGrace + 2, Action::kIconify, true}}},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.name);
    ui::IconifyFollower follower;
    for (const sLook& look : c.looks) {
      SCOPED_TRACE(look.atMs);
      EXPECT_EQ(follower.Step(look.frameMinimised, look.windowMapped, look.atMs), look.expected);
      // Read after Step, since the call above is what changes it.
      EXPECT_EQ(follower.HoldsPicture(), look.holdsPicture);
    }
  }
}

}  // namespace iconify_follower_test
