// The application's unit tests run many to a process, and most of them start and close the
// program. A closed program leaves process-wide words behind that a fresh process does not have:
// the exit flag (with it set, the next program's screen composes nothing), the scope device's
// failure and error code (a test that made the bring-up fail would make the next start look
// failed) and the buffer managers' settings (a test that switched the simulated data on would give
// the next program's live channels made-up records). This listener takes them as every test
// starts and puts them back when it ends.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "core/options.h"
#include "drivers/scope_device.h"
#include "signals/buffer_mgr.h"

namespace app_state_keeper {

class ProcessStateKeeper : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override {
    words_.clear();
    for (std::atomic<int32_t>* w : Words()) words_.push_back(w->load());
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    size_t i = 0;
    for (std::atomic<int32_t>* w : Words()) w->store(words_[i++]);
  }

 private:
  static std::vector<std::atomic<int32_t>*> Words() {
    sBufferMgrSettings& b = g_BufferMgrSettings;
    return {&g_AppExiting,    &g_DeviceFailed,     &g_DeviceErrorCode,
            &b.rollDisplay,   &b.maxFunctionDepth, &b.recordLength,
            &b.simulatedData};
  }

  std::vector<int32_t> words_;
};

// Registered before main runs the tests.
const bool g_kept = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new ProcessStateKeeper);
  return true;
}();

}  // namespace app_state_keeper
