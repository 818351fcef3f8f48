// The scope driver Kandor: the one device the instrument opens ("\\.\Scope<unit>"). It owns no
// hardware: it binds the board drivers as their device interfaces arrive (the acquisition board in
// slot 0, the display board in slot 1, the memory controllers in slots 2 to 6 in order of
// arrival), learns their register windows by the lower protocol, reads the acquisition board's
// identity word, takes every sample buffer from the first memory controller once all the
// controllers it expects are bound, maps windows and buffers into the caller, and hands the
// front-panel and display requests on to the boards' drivers unchanged. Closing any handle stops
// the memory controllers' acquisition.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "drivers/framework/device_interfaces.h"
#include "drivers/framework/klower_device.h"
#include "drivers/framework/kmemory.h"
#include "drivers/framework/kpnp_device.h"
#include "drivers/framework/ktrace.h"
#include "drivers/framework/pnp_manager.h"
#include "drivers/scope_ioctl.h"

namespace kandor {

// The instrument's "Scope" device as its bus offers it, and the interface classes Kandor watches
// that no board driver of this system defines.
constexpr const char* kScopeHardwareId = "ROOT\\VANTOR_SCOPE";
constexpr const char* kMonoliteGuid = "{9A3F60D2-71C8-4E05-B2A9-5D18C7E40F36}";
constexpr const char* kTolviAcqGuid = "{0476E290-BCA4-44F4-AEF7-60CB65B00ED2}";

enum BoardKind : uint32_t { kBoardTerrazo = 0, kBoardVelmacq = 1, kBoardTolviAcq = 2 };

// What the Terrazo board's identity word says of the channels and memory controllers: bit 2 four
// channels (else two), bit 0 one controller per channel (else one per pair), bit 3 the logic
// channels' controller besides.
constexpr uint16_t kIdOneControllerPerChannel = 1u << 0;
constexpr uint16_t kIdFourChannels = 1u << 2;
constexpr uint16_t kIdLogic = 1u << 3;
constexpr uint32_t TerrazoChannels(uint16_t id) { return (id & kIdFourChannels) != 0 ? 4 : 2; }
constexpr uint32_t TerrazoControllers(uint16_t id) {
  return TerrazoChannels(id) / ((id & kIdOneControllerPerChannel) != 0 ? 1 : 2) +
         ((id & kIdLogic) != 0 ? 1 : 0);
}

constexpr int32_t kChannelSlots = 5;    // analog channels 0-3 and the logic channels (4)
constexpr int32_t kAnalogChannelSlots = 4;
constexpr int32_t kBuffersPerChannel = 3;  // display 1Pt, display PD, measure
constexpr int32_t kMaxMemoryControllers = kScopeSlotCount - kScopeSlotFirstMemoryController;

kfw::KTrace& Trace();

// What the Parameters key of the driver's service sets.
struct sKandorSettings {
  uint32_t prototypeStatus = 0;
  // Taken from the registry only with a nonzero prototype status; absent ones keep what the
  // board says.
  bool hasNumChannels = false, hasNumQuillons = false, hasIsMso = false;
  uint32_t numChannels = 0;
  uint32_t numQuillons = 0;
  bool isMso = false;
  bool useMonolNvram = true;
  uint32_t commonBufferSize = 0x401000;
  uint32_t displayBufferSize = 0x80000;
  bool initializeMemory = false;
};
sKandorSettings ReadKandorSettings();

// How the driver is set up by whoever loads it.
struct sKandorSetup {
  // False when the loader stands in the device seam for the device's link itself and sends the
  // seam's requests on (the device is then built without a link of its own).
  bool ownLink = true;
  // The driver's relative waits, in milliseconds (the platform's sleep when empty).
  std::function<void(uint32_t ms)> delay;
};

// One buffer: a DMA block of memory controller 0 and its recorded mapping into a caller.
struct tBufferInfo {
  uint32_t kernelAddress = 0;  // 0: the allocation failed
  uint32_t userAddress = 0;
  uint64_t physicalAddress = 0;
  uint32_t size = 0;
  std::unique_ptr<kfw::KMemory> mapping;
};

class cKandorDevice : public kfw::KPnpDevice {
 public:
  cKandorDevice(kfw::DeviceObject* pdo, uint32_t unit, const sKandorSetup& setup);
  ~cKandorDevice() override;

  kfw::NTSTATUS Create(kfw::KIrp irp) override;
  kfw::NTSTATUS Close(kfw::KIrp irp) override;
  kfw::NTSTATUS DeviceControl(kfw::KIrp irp) override;
  kfw::NTSTATUS OnStartDevice(kfw::KIrp irp) override;
  kfw::NTSTATUS OnStopDevice(kfw::KIrp irp) override;
  kfw::NTSTATUS OnRemoveDevice(kfw::KIrp irp) override;
  kfw::NTSTATUS DefaultPnp(kfw::KIrp irp) override;
  kfw::NTSTATUS DefaultPower(kfw::KIrp irp) override;

  // State, for the loader and tests.
  bool Ready() const { return ready_.load(std::memory_order_acquire); }
  bool BuffersAllocated() const { return buffersAllocated_; }
  uint32_t ExpectedControllers() const { return numQuillons_; }
  uint32_t Channels() const { return numChannels_; }
  bool IsMso() const { return isMso_; }
  uint32_t BoundControllers() const { return quillonsBound_; }
  uint32_t CommonBufferSize() const { return settings_.commonBufferSize; }
  uint16_t IdentityWord() const;
  // The kernel address of the display shared page.
  uint32_t SharedPageAddress() const { return pageKernel_; }

 private:
  struct sSlot {
    kfw::KLowerDevice device;
    bool open = false;
    sSlotResource resource{};
  };

  // Binding.
  kfw::NTSTATUS Notification(const kfw::sInterfaceChange& change);
  void InstallAcquisition(uint32_t kind, const kfw::sInterfaceChange& change);
  void InstallMonolite(const kfw::sInterfaceChange& change);
  void InstallQuillon(const kfw::sInterfaceChange& change);
  bool OpenSlot(int32_t slot, const std::u16string& name, const char* what);
  void FetchResources(int32_t slot, const char* name);
  void WrapUp();
  void AllocateChannelMemory();
  void AllocateBlock(uint32_t size, tBufferInfo& buffer);
  bool FreeBlock(uint32_t kernelAddress);

  // Requests.
  kfw::NTSTATUS SlotAddresses(kfw::IRP& irp, bool withRecords);
  kfw::NTSTATUS StartAll();
  kfw::NTSTATUS ChannelBuffers(kfw::IRP& irp);
  kfw::NTSTATUS AllocBlock(kfw::IRP& irp);
  kfw::NTSTATUS FreeBlockRequest(kfw::IRP& irp);
  kfw::NTSTATUS GetBlock(kfw::IRP& irp);
  kfw::NTSTATUS DisplayPage(kfw::IRP& irp);
  kfw::NTSTATUS Interleave(kfw::IRP& irp);
  kfw::NTSTATUS ConfigAccess(kfw::IRP& irp);
  kfw::NTSTATUS Forward(int32_t slot, kfw::IRP& irp);
  // The buffer's recorded mapping, or a new one into the caller of `irp` that is recorded; 0 when
  // it cannot be mapped.
  uint32_t CreateUserAddress(tBufferInfo& buffer, const kfw::IRP& irp);
  void FreeUserAddress(tBufferInfo& buffer);

  // Registers of a slot's window (kandor_registers.cpp); a slot without a window is skipped.
  uint8_t ReadByte(int32_t slot, uint32_t offset) const;
  void WriteByte(int32_t slot, uint32_t offset, uint8_t value) const;
  void WriteDWord(int32_t slot, uint32_t offset, uint32_t value) const;
  void SetBits(int32_t slot, uint32_t offset, uint8_t mask) const;
  void ClearBits(int32_t slot, uint32_t offset, uint8_t mask) const;
  void StopAdcClocks() const;
  void QuillonExit() const;
  void InitializeOstrel() const;
  bool IsKeyDownPowerUp() const;
  void InvalidateNvramSetup() const;

  const sKandorSetup setup_;
  sKandorSettings settings_;
  std::array<sSlot, kScopeSlotCount> slots_;
  std::array<uint64_t, 5> notifications_{};
  bool acqBound_ = false, displayBound_ = false, buffersAllocated_ = false;
  uint32_t quillonsBound_ = 0;
  uint32_t numQuillons_ = 0, numChannels_ = 0;
  bool isMso_ = false;
  uint32_t boardKind_ = kBoardVelmacq;
  std::atomic<bool> ready_{false};
  std::atomic<bool> powerUpKeySeen_{false};
  std::shared_ptr<plat::device::Region> page_;
  uint32_t pageKernel_ = 0;
  tBufferInfo pageMapping_;  // the page's recorded mapping (its memory stays)
  // The buffer records: written by binding and by the block and buffer requests.
  mutable std::mutex buffersLock_;
  std::list<tBufferInfo> blocks_;
  std::array<std::array<std::unique_ptr<tBufferInfo>, kBuffersPerChannel>, kChannelSlots>
      channels_;
  tBufferInfo interleave_;
};

kfw::sDriverEntry KandorDriverEntry(sKandorSetup setup = {});

}  // namespace kandor
