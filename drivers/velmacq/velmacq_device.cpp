/*
 * Runs an acquisition board by splitting the work between requests, the interrupt routine and two
 * deferred calls. Requests reach DeviceControl, which queues panel bytes, pops received words or
 * passes configuration access on. HandleInterrupt sends one queued panel byte per transmit
 * interrupt and hands key, event and timer words to the deferred calls, which store them and
 * signal the caller's events. lock_ guards the queues, the event pointers and the LED table, while
 * the enable register is changed under the interrupt's own lock. A caller sets its events before
 * words are kept, and the layout decides register width and offsets.
 */
#include "drivers/velmacq/velmacq_device.h"

#include <cstring>
#include <optional>

#include "drivers/framework/registry_key.h"
#include "drivers/lower/config_access.h"
#include "drivers/lower/unit_device.h"
#include "drivers/scope_ioctl.h"
#include "platform/device/device.h"
#include "platform/os/sync.h"

namespace velmacq {

using kfw::KIrp;
using kfw::NTSTATUS;

namespace {

constexpr const char* kBuildDate = __DATE__;
// Panel commands.
constexpr uint8_t kSetupBuffer[] = {0xC2, 0xE5};
constexpr uint8_t kPanelRevision = 0xE0;
constexpr uint8_t kPanelIdentity = 0xE9;
constexpr uint8_t kPanelPowerState = 0xE8;
constexpr uint8_t kPanelStartKeys = 0xE1;
// Velmacq's panel port: a byte goes out as b | 0x100, then b; 0x400, then 0, acknowledges a key.
constexpr uint32_t kPanelStrobe = 0x100;
constexpr uint32_t kPanelKeyAck = 0x400;
// The bits the Velmacq build reports as events beside bit 9: every bit but 0, 1, 2 and 9.
constexpr uint32_t kOwnBits = kIrqTransmit | kIrqKey | kIrqTimer | kIrqBoardEvent;
// Bits 3 to 6 are the event bits tested when the registers are narrow; HandleInterrupt switches
// each one off once it has been reported.
constexpr uint32_t kTerrazoEventBits[] = {1u << 3, 1u << 4, 1u << 5, 1u << 6};
constexpr int kRegisterBits = 32;

// Copies the 32-bit word at position index from the request buffer, so index 1 reads bytes 4 to 7.
// There is no range check here: the caller must have compared InputLength first, as SetEvents
// does. memcpy keeps the read free of alignment demands.
uint32_t InputWord(const kfw::IRP& irp, size_t index) {
  uint32_t v = 0;
  std::memcpy(&v, irp.SystemBuffer.data() + 4 * index, sizeof v);
  return v;
}

}  // namespace

// The static local is built on the first call, so the channel exists however early it is used, and
// every caller shares the one object.
kfw::KTrace& Trace() {
  static kfw::KTrace trace("Velmacq");
  return trace;
}

// The layout is kept by reference, not copied, so it must outlive the device.
cVelmacqDevice::cVelmacqDevice(kfw::DeviceObject* pdo, uint32_t unit, const sBoardLayout& layout)
    : KPnpDevice(pdo, lower::UnitName(layout.deviceName, unit), kfw::FILE_DEVICE_UNKNOWN,
                 lower::UnitName(layout.deviceName, unit)),
      layout_(layout) {
  Trace().Trace(0, "Entering cVelmacqDevice::cVelmacqDevice (constructor)\n");
  Trace().Trace(0, "Build Date %s\n", kBuildDate);
  RegisterInterface(layout.interfaceGuid);
}

cVelmacqDevice::~cVelmacqDevice() {
  // Disconnecting comes first so that the interrupt routine can queue no further calls; the
  // flushes then wait for those already queued, which still hold a pointer to this device.
  interrupt_.Disconnect();
  if (keyDpc_) keyDpc_->Flush();
  if (timerDpc_) timerDpc_->Flush();
}

NTSTATUS cVelmacqDevice::Create(KIrp irp) { return Complete(irp, kfw::STATUS_SUCCESS); }
NTSTATUS cVelmacqDevice::CleanUp(KIrp irp) { return Complete(irp, kfw::STATUS_SUCCESS); }

NTSTATUS cVelmacqDevice::Close(KIrp irp) {
  window_.EndUserMapping();
  return Complete(irp, kfw::STATUS_SUCCESS);
}

NTSTATUS cVelmacqDevice::OnStartDevice(KIrp irp) {
  irp->Information = 0;
  window_.Start(irp->Resources, Trace());
  // The calls are built on the first start only and kept for later ones. They exist before the
  // interrupt is connected, so the first interrupt already has something to queue.
  if (!keyDpc_) {
    keyDpc_ = std::make_unique<kfw::KDpc>(
        [](kfw::KDpc*, void* c) {
          auto* d = static_cast<cVelmacqDevice*>(c);
          // The word and its origin are read before the queued flag is cleared. Once the flag is
          // false, another interrupt may store a new word, which would replace this one unread.
          const uint32_t word = d->keyDpcWord_.load();
          const bool fromPanel = d->keyDpcFromPanel_.load();
          d->keyDpcQueued_ = false;
          d->KeyMessage(word, fromPanel);
        },
        this);
    timerDpc_ = std::make_unique<kfw::KDpc>(
        [](kfw::KDpc*, void* c) {
          auto* d = static_cast<cVelmacqDevice*>(c);
          const uint32_t word = d->timerDpcWord_.load();
          d->timerDpcQueued_ = false;
          d->TimerMessage(word);
        },
        this);
  }
  // A start without resources fails here, before the interrupt is touched. An interrupt still
  // connected from an earlier start is not connected a second time.
  NTSTATUS s = irp->Resources == nullptr ? kfw::STATUS_RESOURCE_TYPE_NOT_FOUND
                                         : interrupt_.Initialize(*irp->Resources);
  if (kfw::NT_SUCCESS(s) && !interrupt_.IsConnected()) {
    s = interrupt_.Connect(
        [](kfw::KInterrupt*, void* c) { return static_cast<cVelmacqDevice*>(c)->HandleInterrupt(); },
        this);
  }
  if (!kfw::NT_SUCCESS(s)) Trace().Trace(0, "Interrupt Handler Not Installed");
  return s;
}

NTSTATUS cVelmacqDevice::OnStopDevice(KIrp) {
  Trace().Trace(0, "Entering cVelmacqDevice::OnStopDevice\n");
  window_.Stop();
  return kfw::STATUS_SUCCESS;
}

NTSTATUS cVelmacqDevice::OnRemoveDevice(KIrp) {
  Trace().Trace(0, "Entering cVelmacqDevice::OnRemoveDevice\n");
  interrupt_.Disconnect();
  window_.Stop();
  return kfw::STATUS_SUCCESS;
}

// Narrow boards deliver one byte, so the result then lies between 0 and 255 and bits above 7 read
// as zero.
uint32_t cVelmacqDevice::ReadReg(uint32_t offset) const {
  return layout_.wideRegisters ? window_.Read32(offset) : window_.Read8(offset);
}

void cVelmacqDevice::WriteReg(uint32_t offset, uint32_t value) const {
  if (layout_.wideRegisters) {
    window_.Write32(offset, value);
  } else {
    window_.Write8(offset, static_cast<uint8_t>(value));
  }
}

// The enable register is changed by read-modify-write from requests and from the interrupt
// routine alike. Each change runs serialised with the routine: a routine run on another processor
// between a request's read and its write would have its own change undone by that write (the key
// interrupt it had switched off and on again stayed off, and the front panel's keys with it). The
// routine's own changes are serialised already; the interrupt's lock nests, and the routine may
// run inside a request's register access.
void cVelmacqDevice::ChangeEnable(uint32_t set, uint32_t clear) {
  struct sChange {
    const cVelmacqDevice* device;
    uint32_t set, clear;
  } change{this, set, clear};
  // The callback gets a pointer to a local struct, which is valid only until this function
  // returns. Clearing comes before setting, so a bit named in both masks ends up set. For example,
  // 0x3 with clear 0x2 and set 0 becomes 0x1.
  interrupt_.Synchronize(
      [](void* context) {
        const sChange& c = *static_cast<const sChange*>(context);
        const uint32_t offset = c.device->layout_.regEnable;
        c.device->WriteReg(offset, (c.device->ReadReg(offset) & ~c.clear) | c.set);
        return true;
      },
      &change);
}

void cVelmacqDevice::SetEnable(uint32_t bits) { ChangeEnable(bits, 0); }

void cVelmacqDevice::ClearEnable(uint32_t bits) { ChangeEnable(0, bits); }

void cVelmacqDevice::WriteComm(uint8_t byte) {
  {
    std::lock_guard<std::mutex> g(lock_);
    // A full queue drops the byte.
    panelQueue_._write(&byte, 1);
  }
  // The byte is queued before the interrupt is enabled. If the routine has just found the queue
  // empty and is switching transmit off, this later change switches it on again, so the byte is
  // not stranded. The lock is released by now because the routine takes it too and may run inside
  // this register access.
  SetEnable(kIrqTransmit);
}

// Queues the two setup bytes first, then one byte per LED latch, so the panel gets them in that
// order. Nothing is sent from here directly; the transmit interrupt drains the queue.
void cVelmacqDevice::KeyboardReset() {
  ReadReg(layout_.regPanelIn);  // a pending key byte is discarded
  for (uint8_t b : kSetupBuffer) WriteComm(b);
  for (int32_t latch = 0; latch < cLedLatches::kLatchCount; ++latch) {
    uint8_t byte;
    {
      // The lock covers only the LED table. WriteComm takes the same non-recursive mutex, so
      // calling it inside this block would deadlock.
      std::lock_guard<std::mutex> g(lock_);
      byte = leds_.Reset(latch);
    }
    WriteComm(byte);
  }
}

void cVelmacqDevice::ToggleKeyboard(bool on) {
  if (!on) {
    ClearEnable(kIrqKey);
    return;
  }
  // Before the key interrupt goes on, the read discards a waiting byte and, on wide boards, the
  // 0x400 then 0 pair acknowledges it. A stale key would otherwise be the first one reported.
  ReadReg(layout_.regPanelIn);
  if (layout_.wideRegisters) {
    window_.Write32(layout_.regPanelOut, kPanelKeyAck);
    window_.Write32(layout_.regPanelOut, 0);
  }
  SetEnable(kIrqKey);
}

void cVelmacqDevice::StartRunning() {
  Trace().Trace(0, "Start Running");
  // The panel is touched only when the window is mapped; the trace setting is read either way.
  if (window_.Present()) {
    KeyboardReset();
    SetEnable(kIrqKey);
  }
  uint32_t value = 0;
  kfw::KRegistryKey key(kfw::RegistryRoot::Services, layout_.driverName, "Parameters", false);
  // Key tracing is on only if the registry key opens, the value can be read and it is not zero.
  // Any failure turns it off.
  traceKeyboard_ = kfw::NT_SUCCESS(key.Status()) &&
                   kfw::NT_SUCCESS(key.QueryValue("TraceKeyboard", value)) && value != 0;
}

void cVelmacqDevice::QueueKeyDpc(uint32_t word, bool fromPanel) {
  // A call already queued keeps its word: of several words before it runs, the first counts.
  if (keyDpc_ && !keyDpcQueued_.exchange(true)) {
    keyDpcWord_ = word;
    keyDpcFromPanel_ = fromPanel;
    keyDpc_->Queue();
  }
}

void cVelmacqDevice::QueueTimerDpc(uint32_t word) {
  if (timerDpc_ && !timerDpcQueued_.exchange(true)) {
    timerDpcWord_ = word;
    timerDpc_->Queue();
  }
}

bool cVelmacqDevice::HandleInterrupt() {
  // When the board itself gates its events, the enable register does not decide about bit 9, so
  // that bit counts as enabled here. For the same reason it is not switched off after an event
  // below.
  const uint32_t enable =
      ReadReg(layout_.regEnable) | (layout_.eventsGatedByBoard ? kIrqBoardEvent : 0u);
  const uint32_t status = ReadReg(layout_.regStatus);
  const uint32_t both = enable & status;
  // False tells the system that this board did not raise the interrupt, which matters when several
  // devices share the line.
  if (both == 0) return false;
  if (layout_.wideRegisters) {
    if ((both & kIrqBoardEvent) != 0) {
      // Ones written to the status register clear their interrupts (the latches stay).
      window_.Write32(layout_.regStatus, kIrqBoardEvent);
      QueueKeyDpc(kEventWord);
      if (!layout_.eventsGatedByBoard) ClearEnable(kIrqBoardEvent);
    }
  } else {
    for (uint32_t bit : kTerrazoEventBits) {
      if ((both & bit) == 0) continue;
      QueueKeyDpc(kEventWord);
      ClearEnable(bit);
    }
  }
  if ((both & kIrqTimer) != 0) {
    // The timer value is read between two latch writes, and read again until two successive reads
    // agree, so a value caught in the middle of a change is not passed on.
    window_.Write32(layout_.regTimerLatch, layout_.timerLatchBefore);
    uint32_t value = window_.Read32(layout_.regTimerValue);
    for (uint32_t again = window_.Read32(layout_.regTimerValue); again != value;
         again = window_.Read32(layout_.regTimerValue))
      value = again;
    QueueTimerDpc(value);
    ClearEnable(kIrqTimer);
    window_.Write32(layout_.regTimerLatch, layout_.timerLatchAfter);
  }
  if ((both & kIrqKey) != 0) {
    if (layout_.wideRegisters) {
      // The key interrupt stays off while the byte is read and acknowledged, and is switched on
      // again only after the acknowledge pair is complete.
      ClearEnable(kIrqKey);
      const uint32_t key = window_.Read32(layout_.regPanelIn);
      window_.Write32(layout_.regPanelOut, kPanelKeyAck);
      window_.Write32(layout_.regPanelOut, 0);
      SetEnable(kIrqKey);
      QueueKeyDpc(key, true);
    } else {
      QueueKeyDpc(window_.Read8(layout_.regPanelIn), true);
    }
  }
  if ((both & kIrqTransmit) != 0) {
    uint8_t byte = 0;
    bool have = false, empty = false;
    {
      std::lock_guard<std::mutex> g(lock_);
      have = panelQueue_._read(&byte, 1) == 1;
      // Emptiness is taken under the same lock as the read, so after the last byte transmit is
      // switched off in the same interrupt instead of firing once more for nothing.
      empty = panelQueue_._isEmpty();
    }
    if (have) {
      if (layout_.wideRegisters) {
        // The strobe bit is raised and then dropped around the same byte: 0xE9 goes out as 0x1E9,
        // then 0x0E9.
        window_.Write32(layout_.regPanelOut, byte | kPanelStrobe);
        window_.Write32(layout_.regPanelOut, byte);
      } else {
        window_.Write8(layout_.regPanelOut, byte);
      }
    }
    if (empty) ClearEnable(kIrqTransmit);
  }
  if (layout_.wideRegisters) {
    for (int n = 0; n < kRegisterBits; ++n) {
      const uint32_t bit = 1u << n;
      // Bits 0, 1, 2 and 9 have their own handling above. Each remaining active bit asks for the
      // same event word and is switched off, but several in one interrupt still give a single
      // queued word.
      if ((bit & kOwnBits) != 0 || (both & bit) == 0) continue;
      QueueKeyDpc(kEventWord);
      ClearEnable(bit);
    }
  }
  return true;
}

void cVelmacqDevice::KeyMessage(uint32_t word, bool fromPanel) {
  if (traceKeyboard_) Trace().Trace(0, "Key Msg 0x%X\n", word);
  std::shared_ptr<plat::Event> event;
  {
    std::lock_guard<std::mutex> g(lock_);
    // The shared pointer is copied under the lock, so the event stays alive for the signalling
    // below even if SetEvents replaces it meanwhile.
    event = keyEvent_;
    if (!event) return;  // without an event the word is dropped
    if (keyQueue_._write(&word, 1) == 1) {
      if (fromPanel) ++panelWordsQueued_;
    } else {
      ++dropped_;
    }
  }
  // An event still set means the caller has not yet consumed the previous signal. It is only
  // traced; the word is already queued, so one wake-up may stand for several words.
  if (event->IsSet()) Trace().Trace(0, "Duplicate Key Event");
  event->Set();
}

void cVelmacqDevice::TimerMessage(uint32_t word) {
  std::shared_ptr<plat::Event> event;
  {
    std::lock_guard<std::mutex> g(lock_);
    event = timerEvent_;
    if (!event) return;
    if (timerQueue_._write(&word, 1) != 1) ++dropped_;
  }
  if (event->IsSet()) Trace().Trace(0, "Duplicate Timer Event");
  event->Set();
}

void cVelmacqDevice::FlushDeferred() {
  if (keyDpc_) keyDpc_->Flush();
  if (timerDpc_) timerDpc_->Flush();
}

bool cVelmacqDevice::LedLit(int32_t index) const {
  std::lock_guard<std::mutex> g(lock_);
  return leds_.IsLit(index);
}

NTSTATUS cVelmacqDevice::Led(kfw::IRP& irp, bool lit) {
  if (irp.InputLength < 1) return kfw::STATUS_INVALID_PARAMETER;
  // The index is the first input byte taken as unsigned, so it lies between 0 and 255 and cannot
  // be negative.
  const int32_t index = static_cast<uint8_t>(irp.SystemBuffer[0]);
  std::optional<uint8_t> byte;
  {
    std::lock_guard<std::mutex> g(lock_);
    byte = leds_.Set(index, lit);
  }
  // An index past the table is refused.
  if (!byte) return kfw::STATUS_INVALID_PARAMETER;
  WriteComm(*byte);
  return kfw::STATUS_SUCCESS;
}

// Hands out one word per request, the oldest first. An empty queue is reported as an invalid
// parameter, which tells a caller draining the queue in a loop when to stop.
NTSTATUS cVelmacqDevice::Pop(kfw::IRP& irp, bool timer) {
  if (irp.OutputLength < sizeof(uint32_t)) return kfw::STATUS_INVALID_PARAMETER;
  uint32_t word = 0;
  size_t got;
  {
    std::lock_guard<std::mutex> g(lock_);
    got = (timer ? timerQueue_ : keyQueue_)._read(&word, 1);
  }
  if (got == 0) {
    if (timer) Trace().Trace(0, "Attempt to access empty timer queue");
    return kfw::STATUS_INVALID_PARAMETER;
  }
  std::memcpy(irp.SystemBuffer.data(), &word, sizeof word);
  irp.Information = sizeof word;
  return kfw::STATUS_SUCCESS;
}

NTSTATUS cVelmacqDevice::SetEvents(kfw::IRP& irp) {
  Trace().Trace(0, "SetEvents");
  if (irp.InputLength < 2 * sizeof(uint32_t)) return kfw::STATUS_INVALID_PARAMETER;
  // The input is two 32-bit handles, the timer event first and the key event second. Both are
  // resolved before either is stored, so a bad handle leaves the earlier pair in place.
  auto timer = plat::device::ReferenceEvent(InputWord(irp, 0));
  auto key = plat::device::ReferenceEvent(InputWord(irp, 1));
  // Only events are taken; the events set before stay then, and are released when replaced.
  if (!timer || !key) return kfw::STATUS_INVALID_PARAMETER;
  std::lock_guard<std::mutex> g(lock_);
  timerEvent_ = std::move(timer);
  keyEvent_ = std::move(key);
  return kfw::STATUS_SUCCESS;
}

NTSTATUS cVelmacqDevice::DeviceControl(KIrp irp) {
  kfw::IRP& r = *irp.get();
  r.Information = 0;
  NTSTATUS s = kfw::STATUS_SUCCESS;
  switch (r.IoControlCode) {
    case IOCTL_ACQ_SET_LED: s = Led(r, true); break;
    case IOCTL_ACQ_CLEAR_LED: s = Led(r, false); break;
    case IOCTL_ACQ_POP_TIMER: s = Pop(r, true); break;
    case IOCTL_ACQ_POP_KEY: s = Pop(r, false); break;
    case IOCTL_ACQ_SET_EVENTS: s = SetEvents(r); break;
    case IOCTL_ACQ_SEND_PANEL_REVISION: WriteComm(kPanelRevision); break;
    case IOCTL_ACQ_SEND_PANEL_ID: WriteComm(kPanelIdentity); break;
    case IOCTL_ACQ_SEND_PANEL_POWER_STATE: WriteComm(kPanelPowerState); break;
    case IOCTL_ACQ_PANEL_INIT: KeyboardReset(); break;
    case IOCTL_ACQ_START_KEYS: WriteComm(kPanelStartKeys); break;
    case IOCTL_ACQ_DISABLE_KEYS: ToggleKeyboard(false); break;
    case IOCTL_ACQ_ENABLE_KEYS: ToggleKeyboard(true); break;
    case IOCTL_LOWER_GET_RESOURCES: s = window_.GetResources(r); break;
    case IOCTL_LOWER_START: StartRunning(); break;
    case IOCTL_LOWER_MAP_WINDOW: s = window_.MapWindow(r); break;
    case IOCTL_ACQ_PANEL_DEBUG:
      for (uint8_t b : {kPanelRevision, kPanelIdentity, kPanelPowerState}) WriteComm(b);
      break;
    default:
      // Configuration access; any other code is refused.
      s = lower::ConfigRequest(Lower().Device(), r, IOCTL_LOWER_ACQ_WRITE_REG8);
  }
  // The byte count is passed on only for success; a failed request reports zero bytes whatever its
  // handler left in Information.
  return Complete(irp, s, kfw::NT_SUCCESS(s) ? r.Information : 0);
}

kfw::sDriverEntry VelmacqDriverEntry(const sBoardLayout& layout) {
  Trace().Trace(0, "In DriverEntry\n");
  uint32_t breakOnEntry = 0;
  kfw::KRegistryKey parameters(kfw::RegistryRoot::Services, layout.driverName, "Parameters",
                               false);
  if (kfw::NT_SUCCESS(parameters.Status())) {
    parameters.QueryValue("BreakOnEntry", breakOnEntry);
    Trace().Trace(0, "m_bBreakOnEntry loaded from registry, resulting value: [%u]\n",
                  breakOnEntry);
  }
  kfw::sDriverEntry entry;
  entry.name = layout.driverName;
  entry.hardwareIds = {layout.hardwareId};
  // The layout is captured by reference and used whenever a board is added, long after this
  // function has returned, so it must have a lifetime as long as the driver's.
  entry.addDevice = [&layout](const kfw::sPhysicalDevice& device, uint32_t unit,
                              kfw::sAddedDevice* out) {
    return lower::AddAtFreeUnit(
        unit, [&](uint32_t u) { return new cVelmacqDevice(device.pdo, u, layout); }, out);
  };
  return entry;
}

}  // namespace velmacq
