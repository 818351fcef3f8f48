#include "remote/commands/waveform_sources.h"

#include "files/waveform_transfer.h"

namespace {

constexpr int32_t kHistogramSource = 52;

// In the tables' mixed case: the short form in capitals, a number ending both forms.
struct sSourceWord {
  const char* keyword;
  int32_t signal;
};
constexpr sSourceWord kSourceWords[] = {
    {"CHANnel1", 0},   {"CHANnel2", 1},       {"CHANnel3", 2},       {"CHANnel4", 3},
    {"WMEMory1", 40},  {"WMEMory2", 41},      {"WMEMory3", 42},      {"WMEMory4", 43},
    {"FUNCtion1", 48}, {"FUNCtion2", 49},     {"FUNCtion3", 50},     {"FUNCtion4", 51},
    {"CLOCk", 44},     {"NOTUSED", 45},       {"MTRend", 46},        {"MSPectrum", 47},
    {"HISTogram", kHistogramSource}, {"POD1", kPod1Source}, {"POD2", kPod2Source}, {"PODALL", kPodAllSource},
};

}  // namespace

std::string WaveformSourceChoices(bool withPods, bool withHistogram) {
  std::string list;
  for (const sSourceWord& w : kSourceWords) {
    if (!withPods && IsPodSource(w.signal)) continue;
    if (!withHistogram && w.signal == kHistogramSource) continue;
    const std::string word = w.keyword;
    const size_t digits = word.find_first_of("0123456789");
    const std::string value = " " + std::to_string(w.signal) + ",";
    if (digits == std::string::npos || digits == 0) {
      list += word + value;
      continue;
    }
    // A keyword ending in a number is accepted in its short form with the number ("CHAN1") and
    // its long form ("CHANNEL1").
    std::string shortForm, longForm;
    for (size_t i = 0; i < word.size(); ++i) {
      const char ch = word[i];
      const bool lower = ch >= 'a' && ch <= 'z';
      if (!lower || i >= digits) shortForm += ch;
      longForm += lower ? static_cast<char>(ch - 'a' + 'A') : ch;
    }
    list += shortForm + value + longForm + value;
  }
  if (!list.empty()) list.pop_back();
  return list;
}

const char* WaveformSourceKeyword(int32_t signal) {
  for (const sSourceWord& w : kSourceWords)
    if (w.signal == signal) return w.keyword;
  return nullptr;
}
