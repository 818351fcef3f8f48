// Which pages of the process's own memory were ever written (or read: on some systems a read of a
// fresh page commits it too), from the process's page map. A private anonymous page that was
// never touched holds zeros and costs no memory; looking at it, even reading it, may commit it.
#pragma once
#include <cstddef>
#include <vector>

namespace plat {

// The system's page size.
size_t PageBytes();

// For each page that holds part of [start, start + bytes), in order: whether it is in memory or
// swapped out (false: never touched, it reads zero). When the page map cannot be read, every page
// counts as touched.
std::vector<bool> TouchedPages(const void* start, size_t bytes);

}  // namespace plat
