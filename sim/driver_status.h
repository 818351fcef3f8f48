// The statuses the scope driver completes its requests with, and the Windows error numbers the
// device seam reports for them (the numbers the operating system gives a caller of
// DeviceIoControl for each status).
//
//   status                                   Windows error
//   STATUS_INVALID_PARAMETER      0xC000000D  ERROR_INVALID_PARAMETER  87
//   STATUS_INVALID_ADDRESS        0xC0000141  ERROR_INVALID_ADDRESS    487
//   STATUS_DRIVER_INTERNAL_ERROR  0xC0000183  ERROR_IO_DEVICE          1117
//   STATUS_SUCCESS                0x00000000  ERROR_SUCCESS            0
#pragma once
#include <cstdint>

#include "platform/os/wintypes.h"

namespace sim {

constexpr uint32_t STATUS_SUCCESS = 0x00000000;
constexpr uint32_t STATUS_INVALID_PARAMETER = 0xC000000D;
constexpr uint32_t STATUS_INVALID_ADDRESS = 0xC0000141;
constexpr uint32_t STATUS_DRIVER_INTERNAL_ERROR = 0xC0000183;

constexpr DWORD kErrorInvalidAddress = 487;  // ERROR_INVALID_ADDRESS
constexpr DWORD kErrorIoDevice = 1117;       // ERROR_IO_DEVICE

// The Windows error for a driver status; ERROR_GEN_FAILURE for a status outside the table.
DWORD ErrorFromStatus(uint32_t status);

}  // namespace sim
