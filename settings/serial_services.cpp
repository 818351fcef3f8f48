#include "settings/serial_services.h"

#include <atomic>

#include "settings/control_db.h"
#include "settings/control_values.h"

namespace {
std::atomic<int32_t> g_tablesReady{0};

bool On(int32_t group, int32_t id) { return FindControl(group, id) && GetControlInt(group, id) != 0; }
}  // namespace

bool IsMaskTestOn() { return On(kGroupMaskTest, 81); }

bool IsMaskOrSerialActive() {
  return IsMaskTestOn() || On(kGroupMeasureSetup, 120) || On(kGroupMeasureSetup, 134) ||
         On(kGroupMeasureSetup, 135);
}

bool IsSerialDecodeShown() { return false; }

void UpdateSerialDecodeEnable() {}

void RebuildClockRecoveryMethods() {}

bool InitSerialDecodeTables() { return g_tablesReady.exchange(1) == 0; }
