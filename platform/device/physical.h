// Device-side addresses of the memory a device hands out for DMA: the 32-bit bus address that
// a buffer record carries as its physical address. The models of simulated boards reach the
// buffer's bytes by that address, as a bus master reaches real memory. Bus addresses live in a
// space of their own, apart from the user addresses of platform/device/region.h; like those,
// they are aligned to 64 KiB, never touch, and never are 0.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

namespace plat::device {

class Region;

// The region's bus address: the same one for the same region while it lives. 0 for a null
// region or when the space is full.
uint32_t AssignPhysical(const std::shared_ptr<Region>& region);

// The bytes at a bus address: null unless [address, address + size) lies inside one living
// region that has a bus address.
void* ResolvePhysical(uint32_t address, size_t size);

}  // namespace plat::device
