#include "sim/scope_device.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "drivers/framework/kernel_space.h"
#include "drivers/framework/klower_device.h"
#include "drivers/quillon/quillon_device.h"
#include "platform/device/mmio.h"
#include "platform/device/physical.h"
#include "platform/os/clock.h"
#include "sim/converter_test_lines.h"
#include "sim/driver_status.h"
#include "sim/front_end_dac_node.h"
#include "sim/hs_status_machine.h"
#include "sim/ostrel_bus.h"
#include "sim/ostrel_converter.h"
#include "sim/signal_source.h"
#include "sim/sim_random.h"
#include "sim/timebase_interp.h"

namespace sim {
namespace {

namespace dev = plat::device;

constexpr uint32_t kIdRevisionShift = 6;
// The shared page as the display board's driver leaves it at start: filled with 0xCD, the word
// at byte 32 set to 1; a request for the page sets its last byte to 99.
constexpr uint8_t kSharedPageFill = 0xCD;
constexpr uint32_t kSharedPageStartWord = 32;
constexpr uint32_t kSharedPageMarkOffset = 0xFFF;
constexpr uint8_t kSharedPageMark = 99;
// How often the lasting state is written out, in platform milliseconds.
constexpr uint64_t kFlushPeriodMs = 1000;
// How often the boards' clock looks at them at least, in real milliseconds; a running board timer
// is looked at when it runs out.
constexpr int kClockPollMs = 1;
// The point a converter's VOLT_TEST chain selects: its low five bits.
constexpr int32_t kVoltTestFirst = 0, kVoltTestBits = 5;
// How often one interrupt may be raised again at most while the board keeps it pending.
constexpr int kMaxInterruptRounds = 1024;
// The acquisition board's interrupt line.
constexpr uint32_t kAcquisitionIrql = 5;
// The device stacks on the board bus, in the order the boards are on it.
constexpr size_t kAcquisitionNode = 0;
constexpr size_t kFirstMemoryControllerNode = 1;
// The persistence commands of four bytes, and the one of sixteen.
constexpr uint32_t kPersistenceLongCommand = 3;

DWORD Fail(uint32_t status, DWORD& returned) {
  returned = 0;
  return ErrorFromStatus(status);
}

template <class T>
DWORD Put(std::span<std::byte> out, DWORD& returned, const T& value) {
  std::memcpy(out.data(), &value, sizeof value);
  returned = sizeof value;
  return ERROR_SUCCESS;
}

uint32_t Word(std::span<const std::byte> in, size_t index) {
  uint32_t v;
  std::memcpy(&v, in.data() + index * 4, 4);
  return v;
}

void StoreWord(std::span<std::byte> bytes, uint32_t offset, uint32_t v) {
  std::memcpy(bytes.data() + offset, &v, 4);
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
  if (stacks_) stacks_->RemoveAll();
  if (clock_.joinable()) {
    {
      std::lock_guard<std::mutex> hold(clockLock_);
      clockStop_ = true;
    }
    clockWake_.notify_all();
    clock_.join();
  }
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
      std::chrono::nanoseconds wait = std::chrono::milliseconds(kClockPollMs);
      // On a virtual clock time stands still between the test's steps: the poll period stays.
      if (const std::optional<uint64_t> due =
              plat::clock::IsVirtual() ? std::nullopt : acqBoard_->TimerDueNs()) {
        const uint64_t now = plat::clock::NowNs();
        wait = std::min(wait, std::chrono::nanoseconds(*due > now ? *due - now : 0));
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

void ScopeDevice::Close(dev::File& /*file*/) {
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
  acq_ = make(kAcquisitionWindowSize, &slotPhysical_[kScopeSlotAcquisition]);
  display_ = make(kDisplayWindowSize, &slotPhysical_[kScopeSlotDisplay]);
  if (!acq_ || !display_) return false;
  for (int32_t i = 0; i < kMemoryControllerCount; ++i) {
    memctl_[i] = make(kMemoryControllerWindowSize,
                      &slotPhysical_[kScopeSlotFirstMemoryController + i]);
    if (!memctl_[i]) return false;
  }
  page_ = make(kSharedPageSize, nullptr);
  if (!page_ || !StartMemoryControllers()) return false;
  acqBoard_ = std::make_shared<cAcquisitionBoard>(acq_->bytes(), idWord_,
                                                 static_cast<cBoardInterrupts&>(*this));
  velmarRegs_ = AddVelmarBoardRegisters(*acqBoard_);
  if (!velmarRegs_.board) return false;
  velmarRegs_.auxOut->SetZeroCode(config_.auxOutZeroCode);
  velmarRegs_.auxOut->SetPulseErrors(config_.auxOutAmplitudeError, config_.auxOutDutyError);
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
  velmarRegs_.serial->SetMeasAdcSource(
      [dacs = std::weak_ptr<cAd5532Ports>(velmarRegs_.dacs),
       source = std::weak_ptr<cSignalSampleSource>(signals_),
       converters = std::weak_ptr<cOstrelBus>(velmarRegs_.ostrel)](uint32_t select)
          -> std::optional<double> {
        const auto ports = dacs.lock();
        const auto inputs = source.lock();
        if (!ports || !inputs) return std::nullopt;
        if (auto node = FrontEndNodeAdcVolts(*ports, select, inputs->Errors())) return node;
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
  acquisition_->SetSource(signals_);
  // The inputs' overload detectors see the signals at the inputs and raise the board event.
  velmarRegs_.dacs->SetInputExtremes(
      [weak = std::weak_ptr<cSignalSampleSource>(signals_)](int32_t input, double* low,
                                                            double* high) {
        const auto source = weak.lock();
        return source && source->DetectorExtremes(input, low, high);
      },
      true);
  velmarRegs_.dacs->SetStatusRaise(
      [weak = std::weak_ptr<cVelmarBoardRegs>(velmarRegs_.board)](uint32_t bits) {
        if (const auto board = weak.lock()) board->RaiseBoardEvent(bits);
      });
  acquisition_->SetConverters([bus = velmarRegs_.ostrel](int32_t chip) {
    return ReadConverter(*bus, chip);
  });
  // The primary trigger chip's latch: a status bit, cleared by a pulse of a board switch.
  signals_->SetAuxTrigOffset(config_.auxTrigOffset);
  acquisition_->SetFineGainNs(sTriggerTiming::kFineGainNs * (1 + config_.interpGainError));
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
  for (int32_t i = 0; i < kMemoryControllerCount; ++i) {
    chips_[i] = std::make_shared<cMemCtlChip>(i, *acquisition_);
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
  controller_ = std::make_unique<cDisplayController>(page_->bytes());
  std::memset(page_->data(), kSharedPageFill, kSharedPageSize);
  StoreWord(page_->bytes(), kSharedPageStartWord, 1);
  return true;
}

bool ScopeDevice::StartMemoryControllers() {
  kfw::sResourceDescriptor line;
  line.type = kfw::ResourceType::Interrupt;
  line.level = line.vector = kAcquisitionIrql;
  line.flags = kfw::CM_RESOURCE_INTERRUPT_LATCHED;
  line.line = acqLine_;
  slotBus_[kScopeSlotAcquisition] = bus_->Add(
      velmacq::kVelmacqLayout.hardwareId,
      {WindowResource(acq_, slotPhysical_[kScopeSlotAcquisition]), line});
  slotBus_[kScopeSlotDisplay] = std::make_shared<cBoardBusDevice>();
  for (int32_t i = 0; i < kMemoryControllerCount; ++i) {
    const int32_t slot = kScopeSlotFirstMemoryController + i;
    slotBus_[slot] = bus_->Add(quillon::kQuillonHardwareId,
                               {WindowResource(memctl_[i], slotPhysical_[slot])});
  }
  stacks_ = std::make_unique<kfw::PnpManager>();
  stacks_->AddBus(bus_);
  stacks_->AddDriver(quillon::QuillonDriverEntry());
  stacks_->AddDriver(velmacq::VelmacqDriverEntry());
  if (stacks_->StartDevices() != kMemoryControllerCount + 1) return false;
  acqDriver_ = dynamic_cast<velmacq::cVelmacqDevice*>(stacks_->TopDevice(kAcquisitionNode));
  if (acqDriver_ == nullptr) return false;
  if (!AllocateBlock(kCommonBufferSize, common_)) return false;
  // One-point d, peak-detect 2d, measure 4d + 4.
  const size_t sizes[3] = {kChannelDepth, 2 * kChannelDepth, 4 * kChannelDepth + 4};
  for (auto& channel : channels_) {
    for (int32_t b = 0; b < 3; ++b) {
      if (!AllocateBlock(sizes[b], channel[b])) return false;
    }
  }
  return true;
}

bool ScopeDevice::AllocateBlock(size_t size, sBuffer& buffer) {
  const uint32_t request = static_cast<uint32_t>(size);
  tAddressInfo block{};
  kfw::IRP irp;
  irp.MajorFunction = kfw::IRP_MJ_DEVICE_CONTROL;
  irp.IoControlCode = IOCTL_LOWER_ALLOC_DMA;
  irp.InputLength = sizeof request;
  irp.OutputLength = sizeof block;
  irp.SystemBuffer.assign(sizeof block, std::byte{0});
  std::memcpy(irp.SystemBuffer.data(), &request, sizeof request);
  size_t got = 0;
  if (!kfw::NT_SUCCESS(
          kfw::CallWaitComplete(stacks_->TopDevice(kFirstMemoryControllerNode), &irp, &got)) ||
      got < sizeof block)
    return false;
  std::memcpy(&block, irp.SystemBuffer.data(), sizeof block);
  buffer.region = kfw::KernelSpaceRegion(block.kernelAddress);
  buffer.physical = static_cast<uint32_t>(block.physicalAddress);
  return buffer.region != nullptr;
}

uint32_t ScopeDevice::Slot(int32_t slot, uint32_t* length, uint32_t* physical) const {
  std::shared_ptr<dev::Region> r;
  if (slot == kScopeSlotAcquisition) r = acq_;
  if (slot == kScopeSlotDisplay) r = display_;
  const int32_t m = slot - kScopeSlotFirstMemoryController;
  if (m >= 0 && m < kMemoryControllerCount) r = memctl_[m];
  if (length != nullptr) *length = r ? static_cast<uint32_t>(r->size()) : 0;
  if (physical != nullptr) *physical = r ? slotPhysical_[slot] : 0;
  return r ? 1 : 0;
}

uint32_t ScopeDevice::MapBuffer(dev::File& file, const sBuffer& buffer) {
  return dev::Map(file, buffer.region);
}

DWORD ScopeDevice::Control(dev::File& file, DWORD code, std::span<const std::byte> in,
                           std::span<std::byte> out, DWORD& returned) {
  returned = 0;
  switch (code) {
    case IOCTL_SCOPE_GET_VERSION:
      return ERROR_SUCCESS;
    case IOCTL_SCOPE_GET_SLOT_ADDRESSES: {
      uint32_t addresses[kScopeSlotCount] = {};
      if (out.size() < sizeof addresses) return Fail(STATUS_INVALID_PARAMETER, returned);
      const std::shared_ptr<dev::Region> windows[kScopeSlotCount] = {
          acq_, display_, memctl_[0], memctl_[1], memctl_[2], memctl_[3], nullptr};
      for (int32_t s = 0; s < kScopeSlotCount; ++s) {
        if (windows[s]) addresses[s] = dev::Map(file, windows[s]);
      }
      return Put(out, returned, addresses);
    }
    case IOCTL_SCOPE_GET_SLOT_MAPPINGS: {
      sSlotMapping mappings[kScopeSlotCount] = {};
      if (out.size() < sizeof mappings) return Fail(STATUS_INVALID_PARAMETER, returned);
      const std::shared_ptr<dev::Region> windows[kScopeSlotCount] = {
          acq_, display_, memctl_[0], memctl_[1], memctl_[2], memctl_[3], nullptr};
      for (int32_t s = 0; s < kScopeSlotCount; ++s) {
        if (!windows[s]) continue;
        mappings[s].userAddress = dev::Map(file, windows[s]);
        Slot(s, &mappings[s].length, &mappings[s].physicalAddress);
      }
      return Put(out, returned, mappings);
    }
    case IOCTL_SCOPE_START_ALL:
      Start();
      return ERROR_SUCCESS;
    case IOCTL_SCOPE_GET_CHANNEL_BUFFERS:
      return ChannelBuffers(file, in, out, returned);
    case IOCTL_SCOPE_GET_BLOCK:
      return Block(file, in, out, returned);
    case IOCTL_SCOPE_GET_DISPLAY_PAGE: {
      if (out.size() < 4) return Fail(STATUS_INVALID_ADDRESS, returned);
      page_->data()[kSharedPageMarkOffset] = std::byte{kSharedPageMark};
      return Put(out, returned, dev::Map(file, page_));
    }
    case IOCTL_SCOPE_GET_BOARD_KIND:
      if (out.size() < 4) return Fail(STATUS_INVALID_ADDRESS, returned);
      return Put(out, returned, kBoardKindVelmar);
    case IOCTL_SCOPE_GET_BOARD_FLAGS:
      if (out.size() < 2) return Fail(STATUS_INVALID_ADDRESS, returned);
      return Put(out, returned, idWord_);
    case IOCTL_SCOPE_WRITE_REG8:
    case IOCTL_SCOPE_WRITE_REG16:
    case IOCTL_SCOPE_WRITE_REG32:
    case IOCTL_SCOPE_READ_REG8:
    case IOCTL_SCOPE_READ_REG16:
    case IOCTL_SCOPE_READ_REG32:
      return ConfigSpace(code, in, out, returned);

    // The display board.
    case IOCTL_DISPLAY_PERSISTENCE:
      return Persistence(in);
    case IOCTL_DISPLAY_AREA:
      return in.size() < 16 ? Fail(STATUS_INVALID_PARAMETER, returned) : ERROR_SUCCESS;
    case IOCTL_DISPLAY_STOPPED:
    case IOCTL_DISPLAY_RUNNING:
      displayRunState_ = code == IOCTL_DISPLAY_RUNNING ? 1 : 0;
      return ERROR_SUCCESS;
    case IOCTL_DISPLAY_READ_TICKS:
      if (out.size() < 4) return Fail(STATUS_INVALID_PARAMETER, returned);
      return Put(out, returned, kFramePeriodTicks);
    case IOCTL_DISPLAY_COLOUR:
      return in.size() < 8 ? Fail(STATUS_INVALID_PARAMETER, returned) : ERROR_SUCCESS;
    case IOCTL_DISPLAY_READ_TIMER:
      return PopDisplayTimer(out, returned);
    case IOCTL_DISPLAY_SET_EVENTS:
      return SetDisplayEvents(in);

    // The acquisition board's driver.
    case IOCTL_ACQ_SET_LED:
    case IOCTL_ACQ_CLEAR_LED:
    case IOCTL_ACQ_POP_TIMER:
    case IOCTL_ACQ_POP_KEY:
    case IOCTL_ACQ_SET_EVENTS:
    case IOCTL_ACQ_SEND_PANEL_REVISION:
    case IOCTL_ACQ_SEND_PANEL_ID:
    case IOCTL_ACQ_SEND_PANEL_POWER_STATE:
    case IOCTL_ACQ_PANEL_INIT:
    case IOCTL_ACQ_START_KEYS:
    case IOCTL_ACQ_DISABLE_KEYS:
    case IOCTL_ACQ_ENABLE_KEYS:
      return ForwardToBoard(file, code, in, out, returned);
    default:
      // Including the display board's requests this board does not serve, and the interleave
      // buffer, which a Velmar board does not have.
      return Fail(STATUS_INVALID_PARAMETER, returned);
  }
}

DWORD ScopeDevice::ChannelBuffers(dev::File& file, std::span<const std::byte> in,
                                  std::span<std::byte> out, DWORD& returned) {
  sBufferInfo infos[3] = {};
  if (in.size() < 4 || out.size() < sizeof infos) return Fail(STATUS_INVALID_PARAMETER, returned);
  const int32_t channel = static_cast<int32_t>(Word(in, 0));
  // Channel 4 (the logic channels) has no buffers on this instrument; others are out of range.
  if (channel < 0 || channel >= kChannelCount) return Fail(STATUS_INVALID_PARAMETER, returned);
  for (int32_t b = 0; b < 3; ++b) {
    const sBuffer& buffer = channels_[channel][b];
    infos[b] = {MapBuffer(file, buffer), buffer.physical,
                static_cast<uint32_t>(buffer.region->size())};
  }
  return Put(out, returned, infos);
}

DWORD ScopeDevice::Block(dev::File& file, std::span<const std::byte> in, std::span<std::byte> out,
                         DWORD& returned) {
  if (in.size() < 4 || out.size() < sizeof(sBufferInfo))
    return Fail(STATUS_INVALID_PARAMETER, returned);
  // The block list holds the common buffer only.
  if (Word(in, 0) != 0) return Fail(STATUS_INVALID_PARAMETER, returned);
  const sBufferInfo info{MapBuffer(file, common_), common_.physical, kCommonBufferSize};
  return Put(out, returned, info);
}

DWORD ScopeDevice::ConfigSpace(DWORD code, std::span<const std::byte> in, std::span<std::byte> out,
                               DWORD& returned) {
  const bool write = code <= IOCTL_SCOPE_WRITE_REG32;
  const uint32_t width = 1u << ((code - (write ? IOCTL_SCOPE_WRITE_REG8 : IOCTL_SCOPE_READ_REG8)) / 4);
  if (in.size() < (write ? 12u : 8u)) return Fail(STATUS_INVALID_ADDRESS, returned);
  const int32_t slot = static_cast<uint8_t>(in[0]);
  if (slot >= kScopeSlotCount || !Slot(slot, nullptr, nullptr))
    return Fail(STATUS_INVALID_ADDRESS, returned);
  const uint32_t offset = Word(in, 1);
  // The configuration space ends at 256 bytes: nothing past it is touched.
  if (offset > kConfigSpaceSize - width) return Fail(STATUS_INVALID_ADDRESS, returned);
  cBoardBusDevice& space = *slotBus_[slot];
  if (write) {
    const uint32_t value = Word(in, 2);
    space.Write(offset, &value, width);
    return ERROR_SUCCESS;
  }
  if (out.size() < width) return Fail(STATUS_INVALID_ADDRESS, returned);
  space.Read(offset, out.data(), width);
  returned = width;
  return ERROR_SUCCESS;
}

DWORD ScopeDevice::SetDisplayEvents(std::span<const std::byte> in) {
  DWORD unused = 0;
  if (in.size() < 8) return Fail(STATUS_INVALID_PARAMETER, unused);
  // Only events of the seam: anything else is refused and the events set before stay.
  auto timer = dev::ReferenceEvent(Word(in, 0));
  auto key = dev::ReferenceEvent(Word(in, 1));
  if (!timer || !key) return Fail(STATUS_INVALID_PARAMETER, unused);
  std::lock_guard<std::mutex> hold(lock_);
  // The events set before are released here.
  displayTimerEvent_ = std::move(timer);
  displayKeyEvent_ = std::move(key);
  return ERROR_SUCCESS;
}

DWORD ScopeDevice::PopDisplayTimer(std::span<std::byte> out, DWORD& returned) {
  if (out.size() < 4) return Fail(STATUS_INVALID_PARAMETER, returned);
  std::optional<uint32_t> word;
  {
    std::lock_guard<std::mutex> hold(lock_);
    word = displayTimerWords_.Pop();
  }
  if (!word) return Fail(STATUS_INVALID_PARAMETER, returned);
  return Put(out, returned, *word);
}

DWORD ScopeDevice::ForwardToBoard(dev::File& file, DWORD code, std::span<const std::byte> in,
                                  std::span<std::byte> out, DWORD& returned) {
  kfw::IRP irp;
  kfw::SetUpDeviceControl(irp, file, code, in, out.size());
  size_t got = 0;
  const kfw::NTSTATUS status = kfw::CallWaitComplete(acqDriver_, &irp, &got);
  if (!kfw::NT_SUCCESS(status)) return Fail(status, returned);
  returned = static_cast<DWORD>(std::min(got, out.size()));
  if (returned != 0) std::memcpy(out.data(), irp.SystemBuffer.data(), returned);
  return ERROR_SUCCESS;
}

DWORD ScopeDevice::Persistence(std::span<const std::byte> in) {
  DWORD unused = 0;
  if (in.size() >= 16 && Word(in, 0) == kPersistenceLongCommand) return ERROR_SUCCESS;
  if (in.size() >= 4) {
    switch (Word(in, 0)) {
      case 1:
      case 2:
      case 4:
      case 5:
        return ERROR_SUCCESS;
      default:
        break;
    }
  }
  return Fail(STATUS_INVALID_PARAMETER, unused);
}

void ScopeDevice::Start() {
  acqBoard_->Start();
  // Every board's driver is started: the acquisition board's resets the panel and turns its key
  // interrupt on.
  for (size_t node = 0; node < stacks_->NodeCount(); ++node) {
    kfw::IRP irp;
    irp.MajorFunction = kfw::IRP_MJ_DEVICE_CONTROL;
    irp.IoControlCode = IOCTL_LOWER_START;
    kfw::CallWaitComplete(stacks_->TopDevice(node), &irp);
  }
}

void ScopeDevice::TimerStarted() {
  {
    std::lock_guard<std::mutex> hold(clockLock_);
    clockRecheck_ = true;
  }
  clockWake_.notify_all();
}

bool ScopeDevice::DeliverTimerWord(uint32_t word) {
  acqDriver_->TimerMessage(word);
  return true;
}

bool ScopeDevice::DeliverKeyWord(uint32_t word) {
  const uint64_t before = acqDriver_->KeyWordsQueued();
  acqDriver_->KeyMessage(word);
  return acqDriver_->KeyWordsQueued() != before;
}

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

bool ScopeDevice::InjectKey(uint32_t word) { return acqBoard_->Key(word); }

void ScopeDevice::AdvanceClock(plat::clock::VirtualClock& clock, uint64_t ms) {
  clock.Advance(ms);
  Poll();
}

void ScopeDevice::Poll() {
  // The signals file is looked at here, outside every lock of the boards.
  signals_->Refresh();
  acqBoard_->Poll();
  controller_->Poll();
  std::lock_guard<std::mutex> hold(profileLock_);
  if (profile_ && plat::clock::Now() - lastFlushMs_ >= kFlushPeriodMs) {
    lastFlushMs_ = plat::clock::Now();
    profile_->Flush();
  }
}

bool ScopeDevice::LedLit(int32_t index) const { return acqDriver_->LedLit(index); }

uint64_t ScopeDevice::DroppedWords() const {
  std::lock_guard<std::mutex> hold(lock_);
  return acqDriver_->DroppedWords() + displayTimerWords_.Dropped();
}

}  // namespace sim
