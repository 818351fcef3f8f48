/*
 * Guards copies within the process's own address space: both entry points first look the range up
 * in the kernel's list of mappings, then hand it to one shared copy routine whose flag sets the
 * direction.
 */
#include "platform/os/process_memory.h"

#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace plat::memory {

namespace {

constexpr const char* kOwnMapsFile = "/proc/self/maps";
constexpr size_t kOwnMapsLine = 512;

// Copies through the kernel, which answers a fault with an error. Where the kernel refuses the
// call itself (a sandbox), the checked range is copied directly.
bool CopyThroughKernel(uintptr_t address, void* local, size_t size, bool write) {
  iovec mine{local, size};
  iovec theirs{reinterpret_cast<void*>(address), size};
  const ssize_t n = write ? ::process_vm_writev(::getpid(), &mine, 1, &theirs, 1, 0)
                          : ::process_vm_readv(::getpid(), &mine, 1, &theirs, 1, 0);
  // A partial transfer counts as failure, even though some bytes may already have moved.
  if (n == static_cast<ssize_t>(size)) return true;
  // A fault (EFAULT) must not reach this fallback, since memcpy would crash on the same address.
  if (n < 0 && (errno == ENOSYS || errno == EPERM)) {
    if (write)
      std::memcpy(reinterpret_cast<void*>(address), local, size);
    else
      std::memcpy(local, reinterpret_cast<const void*>(address), size);
    return true;
  }
  return false;
}

}  // namespace

bool RangeAccessible(uintptr_t address, size_t size, bool write) {
  // With 64-bit addresses, 0xFFFFFFFFFFFFFFF0 + 0x20 wraps to 0x10 and is refused.
  if (size == 0 || address + size < address) return false;
  FILE* maps = std::fopen(kOwnMapsFile, "re");
  if (!maps) return false;
  char line[kOwnMapsLine];
  bool inside = false;
  while (!inside && std::fgets(line, sizeof line, maps)) {
    unsigned long long from = 0, to = 0;
    char perms[5] = {};
    if (std::sscanf(line, "%llx-%llx %4s", &from, &to, perms) != 3) continue;
    const bool allowed = write ? perms[1] == 'w' : perms[0] == 'r';
    // The mapping's end is exclusive: in 1000-3000, address 0x2ff0 with size 0x10 fits, 0x11 does
    // not.
    inside = allowed && address >= from && address + size <= to;
  }
  std::fclose(maps);
  return inside;
}

bool ReadOwnMemory(uintptr_t address, void* buffer, size_t size) {
  return RangeAccessible(address, size, false) && CopyThroughKernel(address, buffer, size, false);
}

bool WriteOwnMemory(uintptr_t address, const void* buffer, size_t size) {
  // The cast only satisfies iovec's non-const pointer; a write just reads the buffer.
  return RangeAccessible(address, size, true) &&
         CopyThroughKernel(address, const_cast<void*>(buffer), size, true);
}

}  // namespace plat::memory
