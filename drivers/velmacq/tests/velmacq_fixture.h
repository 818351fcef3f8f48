// The acquisition board's driver over a bare register window that records every write, on the
// simulated bus with an interrupt line the test raises as a level-triggered line would.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "drivers/framework/kobjects.h"
#include "drivers/framework/ktrace.h"
#include "drivers/framework/pnp_manager.h"
#include "drivers/framework/seam_port.h"
#include "drivers/velmacq/velmacq_device.h"
#include "platform/device/device.h"
#include "platform/device/mmio.h"
#include "platform/device/physical.h"
#include "platform/device/region.h"
#include "platform/os/sync.h"
#include "platform/os/win_error.h"
#include "sim/board_bus.h"
#include "testing/seam_request.h"
#include "testing/temp_root.h"

namespace velmacq::test {

namespace dev = plat::device;

// The Terrazo registers lie far above this size, so that fixture overrides WindowSize().
constexpr size_t kWindowSize = 0x10000;

// Plain registers that remember the writes made to them, and the level the driver ran at for each
// of its accesses.
class RecordingRegisters final : public plat::mmio::RegisterModel {
 public:
  // A byte is cut out of its aligned word: with 0x11223344 stored at offset 0, a read at offset 1
  // shifts by 8 and gives 0x33.
  uint8_t Read8(uint32_t o) override { return static_cast<uint8_t>(Read(o & ~3u) >> (8 * (o & 3))); }
  uint16_t Read16(uint32_t o) override { return static_cast<uint16_t>(Read(o & ~3u)); }
  uint32_t Read32(uint32_t o) override { return Read(o); }
  void Write8(uint32_t o, uint8_t v) override { Put(o, v); }
  void Write16(uint32_t o, uint16_t v) override { Put(o, v); }
  void Write32(uint32_t o, uint32_t v) override { Put(o, v); }

  // Word() and Set() bypass both logs, so a test can look at or preset a register without its own
  // accesses showing up as the driver's. A register that was never written reads as 0.
  uint32_t Word(uint32_t o) {
    std::lock_guard<std::mutex> g(lock);
    auto it = words.find(o);
    return it == words.end() ? 0 : it->second;
  }
  void Set(uint32_t o, uint32_t v) {
    std::lock_guard<std::mutex> g(lock);
    words[o] = v;
  }
  std::vector<uint32_t> WritesTo(uint32_t o) {
    std::lock_guard<std::mutex> g(lock);
    std::vector<uint32_t> out;
    for (const auto& [offset, value] : writes)
      if (offset == o) out.push_back(value);
    return out;
  }
  // The register values stay, so a test can begin a new log in the middle of a run without losing
  // the board's state.
  void ClearWrites() {
    std::lock_guard<std::mutex> g(lock);
    writes.clear();
    levels.clear();
  }
  // The levels of the driver's reads and writes of a register, in their order.
  std::vector<kfw::KIRQL> LevelsAt(uint32_t o) {
    std::lock_guard<std::mutex> g(lock);
    std::vector<kfw::KIRQL> out;
    for (const auto& [offset, level] : levels)
      if (offset == o) out.push_back(level);
    return out;
  }

  std::mutex lock;
  std::map<uint32_t, uint32_t> words;
  std::vector<std::pair<uint32_t, uint32_t>> writes;
  std::vector<std::pair<uint32_t, kfw::KIRQL>> levels;

 private:
  uint32_t Read(uint32_t o) {
    {
      // The inner scope releases the lock before Word() takes it again; the mutex is not
      // recursive, so holding it across that call would deadlock.
      std::lock_guard<std::mutex> g(lock);
      levels.emplace_back(o, kfw::KeGetCurrentIrql());
    }
    return Word(o);
  }
  void Put(uint32_t o, uint32_t v) {
    std::lock_guard<std::mutex> g(lock);
    words[o] = v;
    writes.emplace_back(o, v);
    // Levels are filed under the aligned word, as those of byte and 16-bit reads are, so
    // LevelsAt() finds reads and writes together. The write log above keeps the exact offset.
    levels.emplace_back(o & ~3u, kfw::KeGetCurrentIrql());
  }
};

using sReply = vantor::testing::sSeamReply;

class VelmacqTest : public vantor::testing::TempRootTest {
 protected:
  static constexpr uint32_t kEnable = 0x0, kStatus = 0x4, kPanelOut = 0x10, kPanelIn = 0x14,
                            kTimerValue = 0x24, kTimerLatch = 0x28;

  // The build under test and the size of its board's window.
  virtual const sBoardLayout& Layout() const { return kVelmacqLayout; }
  virtual size_t WindowSize() const { return kWindowSize; }

  void SetUp() override {
    // Installed before the driver starts, so its start-up output is captured too. The previous
    // sink is kept for TearDown() to put back.
    previousSink_ = kfw::SetDebugPrintSink([this](std::string_view text) {
      std::lock_guard<std::mutex> g(traceLock_);
      trace_ += text;
    });
    window_ = dev::Region::Create(WindowSize());
    // From here on, accesses to the region's addresses are answered by regs_. An id of 0 means the
    // window could not be added.
    windowId_ = plat::mmio::AddWindow(window_->data(), window_->size(), regs_);
    ASSERT_NE(windowId_, 0u);
    kfw::sResourceDescriptor memory = sim::WindowResource(window_, dev::AssignPhysical(window_));
    kfw::sResourceDescriptor irq;
    irq.type = kfw::ResourceType::Interrupt;
    irq.line = line_;
    bus_->Add(Layout().hardwareId, {memory, irq});
    manager_.AddBus(bus_);
    manager_.AddDriver(VelmacqDriverEntry(Layout()));
    // The bus carries one board, so exactly one device must start, and TopDevice(0) is the driver
    // under test.
    ASSERT_EQ(manager_.StartDevices(), 1u);
    device_ = dynamic_cast<cVelmacqDevice*>(manager_.TopDevice(0));
    ASSERT_NE(device_, nullptr);
    const std::u16string_view link = device_->LinkName().View();
    const std::string name(link.begin(), link.end());
    // The text after the last backslash is the bare device name. Without a backslash rfind gives
    // npos, npos + 1 wraps to 0 and the whole link is used.
    file_ = dev::Open(kfw::SeamNameForLink(name.substr(name.rfind('\\') + 1)));
    ASSERT_TRUE(file_);
  }
  void TearDown() override {
    // The order matters: the handle is closed while its device still exists, and the register
    // window goes only after the driver that uses it. The handle may be null, because gtest runs
    // TearDown() even when SetUp() failed halfway.
    if (file_) dev::Close(file_);
    manager_.RemoveAll();
    plat::mmio::RemoveWindow(windowId_);
    kfw::SetDebugPrintSink(previousSink_);
  }

  sReply Send(DWORD code, const std::vector<uint8_t>& in, size_t outSize) {
    return vantor::testing::SendRequest(file_, code, in, outSize);
  }
  static std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
    return vantor::testing::RequestWords(words);
  }
  // The line stays raised while an enabled interrupt is pending (the panel is always ready).
  void Service() {
    regs_->Set(kStatus, regs_->Word(kStatus) | kIrqTransmit);
    // Each Raise() runs the interrupt routine once, and the loop ends when no enabled cause is
    // pending. The limit of 1000 keeps a driver that leaves an enable on from hanging the test.
    for (int i = 0; i < 1000 && (regs_->Word(kStatus) & regs_->Word(kEnable)) != 0; ++i)
      line_->Raise();
    device_->FlushDeferred();
  }
  // The bytes the panel received: b | 0x100 then b, for each.
  std::vector<uint8_t> PanelBytes() {
    std::vector<uint8_t> bytes;
    const std::vector<uint32_t> w = regs_->WritesTo(kPanelOut);
    // The writes 0x118, 0x18 count as the byte 0x18, while 0x400, 0 is skipped because bit 0x100
    // is not set. Writing the bound as i + 1 keeps an empty log from wrapping below zero.
    for (size_t i = 0; i + 1 < w.size(); ++i) {
      if ((w[i] & 0x100) != 0 && w[i + 1] == (w[i] & 0xFF)) bytes.push_back(static_cast<uint8_t>(w[i + 1]));
    }
    return bytes;
  }
  void HandOverEvents() {
    timerEvent_ = plat::Event::Create(false, false);
    keyEvent_ = plat::Event::Create(false, false);
    // The request takes the timer event first and the key event second. A failed assertion here
    // leaves only this helper, not the test that called it.
    ASSERT_TRUE(Send(IOCTL_ACQ_SET_EVENTS,
                     Words({dev::EventHandleValue(timerEvent_), dev::EventHandleValue(keyEvent_)}),
                     0)
                    .ok);
  }
  std::string TraceText() {
    std::lock_guard<std::mutex> g(traceLock_);
    return trace_;
  }
  void ClearTrace() {
    std::lock_guard<std::mutex> g(traceLock_);
    trace_.clear();
  }

  std::shared_ptr<RecordingRegisters> regs_ = std::make_shared<RecordingRegisters>();
  std::shared_ptr<dev::Region> window_;
  uint32_t windowId_ = 0;
  std::shared_ptr<kfw::InterruptLine> line_ = std::make_shared<kfw::InterruptLine>();
  std::shared_ptr<sim::cBoardBus> bus_ = std::make_shared<sim::cBoardBus>();
  kfw::PnpManager manager_;
  cVelmacqDevice* device_ = nullptr;
  dev::FileHandle file_;
  std::shared_ptr<plat::Event> timerEvent_;
  std::shared_ptr<plat::Event> keyEvent_;

 private:
  kfw::DebugPrintSink previousSink_;
  std::mutex traceLock_;
  // Guarded by traceLock_, since the sink appends to it whenever the driver prints.
  std::string trace_;
};

}  // namespace velmacq::test
