// The statuses the scope driver completes its requests with, and the Windows error numbers the
// device seam reports for them: the drivers' common table (drivers/framework/nt_status.h).
#pragma once
#include "drivers/framework/nt_status.h"

namespace sim {

using kfw::ErrorFromStatus;
using kfw::kErrorInvalidAddress;
using kfw::kErrorIoDevice;
using kfw::STATUS_DRIVER_INTERNAL_ERROR;
using kfw::STATUS_INVALID_ADDRESS;
using kfw::STATUS_INVALID_PARAMETER;
using kfw::STATUS_SUCCESS;

}  // namespace sim
