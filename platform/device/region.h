// Memory a device hands to its callers: register windows, the shared page, sample buffers.
//
// The instrument's drivers report a mapped buffer as a 32-bit user address inside a record. A
// 64-bit process cannot put a pointer there, so a mapping gets an address in a 32-bit address
// space of the seam's own, and the caller turns that address into a pointer with Resolve. The
// addresses behave like the real ones: an address inside a mapping (base + offset) resolves to
// the same offset, mappings never touch (a guard gap follows each), 0 is never a mapping, and an
// address stops resolving once its mapping is removed (Unmap, or the close of the handle it was
// made for).
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace plat::device {

class File;

// A block of zero-filled, page-aligned memory that a device owns. Its memory lives as long as the
// region does; mappings of it hold it.
class Region {
 public:
  // Null with ERROR_INVALID_PARAMETER for size 0, ERROR_NOT_ENOUGH_MEMORY when the memory cannot
  // be had. Pages are committed when first touched, so large sample buffers cost nothing unused.
  static std::shared_ptr<Region> Create(size_t size);
  ~Region();
  Region(const Region&) = delete;
  Region& operator=(const Region&) = delete;

  std::byte* data() const { return data_; }
  size_t size() const { return size_; }
  std::span<std::byte> bytes() const { return {data_, size_}; }

 private:
  Region(std::byte* data, size_t size, size_t reserved);
  std::byte* data_;
  size_t size_;
  size_t reserved_;
};

// Maps `length` bytes of `region` from `offset` into the caller that holds `file` and returns
// the address the caller sees. 0 when the range is empty or leaves the region, when the handle's
// close has taken effect (a request still running on a closing handle may map; the mapping ends
// with it), or when the 32-bit address space is full. Each call makes a new mapping.
uint32_t Map(File& file, std::shared_ptr<Region> region, size_t offset, size_t length);
uint32_t Map(File& file, std::shared_ptr<Region> region);  // the whole region

// Removes the mapping whose base address is `address` (as Map returned it), whichever handle it
// was made for. False when there is none.
bool Unmap(uint32_t address);

// The caller's view of `size` bytes at `address`: a pointer, or null unless the whole range lies
// inside one live mapping.
void* Resolve(uint32_t address, size_t size);

// Resolve for `count` objects of type T; null also when the address is not aligned for T.
template <class T>
T* ResolveAs(uint32_t address, size_t count = 1) {
  if (count > SIZE_MAX / sizeof(T)) return nullptr;
  void* p = Resolve(address, count * sizeof(T));
  if (p == nullptr || reinterpret_cast<uintptr_t>(p) % alignof(T) != 0) return nullptr;
  return static_cast<T*>(p);
}

}  // namespace plat::device
