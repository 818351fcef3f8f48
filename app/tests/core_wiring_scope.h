// For the tests of core code whose partners above it take part: while a cCoreWiringScope lives,
// core's contracts are served by the application's wiring (the real status line, remote reports,
// board identity, NVRAM ...); afterwards the defaults are back.
#pragma once
#include "app/core_wiring.h"
#include "core/analysis_requests.h"
#include "core/instrument_info.h"
#include "core/user_messages.h"

class cCoreWiringScope {
 public:
  cCoreWiringScope() { InstallCoreContracts(); }
  ~cCoreWiringScope() {
    InstallUserMessageNeighbours(nullptr);
    InstallInstrumentInfoNeighbours(nullptr);
    InstallAnalysisNeighbours(nullptr);
  }
  cCoreWiringScope(const cCoreWiringScope&) = delete;
  cCoreWiringScope& operator=(const cCoreWiringScope&) = delete;
};
