/*
 * Passes service queries and changes on to the platform layer, answering false for a null name
 * before any call. A change first reads the current state, and WaitForServiceState then confirms
 * the result.
 */
#include "core/service_control.h"

#include "core/admin_rights.h"
#include "platform/os/sysinfo.h"

bool IsServiceRunning(const char* name) {
  return name && plat::sysinfo::IsServiceRunning(name);
}

bool SetServiceRunning(const char* name, bool run) {
  if (!name) return false;
  cAdminRightsScope rights;
  const DWORD wanted = run ? SERVICE_RUNNING : SERVICE_STOPPED;
  DWORD state = 0;
  if (plat::sysinfo::QueryServiceState(name, &state) != ERROR_SUCCESS) return false;
  if (state == wanted) return true;
  if (!plat::sysinfo::SetServiceRunning(name, run)) return false;
  // The wait opens a rights scope of its own inside this one.
  return WaitForServiceState(name, wanted, run ? SERVICE_START_PENDING : SERVICE_STOP_PENDING);
}

bool WaitForServiceState(const char* name, DWORD wanted, DWORD pending) {
  (void)pending;
  if (!name) return false;
  cAdminRightsScope rights;
  return plat::sysinfo::WaitForServiceState(name, wanted);
}
