// The debug panel as a test drives it: its status lines collected (a null line, Clear Status,
// empties the list), the group started in the control database with the lines going to the
// collector, and its controls set and pressed with the update pass after each.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "hardware/memctl/quillon_debug_ops.h"
#include "hardware/memctl/quillon_debug_panel.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/tests/control_test_kit.h"

namespace quillon_test {

inline std::vector<std::string> g_debugLines;
inline void CollectDebugLine(const char* line) {
  if (line)
    g_debugLines.emplace_back(line);
  else
    g_debugLines.clear();
}

constexpr int32_t kDebugPanelGroup = 41, kLastUpdatedGroup = 44;

// The panel's group in a fresh control database, its lines collected from here on.
inline void StartDebugPanel() {
  SetQuillonDebugStatusSink(CollectDebugLine);
  InstallQuillonDebugGroup();
  settings_test::StartDatabase();
  UpdateControls(0, kLastUpdatedGroup);
  g_debugLines.clear();
}

inline uint16_t SetDebugControl(int32_t id, int32_t v) {
  const uint16_t result = SetControlValueById(kDebugPanelGroup, id, v);
  UpdateControls(0, kLastUpdatedGroup);
  return result;
}

inline void PressDebugControl(int32_t id) {
  PressControlById(kDebugPanelGroup, id);
  UpdateControls(0, kLastUpdatedGroup);
}

}  // namespace quillon_test
