// Brevic's command line: the arguments split at every white-space character, keywords matched
// without regard to case by their beginning, the first matching argument winning.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brevic {

constexpr int32_t kDefaultRepeat = 1;
constexpr int32_t kDefaultTimeoutSeconds = 60;

struct sRunSettings {
  std::optional<std::string> script;  // the first ".GPB" or ".CMD" argument
  std::string address;
  int32_t repeat = kDefaultRepeat;
  bool forever = false;
  std::optional<std::string> substitution;
  int32_t timeoutSeconds = kDefaultTimeoutSeconds;
  bool window = false;  // VERBOSE or DEBUG
};

// Splits at every white-space character; two in a row give an empty argument.
std::vector<std::string> SplitArguments(std::string_view line);
// The instrument on this computer.
std::string DefaultAddress();
sRunSettings ParseRunSettings(const std::vector<std::string>& args);
// The usage text, lines separated by CR LF.
std::string UsageText();

}  // namespace brevic
