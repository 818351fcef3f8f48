/*
 * Looks pages up by number in the kernel's page map instead of reading their memory, which could
 * itself commit them.
 */
#include "platform/os/touched_pages.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>

namespace plat {
namespace {

// A page-map entry's bits: the page is in memory, or in swap.
constexpr uint64_t kPresent = uint64_t{1} << 63;
constexpr uint64_t kSwapped = uint64_t{1} << 62;

}  // namespace

size_t PageBytes() {
  static const size_t bytes = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  return bytes;
}

std::vector<bool> TouchedPages(const void* start, size_t bytes) {
  const size_t page = PageBytes();
  const uintptr_t first = reinterpret_cast<uintptr_t>(start) / page;
  // One past the last byte's page: with 4096-byte pages, 2 bytes at address 4095 give pages 0 to
  // 2, end excluded.
  const uintptr_t end = bytes == 0 ? first : (reinterpret_cast<uintptr_t>(start) + bytes - 1) / page + 1;
  // Starts all true, so every early return below errs towards touched.
  std::vector<bool> touched(end - first, true);
  if (touched.empty()) return touched;
  const int fd = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return touched;
  std::vector<uint64_t> entries(touched.size());
  const size_t want = entries.size() * sizeof(uint64_t);
  // The map holds one 8-byte entry per page, so page 3 is at offset 24.
  const ssize_t got = ::pread(fd, entries.data(), want, static_cast<off_t>(first * sizeof(uint64_t)));
  ::close(fd);
  if (got != static_cast<ssize_t>(want)) return touched;
  for (size_t i = 0; i < entries.size(); ++i) touched[i] = (entries[i] & (kPresent | kSwapped)) != 0;
  return touched;
}

}  // namespace plat
