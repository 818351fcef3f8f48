// The statuses the kernel objects and the drivers on them complete requests with, and the Windows
// error number a caller of the device seam sees for each.
#pragma once
#include <cstdint>

#include "platform/os/wintypes.h"

namespace kfw {

using NTSTATUS = uint32_t;

constexpr NTSTATUS STATUS_SUCCESS = 0x00000000;
constexpr NTSTATUS STATUS_TIMEOUT = 0x00000102;
constexpr NTSTATUS STATUS_PENDING = 0x00000103;
constexpr NTSTATUS STATUS_DEVICE_BUSY = 0x80000011;
constexpr NTSTATUS STATUS_UNSUCCESSFUL = 0xC0000001;
constexpr NTSTATUS STATUS_NOT_IMPLEMENTED = 0xC0000002;
constexpr NTSTATUS STATUS_INVALID_PARAMETER = 0xC000000D;
constexpr NTSTATUS STATUS_INVALID_DEVICE_REQUEST = 0xC0000010;
constexpr NTSTATUS STATUS_MORE_PROCESSING_REQUIRED = 0xC0000016;
constexpr NTSTATUS STATUS_BUFFER_TOO_SMALL = 0xC0000023;
constexpr NTSTATUS STATUS_OBJECT_TYPE_MISMATCH = 0xC0000024;
constexpr NTSTATUS STATUS_OBJECT_NAME_NOT_FOUND = 0xC0000034;
constexpr NTSTATUS STATUS_OBJECT_NAME_COLLISION = 0xC0000035;
constexpr NTSTATUS STATUS_DELETE_PENDING = 0xC0000056;
constexpr NTSTATUS STATUS_RESOURCE_TYPE_NOT_FOUND = 0xC000008A;
constexpr NTSTATUS STATUS_INSUFFICIENT_RESOURCES = 0xC000009A;
constexpr NTSTATUS STATUS_CANCELLED = 0xC0000120;
constexpr NTSTATUS STATUS_INVALID_ADDRESS = 0xC0000141;
constexpr NTSTATUS STATUS_DEVICE_CONFIGURATION_ERROR = 0xC0000182;
constexpr NTSTATUS STATUS_DRIVER_INTERNAL_ERROR = 0xC0000183;
constexpr NTSTATUS STATUS_INVALID_DEVICE_STATE = 0xC0000184;
constexpr NTSTATUS STATUS_DEVICE_REMOVED = 0xC00002B6;

// Windows errors outside the platform's table.
constexpr DWORD kErrorInvalidAddress = 487;  // ERROR_INVALID_ADDRESS
constexpr DWORD kErrorIoDevice = 1117;       // ERROR_IO_DEVICE

constexpr bool NT_SUCCESS(NTSTATUS s) { return static_cast<int32_t>(s) >= 0; }

// The Windows error for a status (the table a caller of DeviceIoControl sees);
// ERROR_GEN_FAILURE for a status outside it.
DWORD ErrorFromStatus(NTSTATUS status);

}  // namespace kfw
