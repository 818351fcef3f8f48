// The automation interface's control numbering: callers name controls in the numbering of an
// earlier instrument generation; a table of 59 rows maps (group, control, value) between that
// numbering and the control database's.
#pragma once
#include <cstdint>

struct sLegacyControl {
  int32_t group;
  int32_t control;
  int32_t value;  // -1: any value, passed unchanged
};

enum eLegacyDirection : int32_t { kLegacyToCurrent = 0, kCurrentToLegacy = 1 };

inline constexpr int32_t kLegacyMapRows = 59;

// The first row whose source side names (group, control) and takes the value gives its target;
// no row: the input unchanged.
sLegacyControl TranslateLegacyControl(sLegacyControl in, eLegacyDirection direction);
