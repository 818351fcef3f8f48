// The display board's waits: a board that answers late is still seen, without the wait polling
// it through the whole time, and a board that never answers ends the wait at the limit, once.
#include "display/board_io.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "display/graphics_neighbours.h"

namespace board_io_test {

using Clock = std::chrono::steady_clock;

struct sWaitScript : cGraphicsNeighbours {
  std::vector<std::string>* reports = nullptr;
  void BoardNotAnswering(const char* what) override { reports->push_back(what); }
};

class BoardWait : public testing::Test {
 protected:
  void SetUp() override {
    auto n = std::make_unique<sWaitScript>();
    n->reports = &reports;
    InstallGraphicsNeighbours(std::move(n));
    cDisplayBoardIO::SetWaitLimitMs(kLimitMs);
  }
  void TearDown() override {
    cDisplayBoardIO::SetWaitLimitMs(board::kDefaultWaitLimitMs);
    InstallGraphicsNeighbours(nullptr);
  }
  static constexpr int32_t kLimitMs = 2000;
  uint8_t window[16] = {};
  uint8_t page[64] = {};
  cDisplayBoardIO io{window, page, true};
  std::vector<std::string> reports;
};

// A frame comes a few milliseconds after the wait began: the wait sees it, and asks the board a
// bounded number of times on the way (a wait that spins or yields through the frame asks it
// thousands of times).
TEST_F(BoardWait, ABoardThatAnswersLateIsSeenWithoutPollingThroughTheWait) {
  constexpr auto kAnswerAfter = std::chrono::milliseconds(20);
  constexpr int32_t kMostPolls = 1000;
  const Clock::time_point answer = Clock::now() + kAnswerAfter;
  int32_t polls = 0;
  EXPECT_TRUE(io.WaitUntil(
      [&] {
        ++polls;
        return Clock::now() >= answer;
      },
      "frame"));
  EXPECT_LT(polls, kMostPolls);
  EXPECT_TRUE(reports.empty());
}

// A board that never answers: the wait ends at the limit with the report; the next wait asks once
// and does not wait again; an answer clears the state.
TEST_F(BoardWait, ABoardThatNeverAnswersEndsTheWaitOnceAndIsAskedOnceAfter) {
  cDisplayBoardIO::SetWaitLimitMs(5);
  int32_t polls = 0;
  bool answers = false;
  auto poll = [&] {
    ++polls;
    return answers;
  };
  EXPECT_FALSE(io.WaitUntil(poll, "engine idle"));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("engine idle"), std::string::npos);
  polls = 0;
  EXPECT_FALSE(io.WaitUntil(poll, "engine idle"));
  EXPECT_EQ(polls, 1);
  EXPECT_EQ(reports.size(), 1u);
  answers = true;
  EXPECT_TRUE(io.WaitUntil(poll, "engine idle"));
  answers = false;
  polls = 0;
  EXPECT_FALSE(io.WaitUntil(poll, "engine idle"));
  EXPECT_GT(polls, 1);  // waited again
  EXPECT_EQ(reports.size(), 2u);
}

}  // namespace board_io_test
