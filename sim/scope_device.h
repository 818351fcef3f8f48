// The simulated scope device "\\.\Scope0": the boards of the instrument on their PCI bus under
// their drivers, with the scope driver (drivers/kandor) on top, which answers every control
// request the instrument sends. This object stands in the device seam for the scope driver's
// link and hands each open, request and close on to it. It owns the boards' memory: the
// acquisition board's window (slot 0, 64 KiB), the display board's window (slot 1, 32 MiB) and
// four memory controllers' windows (slots 2-5, 4 KiB; slot 6 is empty), all lazily committed.
// The memory controllers run under drivers/quillon (the first hands the scope driver its sample
// buffers), the acquisition board under drivers/velmacq (the front panel's LED latches, key and
// timer words and the bytes it sends the panel), the display board under the stand-in of its
// driver (sim/monolite_device.h), which the scope driver gives the display shared page.
//
// A failing request reports the Windows error of the driver's status (sim/driver_status.h).
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "drivers/framework/pnp_manager.h"
#include "drivers/framework/seam_port.h"
#include "drivers/velmacq/velmacq_device.h"
#include "drivers/scope_ioctl.h"
#include "platform/device/device.h"
#include "platform/device/region.h"
#include "platform/os/clock.h"
#include "platform/os/sync.h"
#include <atomic>
#include <condition_variable>
#include <thread>

#include "sim/acquisition_board.h"
#include "sim/board_bus.h"
#include "sim/display_board.h"
#include "sim/display_controller.h"
#include "sim/kandor_board_regs.h"
#include "sim/memctl_chip.h"
#include "sim/profile.h"
#include "sim/sim_acquisition.h"
#include "sim/signal_sample_source.h"
#include "sim/sim_config.h"
#include "sim/velmar_board_regs.h"

namespace kandor {
class cKandorDevice;
}

namespace sim {

class cTimebaseInterp;
class cMonoliteDevice;
class cTolviBoardRegs;
class cPellowPorts;

class ScopeDevice final : public plat::device::Device, private cBoardInterrupts {
 public:
  static constexpr uint32_t kAcquisitionWindowSize = 0x10000;
  static constexpr uint32_t kDisplayWindowSize = 0x2000000;
  static constexpr uint32_t kMemoryControllerWindowSize = 0x1000;
  // The Kandor board's window reaches its registers (lazily committed like every window).
  static constexpr uint32_t kKandorWindowSize = kandor::board::kWindowBytes;
  // The memory controllers there are (slots 2-6); the bus offers OfferedControllers() of them:
  // four beside the Velmar board, those the Kandor board's identity word asks for beside it.
  static constexpr int32_t kMemoryControllerCount = 5;
  int32_t OfferedControllers() const;
  bool IsKandor() const;
  // The identity register a Kandor controller answers: its chip index in the family + 1.
  uint8_t KandorChipIdentity(int32_t controller) const;

  // Null when the boards' memory cannot be had, or the profile folder (empty: nothing lasts
  // beyond the device) cannot be used; `error` then says why. A read-only profile must exist and
  // is never written.
  static std::shared_ptr<ScopeDevice> Create(const sSimConfig& config,
                                             const std::string& profileFolder = {},
                                             std::string* error = nullptr,
                                             bool readOnlyProfile = false);
  ~ScopeDevice() override;

  // Opens, requests and closes go to the scope driver; a closed handle also flushes the lasting
  // state.
  DWORD Open(plat::device::File& file) override;
  void Close(plat::device::File& file) override;
  DWORD Control(plat::device::File& file, DWORD code, std::span<const std::byte> in,
                std::span<std::byte> out, DWORD& returned) override;

  // The acquisition board's identity word: board id, revision in bits 6 to 9.
  uint16_t IdWord() const { return idWord_; }
  const sSimConfig& Config() const { return config_; }

  // Control for tests and the desktop presenter.
  // A front-panel key word: the panel sends the next only once the board's driver has taken this
  // one, so the call returns when the driver's deferred call ran. False when the key interrupt is
  // off, no key event was handed over, the queue was full, or the driver's call was already
  // queued with another word (a board event's word of the same interrupt): the key is lost then,
  // and the panel may send it again.
  bool InjectKey(uint32_t word);
  bool LedLit(int32_t index) const;
  // The bytes the front panel received, oldest first.
  std::vector<uint8_t> PanelBytes() const { return acqBoard_->PanelBytes(); }
  // What the display board's driver was last told of the instrument: 1 running, 0 stopped, -1
  // nothing yet.
  int32_t DisplayRunState() const;
  // Lets the boards catch up with the platform clock (after a test advanced the virtual clock).
  void Poll();
  // Waits until the acquisition board driver's deferred calls queued so far have run (tests).
  void FlushDeferred();
  // Moves a virtual clock forward and lets the boards catch up.
  void AdvanceClock(plat::clock::VirtualClock& clock, uint64_t ms);
  cAcquisitionBoard& AcquisitionBoard() { return *acqBoard_; }
  // The Velmar board's register handlers on the acquisition board.
  const sVelmarBoardModels& VelmarRegisters() const { return velmarRegs_; }
  // The Kandor board's (null beside another board).
  cKandorBoardRegs* KandorRegisters() const { return kandorRegs_.get(); }
  // The Tolvi board's reference and fan events (null on the other boards).
  cTolviBoardRegs* TolviRegisters() const { return tolviRegs_.get(); }
  // The Tolvi board's Pellow front-end chips' ports (null on the other boards).
  cPellowPorts* PellowPorts() const { return pellow_.get(); }
  cDisplayBoard& DisplayBoard() { return *displayBoard_; }
  cDisplayController& DisplayController() { return *controller_; }
  // The acquisition the status machine and the memory-controller chips (0-3: slots 2-5) share.
  cSimAcquisition& Acquisition() { return *acquisition_; }
  cMemCtlChip& MemCtlChip(int32_t chip) { return *chips_[static_cast<size_t>(chip)]; }
  // The boards left alone for `ns` on their own clock while the platform clock stands (a wait
  // the instrument's self test lets pass at once on the simulated board): the records in the
  // acquisition RAM age by it.
  void LetBoardTimePass(uint64_t ns);
  // The acquisition board's timer counter runs out now (a wait that only lets the chips settle).
  void RunBoardTimerOut();
  // The Velmar board's timebase interpolator (null on other boards).
  cTimebaseInterp* Interpolator() { return interp_.get(); }
  // The signals at the inputs and the front end and trigger they pass: the acquisition's sample
  // source unless a test put another in its place.
  cSignalSampleSource& Signals() { return *signals_; }
  // Starts the boards' own clock: a thread that polls them when the display's next frame begins
  // and when the board timer runs out (each millisecond on a virtual clock), so timers expire and
  // frames pass without anyone asking (the device's users; tests poll by hand instead).
  void StartClock();
  // The profile back to its factory image (nothing without a profile).
  void ResetProfile();
  uint64_t DroppedWords() const;
  std::span<std::byte> AcquisitionWindow() const { return acq_->bytes(); }
  std::span<std::byte> DisplayWindow() const { return display_->bytes(); }
  // The display shared page (the scope driver's, as the display board received it).
  std::span<std::byte> SharedPage() const;
  // The scope driver's device.
  kandor::cKandorDevice& Kandor() { return *kandor_; }

 private:
  explicit ScopeDevice(const sSimConfig& config);
  bool Allocate();
  // The boards on the bus under their drivers, the scope driver over them.
  bool StartStacks();
  void TimerStarted() override;
  void InterruptPending() override;
  void Serialise(void (*access)(void*), void* context) override;

  const sSimConfig config_;
  const uint16_t idWord_;
  std::shared_ptr<plat::device::Region> acq_;
  std::shared_ptr<plat::device::Region> display_;
  std::array<std::shared_ptr<plat::device::Region>, kMemoryControllerCount> memctl_;
  std::array<uint32_t, kScopeSlotCount> slotPhysical_{};
  std::unique_ptr<cSimAcquisition> acquisition_;
  std::shared_ptr<cSignalSampleSource> signals_;
  std::array<std::shared_ptr<cMemCtlChip>, kMemoryControllerCount> chips_;
  std::shared_ptr<cTimebaseInterp> interp_;
  std::array<uint32_t, kMemoryControllerCount> chipWindowIds_{};
  // Serves the acquisition board's window; it reaches this device's queues, so the window is
  // removed before the device goes.
  std::shared_ptr<cAcquisitionBoard> acqBoard_;
  uint32_t acqWindowId_ = 0;
  sVelmarBoardModels velmarRegs_;
  std::shared_ptr<cKandorBoardRegs> kandorRegs_;
  std::shared_ptr<cTolviBoardRegs> tolviRegs_;
  std::shared_ptr<cPellowPorts> pellow_;
  std::shared_ptr<cDisplayBoard> displayBoard_;
  uint32_t displayWindowId_ = 0;
  std::unique_ptr<cDisplayController> controller_;
  std::unique_ptr<cProfile> profile_;
  std::mutex profileLock_;
  uint64_t lastFlushMs_ = 0;
  std::thread clock_;
  std::mutex clockLock_;
  std::condition_variable clockWake_;
  bool clockStop_ = false;
  bool clockRecheck_ = false;  // the board timer started: the clock works out its wait again

  std::shared_ptr<cBoardBus> bus_ = std::make_shared<cBoardBus>();
  std::shared_ptr<kfw::InterruptLine> acqLine_ = std::make_shared<kfw::InterruptLine>();
  std::unique_ptr<kfw::PnpManager> stacks_;
  // The drivers in stacks_: the acquisition board's, the display board's and the scope driver.
  velmacq::cVelmacqDevice* acqDriver_ = nullptr;
  cMonoliteDevice* monolite_ = nullptr;
  kandor::cKandorDevice* kandor_ = nullptr;
  // The display shared page, kept while the display controller looks at it (the drivers that
  // handed it over go before this object does).
  std::shared_ptr<plat::device::Region> sharedPage_;
  // The scope driver's side of the seam (its device has no link of its own).
  std::unique_ptr<kfw::SeamPort> port_;
};

}  // namespace sim
