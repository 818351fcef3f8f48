/*
 * Builds the choices behind the function controls: operator kinds sorted by name, and the signal
 * ids a function may take as operands. One pass over the kinds fills both operator lists, with
 * availability bits filtering the user one. The id list follows from the function's number and the
 * inputs passed in; nothing is kept between calls.
 */
#include "math/function_lists.h"

#include <algorithm>
#include <cctype>

#include "core/signal_set.h"
#include "math/function_settings.h"
#include "math/operator_kinds.h"

const int32_t kOneOperandKinds[17] = {16, 15, 9,  8,  18, 17, 19, 21, 20,
                                      22, 23, 26, 27, 28, 30, 31, 32};
const int32_t kTwoOperandKinds[6] = {10, 13, 12, 11, 14, 25};

namespace {

constexpr int32_t kMeasTrendSignal = kFirstFunction + 2;
constexpr int32_t kJitterSpectrumSignal = kFirstFunction + 3;
constexpr uint32_t kAvailOffered = 0x80 | kAvailAlways;

// Strict ordering, as the sort requires: a name that is a prefix of another comes first, and equal
// names compare false both ways.
bool NameBefore(int32_t a, int32_t b) {
  const char* x = g_OperatorKinds[a].name;
  const char* y = g_OperatorKinds[b].name;
  for (; *x && *y; ++x, ++y) {
    const int cx = std::tolower(static_cast<unsigned char>(*x));
    const int cy = std::tolower(static_cast<unsigned char>(*y));
    if (cx != cy) return cx < cy;
  }
  return *x == '\0' && *y != '\0';
}

// The internal-only bit vetoes a kind even when another bit offers it, unless the internal option
// is on.
bool OfferedToUser(int32_t kind, uint32_t modelFlags, bool internal) {
  const uint32_t mask = g_OperatorKinds[kind].availability;
  const bool offered = (mask & kAvailOffered) != 0 || (mask & modelFlags) != 0;
  return offered && ((mask & kAvailInternalOnly) == 0 || internal);
}

}  // namespace

sOperatorLists BuildOperatorLists(uint32_t modelFlags, bool internal) {
  sOperatorLists lists;
  for (int32_t k = kKindMagnify; k <= kKindSlice; ++k) {
    lists.internal.push_back(k);
    if (OfferedToUser(k, modelFlags, internal)) lists.user.push_back(k);
  }
  std::stable_sort(lists.internal.begin(), lists.internal.end(), NameBefore);
  std::stable_sort(lists.user.begin(), lists.user.end(), NameBefore);
  return lists;
}

std::vector<int32_t> BuildSourceIds(int32_t n, const sSourceListInputs& in) {
  std::vector<int32_t> ids;
  if (n < 0 || n >= kMathFunctionCount) return ids;
  for (int32_t c = 0; c < std::clamp(in.analogChannels, 0, kAnalogChannelCount); ++c)
    ids.push_back(c);
  const bool user = n >= kFirstUserFunction;
  // Of the user functions, a user function is offered only those below it, so n = 6 lists 4 and 5;
  // an internal one such as n = 2 gets 0, 1, then 4 to 7.
  if (user) {
    for (int32_t f = kFirstUserFunction; f < n; ++f) ids.push_back(kFirstFunction + f);
  } else {
    for (int32_t f = 0; f < n; ++f) ids.push_back(kFirstFunction + f);
    for (int32_t f = kFirstUserFunction; f < kMathFunctionCount; ++f)
      ids.push_back(kFirstFunction + f);
  }
  for (int32_t m = 0; m < kMemoryCount; ++m) ids.push_back(kFirstMemory + m);
  if (user && in.measTrendOn) ids.push_back(kMeasTrendSignal);
  if (user && in.jitterSpectrumOn) ids.push_back(kJitterSpectrumSignal);
  const int32_t k = in.operatorKind;
  // The constant entry comes last, and only when some mode of the operator takes a constant.
  if (KindAllowsMode(k, kModeSignalConstant) || KindAllowsMode(k, kModeConstantSignal) ||
      KindAllowsMode(k, kModeConstantConstant) || KindAllowsMode(k, kModeOneConstant))
    ids.push_back(kConstantEntry);
  return ids;
}
