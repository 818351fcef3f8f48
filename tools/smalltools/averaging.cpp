/*
 * Chooses the averaging commands from the instrument's replies, without doing any communication
 * itself.
 */
#include "tools/smalltools/averaging.h"

#include <cstdlib>

namespace smalltools {
namespace {

constexpr long kFirstCount = 4;
constexpr long kSecondCount = 32;

}  // namespace

bool AveragingOff(std::string_view averageReply) {
  // An empty reply counts as averaging on.
  return !averageReply.empty() && averageReply[0] == '0';
}

std::vector<std::string> NextAverageStep(std::string_view averageReply,
                                         std::string_view countReply) {
  // The count goes out before averaging is switched on, so it starts with the new count.
  if (AveragingOff(averageReply)) return {"ACQUIRE:AVERAGE:COUNT 4", "ACQUIRE:AVERAGE ON"};
  const long n = std::strtol(std::string(countReply).c_str(), nullptr, 10);
  // Ranges catch counts outside the cycle: 10 steps to 256, 100 to off, and unreadable text, read
  // as 0, to 32.
  if (n <= kFirstCount) return {"ACQUIRE:AVERAGE:COUNT 32", "ACQUIRE:AVERAGE ON"};
  if (n <= kSecondCount) return {"ACQUIRE:AVERAGE:COUNT 256", "ACQUIRE:AVERAGE ON"};
  return {"ACQUIRE:AVERAGE OFF"};
}

std::vector<std::string> ToggleAverage(std::string_view averageReply) {
  return {AveragingOff(averageReply) ? "ACQUIRE:AVERAGE ON" : "ACQUIRE:AVERAGE OFF"};
}

}  // namespace smalltools
