#include "remote/remote_if.h"

#include "core/startup_trace.h"

void InitRemoteEnumTables() { TraceStartupCall("InitRemoteEnumTables"); }

void InitRemoteStatusModel() { TraceStartupCall("InitRemoteStatusModel"); }

int32_t InitRemoteInterface() {
  TraceStartupCall("InitRemoteInterface");
  // This platform has no GPIB interface board.
  return 1;
}

void StartRemoteThreads() { TraceStartupCall("StartRemoteThreads"); }

void StopRemoteSessions(int32_t reason) {
  (void)reason;
  TraceStartupCall("StopRemoteSessions");
}
