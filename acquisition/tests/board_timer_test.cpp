#include "acquisition/board_timer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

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
  cBoardTimerIF timer{window};
};

TEST_F(BoardTimerTest, LoadPulsesTheLoadBitKeepingTheRunBit) {
  timer.Start();
  timer.Load(1234);
  EXPECT_EQ(Reg(cBoardTimerIF::kRegCount), 1234u);
  EXPECT_EQ(Reg(cBoardTimerIF::kRegControl), 1u);  // run kept, load pulse back to 0
  timer.Stop();
  EXPECT_EQ(Reg(cBoardTimerIF::kRegControl), 0u);
}

TEST_F(BoardTimerTest, InterruptAndExpiredFlag) {
  SetReg(cBoardTimerIF::kRegInterruptEnable, 0x2);  // the key interrupt stays as it is
  SetReg(cBoardTimerIF::kRegExpired, 1);
  EXPECT_EQ(timer.IsExpired(), 1);
  timer.Reenable();
  EXPECT_EQ(timer.IsExpired(), 0);
  EXPECT_EQ(Reg(cBoardTimerIF::kRegInterruptEnable), 0x6u);
  timer.Disable();
  EXPECT_EQ(Reg(cBoardTimerIF::kRegInterruptEnable), 0x2u);
  SetReg(cBoardTimerIF::kRegCounter, 77);
  EXPECT_EQ(timer.ReadRemaining(), 77u);
}

TEST_F(BoardTimerTest, InstallAndRemove) {
  InstallBoardTimer(nullptr);
  EXPECT_EQ(g_pTimerIF, nullptr);
  InstallBoardTimer(window);
  EXPECT_NE(g_pTimerIF, nullptr);
  RemoveBoardTimer();
  EXPECT_EQ(g_pTimerIF, nullptr);
}

}  // namespace
