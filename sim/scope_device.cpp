#include "sim/scope_device.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "drivers/framework/kernel_space.h"
#include "drivers/kandor/kandor_device.h"
#include "drivers/quillon/quillon_device.h"
#include "platform/device/mmio.h"
#include "platform/device/physical.h"
#include "platform/os/clock.h"
#include "sim/converter_test_lines.h"
#include "sim/driver_status.h"
#include "sim/front_end_dac_node.h"
#include "sim/hs_status_machine.h"
#include "sim/monolite_device.h"
#include "sim/ostrel_bus.h"
#include "sim/ostrel_converter.h"
#include "sim/signal_source.h"
#include "sim/sim_random.h"
#include "sim/timebase_interp.h"
#include "sim/pellow_ports.h"
#include "sim/tolvi_acq_layout.h"
#include "sim/tolvi_board_regs.h"

namespace sim {
namespace {

namespace dev = plat::device;

constexpr uint32_t kIdRevisionShift = 6;
// How often the lasting state is written out, in platform milliseconds.
constexpr uint64_t kFlushPeriodMs = 1000;
// The display driver's persistence command of the single-plane minimum persistence.
constexpr uint32_t kSinglePlaneMinimum = 5;
// How often the boards' clock looks at them while the platform clock is virtual, in real
// milliseconds. On the real clock it looks when something is due: the display's next frame (so
// at least once a frame) and the end of a running board timer.
constexpr int kVirtualClockPollMs = 1;
// The point a converter's VOLT_TEST chain selects: its low five bits.
constexpr int32_t kVoltTestFirst = 0, kVoltTestBits = 5;
// How often one interrupt may be raised again at most while the board keeps it pending.
constexpr int kMaxInterruptRounds = 1024;
// The acquisition board's interrupt line.
constexpr uint32_t kAcquisitionIrql = 5;
// The device stacks on the board bus, in the order the boards are on it: the acquisition board,
// the display board, the memory controllers, and last the instrument's scope device, whose driver
// binds the others as it finds their interfaces (and is removed first).
constexpr size_t kAcquisitionNode = 0;
constexpr size_t kDisplayNode = 1;
constexpr size_t kFirstControllerNode = 2;
constexpr int32_t kVelmarControllers = 4;
constexpr const char* kBoardKandor = "kandor";
// The Kandor family's chip indices: 0-3 the analog inputs' controllers, 4 the logic channels'.
constexpr int32_t kSimKandorAnalogChips = 4;
constexpr int32_t kLogicChipIndex = 4;

// The scope driver's waits: on a virtual clock the simulated converters need no settling, and
// the test's time is not the driver's to spend.
void SettleWait(uint32_t ms) {
  if (!plat::clock::IsVirtual()) plat::Sleep(ms);
}

// The converters' slice errors follow the serial number, so that a board keeps them.
uint64_t ConverterSeed(const std::string& serial) {
  uint64_t seed = 0;
  for (char c : serial) seed = Mix(seed ^ static_cast<unsigned char>(c));
  return seed;
}

}  // namespace

ScopeDevice::ScopeDevice(const sSimConfig& config)
    : config_(config),
      idWord_(static_cast<uint16_t>(SimBoardId(config) | (config.revision << kIdRevisionShift))) {}

ScopeDevice::~ScopeDevice() {
  if (port_) port_->Detach();
  // The boards' clock stops before their drivers go: its polls reach them.
  if (clock_.joinable()) {
    {
      std::lock_guard<std::mutex> hold(clockLock_);
      clockStop_ = true;
    }
    clockWake_.notify_all();
    clock_.join();
  }
  if (stacks_) stacks_->RemoveAll();
  profile_.reset();  // flushed while the boards still stand
  if (acqWindowId_ != 0) plat::mmio::RemoveWindow(acqWindowId_);
  if (displayWindowId_ != 0) plat::mmio::RemoveWindow(displayWindowId_);
  for (uint32_t id : chipWindowIds_)
    if (id != 0) plat::mmio::RemoveWindow(id);
}

void ScopeDevice::StartClock() {
  if (clock_.joinable()) return;
  clock_ = std::thread([this] {
    std::unique_lock<std::mutex> hold(clockLock_);
    while (!clockStop_) {
      hold.unlock();
      Poll();
      // On a virtual clock time stands still between the test's steps: the poll period stays.
      // Otherwise the clock looks when the display's next frame begins (the instrument's end of
      // a display cycle waits for that frame) or when the board timer is due, if that is sooner.
      std::chrono::nanoseconds wait = std::chrono::milliseconds(kVirtualClockPollMs);
      if (!plat::clock::IsVirtual()) {
        const uint64_t now = plat::clock::NowNs();
        auto until = [now](uint64_t due) {
          return std::chrono::nanoseconds(due > now ? due - now : 0);
        };
        wait = until(controller_->NextFrameNs());
        if (const std::optional<uint64_t> due = acqBoard_->TimerDueNs())
          wait = std::min(wait, until(*due));
      }
      hold.lock();
      clockWake_.wait_for(hold, wait, [this] { return clockStop_ || clockRecheck_; });
      clockRecheck_ = false;
    }
  });
}

std::shared_ptr<ScopeDevice> ScopeDevice::Create(const sSimConfig& config,
                                                 const std::string& profileFolder,
                                                 std::string* error,
                                                 bool readOnlyProfile) {
  std::shared_ptr<ScopeDevice> d(new ScopeDevice(config));
  if (!d->Allocate()) {
    if (error != nullptr) *error = "simulated scope device: not enough memory for its boards";
    return nullptr;
  }
  if (!profileFolder.empty()) {
    std::string why;
    d->profile_ = cProfile::Open(profileFolder, config.serial, d->display_->bytes(),
                                 *d->acqBoard_, why, readOnlyProfile);
    if (!d->profile_) {
      if (error != nullptr) *error = why;
      return nullptr;
    }
    d->lastFlushMs_ = plat::clock::Now();
  }
  return d;
}

bool ScopeDevice::IsKandor() const { return config_.board == kBoardKandor; }

uint8_t ScopeDevice::KandorChipIdentity(int32_t controller) const {
  const int32_t perController = (idWord_ & kandor::kIdOneControllerPerChannel) != 0 ? 1 : 2;
  const int32_t analog = static_cast<int32_t>(kandor::TerrazoChannels(idWord_)) / perController;
  const int32_t index = controller < analog ? controller * perController : kLogicChipIndex;
  return static_cast<uint8_t>(index + 1);
}

int32_t ScopeDevice::OfferedControllers() const {
  if (!IsKandor()) return kVelmarControllers;
  return std::min<int32_t>(static_cast<int32_t>(kandor::TerrazoControllers(idWord_)),
                           kMemoryControllerCount);
}

DWORD ScopeDevice::Open(dev::File& file) { return port_->Open(file); }

void ScopeDevice::Close(dev::File& file) {
  port_->Close(file);
  std::lock_guard<std::mutex> hold(profileLock_);
  if (profile_) profile_->Flush();
}

void ScopeDevice::ResetProfile() {
  std::lock_guard<std::mutex> hold(profileLock_);
  if (profile_) profile_->Reset();
}

bool ScopeDevice::Allocate() {
  // Every buffer and window has its bus address, by which the boards reach it.
  auto make = [](size_t size, uint32_t* busAddress) {
    auto r = dev::Region::Create(size);
    if (r && busAddress != nullptr) *busAddress = dev::AssignPhysical(r);
    return r;
  };
  acq_ = make(IsKandor() ? kKandorWindowSize : kAcquisitionWindowSize,
              &slotPhysical_[kScopeSlotAcquisition]);
  display_ = make(kDisplayWindowSize, &slotPhysical_[kScopeSlotDisplay]);
  if (!acq_ || !display_) return false;
  for (int32_t i = 0; i < kMemoryControllerCount; ++i) {
    memctl_[i] = make(kMemoryControllerWindowSize,
                      &slotPhysical_[kScopeSlotFirstMemoryController + i]);
    if (!memctl_[i]) return false;
  }
  acqBoard_ = std::make_shared<cAcquisitionBoard>(
      acq_->bytes(), idWord_, static_cast<cBoardInterrupts&>(*this),
      IsKandor()                  ? cAcquisitionBoard::kKandorLayout
      : config_.board == "tolvi" ? cAcquisitionBoard::kTolviLayout
                                 : cAcquisitionBoard::kVelmarLayout);
  velmarRegs_ = AddVelmarBoardRegisters(*acqBoard_);
  if (!velmarRegs_.board) return false;
  velmarRegs_.auxOut->SetZeroCode(config_.auxOutZeroCode);
  velmarRegs_.auxOut->SetPulseErrors(config_.auxOutAmplitudeError, config_.auxOutDutyError);
  velmarRegs_.auxOut->SetTolviSelect(config_.board == "tolvi");
  acqWindowId_ = plat::mmio::AddWindow(acq_->data(), acq_->size(), acqBoard_);
  if (acqWindowId_ == 0) return false;
  acquisition_ = std::make_unique<cSimAcquisition>();
  signals_ = std::make_shared<cSignalSampleSource>(velmarRegs_.dacs, velmarRegs_.serial,
                                                   VelmarModelBandwidth(config_.model),
                                                   acquisition_->Log());
  signals_->SetErrors(config_.errors);
  signals_->SetConverters(velmarRegs_.ostrel, ConverterSeed(config_.serial));
  // The measurement ADC reads each input's front-end node from its DAC chip, with the inputs'
  // errors as they stand (planted faults among them), and the converters' test lines.
  const sFrontEndNodeKind node = config_.board == "tolvi" ? TolviFrontEndNode(config_.revision)
                                                          : VelmarFrontEndNode();
  const std::optional<int32_t> pellowRevision =
      config_.board == "tolvi" ? std::optional<int32_t>(config_.pellowRevision) : std::nullopt;
  velmarRegs_.serial->SetMeasAdcSource(
      [node, pellowRevision, dacs = std::weak_ptr<cAd5532Ports>(velmarRegs_.dacs),
       source = std::weak_ptr<cSignalSampleSource>(signals_),
       converters = std::weak_ptr<cOstrelBus>(velmarRegs_.ostrel)](uint32_t select)
          -> std::optional<double> {
        const auto ports = dacs.lock();
        const auto inputs = source.lock();
        if (!ports || !inputs) return std::nullopt;
        if (pellowRevision)
          if (auto pin = PellowVersionAdcVolts(select, *pellowRevision)) return pin;
        if (auto volts = FrontEndNodeAdcVolts(*ports, select, inputs->Errors(), node))
          return volts;
        if (const auto bus = converters.lock())
          if (auto point = ConverterTestPointAdcVolts(select, [&bus](int32_t chip) {
                return static_cast<int32_t>(bus->ChainField(chip, cOstrelBus::kVoltTestAddress,
                                                            kVoltTestFirst, kVoltTestBits));
              }))
            return point;
        return ConverterTestLineAdcVolts(
            select, [&inputs](int32_t chip) { return inputs->ConverterInputVolts(chip); });
      });
  signals_->SetAuxOut(velmarRegs_.auxOut);
  // The Tolvi board's inputs pass its Pellow chips.
  if (config_.board == "tolvi") {
    pellow_ = std::make_shared<cPellowPorts>();
    if (!acqBoard_->AddHandler(cPellowPorts::kRegControl, cPellowPorts::kRegStatus, pellow_))
      return false;
    signals_->SetPellowChips(pellow_, config_.pellowRevision);
    if (!(tolviRegs_ = cTolviBoardRegs::AddTo(*acqBoard_))) return false;
  }
  acquisition_->SetSource(signals_);
  // The inputs' overload detectors see the signals at the inputs and raise the board event.
  velmarRegs_.dacs->SetInputExtremes(
      [weak = std::weak_ptr<cSignalSampleSource>(signals_)](int32_t input, double* low,
                                                            double* high) {
        const auto source = weak.lock();
        return source && source->DetectorExtremes(input, low, high);
      },
      true);
  if (config_.board == "tolvi") {
    velmarRegs_.dacs->SetTolviDetectors(true);
    signals_->SetDetectorGain(&TolviOverloadDetectorGain);
  }
  velmarRegs_.dacs->SetStatusRaise(
      [weak = std::weak_ptr<cVelmarBoardRegs>(velmarRegs_.board)](uint32_t bits) {
        if (const auto board = weak.lock()) board->RaiseBoardEvent(bits);
      });
  acquisition_->SetConverters([bus = velmarRegs_.ostrel](int32_t chip) {
    return ReadConverter(*bus, chip);
  });
  // The primary trigger chip's latch: a status bit, cleared by a pulse of a board switch.
  signals_->SetAuxTrigOffset(config_.auxTrigOffset);
  signals_->SetRefClockError(config_.refClockErrorPpm);
  signals_->SetLogicOscError(config_.logicOscError);
  signals_->SetLogicDelayError(config_.logicDelayErrorNs);
  signals_->SetVexTimers(sVexTimers::Seeded(ConverterSeed(config_.serial)));
  acquisition_->SetFineGainNs(sTriggerTiming::kFineGainNs * (1 + config_.interpGainError));
  acquisition_->SetKandorInterpolator(IsKandor());
  auto latched = [weak = std::weak_ptr<cSignalSampleSource>(signals_)]() -> uint32_t {
    const auto source = weak.lock();
    return source && source->TriggerLatched() ? cVelmarTriggerLatch::kLatchedBit : 0u;
  };
  auto latchReset = [weak = std::weak_ptr<cSignalSampleSource>(signals_)](uint32_t value,
                                                                          uint32_t old) {
    const auto source = weak.lock();
    if (source && ((value | old) & cVelmarTriggerLatch::kResetSwitch) != 0)
      source->ClearTriggerLatch();
  };
  // A pattern the latch watches changes with the inputs' levels, which move at DAC commands.
  velmarRegs_.dacs->SetCommandSeen([weak = std::weak_ptr<cSignalSampleSource>(signals_)]() {
    if (const auto source = weak.lock()) source->LookAtTriggerPattern();
  });
  if (!acqBoard_->AddHandler(cHsStatusMachine::kRegStatus, cHsStatusMachine::kRegControl,
                             std::make_shared<cHsStatusMachine>(*acquisition_, latched)) ||
      !(interp_ = cTimebaseInterp::AddTo(*acqBoard_, *acquisition_, config_.interpHesitation,
                                         latchReset)))
    return false;
  interp_->SetTolviFormat(config_.board == "tolvi");
  // The Kandor board's own registers, and its status and control register over the one machine.
  if (IsKandor() &&
      (!(kandorRegs_ = cKandorBoardRegs::AddTo(*acqBoard_, config_.revision)) ||
       !acqBoard_->AddHandler(kandor::board::kRegAcqStatus, kandor::board::kRegAcqStatus,
                              std::make_shared<cHsStatusMachine>(
                                  *acquisition_, cHsStatusMachine::ExtraStatus{},
                                  cSimAcquisition::kBusy,
                                  cHsStatusMachine::eArm::kEveryWrite))))
    return false;
  // The Kandor board's trigger chips are the bus's chips, which the simulated trigger reads; its
  // trigger decodes by the family's select bits.
  if (IsKandor()) {
    kandorRegs_->SetTriggerBus(velmarRegs_.serial);
    kandorRegs_->SetArmLine([acq = acquisition_.get()](bool on) {
      std::lock_guard<std::mutex> hold(acq->Mutex());
      acq->SetRawRunLine(on);
    });
    signals_->SetTriggerFamily(eTriggerFamily::kKandor);
  }
  for (int32_t i = 0; i < kMemoryControllerCount; ++i) {
    chips_[i] = std::make_shared<cMemCtlChip>(i, *acquisition_);
    // The Kandor family finds its controllers by the chip index they report: a controller of
    // each channel pair (or of each channel) in order, the logic channels' last.
    if (IsKandor()) {
      const uint8_t identity = KandorChipIdentity(i);
      chips_[i]->SetIdentity(identity);
      const int32_t input = identity - 1;
      const bool pair = (idWord_ & kandor::kIdOneControllerPerChannel) == 0;
      if (input < kSimKandorAnalogChips)
        chips_[i]->SetInput(input, pair && input + 1 < kSimKandorAnalogChips ? input + 1 : -1);
    }
    chipWindowIds_[i] = plat::mmio::AddWindow(memctl_[i]->data(), memctl_[i]->size(), chips_[i]);
    if (chipWindowIds_[i] == 0) return false;
  }
  // The logic trigger's comparator test reads the inputs' trigger comparators.
  velmarRegs_.serial->SetLogicComparators(
      [source = std::weak_ptr<const cSignalSampleSource>(signals_)](int32_t input) {
        const auto s = source.lock();
        return s && s->ComparatorHigh(input);
      });
  displayBoard_ = std::make_shared<cDisplayBoard>(display_->bytes());
  displayWindowId_ = plat::mmio::AddWindow(display_->data(), display_->size(), displayBoard_);
  if (displayWindowId_ == 0) return false;
  if (!StartStacks()) return false;
  controller_ = std::make_unique<cDisplayController>(SharedPage());
  return true;
}

bool ScopeDevice::StartStacks() {
  kfw::sResourceDescriptor line;
  line.type = kfw::ResourceType::Interrupt;
  line.level = line.vector = kAcquisitionIrql;
  line.flags = kfw::CM_RESOURCE_INTERRUPT_LATCHED;
  line.line = acqLine_;
  // The Tolvi board is the Velmar board's models under its own driver's interface; the Kandor
  // board answers under the Terrazo build's.
  const velmacq::sBoardLayout& acqLayout = IsKandor()                   ? velmacq::kTerrazoLayout
                                           : config_.board == "tolvi" ? kTolviAcqLayout
                                                                      : velmacq::kVelmacqLayout;
  bus_->Add(acqLayout.hardwareId,
            {WindowResource(acq_, slotPhysical_[kScopeSlotAcquisition]), line});
  bus_->Add(kDisplayBoardHardwareId,
            {WindowResource(display_, slotPhysical_[kScopeSlotDisplay])});
  for (int32_t i = 0; i < OfferedControllers(); ++i) {
    const int32_t slot = kScopeSlotFirstMemoryController + i;
    bus_->Add(quillon::kQuillonHardwareId, {WindowResource(memctl_[i], slotPhysical_[slot])});
  }
  bus_->Add(kandor::kScopeHardwareId, {});
  stacks_ = std::make_unique<kfw::PnpManager>();
  stacks_->AddBus(bus_);
  stacks_->AddDriver(quillon::QuillonDriverEntry());
  stacks_->AddDriver(velmacq::VelmacqDriverEntry(acqLayout));
  stacks_->AddDriver(MonoliteDriverEntry());
  kandor::sKandorSetup setup;
  setup.ownLink = false;
  setup.delay = SettleWait;
  stacks_->AddDriver(kandor::KandorDriverEntry(setup));
  const size_t scopeNode = kFirstControllerNode + static_cast<size_t>(OfferedControllers());
  if (stacks_->StartDevices() != scopeNode + 1) return false;
  acqDriver_ = dynamic_cast<velmacq::cVelmacqDevice*>(stacks_->TopDevice(kAcquisitionNode));
  monolite_ = dynamic_cast<cMonoliteDevice*>(stacks_->TopDevice(kDisplayNode));
  kandor_ = dynamic_cast<kandor::cKandorDevice*>(stacks_->TopDevice(scopeNode));
  if (acqDriver_ == nullptr || monolite_ == nullptr || kandor_ == nullptr ||
      !kandor_->BuffersAllocated() || !(sharedPage_ = monolite_->SharedPage()))
    return false;
  port_ = std::make_unique<kfw::SeamPort>(kandor_);
  return true;
}

DWORD ScopeDevice::Control(dev::File& file, DWORD code, std::span<const std::byte> in,
                           std::span<std::byte> out, DWORD& returned) {
  // The boards come out of reset as the instrument starts them.
  if (code == IOCTL_SCOPE_START_ALL) acqBoard_->Start();
  return port_->Control(file, code, in, out, returned);
}

std::span<std::byte> ScopeDevice::SharedPage() const { return sharedPage_->bytes(); }

int32_t ScopeDevice::DisplayRunState() const { return monolite_->RunState(); }

void ScopeDevice::TimerStarted() {
  {
    std::lock_guard<std::mutex> hold(clockLock_);
    clockRecheck_ = true;
  }
  clockWake_.notify_all();
}

void ScopeDevice::FlushDeferred() { acqDriver_->FlushDeferred(); }

void ScopeDevice::InterruptPending() {
  // The line is level-triggered: it is raised again while the board keeps an interrupt pending.
  // The service routine's own register accesses only ask for another round.
  thread_local bool inService = false;
  thread_local bool again = false;
  if (inService) {
    again = true;
    return;
  }
  inService = true;
  for (int round = 0; round < kMaxInterruptRounds; ++round) {
    again = false;
    if (!acqLine_->Raise() || !again) break;
  }
  inService = false;
}

// The interrupt routine runs under the line's lock: an access waits for its end (the routine's
// own accesses, and requests serialised with it, already hold the lock, which nests).
void ScopeDevice::Serialise(void (*access)(void*), void* context) {
  acqLine_->Synchronize([&] { access(context); });
}

bool ScopeDevice::InjectKey(uint32_t word) {
  acqDriver_->FlushDeferred();
  // Counted among the panel's words only: a board event's word that the same interrupt delivered
  // in the key's place is no sign that the key arrived.
  const uint64_t before = acqDriver_->PanelWordsQueued();
  if (!acqBoard_->Key(word)) return false;
  acqDriver_->FlushDeferred();
  return acqDriver_->PanelWordsQueued() != before;
}

void ScopeDevice::AdvanceClock(plat::clock::VirtualClock& clock, uint64_t ms) {
  clock.Advance(ms);
  Poll();
}

void ScopeDevice::LetBoardTimePass(uint64_t ns) {
  for (const std::shared_ptr<cMemCtlChip>& chip : chips_)
    if (chip) chip->LetTimePass(ns);
}

void ScopeDevice::RunBoardTimerOut() { acqBoard_->RunTimerOut(); }

void ScopeDevice::Poll() {
  // The signals file is looked at here, outside every lock of the boards.
  signals_->Refresh();
  acqBoard_->Poll();
  if (monolite_) controller_->SetSinglePlane(monolite_->PersistenceCommand() == kSinglePlaneMinimum);
  controller_->Poll();
  std::lock_guard<std::mutex> hold(profileLock_);
  if (profile_ && plat::clock::Now() - lastFlushMs_ >= kFlushPeriodMs) {
    lastFlushMs_ = plat::clock::Now();
    profile_->Flush();
  }
}

bool ScopeDevice::LedLit(int32_t index) const { return acqDriver_->LedLit(index); }

uint64_t ScopeDevice::DroppedWords() const {
  return acqDriver_->DroppedWords() + monolite_->DroppedWords();
}

}  // namespace sim
