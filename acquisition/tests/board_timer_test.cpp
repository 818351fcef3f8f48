#include "acquisition/board_timer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace board_timer_test {

// Without a board model behind it the window is plain memory: the register writes land as they
// are.
class BoardTimerTest : public ::testing::Test {
 protected:
  uint32_t Reg(uint32_t offset) {
    uint32_t v;
    std::memcpy(&v, window + offset, 4);
    return v;
  }
  void SetReg(uint32_t offset, uint32_t v) { std::memcpy(window + offset, &v, 4); }
  alignas(4) uint8_t window[0x40] = {};
  std::unique_ptr<cHSTimerIF> timer = cHSTimerIF::OverWindow(window);
};

TEST_F(BoardTimerTest, LoadPulsesTheLoadBitKeepingTheRunBit) {
  timer->Start();
  timer->Load(1234);
  EXPECT_EQ(Reg(cHSTimerIF::kRegCount), 1234u);
  EXPECT_EQ(Reg(cHSTimerIF::kRegControl), 1u);  // run kept, load pulse back to 0
  timer->Stop();
  EXPECT_EQ(Reg(cHSTimerIF::kRegControl), 0u);
  timer->Load(5);
  EXPECT_EQ(Reg(cHSTimerIF::kRegControl), 0u);
}

TEST_F(BoardTimerTest, InterruptStatusAndCounter) {
  SetReg(cHSTimerIF::kRegInterruptControl, 0x2);  // the key interrupt stays as it is
  EXPECT_EQ(timer->IsReady(), 0);
  timer->Reenable();
  EXPECT_EQ(Reg(cHSTimerIF::kRegInterruptControl), 0x6u);
  EXPECT_EQ(timer->IsInterruptEnabled(), 4);
  EXPECT_EQ(timer->IsReady(), 1);
  timer->Disable();
  EXPECT_EQ(Reg(cHSTimerIF::kRegInterruptControl), 0x2u);
  SetReg(cHSTimerIF::kRegStatus, 1);
  EXPECT_EQ(timer->IsExpired(), 1);
  SetReg(cHSTimerIF::kRegCounter, 77);
  EXPECT_EQ(timer->ReadRemaining(), 77u);
  EXPECT_EQ(timer->UsesSecondQueue(), 0);
}

// After a tick the run bit is cleared and the table must start the counter again.
TEST_F(BoardTimerTest, NeedsRestartClearsTheRunBit) {
  SetReg(cHSTimerIF::kRegControl, 0x5);
  EXPECT_EQ(timer->NeedsRestart(), 1);
  EXPECT_EQ(Reg(cHSTimerIF::kRegControl), 0x4u);
}

// Installed, the timer is stopped, holds the longest count and interrupts.
TEST_F(BoardTimerTest, InstallBringsTheTimerUp) {
  InstallBoardTimer(nullptr);
  EXPECT_EQ(g_pTimerIF, nullptr);
  SetReg(cHSTimerIF::kRegControl, 1);
  InstallBoardTimer(window);
  ASSERT_NE(g_pTimerIF, nullptr);
  EXPECT_EQ(Reg(cHSTimerIF::kRegControl), 0u);
  EXPECT_EQ(Reg(cHSTimerIF::kRegCount), 0xFFFFFFFFu);
  EXPECT_EQ(Reg(cHSTimerIF::kRegInterruptControl), 4u);
  RemoveBoardTimer();
  EXPECT_EQ(g_pTimerIF, nullptr);
}

}  // namespace board_timer_test
