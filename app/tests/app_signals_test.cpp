// SIGINT and SIGTERM close the program even while its window's thread waits in an acquisition pass.
#include "app/app_signals.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <future>

#include "settings/acquisition_settings.h"

namespace app_signals_test {

TEST(CloseOnSignal, ASignalEndsAPassThatWaitsForRecords) {
  ASSERT_TRUE(InstallCloseOnSignal());
  // No acquisition runs: the pass would wait for its longest time.
  std::future<int32_t> pass = std::async(std::launch::async, [] { return RunAcquisitionPass(-1); });
  // Raised until the pass has seen it (the pass resets the abort when it starts).
  std::future_status state = std::future_status::timeout;
  for (int i = 0; i < 300 && state != std::future_status::ready; ++i) {
    ::raise(SIGTERM);
    state = pass.wait_for(std::chrono::milliseconds(100));
  }
  ASSERT_EQ(state, std::future_status::ready) << "the pass did not end on the signal";
  EXPECT_EQ(pass.get(), 2);  // aborted while no loop ran
  EXPECT_TRUE(CloseRequestedBySignal());
  RemoveCloseOnSignal();
}

}  // namespace app_signals_test
