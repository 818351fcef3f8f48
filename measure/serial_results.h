// Results of the serial measurements that the display decode and the serial search read: the
// symbol words of the 8b10b decode of a signal with the clock edge at which symbol 0 starts, the
// edges of a signal's recovered clock, and the hit times of the serial search. The measurement
// algorithms write them on the analyzer thread; readers run there too, or while acquisition and
// analysis are paused.
#pragma once
#include <cstdint>
#include <vector>

// Symbol words: the low 10 bits the received code; the ordered-set marks above them.
constexpr uint16_t kSymbolCodeMask = 0x3FF;
constexpr uint16_t kSymbolSetEnd = 0x2000;     // last symbol of an ordered set
constexpr uint16_t kSymbolSetStart = 0x4000;   // first symbol of an ordered set
constexpr uint16_t kSymbolSetInside = 0x8000;  // a later symbol inside one

struct sSymbolWords {
  std::vector<uint16_t> words;
  double firstSymbolEdge = 0.0;  // index of the clock edge at which symbol 0 starts
};

// Per signal 0-54; any other id gets an empty record of its own that nothing else reads.
sSymbolWords& SerialSymbolWords(int32_t signal);
std::vector<double>& RecoveredClockEdges(int32_t signal);

// The serial search's hits: times in seconds, in time order.
std::vector<double>& SerialSearchHits();
