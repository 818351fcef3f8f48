#include "platform/os/completion_pace.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace plat {
namespace completion_pace_test {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// A run of like hand-overs: how long each took and whether its waiter slept.
struct sRun {
  nanoseconds took;
  bool slept;
  int times;
};

constexpr nanoseconds kQuick = microseconds{3};
constexpr nanoseconds kLong = milliseconds{5};

CompletionPace After(const std::vector<sRun>& history) {
  CompletionPace pace;
  for (const sRun& run : history)
    for (int i = 0; i < run.times; ++i) pace.Record(run.took, run.slept);
  return pace;
}

bool Watches(const CompletionPace& pace) {
  const CompletionWatch watch = pace.Watch();
  return watch.untilBegun > microseconds::zero() && watch.untilDone > microseconds::zero();
}

TEST(CompletionPace, WatchesWhileEnoughRecentHandOversEndedWithinTheWatch) {
  constexpr int kSettled = 40;  // repeats of a mixed history, until the average settles
  struct sCase {
    const char* what;
    std::vector<sRun> history;
    int repeats;
    bool watches;
  } cases[] = {
      {"no hand-over yet", {}, 1, true},
      {"quick ends", {{kQuick, false, 50}}, 1, true},
      {"a worker busy with long work", {{kLong, true, 50}}, 1, false},
      {"long work behind every other quick end", {{kLong, true, 1}, {kQuick, false, 1}}, kSettled,
       true},
      {"three long in four", {{kLong, true, 3}, {kQuick, false, 1}}, kSettled, true},
      {"seven long in eight", {{kLong, true, 7}, {kQuick, false, 1}}, kSettled, false},
      {"a long run after quick ones", {{kQuick, false, 50}, {kLong, true, 20}}, 1, false},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<sRun> history;
    for (int i = 0; i < c.repeats; ++i)
      history.insert(history.end(), c.history.begin(), c.history.end());
    EXPECT_EQ(Watches(After(history)), c.watches);
  }
}

// While it does not watch, a wait that took no longer than the watch (its wake-up included) counts
// as one the watch would have saved: once the work is quick again the waiter watches again soon,
// however long the busy spell was.
TEST(CompletionPace, AfterLongWorkTheQuickEndsBringTheWatchBackSoon) {
  constexpr int kFewHandOvers = 8;
  const nanoseconds quickAfterASleep = microseconds{20};
  CompletionPace pace = After({{kQuick, false, 50}, {kLong, true, 1000}});
  ASSERT_FALSE(Watches(pace));
  int quick = 0;
  while (!Watches(pace) && quick < 10 * kFewHandOvers) {
    pace.Record(quickAfterASleep, true);
    ++quick;
  }
  EXPECT_LE(quick, kFewHandOvers);
  EXPECT_TRUE(Watches(pace));
}

}  // namespace completion_pace_test
}  // namespace plat
