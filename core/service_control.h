// The system services the instrument switches on and off (the web server's services, its own
// service), through the platform layer's service table. Starting and stopping run inside an
// elevated-rights scope.
#pragma once
#include "platform/os/wintypes.h"

// True when the service exists and runs; false when it does not exist.
bool IsServiceRunning(const char* name);
// Starts the service with start type automatic (run) or stops it with start type disabled. True
// at once, touching nothing, when it already is in the wanted state; false when it does not
// exist or does not reach the state.
bool SetServiceRunning(const char* name, bool run);
// True when the service is in the `wanted` state (SERVICE_RUNNING or SERVICE_STOPPED). The
// layer's services change state at once, so `pending` (the state on the way) is never seen and
// there is nothing to poll for.
bool WaitForServiceState(const char* name, DWORD wanted, DWORD pending);
