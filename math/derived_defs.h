// Derived-signal evaluation as the signals' analysis pass calls it. The math subsystem installs
// its routine when it is built; until then nothing is evaluated (0).
#pragma once
#include <cstdint>

inline int32_t (*g_pfnRunDependents)(int32_t sourceId, int32_t newData, int32_t second, int32_t multiWindow) = nullptr;
// Evaluates every derived signal that uses the source; 0 when nothing was evaluated.
inline int32_t RunDependents(int32_t sourceId, int32_t newData, int32_t second, int32_t multiWindow) {
  return g_pfnRunDependents ? g_pfnRunDependents(sourceId, newData, second, multiWindow) : 0;
}
