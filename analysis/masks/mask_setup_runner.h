// The SETUP block of a mask file: one remote command per line, run through the internal command
// session to restore the settings the mask was made for. "TRIGCH%D" stands for the trigger
// channel and "%d" (else "%D") for the mask test source; a function source has its channel lines
// turned into function lines. Only the setting trees run: a query, a command outside them and the
// rows that would start, stop, load or delete the mask test, recall or reset the instrument are
// refused (-113) and reported, a persistence command is skipped quietly. Reports go to a message
// box with OK and Cancel (Cancel ends the block) or, in remote use, to the remote error queue.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The longest SETUP line run; a longer one is refused.
constexpr size_t kMaskSetupLineMax = 255;
// The error number of a refused line.
constexpr int32_t kMaskSetupRefusedError = -113;

enum class eSetupLineVerdict { kRun, kSkip, kQuery, kRefused };

// How a SETUP line (without its ";" LF end) is handled. `acquisitionModeless`: the family has no
// equivalent-time acquisition mode (its ":ACQ:MODE ETIM" lines are skipped).
eSetupLineVerdict ClassifySetupLine(const std::string& line, bool acquisitionModeless);

// Runs the block that starts at `position` of `text` (the SETUP token) to its END_SETUP line or
// the end of the text.
void RunMaskSetup(const std::string& path, std::string& text, size_t position);
