// One run of a Brevic script: open the instrument, send every line of the script (comments
// skipped, "%d" substituted), wait after each for "*opc?", repeat as asked and report.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "tools/brevic/brevic_args.h"

namespace brevic {

// The longest script line (characters before its line end).
constexpr size_t kMaxScriptLine = 127;
// Replies are read in pieces of this size.
constexpr size_t kReplyPiece = 1024;

// Where the run writes its lines (the output window); empty: nowhere.
using OutputBox = std::function<void(std::string_view line)>;

struct sRunFlags {
  std::atomic<bool> running{false};
  std::atomic<bool> cancel{false};
};

// Every "%d" replaced by `value`, the search going on after the inserted value.
std::string Substitute(std::string_view line, std::string_view value);

// Runs the script: 0 after success or a cancel, 1 when the instrument or the script could not
// be opened or the run failed, -1 without a script (the usage text was shown).
int RunScript(const sRunSettings& settings, const OutputBox& box, sRunFlags* flags);

}  // namespace brevic
