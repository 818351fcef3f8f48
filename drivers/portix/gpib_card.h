// The GPIB card's driver: one device per card, in the instrument's process behind the device
// seam. It finds the card's memory ranges and interrupt at start, reads the card's identity,
// hands the ranges and a small shared block to its callers (mapped into the caller's handle, so
// that they end with its close), reports the controller's interrupt status to waiting callers and
// tells the card's serial number and revision. The GPIB protocol itself is driven by the caller.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "drivers/framework/irp.h"
#include "drivers/framework/kinterrupt.h"
#include "drivers/framework/kobjects.h"
#include "drivers/framework/pnp_manager.h"
#include "drivers/framework/resources.h"
#include "drivers/framework/seam_port.h"

namespace portix {

using kfw::IRP;
using kfw::NTSTATUS;

// Device controls.
constexpr uint32_t IOCTL_GPIB_MAP_CARD = 0x222000;
constexpr uint32_t IOCTL_GPIB_WAIT_STATUS = 0x222024;
constexpr uint32_t IOCTL_GPIB_UNMAP_CARD = 0x222028;
constexpr uint32_t IOCTL_GPIB_ABORT_WAITS = 0x222030;
constexpr uint32_t IOCTL_GPIB_MAP_SHARED = 0x222034;
constexpr uint32_t IOCTL_GPIB_UNMAP_SHARED = 0x222038;
constexpr uint32_t IOCTL_GPIB_GET_SERIAL = 0x22203C;
constexpr uint32_t IOCTL_GPIB_GET_REVISION = 0x222040;

// The card block that IOCTL_GPIB_MAP_CARD returns.
constexpr uint32_t kCardBlockSize = 68;
constexpr uint32_t kBlockCardId = 20;
constexpr uint32_t kBlockRanges = 28;
constexpr uint32_t kBlockSignature = 56;
constexpr uint32_t kBlockLevel = 60;
constexpr uint32_t kBlockKind = 64;
constexpr uint32_t kCardSignature = 0x10B01D3F;

constexpr uint32_t kStatusBytes = 3;
constexpr uint32_t kSharedBlockSize = 20;
constexpr uint32_t kSharedReadBusStatus = 18;  // byte of the shared block: read register 0x10
constexpr uint32_t kMaxRanges = 4;

// The two card kinds and their hardware ids.
constexpr uint32_t kKindPlx = 6;
constexpr uint32_t kKindIdRom = 7;
constexpr const char* kHardwareIdPlx = "PCI\\VEN_10B5&DEV_9050&SUBSYS_10B01D3F&REV_01";
constexpr const char* kHardwareIdIdRom = "PCI\\VEN_1C6E&DEV_0B01&SUBSYS_00001C6E&REV_00";

// The card's interface class; the GPIB library finds the card by it.
constexpr const char* kInterfaceGuid = "{6F3C2A91-7B4E-4D0A-8C25-1E9F04B7D3A6}";

// Controller registers (bytes in the controller range).
constexpr uint32_t kRegIntControl = 0x01;
constexpr uint8_t kIntEnable = 0x20;
constexpr uint32_t kRegIntMask = 0x03;
constexpr uint32_t kRegIntStatus = 0x04;
constexpr uint8_t kIntFromController = 0x02;
constexpr uint8_t kBusStatusPresent = 0x01;
constexpr uint32_t kRegBusStatus0 = 0x10;
constexpr uint32_t kRegBusStatus1 = 0x11;
constexpr uint8_t kCardInterruptFlag = 0x80;  // kind 6: byte 0 of range 3

enum class PnpState : uint32_t {
  NotStarted = 0,
  Started = 1,
  StopPending = 2,
  RemovePending = 3,
  SurpriseRemoved = 4,
  Removed = 5,
};

class GpibCard : public kfw::DeviceObject {
 public:
  // AddDevice: the card kind from the first hardware id (STATUS_UNSUCCESSFUL for any other id).
  // `unit` numbers the seam name of the card's interface, "\\.\Portix<unit>".
  static NTSTATUS AddDevice(kfw::DeviceObject* pdo, const std::string& hardwareId, uint32_t unit,
                            std::unique_ptr<GpibCard>* out);
  ~GpibCard() override;

  NTSTATUS Dispatch(IRP* irp) override;

  PnpState State() const { return state_; }
  uint32_t Kind() const { return kind_; }
  uint32_t Serial() const { return serial_; }
  uint32_t Revision() const { return revision_; }
  uint32_t RangeCount() const { return rangeCount_; }
  const std::string& SeamName() const { return seamName_; }
  // Waits until the deferred call queued by the interrupt routine has run.
  void FlushDeferred() { dpc_->Flush(); }

 private:
  struct sRange {
    std::shared_ptr<plat::device::Region> region;
    uint64_t physical = 0;
    uint32_t length = 0;
  };
  struct sWaitRecord {
    IRP* pending = nullptr;
    bool statusPending = false;
    std::array<uint8_t, kStatusBytes> saved{};
  };
  struct sMappingRecord {
    uint32_t shared = 0;             // the shared block's mapping, or 0
    std::vector<uint32_t> card;      // the range mappings this handle made
  };

  GpibCard(kfw::DeviceObject* pdo, uint32_t kind, uint32_t unit);

  // Remove lock.
  bool AcquireRemoveLock();
  void ReleaseRemoveLock();
  void ReleaseRemoveLockAndWait();

  NTSTATUS Create(IRP* irp);
  NTSTATUS Close(IRP* irp);
  NTSTATUS DeviceControl(IRP* irp);
  NTSTATUS Pnp(IRP* irp);
  NTSTATUS Power(IRP* irp);
  NTSTATUS PassDown(IRP* irp);
  NTSTATUS PassDownWait(IRP* irp);

  NTSTATUS StartCard(const kfw::ResourceList& resources);
  void UndoCard();
  NTSTATUS ReadIdentity();
  NTSTATUS ReadPlxSerial();
  NTSTATUS ReadIdRom();
  void EnableInterface(bool on);

  NTSTATUS MapCard(IRP* irp);
  NTSTATUS UnmapCard(IRP* irp);
  NTSTATUS WaitStatus(IRP* irp);
  NTSTATUS MapShared(IRP* irp);
  NTSTATUS UnmapShared(IRP* irp);

  static bool Isr(void* context);
  static void Dpc(kfw::KDpc* dpc, void* context);
  static void CancelWait(kfw::DeviceObject* device, IRP* irp);

  uint8_t Controller(uint32_t reg) const;
  void SetController(uint32_t reg, uint8_t value) const;

  kfw::DeviceObject* lower_;
  uint32_t kind_;
  uint32_t controllerRange_;
  uint32_t unit_;
  std::string seamName_;
  std::shared_ptr<kfw::SeamPort> port_;

  // Remove lock.
  std::mutex removeLock_;
  int32_t removeCount_ = 1;
  bool removing_ = false;
  kfw::KEvent removeEvent_{kfw::EventType::Notification, false};

  std::atomic<PnpState> state_{PnpState::NotStarted};
  PnpState savedState_ = PnpState::NotStarted;
  bool stalled_ = false;

  std::array<sRange, kMaxRanges> ranges_;
  uint32_t rangeCount_ = 0;
  std::shared_ptr<kfw::InterruptLine> line_;
  uint64_t connection_ = 0;
  uint8_t level_ = 0;
  uint32_t vector_ = 0;

  std::array<uint8_t, kStatusBytes> accumulated_{};  // under the line's lock
  std::shared_ptr<plat::device::Region> shared_;
  uint32_t serial_ = 0;
  uint32_t revision_ = 0;
  std::atomic<bool> abort_{false};

  std::mutex waitLock_;     // lock A: wait records
  std::map<uint64_t, sWaitRecord> waits_;
  std::mutex mappingLock_;  // lock B: mapping records
  std::map<uint64_t, sMappingRecord> mappings_;
  std::atomic<int32_t> openHandles_{0};

  std::unique_ptr<kfw::KDpc> dpc_;
};

// The driver as the Plug and Play manager binds it: both card kinds' hardware ids; each card's
// device is kept by the manager.
kfw::sDriverEntry GpibDriverEntry();

}  // namespace portix
