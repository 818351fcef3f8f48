// The members of a signal set as a list, and a run of ids, for comparing sets in tests.
#pragma once
#include <cstdint>
#include <vector>

#include "core/signal_set.h"

namespace signal_set_members {

inline std::vector<int32_t> Members(const sSignalSet& s) {
  std::vector<int32_t> out;
  sSignalSetIter it(s);
  int32_t id = -1;
  while (it.Next(id)) out.push_back(id);
  return out;
}

inline std::vector<int32_t> Span(int32_t first, int32_t last) {
  std::vector<int32_t> v;
  for (int32_t i = first; i <= last; ++i) v.push_back(i);
  return v;
}

}  // namespace signal_set_members
