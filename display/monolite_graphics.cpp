#include "display/monolite_graphics.h"

#include "core/startup_trace.h"

cMonoliteGraphics* g_pMonoliteGraphics = nullptr;

cMonoliteGraphics::cMonoliteGraphics() { TraceStartupCall("cMonoliteGraphics::cMonoliteGraphics"); }

cMonoliteGraphics::~cMonoliteGraphics() {
  TraceStartupCall("cMonoliteGraphics::~cMonoliteGraphics");
}

void cMonoliteGraphics::SetWaveArea(const RECT& area) {
  TraceStartupCall("cMonoliteGraphics::SetWaveArea");
  waveArea_ = area;
}

void DeleteWindowSigStrategies() { TraceStartupCall("DeleteWindowSigStrategies"); }
