// Derived-signal evaluation as the signals' analysis pass calls it. The math subsystem installs
// its routine when it is built; until then nothing is evaluated (0).
#pragma once
#include <cstdint>

inline int32_t (*g_pfnRunDependents)(int32_t sourceId, int32_t newData, int32_t second, int32_t multiWindow) = nullptr;
// Evaluates every derived signal that uses the source; 0 when nothing was evaluated.
inline int32_t RunDependents(int32_t sourceId, int32_t newData, int32_t second, int32_t multiWindow) {
  return g_pfnRunDependents ? g_pfnRunDependents(sourceId, newData, second, multiWindow) : 0;
}

inline bool (*g_pfnIsDerivedDefined)(int32_t definition) = nullptr;
// True when a derived-signal definition with this id exists (0-7 functions, 8 histogram,
// 9 database, 10 digital markers, 11-14 buses).
inline bool IsDerivedDefined(int32_t definition) { return g_pfnIsDerivedDefined && g_pfnIsDerivedDefined(definition); }
