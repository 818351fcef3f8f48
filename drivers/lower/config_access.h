// The board drivers' configuration-space access: a Plug and Play read or write of the PCI
// configuration space sent to the device below the driver in its own stack, and the request
// forms the lower protocol gives it (a read: the 4-byte offset in, 1, 2 or 4 bytes out; a write:
// {value, offset} in).
#pragma once
#include <cstddef>
#include <cstdint>

#include "drivers/framework/irp.h"

namespace lower {

// The bytes the bus transferred (0 when it failed).
size_t ReadConfigSpace(kfw::DeviceObject* lower, void* buffer, uint32_t offset, uint32_t length);
size_t WriteConfigSpace(kfw::DeviceObject* lower, const void* buffer, uint32_t offset,
                        uint32_t length);

// A read or write of `width` bytes (1, 2 or 4) as the request asks; the status, with the
// request's Information set. A read whose bus failed still succeeds (its bytes are then zero); a
// write succeeds whatever the bus answered. Short buffers: STATUS_INVALID_ADDRESS.
kfw::NTSTATUS ReadFromConfig(kfw::DeviceObject* lower, kfw::IRP& irp, uint32_t width);
kfw::NTSTATUS WriteToConfig(kfw::DeviceObject* lower, kfw::IRP& irp, uint32_t width);

// The width of a configuration code of either range (0x22300C-0x223020 for the acquisition
// board, 0x22340C-0x223420 for the others), and whether it writes; 0 for any other code.
uint32_t ConfigWidth(uint32_t code, uint32_t firstWrite, bool* write);
// The configuration request of the range that starts at `firstWrite`, served as above; any other
// code: STATUS_INVALID_PARAMETER.
kfw::NTSTATUS ConfigRequest(kfw::DeviceObject* lower, kfw::IRP& irp, uint32_t firstWrite);

}  // namespace lower
