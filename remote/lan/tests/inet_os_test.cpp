// The driver's operating-system layer: driver codes for platform results, the handle lock's
// owner and hold count, semaphores, events, threads and the trace file.
#include "remote/lan/inet_os.h"

#include <gtest/gtest.h>

#include <future>
#include <string>

#include "testing/temp_root.h"

namespace {

// Exercises the driver's operating-system layer through the codes its calls return: 0 for success,
// 15 for a wait that timed out, 17 for a refused release, 7 for a null handle and 9 for a negative
// initial count. Tests that need a second thread start one and order it with futures instead of
// sleeps, so results do not depend on scheduling. The trace test writes lines and reads the file
// back from a temporary root.
TEST(InetOs, MutexTracksOwnerAndHolds) {
  int32_t st = -1;
  os_mutex* m = os_createMutex(nullptr, nullptr, &st);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(os_releaseMutex(m), 17);  // not held: an error, not undefined behaviour
  EXPECT_EQ(os_waitMutex(m, 0), 0);
  EXPECT_EQ(os_waitMutex(m, 0), 0);  // re-entrant
  EXPECT_EQ(os_mutexHeldByCaller(m), 2);
  // Another thread neither holds it nor may release it, and times out waiting for it.
  auto other = std::async(std::launch::async, [m] {
    // The evaluation order of these arguments is unspecified, which does no harm: none of the
    // three calls is expected to change the lock's state.
    return std::make_tuple(os_mutexHeldByCaller(m), os_releaseMutex(m), os_waitMutex(m, 1));
  }).get();
  EXPECT_EQ(std::get<0>(other), 0);
  EXPECT_EQ(std::get<1>(other), 17);
  EXPECT_EQ(std::get<2>(other), 15);
  EXPECT_EQ(os_releaseMutex(m), 0);
  // Two waits less one release leave one hold.
  EXPECT_EQ(os_mutexHeldByCaller(m), 1);
  // Destroying gives back exactly this thread's remaining hold.
  EXPECT_EQ(os_destroyMutex(m), 0);
  EXPECT_EQ(os_waitMutex(nullptr, 0), 7);
  EXPECT_EQ(os_releaseMutex(nullptr), 7);
  EXPECT_EQ(os_destroyMutex(nullptr), 7);
}

TEST(InetOs, MutexHeldElsewhereIsNotTornDown) {
  os_mutex* m = os_createMutex(nullptr, nullptr, nullptr);
  std::promise<void> taken, done;
  auto holder = std::async(std::launch::async, [&] {
    os_waitMutex(m, 0);
    taken.set_value();
    done.get_future().wait();
    os_releaseMutex(m);
  });
  // Without this wait the main thread could take the free lock first, and the timeout below would
  // not occur.
  taken.get_future().wait();
  EXPECT_EQ(os_waitMutex(m, 1), 15);
  done.set_value();
  holder.get();
  // Succeeds at once because get() returned only after the holder's release.
  EXPECT_EQ(os_waitMutex(m, 0), 0);
  EXPECT_EQ(os_destroyMutex(m), 0);
}

TEST(InetOs, SemaphoresAndEvents) {
  int32_t st = -1;
  os_semaphore* s = os_createSemaphore(nullptr, 0, nullptr, &st);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(os_waitSemaphore(s, 0), 15);  // 0 is 1 ms, not "forever"
  EXPECT_EQ(os_releaseSemaphore(s, 2), 0);
  // The count went from 0 to 2, so this wait and the next each take one without blocking.
  EXPECT_EQ(os_waitSemaphore(s, -1), 0);
  EXPECT_EQ(os_waitSemaphore(s, 1), 0);
  EXPECT_EQ(os_releaseSemaphore(s, 32768), 17);  // past the maximum
  EXPECT_EQ(os_releaseSemaphore(s, 0), 17);
  EXPECT_EQ(os_closeSemaphore(s, nullptr), 0);
  EXPECT_EQ(os_createSemaphore(nullptr, -1, nullptr, &st), nullptr);
  EXPECT_EQ(st, 9);
  EXPECT_EQ(os_waitSemaphore(nullptr, 0), 7);

  inet_event* e = inet_createEvent(nullptr, &st);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(inet_waitEvent(e, 1), 15);
  EXPECT_EQ(inet_setEvent(e), 0);
  EXPECT_EQ(inet_waitEvent(e, 0), 0);  // auto-reset: taken by the wait
  EXPECT_EQ(inet_waitEvent(e, 1), 15);
  inet_setEvent(e);
  inet_clearEvent(e);
  // The clear discarded the pending signal, so the wait runs out.
  EXPECT_EQ(inet_waitEvent(e, 1), 15);
  EXPECT_EQ(inet_closeEvent(e), 0);
}

TEST(InetOs, ThreadsRunAndJoin) {
  std::promise<void> go;
  auto gate = go.get_future().share();
  struct Arg {
    std::shared_future<void> gate;
    bool ran = false;
  } arg{gate};
  inet_thread* t = inet_createThread(
      [](void* p) {
        auto* a = static_cast<Arg*>(p);
        a->gate.wait();
        a->ran = true;
      },
      &arg, 0, "lanTest");
  ASSERT_NE(t, nullptr);
  // The closed gate keeps the thread alive here, so this check cannot race with its exit.
  EXPECT_TRUE(inet_threadRunning(t));
  EXPECT_FALSE(inet_isCurrentThread(t));
  go.set_value();
  EXPECT_EQ(inet_joinThread(t), 0);
  // The flag is a plain bool, readable only after the join.
  EXPECT_TRUE(arg.ran);
}

class TraceTest : public vantor::testing::TempRootTest {};

TEST_F(TraceTest, LinesAppendWithProcessAndThread) {
  trace_writeLine("first\n");
  trace_printf("second %d\n", 2);
  std::string text = root.ReadFile("pxlinet.log");
  EXPECT_NE(text.find(" first\n"), std::string::npos) << text;
  EXPECT_NE(text.find(" second 2\n"), std::string::npos) << text;
  // Searching backwards from position 0 matches only at the very start of the file.
  EXPECT_EQ(text.rfind("Process=", 0), 0u);
  EXPECT_NE(text.find("Thread="), std::string::npos);
}

}  // namespace
