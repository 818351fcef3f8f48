// The calibration log saved as a file in the temp folder: its heading, the log's lines as they
// read, and names that cannot be written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calibration/cal_commands.h"
#include "calibration/cal_log_file.h"
#include "calibration/cal_step.h"
#include "calibration/tests/cal_fixtures.h"
#include "core/instrument_info.h"
#include "display/text_win.h"
#include "platform/os/file.h"
#include "platform/os/vfs.h"

namespace cal_log_file_test {

constexpr const char* kTempFolder = "C:\\scope\\temp";

class CalLogFile : public caltest::CalTest {
 protected:
  CalLogFile() { plat::vfs::CreateDirectories(kTempFolder); }

  static std::vector<std::string> FileLines(const std::string& name) {
    plat::crt::File f;
    std::vector<std::string> lines;
    if (!f.Open(std::string(kTempFolder) + "\\" + name, "r")) return lines;
    std::string line;
    while (f.GetLine(line)) lines.push_back(line);
    return lines;
  }
};

// The heading's four lines, then the log's lines in order, each without the window's trailing
// blanks; the rows the log never reached are left out.
TEST_F(CalLogFile, TheHeadingThenEveryLineOfTheLog) {
  CalLogPrintf("Started ---- Init Main Cal");
  CalLogPrintf("Finished ---- %s ---- PASSED", "Init Main Cal");
  ASSERT_EQ(SaveCalTextLog("CalLog.txt", &log), 1);
  const std::vector<std::string> lines = FileLines("CalLog.txt");
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], std::string("SW Rev: ") + GetSoftwareRevision());
  EXPECT_EQ(lines[1].rfind("Machine Name: ", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2].rfind("Date: ", 0), 0u) << lines[2];
  EXPECT_EQ(lines[2].size(), std::string("Date: 12/15/26").size()) << lines[2];
  EXPECT_EQ(lines[3].rfind("Time: ", 0), 0u) << lines[3];
  EXPECT_EQ(lines[3].size(), std::string("Time: 06:00:00").size()) << lines[3];
  EXPECT_EQ(lines[4], "Started ---- Init Main Cal");
  EXPECT_EQ(lines[5], "Finished ---- Init Main Cal ---- PASSED");
}

// A second save replaces the file; an empty log leaves the heading alone.
TEST_F(CalLogFile, ASaveReplacesTheFileBefore) {
  CalLogPrintf("a line of an earlier run");
  ASSERT_EQ(SaveCalTextLog("CalDebug.txt", &log), 1);
  sTextWin empty(5, 40);
  ASSERT_EQ(SaveCalTextLog("CalDebug.txt", &empty), 1);
  EXPECT_EQ(FileLines("CalDebug.txt").size(), 4u);
}

// Over the instrument's own text windows: the calibration log is the long window over the
// waveform area, which gets its large buffers only when a run asks for them, and a saved log
// holds every line a run wrote there.
TEST_F(CalLogFile, TheLogWindowGetsItsLargeBuffersOnRequestAndKeepsEveryLine) {
  constexpr size_t kLargeBufferBytes = 1720000;
  InitTextWins();
  sTextWin* window = CalLogTextWin2();
  ASSERT_EQ(window, FindTextWin("Full debug"));
  struct Step {
    const char* what;
    int32_t flag;
    bool given;
    size_t bytes;
  } steps[] = {
      {"not asked", 0, false, 0},
      {"asked", 1, true, kLargeBufferBytes},
      {"asked again", 1, false, kLargeBufferBytes},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    const char* before = window->ownCharacters.empty() ? nullptr : window->ownCharacters.data();
    EXPECT_EQ(EnableCalLogBuffer(s.flag), s.given);
    EXPECT_EQ(window->ownCharacters.size(), s.bytes);
    EXPECT_EQ(window->ownAttributes.size(), s.bytes);
    if (before) {
      EXPECT_EQ(window->ownCharacters.data(), before) << "kept, not made again";
    }
  }
  // A run prepares the window: without the diagnostics shown it is held, not drawn.
  PrepareCalLogWindow();
  EXPECT_TRUE(IsTextWinSuspended(window));
  UseCalLogTextWin2();
  const int32_t kLines = 40;
  for (int32_t i = 0; i < kLines; ++i) CalLogPrintf("line %d", i);
  ASSERT_EQ(SaveCalTextLog("CalLog.txt", nullptr), 1);
  const std::vector<std::string> lines = FileLines("CalLog.txt");
  ASSERT_EQ(lines.size(), 4u + kLines);
  EXPECT_EQ(lines[4], "line 0");
  EXPECT_EQ(lines.back(), "line 39");
  ResetTextWins();
}

// Names that would leave the temp folder, or none at all, write nothing.
TEST_F(CalLogFile, NamesOutsideTheTempFolderWriteNothing) {
  const char* const names[] = {"", "..", "..\\CalLog.txt", "c:\\scope\\CalLog.txt", "a/b.txt",
                               nullptr};
  for (const char* name : names) {
    SCOPED_TRACE(name ? name : "(null)");
    EXPECT_EQ(SaveCalTextLog(name, &log), 0);
  }
  EXPECT_FALSE(plat::vfs::Exists("C:\\scope\\CalLog.txt"));
}

}  // namespace cal_log_file_test
