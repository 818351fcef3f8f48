// The simulated display controller shows a pending generation when a frame begins, and names that
// moment beforehand: the board's clock looks then, not at its next tick.
#include "sim/display_controller.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>

#include "platform/os/clock.h"

namespace display_controller_test {

using Controller = sim::cDisplayController;

class DisplayControllerTest : public ::testing::Test {
 protected:
  uint8_t Byte(uint32_t offset) const { return static_cast<uint8_t>(page[offset]); }
  void SetByte(uint32_t offset, uint8_t v) { page[offset] = std::byte{v}; }
  // The instrument ends a frame: generation 2 is to be shown.
  void EndFrame() {
    SetByte(Controller::kGeneration, 2);
    SetByte(Controller::kUpdatePending, 1);
  }

  plat::clock::VirtualClock clock;
  std::array<std::byte, 64> page{};
};

TEST_F(DisplayControllerTest, APendingUpdateIsShownWhenTheNamedFrameBeginsAndNotBefore) {
  // From anywhere in a frame (its first ns, its middle, its last ns) to the next frame's start.
  struct sCase {
    const char* name;
    uint64_t intoFrameNs;
  };
  const sCase cases[] = {{"frame start", 0},
                         {"mid frame", Controller::kFramePeriodNs / 2},
                         {"last ns of the frame", Controller::kFramePeriodNs - 1}};
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.name);
    Controller controller(page);
    const uint64_t start = controller.NextFrameNs();
    clock.AdvanceNs(start - plat::clock::NowNs());
    controller.Poll();
    clock.AdvanceNs(c.intoFrameNs);
    controller.Poll();
    const uint64_t frames = controller.Frames();
    EndFrame();
    const uint64_t next = controller.NextFrameNs();
    EXPECT_EQ(next, start + Controller::kFramePeriodNs);
    ASSERT_GT(next, plat::clock::NowNs());
    // One ns early: still pending.
    clock.AdvanceNs(next - 1 - plat::clock::NowNs());
    controller.Poll();
    EXPECT_EQ(Byte(Controller::kUpdatePending), 1);
    EXPECT_EQ(controller.Frames(), frames);
    // At the named start: shown.
    clock.AdvanceNs(1);
    controller.Poll();
    EXPECT_EQ(Byte(Controller::kUpdatePending), 0);
    EXPECT_EQ(Byte(Controller::kAcknowledged), 2);
    EXPECT_EQ(Byte(Controller::kPlaneFlags) & Controller::kGenerationBits, 2);
    EXPECT_EQ(controller.Frames(), frames + 1);
    EXPECT_EQ(controller.NextFrameNs(), next + Controller::kFramePeriodNs);
    page = {};
  }
}

// A drawing that began after the last one ended has cleared the update-pending flag: in the
// usual minimum persistence the frame waits for the flag and shows nothing new; in the
// single-plane one (roll mode) it shows the generation the byte names all the same.
TEST_F(DisplayControllerTest, TheSinglePlaneShowsTheNamedGenerationWithoutThePendingFlag) {
  const struct {
    bool singlePlane;
    uint8_t shown;
  } cases[] = {{false, 1}, {true, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.singlePlane);
    page = {};
    SetByte(Controller::kPlaneFlags, 1);
    Controller controller(page);
    controller.SetSinglePlane(c.singlePlane);
    EndFrame();
    SetByte(Controller::kUpdatePending, 0);  // the next drawing began
    clock.AdvanceNs(controller.NextFrameNs() - plat::clock::NowNs());
    controller.Poll();
    EXPECT_EQ(Byte(Controller::kPlaneFlags) & Controller::kGenerationBits, c.shown);
  }
}

}  // namespace display_controller_test
