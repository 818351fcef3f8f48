// The 8b10b decode of a serial data signal: its level at the times of a recovered clock gives one
// bit a time, the first comma fixes the symbol boundaries, the 10-bit symbols are stored as the
// data part's symbol words (measure/serial_results.h) with the ordered sets of the decode standard
// marked, and, with the serial search on, the symbols are searched for the search pattern (the
// hits in measure/serial_search_hits.h). Two parts: the data part (type 178, holds the symbols)
// and the clock part (177, on the source of the recovered clock).
//
// Statuses: 0; 4 no parameter record (message 13) or no clock-recovery instance; 24 no record,
// or an explicit clock on the data source itself; 28 no fresh data; 40 no recovered time in the
// window or no comma; -3 waiting for the partner part; the last clock recovery's status when it
// left no times.
#pragma once
#include <cstdint>
#include <vector>

#include "measure/serial_data_neighbours.h"

struct sMeasInstance;

constexpr int32_t kSymbolCapacity = 262144;
constexpr int32_t kSearchHitCapacity = 256;

// The match count of the serial trigger signal (the search source's is the hit list's size).
inline int32_t g_SerialTriggerMatchCount = 0;

int32_t Decode8b10bPart(sMeasInstance* i, int32_t* status, double* value,
                        uint32_t newData);  // 177, 178
// The decode on behalf of the data part D with its clock part C.
void Decode8b10bSymbols(sMeasInstance* d, sMeasInstance* c, int32_t* status, uint32_t newData);

// The bits of a record (volts, its sample interval and time of sample 0) at the recovered times
// inside [from, to] against the threshold: one shift register looks for the first comma (not
// before time 9), the others collect words of ten bits. `comma` -1 when none was seen;
// `examined` the index of the first time not looked at; `sampled` whether any time was inside.
struct sSymbolSampling {
  const std::vector<double>* volts = nullptr;
  double interval = 0.0, origin = 0.0;
  double from = 0.0, to = 0.0;
  double threshold = 0.0;
};
struct sSampledBits {
  int32_t comma = -1;
  int32_t examined = 0;
  bool sampled = false;
};
sSampledBits SampleSymbols(const sSymbolSampling& in, const std::vector<double>& times,
                           std::vector<uint16_t>* symbols);

// Symbol words from bits sampled at the recovered clock times 0..examined-1: the comma at time
// `comma` (-1 none). Rebuilds the words on the comma boundary; returns the alignment.
int32_t AlignSymbols(std::vector<uint16_t>* symbols, int32_t comma, int32_t examined);
void MarkOrderedSets(std::vector<uint16_t>* symbols, int32_t standard);
bool MatchPatternColumn(uint16_t code, const std::vector<uint16_t>& column);
// The middle times of every match of the pattern (at most kSearchHitCapacity).
int32_t SearchSymbolPattern(const std::vector<uint16_t>& symbols, const std::vector<double>& clock,
                            int32_t alignment, const sSerialPattern& pattern,
                            std::vector<double>* hits);
