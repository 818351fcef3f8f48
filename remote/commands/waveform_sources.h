// The sources a waveform transfer or a memory save names: their keywords and the signals they
// stand for (channels 0-3, memories 40-43, functions 48-51, the clock 44, NOTUSED 45, the trend
// 46, the spectrum 47, the histogram 52, and the digital pods 11, 19 and 4).
#pragma once
#include <cstdint>
#include <string>

// The parameter's choice list ("CHAN1 0,CHANNEL1 0,..."); the pods only `withPods`, the histogram
// only `withHistogram`.
std::string WaveformSourceChoices(bool withPods, bool withHistogram = true);
// The keyword of a signal in the tables' mixed case ("CHANnel1"); null for none.
const char* WaveformSourceKeyword(int32_t signal);
