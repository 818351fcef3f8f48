// What the Velmar test routines share for their log lines and their channel loop.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace Velmar {

// " -- PASSED" or " -- FAILED", marked as a pass or a failure.
std::string SelfTestWord(bool passed);
// " -- WARNING", marked as a warning.
std::string SelfTestWarningWord();
// One line into the self-test log (nothing without a log).
void SelfTestLine(const std::string& text);
// printf into a line of at most 159 characters.
std::string SelfTestPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The channels a routine tests: the selected input alone, else 0 to 3.
std::vector<int32_t> SelfTestChannels();
// The run has a single selected input.
bool SelfTestSingleInput();

}  // namespace Velmar
