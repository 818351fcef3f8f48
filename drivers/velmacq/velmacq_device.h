// The acquisition board's driver (Velmacq; Terrazo is the same driver over the other board's
// layout): one device per board ("\\.\Velmacq<unit>"). It maps the board's window, answers the
// lower protocol, and runs the board's interrupt: front-panel key bytes, timer words and board
// events go through deferred calls into two queues of 200 words announced by the caller's events;
// bytes for the panel (LED latches and panel commands) leave one per transmit interrupt from a
// queue of 200.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "drivers/framework/fifo.h"
#include "drivers/framework/kinterrupt.h"
#include "drivers/framework/kpnp_device.h"
#include "drivers/framework/ktrace.h"
#include "drivers/framework/pnp_manager.h"
#include "drivers/lower/slot_window.h"
#include "drivers/velmacq/board_layout.h"
#include "drivers/velmacq/led_latches.h"

namespace plat {
class Event;
}

namespace velmacq {

// Interrupt bits, the same in both builds.
constexpr uint32_t kIrqTransmit = 1u << 0;
constexpr uint32_t kIrqKey = 1u << 1;
constexpr uint32_t kIrqTimer = 1u << 2;
constexpr uint32_t kIrqBoardEvent = 1u << 9;  // Velmacq
// The word a board event is announced by.
constexpr uint32_t kEventWord = 433;
// The register whose bit 0 the board's event was once acknowledged by: it holds the board's
// enables and the calibration signal's latches, which a write of 1 would overwrite, so the
// event is acknowledged in the interrupt status register like every other interrupt.
constexpr uint32_t kRegBoardLatches = 0xF000;  // Velmacq
constexpr size_t kQueueWords = 200;

// The driver's trace channel.
kfw::KTrace& Trace();

class cVelmacqDevice : public kfw::KPnpDevice {
 public:
  cVelmacqDevice(kfw::DeviceObject* pdo, uint32_t unit, const sBoardLayout& layout);
  ~cVelmacqDevice() override;

  kfw::NTSTATUS Create(kfw::KIrp irp) override;
  kfw::NTSTATUS Close(kfw::KIrp irp) override;
  kfw::NTSTATUS CleanUp(kfw::KIrp irp) override;
  kfw::NTSTATUS DeviceControl(kfw::KIrp irp) override;
  kfw::NTSTATUS OnStartDevice(kfw::KIrp irp) override;
  kfw::NTSTATUS OnStopDevice(kfw::KIrp irp) override;
  kfw::NTSTATUS OnRemoveDevice(kfw::KIrp irp) override;

  // The deferred calls' work: a word for the key or the timer queue. `fromPanel`: the word is a
  // key the front panel sent (not a board event's word).
  void KeyMessage(uint32_t word, bool fromPanel = false);
  void TimerMessage(uint32_t word);
  // The interrupt service routine: true when the board interrupted.
  bool HandleInterrupt();
  // Waits until the deferred calls queued so far have run.
  void FlushDeferred();

  bool LedLit(int32_t index) const;
  // The front panel's key words the key queue took (a board event's word is none of them), and
  // the words both queues dropped. A key that comes while the key call is queued with an earlier
  // word is lost: it is in neither count, and only the first tells its sender so.
  uint64_t PanelWordsQueued() const { return panelWordsQueued_; }
  uint64_t DroppedWords() const { return dropped_; }
  const lower::cSlotWindow& Window() const { return window_; }

 private:
  uint32_t ReadReg(uint32_t offset) const;
  void WriteReg(uint32_t offset, uint32_t value) const;
  // Sets and clears bits of the interrupt enable register, serialised with the interrupt routine.
  void ChangeEnable(uint32_t set, uint32_t clear);
  void SetEnable(uint32_t bits);
  void ClearEnable(uint32_t bits);
  // Queues a byte for the panel and switches the transmit interrupt on.
  void WriteComm(uint8_t byte);
  void KeyboardReset();
  void ToggleKeyboard(bool on);
  void StartRunning();
  void QueueKeyDpc(uint32_t word, bool fromPanel = false);
  void QueueTimerDpc(uint32_t word);
  kfw::NTSTATUS Led(kfw::IRP& irp, bool lit);
  kfw::NTSTATUS Pop(kfw::IRP& irp, bool timer);
  kfw::NTSTATUS SetEvents(kfw::IRP& irp);

  const sBoardLayout& layout_;
  lower::cSlotWindow window_;
  kfw::KInterrupt interrupt_;
  std::unique_ptr<kfw::KDpc> keyDpc_;
  std::unique_ptr<kfw::KDpc> timerDpc_;
  std::atomic<uint32_t> keyDpcWord_{0};
  std::atomic<bool> keyDpcFromPanel_{false};
  std::atomic<uint32_t> timerDpcWord_{0};
  std::atomic<bool> keyDpcQueued_{false};
  std::atomic<bool> timerDpcQueued_{false};
  mutable std::mutex lock_;  // the events, the queues' sides and the LED latches
  std::shared_ptr<plat::Event> timerEvent_;
  std::shared_ptr<plat::Event> keyEvent_;
  kfw::_fifocore keyQueue_{sizeof(uint32_t), kQueueWords};
  kfw::_fifocore timerQueue_{sizeof(uint32_t), kQueueWords};
  kfw::_fifocore panelQueue_{sizeof(uint8_t), kQueueWords};
  cLedLatches leds_;
  std::atomic<bool> traceKeyboard_{false};
  std::atomic<uint64_t> panelWordsQueued_{0};
  std::atomic<uint64_t> dropped_{0};
};

// The driver as the Plug and Play manager binds it, for one layout.
kfw::sDriverEntry VelmacqDriverEntry(const sBoardLayout& layout = kVelmacqLayout);

}  // namespace velmacq
