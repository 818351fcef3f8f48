// I/O requests as the drivers receive them: the request record, sending it to a device object,
// completing it (with the completion routines set on the way down) and cancelling it.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "drivers/framework/nt_status.h"

namespace plat::device {
class File;
}

namespace kfw {

// Major function codes.
enum : uint8_t {
  IRP_MJ_CREATE = 0x00,
  IRP_MJ_CLOSE = 0x02,
  IRP_MJ_READ = 0x03,
  IRP_MJ_WRITE = 0x04,
  IRP_MJ_DEVICE_CONTROL = 0x0E,
  IRP_MJ_INTERNAL_DEVICE_CONTROL = 0x0F,
  IRP_MJ_SHUTDOWN = 0x10,
  IRP_MJ_CLEANUP = 0x12,
  IRP_MJ_POWER = 0x16,
  IRP_MJ_PNP = 0x1B,
};
constexpr uint8_t kMajorFunctionCount = 28;

// Plug and Play minor functions.
enum : uint8_t {
  IRP_MN_START_DEVICE = 0x00,
  IRP_MN_QUERY_REMOVE_DEVICE = 0x01,
  IRP_MN_REMOVE_DEVICE = 0x02,
  IRP_MN_CANCEL_REMOVE_DEVICE = 0x03,
  IRP_MN_STOP_DEVICE = 0x04,
  IRP_MN_QUERY_STOP_DEVICE = 0x05,
  IRP_MN_CANCEL_STOP_DEVICE = 0x06,
  IRP_MN_QUERY_CAPABILITIES = 0x09,
  IRP_MN_READ_CONFIG = 0x0F,
  IRP_MN_WRITE_CONFIG = 0x10,
  IRP_MN_QUERY_DEVICE_STATE = 0x14,
  IRP_MN_SURPRISE_REMOVAL = 0x17,
};

// Power request types.
constexpr uint32_t kPowerTypeSystem = 0;
constexpr uint32_t kPowerTypeDevice = 1;

// Power minor functions.
enum : uint8_t {
  IRP_MN_WAIT_WAKE = 0x00,
  IRP_MN_POWER_SEQUENCE = 0x01,
  IRP_MN_SET_POWER = 0x02,
  IRP_MN_QUERY_POWER = 0x03,
};

struct IRP;
struct sResourceDescriptor;
class DeviceObject;

using CompletionRoutine = NTSTATUS (*)(DeviceObject* device, IRP* irp, void* context);
using CancelRoutine = void (*)(DeviceObject* device, IRP* irp);

struct sCompletion {
  CompletionRoutine routine = nullptr;
  void* context = nullptr;
  bool onSuccess = false;
  bool onError = false;
  bool onCancel = false;
};

// A request's system buffer. Transfers of up to kInline bytes stay inside the request, so that a
// small device control allocates nothing; new bytes read as zero.
class IoBuffer {
 public:
  static constexpr size_t kInline = 64;

  std::byte* data() { return big_.empty() ? small_ : big_.data(); }
  const std::byte* data() const { return big_.empty() ? small_ : big_.data(); }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::byte& operator[](size_t i) { return data()[i]; }
  const std::byte& operator[](size_t i) const { return data()[i]; }
  std::byte* begin() { return data(); }
  std::byte* end() { return data() + size_; }
  const std::byte* begin() const { return data(); }
  const std::byte* end() const { return data() + size_; }

  void resize(size_t n);
  void assign(size_t n, std::byte value);

 private:
  std::byte small_[kInline]{};
  std::vector<std::byte> big_;  // used, and then never empty, only beyond kInline bytes
  size_t size_ = 0;
};

struct IRP {
  uint8_t MajorFunction = 0;
  uint8_t MinorFunction = 0;
  uint8_t Flags = 0;
  // Device control: the code and the two lengths; read and write: the length in InputLength.
  uint32_t IoControlCode = 0;
  uint32_t InputLength = 0;
  uint32_t OutputLength = 0;
  IoBuffer SystemBuffer;  // buffered I/O: max(input, output) bytes
  // The handle the request came on (its identity is the file object), and the caller's side of
  // it, into which memory is mapped; null for requests the system makes.
  uint64_t FileObject = 0;
  plat::device::File* CallerFile = nullptr;
  // Power: the type (system 0, device 1) and the state asked for.
  uint32_t PowerType = 0;
  uint32_t PowerState = 0;
  // Plug and Play start: the translated resources the bus assigned.
  const std::vector<sResourceDescriptor>* Resources = nullptr;
  // Plug and Play configuration read and write: the space (0: the PCI configuration space), the
  // sender's buffer, the byte offset and the length; Information is the bytes transferred.
  uint32_t ConfigSpace = 0;
  void* ConfigBuffer = nullptr;
  uint32_t ConfigOffset = 0;
  uint32_t ConfigLength = 0;

  NTSTATUS Status = STATUS_PENDING;
  size_t Information = 0;
  std::atomic<bool> Cancel{false};
  bool PendingReturned = false;
  void* DriverContext = nullptr;  // the holder of a held request
  std::atomic<CancelRoutine> Cancel_Routine{nullptr};

  // The completion routine set for the next device down (SetCompletionRoutine), and those of the
  // devices the request passed, innermost last.
  sCompletion next;
  class CompletionStack {
   public:
    bool empty() const { return size_ == 0; }
    void push_back(const sCompletion& c) {
      if (size_ < kInline) {
        inline_[size_] = c;
      } else {
        overflow_.push_back(c);
      }
      ++size_;
    }
    const sCompletion& back() const {
      return size_ <= kInline ? inline_[size_ - 1] : overflow_.back();
    }
    void pop_back() {
      if (size_ > kInline) overflow_.pop_back();
      --size_;
    }

   private:
    static constexpr size_t kInline = 4;  // deeper stacks than this are rare
    sCompletion inline_[kInline];
    std::vector<sCompletion> overflow_;
    size_t size_ = 0;
  } completions;

  // Set once completion has run to its end; `released` is the completion's very last touch of
  // the request, so a waiter that sees it may free the request.
  std::atomic<bool> done{false};
  std::atomic<bool> released{false};
  std::atomic<bool> waiting{false};  // a thread blocks (or is about to) in WaitDone

  // Blocks until the request is complete.
  void WaitDone();
};

// A device object: what a request can be sent to.
class DeviceObject {
 public:
  virtual ~DeviceObject() = default;
  virtual NTSTATUS Dispatch(IRP* irp) = 0;
};

// Sends the request to `device` (IoCallDriver): the completion routine set for it goes on the
// request's stack.
NTSTATUS IoCallDriver(DeviceObject* device, IRP* irp);
// Leaves no completion routine for the next device (IoSkipCurrentIrpStackLocation).
void IoSkipCurrentIrpStackLocation(IRP* irp);
// Completes the request: runs the completion routines from the innermost out; a routine that
// returns STATUS_MORE_PROCESSING_REQUIRED ends the walk and leaves the request with its sender.
void IoCompleteRequest(IRP* irp);
// Completes with a status and information.
NTSTATUS CompleteIrp(IRP* irp, NTSTATUS status, size_t information = 0);

// A device control from a caller's handle: the code, the two lengths, the caller and the input
// copied into a zeroed system buffer as large as the larger of the two.
void SetUpDeviceControl(IRP& irp, plat::device::File& file, uint32_t code,
                        std::span<const std::byte> in, size_t outLength);

// The cancel spin lock and cancellation.
void IoAcquireCancelSpinLock();
void IoReleaseCancelSpinLock();
CancelRoutine IoSetCancelRoutine(IRP* irp, CancelRoutine routine);
// Marks the request cancelled and calls its cancel routine (with the cancel lock held, which the
// routine releases). False when it had none.
bool IoCancelIrp(IRP* irp);

// A thin view of a request.
class KIrp {
 public:
  explicit KIrp(IRP* irp) : irp_(irp) {}
  IRP* operator->() const { return irp_; }
  IRP* get() const { return irp_; }
  uint8_t MajorFunction() const { return irp_->MajorFunction; }
  uint8_t MinorFunction() const { return irp_->MinorFunction; }
  void SetCompletionRoutine(CompletionRoutine routine, void* context, bool onSuccess = true,
                            bool onError = true, bool onCancel = true) {
    irp_->next = sCompletion{routine, context, onSuccess, onError, onCancel};
  }
  bool WasCanceled() const { return irp_->Cancel; }

 private:
  IRP* irp_;
};

}  // namespace kfw
