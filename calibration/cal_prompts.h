// The calibration prompts: user messages 250-267, which ask the user to connect cables and report
// what needs service, and the box that shows one during a calibration. A prompt is answered with
// OK to go on or Cancel, which must be confirmed and then cancels the calibration.
#pragma once
#include <cstdint>

// The first and last prompt message.
constexpr int32_t kFirstCalPrompt = 250;
constexpr int32_t kLastCalPrompt = 267;
constexpr int32_t kCalPromptCount = kLastCalPrompt - kFirstCalPrompt + 1;

// Puts the prompts into the user message table (entries 250-267).
void RegisterCalPrompts();

// Shows prompt `message` with each '%' replaced by the digit of `channel` (0-3 -> '1'-'4'), after
// the information beep and a 500 Hz beep when `beep` is set, over the calibration dialog with OK
// and Cancel. 0 to go on; 3 (cancelled) when Cancel was confirmed with "Yes", while "No" shows
// the prompt again. The cancel box is hidden while the prompt is up.
int32_t CalPrompt(int32_t message, int32_t channel, int32_t beep);

// The text of prompt `message` for `channel` (at most 159 characters); empty for no prompt.
const char* CalPromptText(int32_t message, int32_t channel, char (&buffer)[160]);
