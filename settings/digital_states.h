// The display states of the digital channels as one text, as the waveform text export writes
// them: one character per channel from the highest to the lowest, "1" for a shown channel and
// "0" for a hidden one.
#pragma once
#include <cstdint>
#include <string>

// The answer on a model without digital channels (the remote interface's undefined header).
inline constexpr int32_t kNoDigitalChannels = -32;

// 0 and the text in `out`; kNoDigitalChannels (and `out` untouched) without digital channels.
int32_t FormatDigitalStates(std::string* out);
