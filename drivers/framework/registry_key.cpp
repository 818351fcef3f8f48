/*
 * Opens or creates a registry key for a driver and reads its values, with platform errors turned
 * into NTSTATUS. The constructor resolves root and path to a hive and a relative path, appends the
 * subkey and stores the outcome; a query on a key that failed to open just returns that outcome.
 * The 32-bit query is built on the general one.
 */
#include "drivers/framework/registry_key.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "platform/os/crt.h"

namespace kfw {
namespace {

constexpr std::string_view kMachinePrefix = "\\Registry\\Machine\\";
constexpr std::string_view kUserPrefix = "\\Registry\\User\\";


// The hive and the path below it for a root and a path under it; false for an absolute path
// outside both hives.
bool Resolve(RegistryRoot root, std::string_view path, plat::reg::Hive& hive, std::string& out) {
  // The machine hive is the default; only the user prefix and the User root change it.
  hive = plat::reg::Hive::LocalMachine;
  switch (root) {
    case RegistryRoot::Absolute:
      if (plat::crt::StartsWithNoCase(path, kMachinePrefix)) {
        // The prefix goes with its trailing backslash, so \Registry\Machine\System\X becomes
        // System\X.
        out = path.substr(kMachinePrefix.size());
      } else if (plat::crt::StartsWithNoCase(path, kUserPrefix)) {
        hive = plat::reg::Hive::CurrentUser;
        out = path.substr(kUserPrefix.size());
      } else {
        return false;
      }
      return true;
    case RegistryRoot::Services: out = "System\\CurrentControlSet\\Services"; break;
    case RegistryRoot::Control: out = "System\\CurrentControlSet\\Control"; break;
    case RegistryRoot::WindowsNt: out = "Software\\Microsoft\\Windows NT\\CurrentVersion"; break;
    case RegistryRoot::DeviceMap: out = "HARDWARE\\DEVICEMAP"; break;
    case RegistryRoot::User: hive = plat::reg::Hive::CurrentUser; out.clear(); break;
    default: return false;
  }
  if (!path.empty()) {
    // The User root starts empty, so no separator is added there and the path does not begin with
    // a backslash.
    if (!out.empty()) out += '\\';
    out += path;
  }
  return true;
}

NTSTATUS StatusFromError(DWORD error) {
  switch (error) {
    case ERROR_SUCCESS: return STATUS_SUCCESS;
    case ERROR_MORE_DATA: return STATUS_BUFFER_TOO_SMALL;
    case ERROR_FILE_NOT_FOUND: return STATUS_OBJECT_NAME_NOT_FOUND;
    case ERROR_INVALID_PARAMETER:
    case ERROR_BAD_PATHNAME: return STATUS_INVALID_PARAMETER;
    // Errors without a case, such as ERROR_ACCESS_DENIED, all become STATUS_UNSUCCESSFUL.
    default: return STATUS_UNSUCCESSFUL;
  }
}

}  // namespace

KRegistryKey::KRegistryKey(RegistryRoot root, std::string_view path, std::string_view subKey,
                           bool create, DWORD access) {
  plat::reg::Hive hive;
  std::string full;
  if (!Resolve(root, path, hive, full)) {
    status_ = STATUS_OBJECT_NAME_NOT_FOUND;
    return;
  }
  if (!subKey.empty()) {
    if (!full.empty()) full += '\\';
    full += subKey;
  }
  DWORD e = create ? plat::reg::Key::Create(hive, full, access, &key_)
                   : plat::reg::Key::Open(hive, full, access, &key_);
  status_ = StatusFromError(e);
}

NTSTATUS KRegistryKey::QueryValue(std::string_view name, DWORD* type, DWORD* length,
                                  void* data) const {
  if (!NT_SUCCESS(status_)) return status_;
  if (length == nullptr) return STATUS_INVALID_PARAMETER;
  DWORD size = 0;
  DWORD t = REG_NONE;
  // Asks for the size alone, so a value that does not fit is reported before any data is read.
  DWORD e = key_.QueryValue(name, &t, nullptr, &size);
  if (e != ERROR_SUCCESS) return StatusFromError(e);
  if (size > *length) {
    *length = size;
    return STATUS_BUFFER_TOO_SMALL;
  }
  // Reading into a local buffer keeps the caller's data untouched if the second read fails.
  std::vector<unsigned char> buffer(size);
  e = key_.QueryValue(name, &t, buffer.data(), &size);
  if (e != ERROR_SUCCESS) return StatusFromError(e);
  // A null data pointer is accepted when the stated room suffices; length and type are still
  // reported.
  if (data != nullptr && size != 0) std::memcpy(data, buffer.data(), size);
  *length = size;
  if (type != nullptr) *type = t;
  return STATUS_SUCCESS;
}

NTSTATUS KRegistryKey::QueryValue(std::string_view name, uint32_t& value) const {
  constexpr DWORD kDwordSize = sizeof(uint32_t);
  unsigned char buffer[kDwordSize];
  DWORD length = kDwordSize;
  DWORD type = REG_NONE;
  NTSTATUS s = QueryValue(name, &type, &length, buffer);
  // An 8-byte value does not fit the 4-byte buffer and ends here; a 2-byte value fits and is
  // caught by the length test below.
  if (s == STATUS_BUFFER_TOO_SMALL) return STATUS_OBJECT_TYPE_MISMATCH;
  if (!NT_SUCCESS(s)) return s;
  if (length != kDwordSize) return STATUS_OBJECT_TYPE_MISMATCH;
  std::memcpy(&value, buffer, kDwordSize);
  return STATUS_SUCCESS;
}

}  // namespace kfw
