// Where a started program's resident memory lies, from its page map (/proc/<pid>/smaps): the
// program file's code, its read-only data and its written data (with the zero-filled block the
// loader puts right behind it), the shared libraries, the main heap, and the anonymous blocks
// beside it (thread heaps, thread stacks, large buffers), of which the largest is named by size.
#pragma once
#include <sys/types.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace bench_start {

struct sResidentParts {  // KiB
  double programCode = 0;
  double programReadOnly = 0;
  double programData = 0;
  double libraries = 0;
  double mainHeap = 0;
  double otherAnonymous = 0;
  double largestOtherAnonymous = 0;
};

// The parts of process `pid`'s resident memory; `program` is the path of its executable.
inline sResidentParts ReadResidentParts(pid_t pid, const std::string& program) {
  sResidentParts parts;
  FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/smaps").c_str(), "r");
  if (!f) return parts;
  enum class eKind { kCode, kReadOnly, kData, kLibrary, kHeap, kAnonymous, kOther };
  eKind kind = eKind::kOther;
  unsigned long previousEnd = 0, start = 0, end = 0;
  bool previousWasProgramData = false;
  char line[4096];
  while (std::fgets(line, sizeof line, f)) {
    char perms[8] = {};
    unsigned long offset = 0;
    int pathAt = 0;
    if (std::sscanf(line, "%lx-%lx %7s %lx %*s %*s %n", &start, &end, perms, &offset, &pathAt) >= 4 &&
        std::strchr(line, '-') < std::strchr(line, ' ')) {
      std::string path = pathAt > 0 ? std::string(line + pathAt) : std::string();
      while (!path.empty() && (path.back() == '\n' || path.back() == ' ')) path.pop_back();
      const bool anonymous = path.empty();
      if (path == program) {
        kind = perms[2] == 'x' ? eKind::kCode : (perms[1] == 'w' ? eKind::kData : eKind::kReadOnly);
      } else if (anonymous && previousWasProgramData && start == previousEnd) {
        kind = eKind::kData;  // the zero-filled data right behind the program's written data
      } else if (path.find(".so") != std::string::npos) {
        kind = eKind::kLibrary;
      } else if (path == "[heap]") {
        kind = eKind::kHeap;
      } else if (anonymous) {
        kind = eKind::kAnonymous;
      } else {
        kind = eKind::kOther;
      }
      previousWasProgramData = kind == eKind::kData;
      previousEnd = end;
      continue;
    }
    if (std::strncmp(line, "Rss:", 4) != 0) continue;
    const double kib = std::atof(line + 4);
    switch (kind) {
      case eKind::kCode: parts.programCode += kib; break;
      case eKind::kReadOnly: parts.programReadOnly += kib; break;
      case eKind::kData: parts.programData += kib; break;
      case eKind::kLibrary: parts.libraries += kib; break;
      case eKind::kHeap: parts.mainHeap += kib; break;
      case eKind::kAnonymous:
        parts.otherAnonymous += kib;
        parts.largestOtherAnonymous = std::max(parts.largestOtherAnonymous, kib);
        break;
      case eKind::kOther: break;
    }
  }
  std::fclose(f);
  return parts;
}

}  // namespace bench_start
