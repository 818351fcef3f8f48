// Kernel virtual addresses: the 32-bit addresses by which drivers name the memory they map for
// themselves (a board's register window, a DMA block) and pass to one another in records. An
// address stands for a region until it is unmapped; it is never 0 and mappings never touch.
#pragma once
#include <cstdint>
#include <memory>

#include "platform/device/region.h"

namespace kfw {

// Maps the whole region into the kernel's space: its address, or 0 when the space is full or the
// region is null.
uint32_t MapKernelSpace(std::shared_ptr<plat::device::Region> region);
// Ends the mapping whose base is `address`; false when there is none.
bool UnmapKernelSpace(uint32_t address);
// The region mapped at base `address`, or null.
std::shared_ptr<plat::device::Region> KernelSpaceRegion(uint32_t address);

}  // namespace kfw
