// The display board's driver as the simulated instrument stands it in ("\\.\Monolite<unit>"):
// the board's window by the lower protocol, the display shared page the scope driver hands it,
// its configuration space, and the display requests the scope driver forwards (persistence,
// drawing area, run state, frame ticks, colours, its timer words and their events).
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "drivers/framework/kpnp_device.h"
#include "drivers/framework/pnp_manager.h"
#include "drivers/lower/slot_window.h"
#include "sim/word_queue.h"

namespace plat {
class Event;
}
namespace plat::device {
class Region;
}

namespace sim {

constexpr const char* kDisplayBoardHardwareId = "PCI\\VEN_1C6E&DEV_0D40";

class cMonoliteDevice : public kfw::KPnpDevice {
 public:
  static constexpr uint32_t kFramePeriodTicks = 33333;  // 60 Hz in 500 ns ticks

  cMonoliteDevice(kfw::DeviceObject* pdo, uint32_t unit);

  kfw::NTSTATUS Create(kfw::KIrp irp) override;
  kfw::NTSTATUS Close(kfw::KIrp irp) override;
  kfw::NTSTATUS DeviceControl(kfw::KIrp irp) override;
  kfw::NTSTATUS OnStartDevice(kfw::KIrp irp) override;
  kfw::NTSTATUS OnStopDevice(kfw::KIrp irp) override;

  // The shared page the scope driver handed over (null before).
  std::shared_ptr<plat::device::Region> SharedPage() const;
  // 1 running, 0 stopped, -1 nothing told yet.
  int32_t RunState() const { return runState_.load(); }
  // The last persistence command of four bytes (0: none yet); 5 is the single-plane minimum.
  uint32_t PersistenceCommand() const { return persistence_.load(); }
  uint64_t DroppedWords() const;

 private:
  kfw::NTSTATUS Persistence(const kfw::IRP& irp);
  kfw::NTSTATUS SetEvents(const kfw::IRP& irp);
  kfw::NTSTATUS PopTimer(kfw::IRP& irp);

  lower::cSlotWindow window_;
  std::atomic<int32_t> runState_{-1};
  std::atomic<uint32_t> persistence_{0};
  mutable std::mutex lock_;
  std::shared_ptr<plat::device::Region> page_;
  std::shared_ptr<plat::Event> timerEvent_;
  std::shared_ptr<plat::Event> keyEvent_;
  cWordQueue timerWords_{"display timer"};
};

kfw::sDriverEntry MonoliteDriverEntry();

}  // namespace sim
