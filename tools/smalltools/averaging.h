// avgcount and avgswitch: the commands that step and toggle averaging, from the instrument's
// replies.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace smalltools {

// After "ACQUIRE:AVERAGE?" (and, when averaging is on, "ACQUIRE:AVERAGE:COUNT?"): the next step
// of off, 4, 32, 256, off.
std::vector<std::string> NextAverageStep(std::string_view averageReply, std::string_view countReply);
std::vector<std::string> ToggleAverage(std::string_view averageReply);
bool AveragingOff(std::string_view averageReply);

}  // namespace smalltools
