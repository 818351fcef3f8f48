// Reads and writes of the program's own memory at an address a user gives (the remote peek and
// poke commands). An access goes ahead only when its whole range lies in one mapping of the
// process that allows it (readable for a read, writable for a write); the copy itself goes through
// the kernel, so a mapping that changes after the check makes it fail instead of faulting.
#pragma once
#include <cstddef>
#include <cstdint>

namespace plat::memory {

// The range [address, address + size) lies within one mapping of this process that is readable
// (or, with `write`, writable). False for an empty range or one that wraps.
bool RangeAccessible(uintptr_t address, size_t size, bool write);

// Copies `size` bytes between the program's memory at `address` and `buffer`; false (nothing
// copied) when the range is not accessible in that direction.
bool ReadOwnMemory(uintptr_t address, void* buffer, size_t size);
bool WriteOwnMemory(uintptr_t address, const void* buffer, size_t size);

}  // namespace plat::memory
