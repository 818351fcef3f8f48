// Kandor over boards on the simulated bus: an acquisition board under its driver (either build)
// with its identity word, memory controllers under theirs whose windows record every register
// write, the display board's stand-in and the instrument's scope device, in the bus order a test
// asks for; reached through the device seam.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "drivers/framework/kernel_space.h"
#include "drivers/framework/ktrace.h"
#include "drivers/framework/pnp_manager.h"
#include "drivers/framework/seam_port.h"
#include "drivers/kandor/kandor_device.h"
#include "drivers/quillon/quillon_device.h"
#include "drivers/velmacq/velmacq_device.h"
#include "platform/device/device.h"
#include "platform/device/mmio.h"
#include "platform/device/physical.h"
#include "platform/device/region.h"
#include "platform/os/registry.h"
#include "sim/board_bus.h"
#include "sim/monolite_device.h"
#include "testing/seam_request.h"
#include "testing/temp_root.h"

namespace kandor::test {

namespace dev = plat::device;
using sReply = vantor::testing::sSeamReply;
using vantor::testing::RequestWords;

// A memory controller's registers: bytes that read back what was written, a log of the writes,
// and the mark byte 0x210 the test sets.
class cRecordingRegs final : public plat::mmio::RegisterModel {
 public:
  // For the wider writes, value holds the low byte that was stored, not the word the driver sent.
  struct sWrite {
    uint32_t offset;
    uint32_t value;
  };
  // The same offset as kFirstControllerMark in the driver's register code; the two must stay equal
  // for the marked controller to be recognised.
  static constexpr uint32_t kMark = 0x210;

  // Sets the mark directly, so it does not show up in the write log.
  explicit cRecordingRegs(uint8_t mark) { bytes_[kMark] = mark; }
  // An offset not yet written reads 0, because the map creates a zero entry on first access.
  uint8_t Read8(uint32_t offset) override {
    std::lock_guard<std::mutex> g(lock_);
    return bytes_[offset];
  }
  // The wider accesses touch the one byte at offset and leave the lock to Read8 and Write8; taking
  // it here as well would lock a non-recursive mutex twice. Write32(0x948, 0x1234) stores and logs
  // 0x34.
  uint16_t Read16(uint32_t offset) override { return Read8(offset); }
  uint32_t Read32(uint32_t offset) override { return Read8(offset); }
  void Write8(uint32_t offset, uint8_t value) override {
    std::lock_guard<std::mutex> g(lock_);
    bytes_[offset] = value;
    writes_.push_back({offset, value});
  }
  void Write16(uint32_t offset, uint16_t value) override { Write8(offset, static_cast<uint8_t>(value)); }
  void Write32(uint32_t offset, uint32_t value) override { Write8(offset, static_cast<uint8_t>(value)); }
  // Returns a copy, so a test can walk it while the driver goes on writing. The log belongs to one
  // controller and shows nothing about the order of writes between controllers.
  std::vector<sWrite> Writes() {
    std::lock_guard<std::mutex> g(lock_);
    return writes_;
  }
  void ClearWrites() {
    std::lock_guard<std::mutex> g(lock_);
    writes_.clear();
  }
  // Plays the hardware changing a register: the driver reads the new value, but the log stays as
  // it was.
  void SetByte(uint32_t offset, uint8_t v) {
    std::lock_guard<std::mutex> g(lock_);
    bytes_[offset] = v;
  }

 private:
  std::mutex lock_;
  std::map<uint32_t, uint8_t> bytes_;
  std::vector<sWrite> writes_;
};

class KandorTest : public vantor::testing::TempRootTest {
 protected:
  // Each window must reach past the highest offset the driver uses in it, or the driver skips the
  // access silently. The Terrazo one has to cover 0xA58010, the display one 0x8C0030 and a
  // controller's 0xA0C.
  static constexpr size_t kVelmacqWindow = 0x10000;
  static constexpr size_t kTerrazoWindow = 0x1000000;
  static constexpr size_t kControllerWindow = 0x1000;
  static constexpr size_t kDisplayWindow = 0x1000000;
  static constexpr uint32_t kVelmacqIdentity = 0x44, kTerrazoIdentity = 0xA00000;

  // The sink goes in first so that trace text from driver loading onwards is caught. The bus is
  // still empty here; a test adds its boards and then calls Start.
  void SetUp() override {
    previousSink_ = kfw::SetDebugPrintSink([this](std::string_view text) {
      std::lock_guard<std::mutex> g(traceLock_);
      trace_ += text;
    });
    manager_.AddBus(bus_);
    manager_.AddDriver(quillon::QuillonDriverEntry());
    manager_.AddDriver(velmacq::VelmacqDriverEntry(velmacq::kVelmacqLayout));
    manager_.AddDriver(velmacq::VelmacqDriverEntry(velmacq::kTerrazoLayout));
    manager_.AddDriver(sim::MonoliteDriverEntry());
    manager_.AddDriver(KandorDriverEntry());
  }
  // The order matters: closing the handle and removing the devices can still write controller
  // registers, so the register windows go after them. The sink goes back last because it holds
  // this fixture and catches text until then.
  void TearDown() override {
    if (file_) dev::Close(file_);
    manager_.RemoveAll();
    for (uint32_t id : windowIds_) plat::mmio::RemoveWindow(id);
    kfw::SetDebugPrintSink(previousSink_);
  }

  // A failed ASSERT leaves just this helper, and the test itself runs on.
  void SetParameter(const char* name, uint32_t value) {
    plat::reg::Key k;
    ASSERT_EQ(plat::reg::Key::Create(plat::reg::Hive::LocalMachine,
                                     "System\\CurrentControlSet\\Services\\Kandor\\Parameters",
                                     KEY_ALL_ACCESS, &k),
              ERROR_SUCCESS);
    k.SetDword(name, value);
  }

  // The two identity bytes are copied in the host's byte order; on a little-endian host they are
  // the low half of the 32-bit word the driver reads at 0x44. A second call replaces acq_.
  void AddAcquisition(bool terrazo, uint16_t identity) {
    acq_ = dev::Region::Create(terrazo ? kTerrazoWindow : kVelmacqWindow);
    const uint32_t at = terrazo ? kTerrazoIdentity : kVelmacqIdentity;
    std::memcpy(acq_->data() + at, &identity, sizeof identity);
    kfw::sResourceDescriptor irq;
    irq.type = kfw::ResourceType::Interrupt;
    irq.line = line_;
    bus_->Add((terrazo ? velmacq::kTerrazoLayout : velmacq::kVelmacqLayout).hardwareId,
              {sim::WindowResource(acq_, dev::AssignPhysical(acq_)), irq});
  }
  // A controller whose mark byte reads `mark`; without a window when `window` is false.
  void AddController(uint8_t mark = 0, bool window = true) {
    auto regs = std::make_shared<cRecordingRegs>(mark);
    // A controller without a window gets an entry here but none in windows_ or windowIds_, so the
    // indexes can differ. If the second of three has no window, the third is regs_[2] but
    // windows_[1].
    regs_.push_back(regs);
    if (!window) {
      bus_->Add(quillon::kQuillonHardwareId, {});
      return;
    }
    auto region = dev::Region::Create(kControllerWindow);
    windows_.push_back(region);
    windowIds_.push_back(plat::mmio::AddWindow(region->data(), region->size(), regs));
    bus_->Add(quillon::kQuillonHardwareId, {sim::WindowResource(region, dev::AssignPhysical(region))});
  }
  void AddDisplay() {
    display_ = dev::Region::Create(kDisplayWindow);
    bus_->Add(sim::kDisplayBoardHardwareId,
              {sim::WindowResource(display_, dev::AssignPhysical(display_))});
  }
  void AddScope() { bus_->Add(kScopeHardwareId, {}); }

  // Starts what the bus has and opens the scope device.
  void Start() {
    // Can be called again after more boards are added: the device is looked up anew, while a
    // handle that is already open is kept.
    manager_.StartDevices();
    for (size_t n = 0; n < manager_.NodeCount(); ++n) {
      if (auto* k = dynamic_cast<cKandorDevice*>(manager_.TopDevice(n))) {
        kandor_ = k;
        kandorNode_ = n;
      }
    }
    ASSERT_NE(kandor_, nullptr);
    if (!file_) {
      const std::u16string_view link = kandor_->LinkName().View();
      const std::string name(link.begin(), link.end());
      // Keeps what follows the last backslash, so a link ending in \Scope0 gives Scope0. Without a
      // backslash, npos + 1 wraps to 0 and the whole name is kept.
      seamName_ = kfw::SeamNameForLink(name.substr(name.rfind('\\') + 1));
      file_ = dev::Open(seamName_);
      ASSERT_TRUE(file_);
    }
  }
  // The whole instrument of a Velmacq board: the board, the display, four controllers (the first
  // marked as the converters' controller) and the scope device last.
  void StartVelmacqInstrument() {
    // Afterwards regs_[0] is the marked controller, the one where converter writes are to be
    // expected; regs_[1] to regs_[3] have mark 0.
    AddAcquisition(false, 0x1234);
    AddDisplay();
    AddController(1);
    for (int i = 0; i < 3; ++i) AddController();
    AddScope();
    Start();
  }

  sReply Send(DWORD code, const std::vector<uint8_t>& in, size_t outSize) {
    return vantor::testing::SendRequest(file_, code, in, outSize);
  }
  static std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
    return RequestWords(words);
  }
  std::string TraceText() {
    std::lock_guard<std::mutex> g(traceLock_);
    return trace_;
  }
  void ClearTrace() {
    std::lock_guard<std::mutex> g(traceLock_);
    trace_.clear();
  }
  // First in the manager's node order; null when no node has a controller on top.
  quillon::cQuillonDevice* FirstController() {
    for (size_t n = 0; n < manager_.NodeCount(); ++n)
      if (auto* q = dynamic_cast<quillon::cQuillonDevice*>(manager_.TopDevice(n))) return q;
    return nullptr;
  }

  // Members are destroyed in reverse order, so file_ goes before manager_, and manager_ before the
  // fixture's references to the bus and the interrupt line.
  std::shared_ptr<sim::cBoardBus> bus_ = std::make_shared<sim::cBoardBus>();
  std::shared_ptr<kfw::InterruptLine> line_ = std::make_shared<kfw::InterruptLine>();
  kfw::PnpManager manager_;
  std::shared_ptr<dev::Region> acq_, display_;
  std::vector<std::shared_ptr<dev::Region>> windows_;
  std::vector<uint32_t> windowIds_;
  std::vector<std::shared_ptr<cRecordingRegs>> regs_;
  // Not owned here: Start takes it from the manager's node, so it must not be used once that
  // device has been removed.
  cKandorDevice* kandor_ = nullptr;
  size_t kandorNode_ = 0;
  dev::FileHandle file_;
  std::string seamName_;

 private:
  kfw::DebugPrintSink previousSink_;
  // Guards trace_, since the sink runs on whichever thread prints.
  std::mutex traceLock_;
  std::string trace_;
};

}  // namespace kandor::test
