// The application's side of the connectivity preferences: the box of the scope device's start-up
// fault.
#include "app/preference_wiring.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drivers/scope_device.h"
#include "platform/ui/message_box.h"

namespace preference_wiring_test {

TEST(PreferenceWiring, AStartUpFaultOfTheDeviceShowsItsBox) {
  // Code 0 stands in two rows: with failed 0 no box is expected, with failed 1 the vxd text is, so
  // the code alone doesn't tell a fault.
  const struct {
    int32_t failed, code;
    const char* box;  // null: none
  } cases[] = {
      {0, 0, nullptr},
      {1, 0, "The scope vxd is not registered or is out of date."},
      {1, 1, "Acquisition interface board has an illegal version."},
      {1, 2, "Invalid memory address on acquisition interface board."},
      {1, 3, "Can't register application with acquisition interface board."},
      {1, 4, "Can't measure refresh rate on acquisition interface board."},
  };
  std::vector<std::string> boxes;
  // Answers each box with IDOK and records its text; the lambda holds `boxes` by reference, so it
  // must be replaced before the test returns.
  const ui::MessageBoxResponder previous = ui::SetMessageBoxResponder([&](const ui::MessageBoxRequest& r) {
    boxes.push_back(r.text);
    return IDOK;
  });
  for (const auto& c : cases) {
    // Without this, a case would also be compared with the boxes of the cases before it.
    boxes.clear();
    g_DeviceFailed = c.failed;
    g_DeviceErrorCode = c.code;
    ShowDeviceStartupFaults();
    if (c.box)
      EXPECT_EQ(boxes, std::vector<std::string>{c.box}) << c.code;
    else
      EXPECT_TRUE(boxes.empty());
  }
  // These globals outlive the test; left at the last case, they would still report code 4 to later
  // tests.
  g_DeviceFailed = 0;
  g_DeviceErrorCode = 0;
  ui::SetMessageBoxResponder(previous);
}

}  // namespace preference_wiring_test
