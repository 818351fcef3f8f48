// The debug panel's status lines as a test collects them: the sink appends each line, a null
// line (Clear Status) empties the list.
#pragma once
#include <string>
#include <vector>

namespace quillon_test {

inline std::vector<std::string> g_debugLines;
inline void CollectDebugLine(const char* line) {
  if (line)
    g_debugLines.emplace_back(line);
  else
    g_debugLines.clear();
}

}  // namespace quillon_test
