/*
 * Builds the marked result words and formatted lines for the test routines, sends lines to the
 * current log, and turns the manager's input selection into a channel list.
 */
#include "families/velmar/selftest/velmar_selftest_lines.h"

#include <cstdarg>
#include <cstdio>

#include "calibration/selftest/selftest_log.h"
#include "calibration/selftest/selftest_mgr.h"

namespace Velmar {

namespace velmar_selftest_lines {
constexpr int32_t kChannels = 4;
constexpr int32_t kFailMark = 13, kPassMark = 0, kNameMark = 26, kPlainMark = 29;
constexpr size_t kLineBytes = 160;
}  // namespace velmar_selftest_lines

std::string SelfTestWord(bool passed) {
  using namespace velmar_selftest_lines;
  std::string out;
  cSelfTestLog::AppendMarked(passed ? " -- PASSED" : " -- FAILED", &out,
                             passed ? kPassMark : kFailMark, kNameMark, kPlainMark, kPlainMark);
  return out;
}

std::string SelfTestWarningWord() {
  using namespace velmar_selftest_lines;
  std::string out;
  // Differs from the passed word in its text and in the second mark, which is plain here.
  cSelfTestLog::AppendMarked(" -- WARNING", &out, kPassMark, kPlainMark, kPlainMark, kPlainMark);
  return out;
}

void SelfTestLine(const std::string& text) {
  if (cSelfTestLog* log = CurrentSelfTestLog()) log->WriteLine(text);
}

std::string SelfTestPrintf(const char* format, ...) {
  char text[velmar_selftest_lines::kLineBytes];
  va_list args;
  va_start(args, format);
  // Longer text is cut to fit the buffer, the terminating null included.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

bool SelfTestSingleInput() {
  int32_t selected = 0;
  cSelfTestMgr* m = CurrentSelfTestMgr();
  return m && m->GetSelectedInput(&selected) && selected >= 0 &&
         selected < velmar_selftest_lines::kChannels;
}

std::vector<int32_t> SelfTestChannels() {
  int32_t selected = 0;
  cSelfTestMgr* m = CurrentSelfTestMgr();
  // With input 2 selected the list is {2}. No manager, no selection or a number outside 0 to 3
  // gives all four channels, the same cases in which SelfTestSingleInput is false.
  if (m && m->GetSelectedInput(&selected) && selected >= 0 &&
      selected < velmar_selftest_lines::kChannels)
    return {selected};
  return {0, 1, 2, 3};
}

}  // namespace Velmar
