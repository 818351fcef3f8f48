// The ordered sets (primitives) of the Fibre Channel, SATA and SAS standards: four 8b10b symbols
// each, with a long name for the search settings and an abbreviation for the decoded waveform.
// Alternatives for the two running disparities are two rows with one id. A row's symbol below
// 256 is a data byte value, 256 + n control symbol n of the standard's list in the 8b10b table,
// kOrderedSetAny any symbol.
//
// Each decode standard names its sets on the waveform from a range of rows; PCI Express,
// InfiniBand and User Defined have none.
#pragma once
#include <cstdint>
#include <span>

constexpr uint16_t kOrderedSetControlBase = 256;
constexpr uint16_t kOrderedSetAny = 268;
constexpr int32_t kOrderedSetSymbols = 4;

struct sOrderedSet {
  int32_t id = 0;  // 1-69
  const char* name = "";
  const char* abbreviation = "";
  uint16_t symbol[kOrderedSetSymbols] = {kOrderedSetAny, kOrderedSetAny, kOrderedSetAny,
                                         kOrderedSetAny};
};

// Every row, in table order.
std::span<const sOrderedSet> OrderedSetRows();
// The rows a decode standard names on the waveform (empty for one without ordered sets).
std::span<const sOrderedSet> OrderedSetRowsOf(int32_t standard);
// The first row index of a standard's range (meaningful when the range is not empty).
int32_t FirstOrderedSetRowOf(int32_t standard);

// The row (an index into OrderedSetRows) that the ordered set holding symbol `index` of the
// list matches under the standard, or -1. The set starts at the nearest word at or before
// `index` that carries the set-start flag (or at the list's first word); its four words are
// compared with each row of the standard's range in order. A word past the end of the list
// matches nothing, nor does a row naming a symbol the table does not hold.
int32_t MatchOrderedSet(int32_t standard, std::span<const uint16_t> words, int32_t index);
