#include "settings/setup_slots.h"

#include <atomic>

#include "acquisition/nvram.h"
#include "core/startup_trace.h"

int32_t g_DefaultSetupFlag = 0;

namespace {
std::atomic<int32_t> g_recallDepth{0};
constexpr uint8_t kStartupDone = 0x5A;  // 'Z'
}  // namespace

int32_t ChooseStartupSetup() {
  TraceStartupCall("ChooseStartupSetup");
  const bool finished = g_pNvStartupMarker && g_pNvStartupMarker->Read() == kStartupDone;
  const bool bank1Valid = g_pNvBank1Valid && g_pNvBank1Valid->Read() != 0;
  if (!finished || !bank1Valid) return kDefaultSetupSlot;
  // No stored state can be recalled until the setup images exist.
  return kDefaultSetupSlot;
}

int32_t SaveSetup(int32_t slot, int32_t withPolygons) {
  (void)slot;
  (void)withPolygons;
  TraceStartupCall("SaveSetup");
  return 0;
}

int32_t RecallSetup(int32_t slot, int32_t apply, int32_t counted) {
  (void)apply;
  TraceStartupCall("RecallSetup");
  if (counted) AdjustRecallDepth(1);
  if (slot == kDefaultSetupSlot) g_DefaultSetupFlag = 1;
  if (counted) AdjustRecallDepth(-1);
  return slot == kDefaultSetupSlot ? 1 : 0;
}

int32_t RecallSetupFromUi(int32_t slot, int32_t apply, int32_t counted) {
  TraceStartupCall("RecallSetupFromUi");
  return RecallSetup(slot, apply, counted);
}

void AdjustRecallDepth(int32_t raise) {
  if (raise > 0) {
    ++g_recallDepth;
  } else {
    int32_t depth = g_recallDepth.load();
    while (depth > 0 && !g_recallDepth.compare_exchange_weak(depth, depth - 1)) {
    }
  }
}

bool IsRecallInProgress() { return g_recallDepth.load() > 0; }
