/*
 * Writes a control's name, its value with units, or both into the caller's buffer. Each formatter
 * empties the buffer first, cuts a name that doesn't fit and returns the end of its text, so the
 * combined form can go on from there with the rest of the buffer.
 */
#include "settings/control_text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/number_format.h"
#include "core/units.h"
#include "settings/control.h"
#include "settings/control_values.h"

namespace {
// Percent values are written plain, every other unit with an SI prefix.
// The number shows two digits fewer than the control keeps.
constexpr int32_t kDigitsKept = 2;

// Needs a size of at least 1, since size - 1 would wrap around at 0; callers make sure of that
// first.
char* End(char* buffer, size_t size) { return buffer + strnlen(buffer, size - 1); }

bool Usable(char* buffer, size_t size) {
  if (!buffer || size == 0) return false;
  buffer[0] = '\0';
  return true;
}
}  // namespace

char* FormatControlName(const sControl* control, char* buffer, size_t size) {
  if (!Usable(buffer, size)) return buffer;
  const char* name = control && control->name && *control->name ? *control->name : "";
  const size_t n = std::min(std::strlen(name), size - 1);
  std::memcpy(buffer, name, n);
  buffer[n] = '\0';
  // The cast keeps characters with negative values within the range these functions accept. An
  // empty name has only the terminator here and stays as it is.
  if (std::islower(static_cast<unsigned char>(buffer[0])))
    buffer[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(buffer[0])));
  return buffer + n;
}

char* FormatControlNumber(const sControl* control, char* buffer, size_t size) {
  if (!Usable(buffer, size)) return buffer;
  if (!IsContinuous(control) || !control->value) return buffer;
  const sContinuousValue& v = control->value->continuous;
  double x = 0;
  if (!GetContinuousAsDouble(control, &x)) return buffer;
  const int style = v.units && v.units->firstUnit == kUnitPercent ? kStylePlain : kStyleSiPrefix;
  // A control that keeps 6 digits shows 4; with 3 or fewer it shows 1.
  const int digits = std::max(1, v.digits - kDigitsKept);
  double limits[3];
  GetContinuousLimits(control, limits);
  if (v.subtype == kSubtypeDouble)
    FormatEngineering(x, buffer, size, digits, limits[2], style);
  else if (v.subtype == kSubtypeFloat)
    FormatEngineeringFloat(static_cast<float>(x), buffer, size, digits,
                           static_cast<float>(limits[2]), style);
  else if (v.subtype == kSubtypeUInt)
    std::snprintf(buffer, size, "%u", static_cast<uint32_t>(x));
  else
    std::snprintf(buffer, size, "%d", static_cast<int32_t>(x));
  AppendUnits(control, buffer, size);
  return End(buffer, size);
}

char* FormatControlText(const sControl* control, char* buffer, size_t size) {
  if (!Usable(buffer, size)) return buffer;
  char* end = FormatControlName(control, buffer, size);
  // Needs room for the space and a terminator. With size 8, a 7-character name returns here, while
  // a 6-character one gets its space and leaves 1 byte for the value, just the terminator.
  if (static_cast<size_t>(end - buffer) + 1 >= size) return end;
  *end++ = ' ';
  *end = '\0';
  const size_t left = size - static_cast<size_t>(end - buffer);
  if (IsContinuous(control)) return FormatControlNumber(control, end, left);
  if (IsOneOfN(control)) {
    GetOneOfNText(control, end, left, 0);
    return End(end, left);
  }
  // Other kinds keep the name and its trailing space.
  return end;
}
