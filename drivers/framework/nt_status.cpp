/*
 * Turns the status of a completed request into a Windows error number by scanning one constant
 * table from the top. It keeps no state, so threads can call it at the same time.
 */
#include "drivers/framework/nt_status.h"

namespace kfw {
namespace {

constexpr DWORD kErrorBusy = 170;              // ERROR_BUSY
constexpr DWORD kErrorCancelled = 995;         // ERROR_OPERATION_ABORTED
constexpr DWORD kErrorBadConfiguration = 1610; // ERROR_BAD_CONFIGURATION
constexpr DWORD kErrorDeviceRemoved = 1617;    // ERROR_DEVICE_REMOVED
constexpr DWORD kErrorNoSystemResources = 1450;

struct sStatusError {
  NTSTATUS status;
  DWORD error;
};

// Several statuses share an error, so the mapping cannot be reversed. STATUS_TIMEOUT is 0x102,
// which NT_SUCCESS accepts, yet its error here is not ERROR_SUCCESS.
constexpr sStatusError kStatusErrors[] = {
    {STATUS_SUCCESS, ERROR_SUCCESS},
    {STATUS_TIMEOUT, ERROR_TIMEOUT},
    {STATUS_DEVICE_BUSY, kErrorBusy},
    {STATUS_UNSUCCESSFUL, ERROR_GEN_FAILURE},
    {STATUS_NOT_IMPLEMENTED, ERROR_INVALID_FUNCTION},
    {STATUS_INVALID_PARAMETER, ERROR_INVALID_PARAMETER},
    {STATUS_INVALID_DEVICE_REQUEST, ERROR_INVALID_FUNCTION},
    {STATUS_BUFFER_TOO_SMALL, ERROR_INSUFFICIENT_BUFFER},
    {STATUS_OBJECT_TYPE_MISMATCH, ERROR_INVALID_DATA},
    {STATUS_OBJECT_NAME_NOT_FOUND, ERROR_FILE_NOT_FOUND},
    {STATUS_DELETE_PENDING, ERROR_ACCESS_DENIED},
    {STATUS_INSUFFICIENT_RESOURCES, kErrorNoSystemResources},
    {STATUS_CANCELLED, kErrorCancelled},
    {STATUS_INVALID_ADDRESS, kErrorInvalidAddress},
    {STATUS_DEVICE_CONFIGURATION_ERROR, kErrorBadConfiguration},
    {STATUS_DRIVER_INTERNAL_ERROR, kErrorIoDevice},
    {STATUS_DEVICE_REMOVED, kErrorDeviceRemoved},
};

}  // namespace

DWORD ErrorFromStatus(NTSTATUS status) {
  for (const sStatusError& e : kStatusErrors) {
    if (e.status == status) return e.error;
  }
  // STATUS_PENDING and STATUS_OBJECT_NAME_COLLISION, for example, have no row and end here.
  return ERROR_GEN_FAILURE;
}

}  // namespace kfw
