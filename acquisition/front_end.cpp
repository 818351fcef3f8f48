#include "acquisition/front_end.h"

#include "core/instrument_info.h"
#include "core/startup_trace.h"

namespace {

const sControl* const kNoControls[] = {nullptr};

struct sFrontEndSlot {
  cFrontEnd* real = nullptr;
  cNullFrontEnd* null = nullptr;
  cFrontEnd* current = nullptr;
};
sFrontEndSlot g_frontEnds[4];

}  // namespace

const sControl* const* cFrontEnd::GetControlList() const { return kNoControls; }

cFrontEnd* GetFrontEnd(int32_t n) {
  if (n < 0 || n >= 4) return nullptr;
  return g_frontEnds[n].current;
}

void CreateFrontEnds() {
  TraceStartupCall("CreateFrontEnds");
  const int32_t channels = g_InstrumentInfo.GetAnalogChannelCount();
  for (int32_t n = 0; n < 4; ++n) {
    sFrontEndSlot& slot = g_frontEnds[n];
    if (!slot.real) slot.real = new cFrontEnd;
    if (!slot.null) slot.null = new cNullFrontEnd;
    slot.current = n < channels ? slot.real : slot.null;
  }
}

void DeleteFrontEnds() {
  TraceStartupCall("DeleteFrontEnds");
  for (sFrontEndSlot& slot : g_frontEnds) {
    delete slot.real;
    delete slot.null;
    slot = sFrontEndSlot{};
  }
}

void UseRealFrontEnd(int32_t n) {
  if (n >= 0 && n < 4 && g_frontEnds[n].real) g_frontEnds[n].current = g_frontEnds[n].real;
}

void UseNullFrontEnd(int32_t n) {
  if (n >= 0 && n < 4 && g_frontEnds[n].null) g_frontEnds[n].current = g_frontEnds[n].null;
}

void CreateCorrectionFilters() { TraceStartupCall("CreateCorrectionFilters"); }

void DeleteCorrectionFilters() { TraceStartupCall("DeleteCorrectionFilters"); }
