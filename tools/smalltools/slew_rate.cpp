/*
 * Turns measurement replies into the text of a slew rate. ParseMeasReply reduces each reply to a
 * value and a validity code, and SlewText divides the voltage difference by the rise time, unless
 * a code is above kLastValidCode, and picks a time unit through ScaleOf. A reply that cannot be
 * read keeps the default code kNoResult, so it ends in the "cannot be calculated" text.
 */
#include "tools/smalltools/slew_rate.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace smalltools {
namespace {

constexpr int kChannels = 4;

struct sSlewScale {
  double from;
  double multiplier;
  const char* prefix;  // of the time unit
};
// Units per second against units per prefixed second.
constexpr sSlewScale kSlewScales[] = {
    {1e-15, 1e15, "P"}, {1e-12, 1e12, "T"}, {1e-9, 1e9, "G"},  {1e-6, 1e6, "M"},
    {1e-3, 1e3, "k"},   {1, 1, ""},         {1e3, 1e-3, "m"},  {1e6, 1e-6, "u"},
    {1e9, 1e-9, "n"},   {1e12, 1e-12, "p"}, {1e15, 1e-15, "f"},
};
constexpr double kLastScaleEnd = 1e18;

// Searches from the largest scale down for the first whose lower bound is reached: 4e8 units per
// second matches 1e6 and is shown as 400.00 per "us". Values under 1e-15 use the first scale.
const sSlewScale& ScaleOf(double magnitude) {
  constexpr size_t kUnscaled = 5;
  constexpr size_t kLast = sizeof kSlewScales / sizeof kSlewScales[0] - 1;
  // Written as a negation so that NaN lands here together with zero.
  if (!(magnitude > 0)) return kSlewScales[kUnscaled];
  if (magnitude < kSlewScales[0].from) return kSlewScales[0];
  if (magnitude >= kLastScaleEnd) return kSlewScales[kLast];
  for (size_t i = kLast + 1; i-- > 0;)
    if (magnitude >= kSlewScales[i].from) return kSlewScales[i];
  return kSlewScales[kUnscaled];
}

}  // namespace

int ChannelOfArgument(const char* argument) {
  const long n = argument ? std::strtol(argument, nullptr, 10) : 0;
  if (n < 1) return 1;
  // Wraps in steps of four: 4 stays 4, 5 becomes 1 and 8 becomes 4.
  return static_cast<int>((n - 1) % kChannels) + 1;
}

sMeasReply ParseMeasReply(std::string_view reply) {
  sMeasReply out;
  const size_t comma = reply.find(',');
  if (comma == std::string_view::npos) return out;
  const std::string valueText(reply.substr(0, comma));
  std::string_view rest = reply.substr(comma + 1);
  const std::string codeText(rest.substr(0, rest.find(' ')));
  char* end = nullptr;
  const long code = std::strtol(codeText.c_str(), &end, 10);
  // strtol gives 0 for text without a number too, so a zero code is accepted only when written
  // exactly "0".
  if ((code == 0 && codeText != "0") || code < 0) return out;
  // A code past the valid range is kept, but its value is dropped; one too large for an int
  // becomes kNoResult.
  if (code > kLastValidCode) {
    out.code = code > INT32_MAX ? kNoResult : static_cast<int>(code);
    return out;
  }
  const double value = std::strtod(valueText.c_str(), nullptr);
  // The same check for the value: zero counts only in the spelling "0.0E+00", and infinities and
  // NaN are refused.
  if ((value == 0 && valueText != "0.0E+00") || !std::isfinite(value)) return out;
  out.value = value;
  out.code = static_cast<int>(code);
  return out;
}

std::string SlewText(int channel, const sMeasReply& rise, const sMeasReply& lower,
                     const sMeasReply& upper, std::string_view units) {
  std::string text = "Slew rate (" + std::to_string(channel) + ") ";
  // A rise time of 0 gives no slew rate either.
  if (rise.code > kLastValidCode || lower.code > kLastValidCode ||
      upper.code > kLastValidCode || rise.value == 0) {
    return text +
           "cannot be calculated.\nPlease verify that the channel is\n"
           "displayed and scaled correctly.";
  }
  const double slew = (upper.value - lower.value) / rise.value;
  // Codes 1 to 3 still give a figure, but "? " replaces "= " before it.
  const bool exact = rise.code == 0 && lower.code == 0 && upper.code == 0;
  const sSlewScale& scale = ScaleOf(std::fabs(slew));
  char figure[96];
  // The first letter of the units reply is shown, "V" for "VOLT". The temporary string lives until
  // snprintf returns, so its c_str() is valid here.
  std::snprintf(figure, sizeof figure, "%.2f %s/%ss", slew * scale.multiplier,
                units.empty() ? "" : std::string(1, units[0]).c_str(), scale.prefix);
  return text + (exact ? "= " : "? ") + figure;
}

}  // namespace smalltools
