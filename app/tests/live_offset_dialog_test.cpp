// The knob's adjust dialog on a channel's offset, in the running program on the simulated Velmar
// board: switching the channel off closes it; a dialog on another control stays.
#include <gtest/gtest.h>

#include <cstdint>

#include "app/tests/live_board_app.h"
#include "gui/adjust_dialog.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "settings/channel_groups.h"
#include "settings/control_db.h"
#include "settings/control_values.h"

namespace live_offset_dialog_test {

constexpr int32_t kChannel1 = 0;
constexpr const char* kTitle = "Offset";

class OffsetDialogLive : public vantor::testing::LiveBoardAppTest {};

TEST_F(OffsetDialogLive, SwitchingAChannelOffClosesTheDialogOnItsOffset) {
  struct sCase {
    const char* on;
    int32_t id;
    bool closes;
  };
  const sCase cases[] = {{"the offset", kChOffset, true}, {"the scale", kChScale, false}};
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.on);
    SetControlIntById(ChannelGroup(kChannel1), kChDisplay, 1);
    UpdateControls(0, 44);
    sControl* record = FindControl(ChannelGroup(kChannel1), c.id);
    ASSERT_NE(record, nullptr);
    OpenAdjustDlg(record, -1, nullptr, nullptr, kTitle);
    ui::testkit::PumpUntilIdle();
    SetControlIntById(ChannelGroup(kChannel1), kChDisplay, 0);
    UpdateControls(0, 44);
    ui::testkit::PumpUntilIdle();
    // Still open: closing it by its record answers 1.
    EXPECT_EQ(CloseAttachedAdjustDlg(record), c.closes ? 0 : 1);
  }
}

}  // namespace live_offset_dialog_test
