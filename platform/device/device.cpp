#include "platform/device/device.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/device/device_internal.h"
#include "platform/os/sync.h"

namespace plat::device {
namespace {

std::string Fold(std::string_view s) {
  std::string r(s);
  for (char& c : r) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return r;
}

struct Registry {
  std::mutex lock;
  std::map<std::string, std::shared_ptr<Device>> devices;  // by folded name
};

// Never destroyed: a handle released during static destruction still finds what it needs.
Registry& TheRegistry() {
  static Registry* r = new Registry;
  return *r;
}

std::atomic<uint64_t> g_nextFileId{1};

// Handle values handed out for events. The table holds the events weakly: a value lives as long
// as its event does, like a handle the instrument has open.
struct EventTable {
  std::mutex lock;
  std::map<uint32_t, std::weak_ptr<Event>> byValue;
  uint32_t next = 0x104;
};

EventTable& TheEvents() {
  static EventTable* t = new EventTable;
  return *t;
}

}  // namespace

DWORD Device::Open(File& file) {
  (void)file;
  return ERROR_SUCCESS;
}

void Device::Close(File& file) { (void)file; }

File::File(std::shared_ptr<Device> device, std::string name)
    : device_(std::move(device)),
      name_(std::move(name)),
      id_(g_nextFileId.fetch_add(1)),
      state_(std::make_unique<State>()) {}

File::~File() {
  // The last reference is gone, so no request can be running.
  if (!state_->finished) {
    state_->closeRequested = true;
    state_->finished = true;
    Finish();
  }
}

bool File::IsOpen() const {
  std::lock_guard g(state_->lock);
  return !state_->closeRequested;
}

bool File::BeginRequest() {
  std::lock_guard g(state_->lock);
  if (state_->closeRequested) return false;
  ++state_->active;
  return true;
}

void File::EndRequest() {
  bool finish = false;
  {
    std::lock_guard g(state_->lock);
    --state_->active;
    if (state_->closeRequested && state_->active == 0 && !state_->finished) {
      state_->finished = true;
      finish = true;
    }
  }
  if (finish) Finish();
}

void File::Finish() {
  device_->Close(*this);
  detail::UnmapAllOf(id_);
}

// Ends a request however the driver leaves it, so a close waiting for it is not lost.
struct RequestScope {
  File& file;
  ~RequestScope() { file.EndRequest(); }
};

bool Register(std::string_view name, std::shared_ptr<Device> device) {
  if (name.empty()) {
    SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  if (!device) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  Registry& r = TheRegistry();
  std::lock_guard g(r.lock);
  if (!r.devices.emplace(Fold(name), std::move(device)).second) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return false;
  }
  return true;
}

bool Unregister(std::string_view name) {
  std::shared_ptr<Device> gone;  // released outside the lock
  Registry& r = TheRegistry();
  std::lock_guard g(r.lock);
  auto it = r.devices.find(Fold(name));
  if (it == r.devices.end()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  gone = std::move(it->second);
  r.devices.erase(it);
  return true;
}

FileHandle Open(std::string_view name) {
  std::shared_ptr<Device> device;
  {
    Registry& r = TheRegistry();
    std::lock_guard g(r.lock);
    if (auto it = r.devices.find(Fold(name)); it != r.devices.end()) device = it->second;
  }
  if (!device) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  FileHandle file(new File(device, std::string(name)));
  if (DWORD err = device->Open(*file); err != ERROR_SUCCESS) {
    // A refused open never reaches the device's Close.
    file->state_->closeRequested = true;
    file->state_->finished = true;
    detail::UnmapAllOf(file->Id());
    SetLastError(err);
    return nullptr;
  }
  return file;
}

BOOL Control(const FileHandle& handle, DWORD code, const void* in, DWORD inSize, void* out,
             DWORD outSize, DWORD* returned) {
  if (returned != nullptr) *returned = 0;
  FileHandle file = handle;  // keeps the file alive while the request runs
  if (!file) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if ((inSize != 0 && in == nullptr) || (outSize != 0 && out == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!file->BeginRequest()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  RequestScope scope{*file};

  // The driver works on copies, as with buffered transfer: it cannot reach past the sizes given,
  // input and output may be the same caller buffer, and a failed request leaves the caller's
  // output untouched.
  std::array<std::byte, 256> small{};
  std::vector<std::byte> large;
  std::byte* buffer = small.data();
  const size_t total = size_t{inSize} + outSize;
  if (total > small.size()) {
    large.resize(total);
    buffer = large.data();
  }
  if (inSize != 0) std::memcpy(buffer, in, inSize);
  std::span<const std::byte> inCopy(buffer, inSize);
  std::span<std::byte> outCopy(buffer + inSize, outSize);

  DWORD n = 0;
  const DWORD err = file->device_->Control(*file, code, inCopy, outCopy, n);
  n = std::min(n, outSize);
  if (err == ERROR_SUCCESS || err == ERROR_MORE_DATA) {
    if (n != 0) std::memcpy(out, outCopy.data(), n);
    if (returned != nullptr) *returned = n;
  }
  if (err != ERROR_SUCCESS) {
    SetLastError(err);
    return FALSE;
  }
  return TRUE;
}

BOOL Close(const FileHandle& file) {
  if (!file) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  bool finish = false;
  {
    std::lock_guard g(file->state_->lock);
    if (file->state_->closeRequested) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    file->state_->closeRequested = true;
    if (file->state_->active == 0) {
      file->state_->finished = true;
      finish = true;
    }
  }
  if (finish) file->Finish();
  return TRUE;
}

uint32_t EventHandleValue(const std::shared_ptr<Event>& event) {
  if (!event) return 0;
  EventTable& t = TheEvents();
  std::lock_guard g(t.lock);
  for (auto it = t.byValue.begin(); it != t.byValue.end();) {
    std::shared_ptr<Event> known = it->second.lock();
    if (!known) {
      it = t.byValue.erase(it);
      continue;
    }
    if (known == event) return it->first;
    ++it;
  }
  // Values look like the original's handles (multiples of 4); a value is not reused while its
  // event lives.
  uint32_t value = t.next;
  while (value == 0 || t.byValue.count(value) != 0) value += 4;
  t.next = value + 4;
  t.byValue.emplace(value, event);
  return value;
}

std::shared_ptr<Event> ReferenceEvent(uint32_t value) {
  EventTable& t = TheEvents();
  std::shared_ptr<Event> event;
  {
    std::lock_guard g(t.lock);
    if (auto it = t.byValue.find(value); it != t.byValue.end()) event = it->second.lock();
  }
  if (!event) SetLastError(ERROR_INVALID_HANDLE);
  return event;
}

}  // namespace plat::device
