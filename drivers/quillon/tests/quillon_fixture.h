// A memory controller on the simulated bus under its driver, reached through the device seam.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "drivers/framework/kdevice.h"
#include "drivers/framework/ktrace.h"
#include "drivers/framework/pnp_manager.h"
#include "drivers/framework/seam_port.h"
#include "drivers/quillon/quillon_device.h"
#include "platform/device/device.h"
#include "platform/device/physical.h"
#include "platform/device/region.h"
#include "platform/os/sync.h"
#include "platform/os/win_error.h"
#include "sim/board_bus.h"
#include "testing/seam_request.h"

namespace quillon::test {

namespace dev = plat::device;

constexpr size_t kWindowSize = 0x1000;

using sReply = vantor::testing::sSeamReply;
using vantor::testing::RequestWords;

inline sReply Send(const dev::FileHandle& file, DWORD code, const std::vector<uint8_t>& in,
                   size_t outSize) {
  return vantor::testing::SendRequest(file, code, in, outSize);
}
inline std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
  return RequestWords(words);
}

// Gives a test one started controller with a real memory region behind its window, an open handle
// in file_ and the driver's trace text. window_, busAddress_ and config_ let a test compare
// replies with what the simulated hardware holds.
class QuillonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Installed before the driver is added, so that messages from its start are captured too. The
    // previous sink is kept for TearDown.
    previousSink_ = kfw::SetDebugPrintSink([this](std::string_view text) {
      std::lock_guard<std::mutex> g(traceLock_);
      trace_ += text;
    });
    window_ = dev::Region::Create(kWindowSize);
    busAddress_ = dev::AssignPhysical(window_);
    bus_ = std::make_shared<sim::cBoardBus>();
    config_ = bus_->Add(kQuillonHardwareId, {sim::WindowResource(window_, busAddress_)});
    manager_.AddBus(bus_);
    manager_.AddDriver(QuillonDriverEntry());
    ASSERT_EQ(manager_.StartDevices(), 1u);
    device_ = dynamic_cast<cQuillonDevice*>(manager_.TopDevice(0));
    ASSERT_NE(device_, nullptr);
    const std::u16string_view link = device_->LinkName().View();
    const std::string name(link.begin(), link.end());
    // Keeps the text after the last backslash, such as "Quillon0". Without a backslash, rfind
    // gives npos, and npos + 1 wraps to 0, which keeps the whole name.
    seamName_ = kfw::SeamNameForLink(name.substr(name.rfind('\\') + 1));
    file_ = dev::Open(seamName_);
    ASSERT_TRUE(file_);
  }
  // Runs even when an assertion in SetUp failed, hence the check of file_. The handle is closed
  // while its device still exists, and the sink, which points into this fixture, is put back after
  // removal has run the driver for the last time.
  void TearDown() override {
    if (file_) dev::Close(file_);
    manager_.RemoveAll();
    kfw::SetDebugPrintSink(previousSink_);
  }
  std::string TraceText() {
    std::lock_guard<std::mutex> g(traceLock_);
    return trace_;
  }
  void ClearTrace() {
    std::lock_guard<std::mutex> g(traceLock_);
    trace_.clear();
  }

  dev::FileHandle file_;
  std::string seamName_;
  std::shared_ptr<dev::Region> window_;
  uint32_t busAddress_ = 0;
  std::shared_ptr<sim::cBoardBus> bus_;
  std::shared_ptr<sim::cBoardBusDevice> config_;
  kfw::PnpManager manager_;
  cQuillonDevice* device_ = nullptr;

 private:
  kfw::DebugPrintSink previousSink_;
  std::mutex traceLock_;
  std::string trace_;
};

}  // namespace quillon::test
