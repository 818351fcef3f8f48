#include "measure/serial_results.h"

#include <array>
#include <cstddef>

namespace {
constexpr int32_t kSignals = 55;

struct Results {
  std::array<sSymbolWords, kSignals + 1> words;
  std::array<std::vector<double>, kSignals + 1> edges;
  std::vector<double> hits;
};
Results& R() {
  static Results r;
  return r;
}
size_t Slot(int32_t signal) {
  return signal >= 0 && signal < kSignals ? static_cast<size_t>(signal) : kSignals;
}
}  // namespace

sSymbolWords& SerialSymbolWords(int32_t signal) {
  sSymbolWords& w = R().words[Slot(signal)];
  if (Slot(signal) == kSignals) w = sSymbolWords{};
  return w;
}

std::vector<double>& RecoveredClockEdges(int32_t signal) {
  std::vector<double>& e = R().edges[Slot(signal)];
  if (Slot(signal) == kSignals) e.clear();
  return e;
}

std::vector<double>& SerialSearchHits() { return R().hits; }
