// The device seam. The instrument reaches its boards through named devices ("\\.\Scope0",
// "\\.\Monolite0", ...): it opens one by name, sends it control requests with byte buffers
// (code, input bytes, output bytes, bytes returned) and closes it. The drivers behind those names
// are user-space device objects registered here by name; the simulated boards sit behind them.
// A name nobody registered fails to open with ERROR_FILE_NOT_FOUND, which is what sends the
// instrument down its no-hardware path.
//
// Events the instrument hands to a driver travel inside request records as 32-bit handle values:
// EventHandleValue gives the value to put in the record, ReferenceEvent gives the driver the event
// back. Addresses in records are 32-bit too; see platform/device/region.h.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/os/wintypes.h"

namespace plat {
class Event;
}

namespace plat::device {

class File;
class Region;

// A device object: what a driver implements. Its operations run on the caller's thread, possibly
// on several threads at once; a device that keeps state guards it itself.
class Device {
 public:
  virtual ~Device() = default;

  // A handle is being opened on the device. Anything but ERROR_SUCCESS refuses the open, and the
  // opener sees that error.
  virtual DWORD Open(File& file);

  // The handle `file` was closed and no request on it is running any more. Mappings made into it
  // are removed right after this returns.
  virtual void Close(File& file);

  // A control request. `in` holds the caller's input bytes; `out` is a zero-filled buffer of the
  // caller's output size. The driver sets `returned` to the number of bytes of `out` it filled
  // and returns ERROR_SUCCESS, or a Windows error number. On failure nothing reaches the caller's
  // output, except with ERROR_MORE_DATA, where the `returned` bytes are delivered as well.
  virtual DWORD Control(File& file, DWORD code, std::span<const std::byte> in,
                        std::span<std::byte> out, DWORD& returned) = 0;
};

// One open handle on a device (the driver's view of its caller, too: mappings are made into a
// file, and per-caller state is keyed by Id()). Closed by Close or when the last reference goes.
class File {
 public:
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  uint64_t Id() const { return id_; }          // unique in the process, never reused
  const std::string& Name() const { return name_; }  // the name it was opened by
  Device& device() const { return *device_; }
  bool IsOpen() const;

 private:
  struct State;
  File(std::shared_ptr<Device> device, std::string name);
  bool BeginRequest();
  void EndRequest();
  void Finish();

  std::shared_ptr<Device> device_;
  std::string name_;
  uint64_t id_;
  std::unique_ptr<State> state_;

  friend std::shared_ptr<File> Open(std::string_view name);
  friend BOOL Control(const std::shared_ptr<File>&, DWORD, const void*, DWORD, void*, DWORD,
                      DWORD*);
  friend BOOL Close(const std::shared_ptr<File>& file);
  friend struct RequestScope;
  friend uint32_t Map(File&, std::shared_ptr<Region>, size_t, size_t);
};

using FileHandle = std::shared_ptr<File>;

// The registry of devices. Names compare case-insensitively. Register fails with
// ERROR_ALREADY_EXISTS for a name in use (ERROR_INVALID_NAME for an empty one); Unregister with
// ERROR_FILE_NOT_FOUND. Handles already open on an unregistered device keep working.
bool Register(std::string_view name, std::shared_ptr<Device> device);
bool Unregister(std::string_view name);

// Opens a handle on the named device: null with ERROR_FILE_NOT_FOUND when no such device is
// registered, or with the device's own error when it refuses the open.
FileHandle Open(std::string_view name);

// A control request on an open handle. TRUE on success with *returned = the bytes the driver
// delivered, which may be fewer than outSize: checking the count is the caller's business.
// FALSE with the error in plat::GetLastError: ERROR_INVALID_HANDLE for a null or closed handle,
// ERROR_INVALID_PARAMETER for a null buffer with a nonzero size, else the driver's error.
// `returned` may be null.
BOOL Control(const FileHandle& file, DWORD code, const void* in, DWORD inSize, void* out,
             DWORD outSize, DWORD* returned);

// Closes the handle: later requests on it fail with ERROR_INVALID_HANDLE. A request still running
// on another thread finishes first; the device's Close runs when the last one ends. FALSE with
// ERROR_INVALID_HANDLE when the handle is null or already closed.
BOOL Close(const FileHandle& file);

// The 32-bit value that stands for `event` in a request record: the same value for the same
// event while it lives, never 0. 0 for a null event.
uint32_t EventHandleValue(const std::shared_ptr<Event>& event);

// The event behind a handle value, referenced by the driver (it stays alive while the driver keeps
// it, even when the instrument lets go of it). Null with ERROR_INVALID_HANDLE when the value names
// no living event.
std::shared_ptr<Event> ReferenceEvent(uint32_t value);

}  // namespace plat::device
