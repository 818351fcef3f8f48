// Registry keys as the drivers see them. The kernel's roots map onto the platform's hives:
// the services root is HKLM\System\CurrentControlSet\Services, so a driver's parameters live in
// HKLM\System\CurrentControlSet\Services\<driver>\Parameters.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "drivers/framework/nt_status.h"
#include "platform/os/registry.h"

namespace kfw {

enum class RegistryRoot : uint32_t {
  Absolute = 0,     // the path is \Registry\Machine\... or \Registry\User\...
  Services = 1,
  Control = 2,
  WindowsNt = 3,
  DeviceMap = 4,
  User = 5,
};

class KRegistryKey {
 public:
  // Opens (or, with `create`, creates) root\path\subKey. The outcome is in Status().
  KRegistryKey(RegistryRoot root, std::string_view path, std::string_view subKey, bool create,
               DWORD access = KEY_READ);
  NTSTATUS Status() const { return status_; }

  // Any value: `type` receives its type, `length` in: the room in `data`, out: the bytes stored.
  // STATUS_BUFFER_TOO_SMALL (length = the size needed) when it does not fit.
  NTSTATUS QueryValue(std::string_view name, DWORD* type, DWORD* length, void* data) const;
  // A 32-bit value; STATUS_OBJECT_TYPE_MISMATCH unless the data is exactly 4 bytes. On any
  // failure `value` is left as it was.
  NTSTATUS QueryValue(std::string_view name, uint32_t& value) const;

 private:
  plat::reg::Key key_;
  NTSTATUS status_ = STATUS_OBJECT_NAME_NOT_FOUND;
};

}  // namespace kfw
