/*
 * Translates between signal numbers and source keywords by walking the table of
 * TransferSourceNames, once to build a parser's choice list and once to find a single keyword.
 */
#include "remote/commands/waveform_sources.h"

#include "files/waveform_transfer.h"
#include "settings/memory_controls.h"

namespace {

constexpr int32_t kHistogramSource = 52;

}  // namespace

std::string WaveformSourceChoices(bool withPods, bool withHistogram) {
  std::string list;
  for (const sTransferSourceName& w : TransferSourceNames()) {
    if (!withPods && IsPodSource(w.signal)) continue;
    if (!withHistogram && w.signal == kHistogramSource) continue;
    const std::string word = w.keyword;
    const size_t digits = word.find_first_of("0123456789");
    const std::string value = " " + std::to_string(w.signal) + ",";
    // Without a number to carry over, the mixed-case keyword goes in once, as it stands.
    if (digits == std::string::npos || digits == 0) {
      list += word + value;
      continue;
    }
    // A keyword ending in a number is accepted in its short form with the number ("CHAN1") and
    // its long form ("CHANNEL1").
    std::string shortForm, longForm;
    // "CHANnel1" with signal 0 gives "CHAN1" and "CHANNEL1", so the list gains "CHAN1 0,CHANNEL1
    // 0,".
    for (size_t i = 0; i < word.size(); ++i) {
      const char ch = word[i];
      const bool lower = ch >= 'a' && ch <= 'z';
      if (!lower || i >= digits) shortForm += ch;
      longForm += lower ? static_cast<char>(ch - 'a' + 'A') : ch;
    }
    list += shortForm + value + longForm + value;
  }
  // Drops the comma after the last item; an empty list has none.
  if (!list.empty()) list.pop_back();
  return list;
}

const char* WaveformSourceKeyword(int32_t signal) {
  for (const sTransferSourceName& w : TransferSourceNames())
    if (w.signal == signal) return w.keyword;
  return nullptr;
}
