/*
 * Turns a driver status into a Windows error number by searching a small constant table.
 */
#include "sim/driver_status.h"

namespace sim {
namespace {

struct sStatusError {
  uint32_t status;
  DWORD error;
};

constexpr sStatusError kStatusErrors[] = {
    {STATUS_SUCCESS, ERROR_SUCCESS},
    {STATUS_INVALID_PARAMETER, ERROR_INVALID_PARAMETER},
    {STATUS_INVALID_ADDRESS, kErrorInvalidAddress},
    {STATUS_DRIVER_INTERNAL_ERROR, kErrorIoDevice},
};

}  // namespace

DWORD ErrorFromStatus(uint32_t status) {
  for (const sStatusError& e : kStatusErrors) {
    if (e.status == status) return e.error;
  }
  // A status absent from the table becomes a general failure, never success.
  return ERROR_GEN_FAILURE;
}

}  // namespace sim
