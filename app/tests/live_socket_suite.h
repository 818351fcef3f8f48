// One running program on the simulated Velmar board for a whole test suite, in the test's own
// process, reached over its socket server as a script reaches it: started on a scratch root with
// the suite's signals (sim/signals.conf), stopped, and closed after the suite's last test. The
// close fails the suite when the simulated board refused a read-out meanwhile (each refusal costs
// the instrument a whole DMA time-out). The commands run on the program's GUI thread, which is the
// test's: every wait pumps its messages.
#pragma once

#include <poll.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "core/run_state.h"
#include "platform/os/config.h"
#include "platform/ui/message.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "remote/lan/tests/lan_test_support.h"
#include "remote/lan_library.h"
#include "remote/remote_if.h"
#include "sim/registration.h"
#include "sim/scope_device.h"
#include "sim/sim_acquisition.h"
#include "testing/sim_device_root.h"
#include "testing/temp_root.h"

namespace vantor::testing {

// The simulated board's platform.conf, with the LAN servers on ports of their own.
struct sLiveSocketConf : SimDeviceRootTest {
  using SimDeviceRootTest::kSimConf;
};

// `Suite` is the deriving suite: each suite keeps its own program.
template <class Suite>
class LiveSocketSuite : public ::testing::Test {
 protected:
  // Front-panel words of the board's key queue.
  static constexpr uint32_t kRunKey = 48, kStopKey = 49;
  // How long a wait may take on a loaded machine under the sanitizers.
  static constexpr std::chrono::seconds kWatchdog{240};
  static constexpr int kPollMs = 5;
  static constexpr size_t kChunkBytes = 1 << 16;
  // The answer of a measurement without a value.
  static constexpr double kNoValue = 9.99999e37;

  // Starts the program with `signals` and connects to it; false (and why_ says why) when it could
  // not. Its platform.conf is the simulated board's with the LAN servers on ports of their own.
  static bool StartInstrument(const std::string& signals) {
    root_ = std::make_unique<TempRoot>();
    root_->WriteFile("platform.conf", sLiveSocketConf::kSimConf);
    root_->WriteFile("sim/signals.conf", signals);
    plat::config::Reload();
    std::string error;
    device_ = sim::RegisterScopeDevice(error);
    if (!device_) return Fail("no simulated device: " + error);
    app_ = std::make_unique<CScopeApp>("");
    if (!app_->InitInstance() || !Stop()) return Fail("the instrument did not start and stop");
    const int port = LanLibraryServerPort(RemoteLanStream(), false);
    if (port <= 0) return Fail("no socket server");
    client_ = std::make_unique<lan_test::Client>(port);
    return true;
  }
  static void CloseInstrument() {
    client_.reset();
    pending_.clear();
    if (app_) {
      ui::PostMessage(app_->GetMainWindow(), WM_CLOSE, 0, 0);
      EXPECT_EQ(app_->Run(), 0);
      app_.reset();
    }
    if (device_) {
      EXPECT_FALSE(device_->Acquisition().Log().Contains("read-out refused"))
          << "the simulated board refused a read-out";
      sim::UnregisterScopeDevice();
    }
    device_.reset();
    root_.reset();
  }
  static void TearDownTestSuite() { CloseInstrument(); }
  void SetUp() override {
    ASSERT_TRUE(app_ && client_ && client_->socket() >= 0 && why_.empty()) << why_;
  }

  // Waits, pumping the program's messages, until `done` holds; false when the watchdog ran out.
  template <typename Done>
  static bool PumpUntil(Done done) {
    if (!ui::testkit::PumpUntil(done, kWatchdog)) return false;
    ui::testkit::PumpUntilIdle();
    return true;
  }
  static bool Stop() {
    return device_->InjectKey(kStopKey) && PumpUntil([] { return GetRunState() == 0; });
  }
  static uint64_t Completed() {
    std::lock_guard<std::mutex> hold(device_->Acquisition().Mutex());
    return device_->Acquisition().Completed();
  }

  static bool Send(const std::string& line) {
    const std::string text = line + "\n";
    return ::send(client_->socket(), text.data(), text.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(text.size());
  }
  // Reads from the socket into the pending bytes until `done` holds; false when the watchdog ran
  // out or the connection ended first.
  template <typename Done>
  static bool ReceiveUntil(Done done) {
    const int fd = client_->socket();
    const auto deadline = std::chrono::steady_clock::now() + kWatchdog;
    std::vector<char> chunk(kChunkBytes);
    while (!done()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      ui::testkit::PumpUntilIdle();
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, kPollMs) <= 0) continue;
      const ssize_t got = ::recv(fd, chunk.data(), chunk.size(), 0);
      if (got <= 0) return false;
      pending_.append(chunk.data(), static_cast<size_t>(got));
    }
    return true;
  }
  // The next `n` bytes of the answers.
  static bool Take(size_t n, std::string& into) {
    if (!ReceiveUntil([&] { return pending_.size() >= n; })) return false;
    into = pending_.substr(0, n);
    pending_.erase(0, n);
    return true;
  }
  // One line and its answer line; `none` when no answer came.
  static std::string Query(const std::string& line, const std::string& none = "") {
    if (!Send(line) || !ReceiveUntil([] { return pending_.find('\n') != std::string::npos; }))
      return none;
    const size_t end = pending_.find('\n');
    std::string answer = pending_.substr(0, end);
    pending_.erase(0, end + 1);
    return answer;
  }
  // A definite-length block's bytes ("#<n><count><bytes>" and the line end); false when the answer
  // is no such block.
  static bool QueryBlock(const std::string& line, std::string& bytes) {
    bytes.clear();
    std::string head, digits, end;
    if (!Send(line) || !Take(2, head) || head[0] != '#' || head[1] < '0' || head[1] > '9' ||
        !Take(static_cast<size_t>(head[1] - '0'), digits))
      return false;
    const size_t count = digits.empty() ? 0 : std::strtoull(digits.c_str(), nullptr, 10);
    return Take(count, bytes) && Take(1, end) && end == "\n";
  }

  // The value of a measurement query that answers a valid one (its status after it, 0); NaN and a
  // failure otherwise.
  static double Measured(const std::string& query) {
    const std::string answer = Query(query);
    const size_t comma = answer.find(',');
    char* end = nullptr;
    const double value = std::strtod(answer.c_str(), &end);
    if (comma == std::string::npos || end != answer.c_str() + comma || value >= kNoValue ||
        answer.substr(comma) != ",0") {
      ADD_FAILURE() << query << " answered \"" << answer << "\": no valid value";
      return NAN;
    }
    return value;
  }

  inline static std::unique_ptr<TempRoot> root_;
  inline static std::shared_ptr<sim::ScopeDevice> device_;
  inline static std::unique_ptr<CScopeApp> app_;
  inline static std::unique_ptr<lan_test::Client> client_;
  inline static std::string why_;
  // What the socket gave and the readers have not taken yet.
  inline static std::string pending_;

 private:
  static bool Fail(const std::string& why) {
    why_ = why;
    return false;
  }
};

}  // namespace vantor::testing
