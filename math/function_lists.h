// The lists the math function controls offer: the internal and user operator lists (sorted by
// display name without regard to case), the remote keyword kind lists, and the source ids of a
// function's operand controls.
#pragma once
#include <cstdint>
#include <vector>

struct sOperatorLists {
  std::vector<int32_t> internal;  // every kind 8-32
  std::vector<int32_t> user;      // the kinds offered to Function 1-4
};

// modelFlags: the instrument model's flags word; internal: the "internal" command-line option.
sOperatorLists BuildOperatorLists(uint32_t modelFlags, bool internal);

// The kinds the n-th keyword of the remote one- and two-operand operator groups stands for.
extern const int32_t kOneOperandKinds[17];
extern const int32_t kTwoOperandKinds[6];

// What decides the operand entries of function n besides its number.
struct sSourceListInputs {
  int32_t analogChannels = 4;
  int32_t operatorKind = -1;
  bool measTrendOn = false;       // measurement setting 117
  bool jitterSpectrumOn = false;  // measurement setting 119
};
// The signal ids of function n's operand entries, in list order (55 is the "constant" entry);
// empty for n outside 0-7.
std::vector<int32_t> BuildSourceIds(int32_t n, const sSourceListInputs& in);
