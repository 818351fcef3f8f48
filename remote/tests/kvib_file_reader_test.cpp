// Command files at the instrument: what the reader keeps of a file's lines, and what the command
// dialog's steps run through the internal session for a typed line and for a whole file.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/user_messages.h"
#include "remote/kvib_file_reader.h"
#include "testing/temp_root.h"

namespace {

// The same file under two names: the path below the scratch root for writing it, and the
// instrument path the reader opens.
constexpr char kHostFile[] = "drives/c/scope/data/cmds.txt";
constexpr char kFile[] = "C:\\scope\\data\\cmds.txt";

// Kept outside the recorder because ownership of that object moves to
// InstallUserMessageNeighbours; SetUp empties it for the next test.
std::vector<int32_t> g_kvibShown;
class cKvibShownRecorder : public cUserMessageNeighbours {
 public:
  void ReportShownMessage(int32_t n) override { g_kvibShown.push_back(n); }
};

class KvibFiles : public vantor::testing::TempRootTest {
 protected:
  void SetUp() override {
    InitUserMessages();
    g_kvibShown.clear();
    InstallUserMessageNeighbours(std::make_unique<cKvibShownRecorder>());
  }
  void TearDown() override { InstallUserMessageNeighbours(nullptr); }
  // Writes the contents, reads them back through a new reader and returns the lines it kept.
  std::vector<std::string> Lines(const std::string& contents) {
    root.WriteFile(kHostFile, contents);
    cKvibFileReader reader(kFile);
    EXPECT_EQ(reader.GetError(), 0);
    std::vector<std::string> lines;
    for (int32_t i = 0; i < reader.GetLineCount(); ++i) lines.push_back(reader.GetLine(i));
    return lines;
  }
};

// Line ends, carriage returns included, are stripped, and lines then shorter than two characters
// are dropped. A line holds at most 255 characters: of 300, the remaining 45 are discarded and do
// not become a line of their own.
TEST_F(KvibFiles, TheReaderKeepsLinesOfTwoCharactersOrMore) {
  using Lines_ = std::vector<std::string>;
  struct Case {
    const char* what;
    std::string contents;
    Lines_ lines;
  } cases[] = {
      {"plain", "*rst // reset\n:acq:mode rtim\n", {"*rst // reset", ":acq:mode rtim"}},
      {"empty and one-character lines", "\nx\n*cls\n\n", {"*cls"}},
      {"carriage returns", "*rst\r\n*cls\r\n", {"*rst", "*cls"}},
      {"no line end at the end", "*rst", {"*rst"}},
      {"a long line is cut and the next is read",
       std::string(300, 'a') + "\n*cls\n", {std::string(255, 'a'), "*cls"}},
      {"binary bytes stay bytes", std::string("\x01\xFF\x7F\n", 4), {std::string("\x01\xFF\x7F", 3)}},
      {"an empty file", "", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Lines(c.contents), c.lines) << c.what;
}

TEST_F(KvibFiles, AMissingFileShowsMessage105) {
  cKvibFileReader reader("C:\\scope\\data\\none.txt");
  EXPECT_EQ(reader.GetError(), 105);
  EXPECT_EQ(reader.GetLineCount(), 0);
  // The constructor itself shows the message, once; asking for the error or the line count shows
  // nothing more.
  EXPECT_EQ(g_kvibShown, std::vector<int32_t>{105});
  EXPECT_THROW(reader.GetLine(0), std::out_of_range);
  // A host path without a drive letter gets the same error as a missing file.
  cKvibFileReader outside("/etc/passwd");
  EXPECT_EQ(outside.GetError(), 105);
}

TEST_F(KvibFiles, FileLinesRunUntilTheFirstError) {
  root.WriteFile(kHostFile, "*rst // reset\n// comment\n:bad\n:acq:mode rtim\n");
  cKvibFileReader reader(kFile);
  std::vector<std::string> run;
  // Stands in for the session: it records each command and answers an error query by looking at
  // the command sent just before it. The size test keeps run.size() - 2 from wrapping below zero.
  const auto execute = [&](const std::string& command) -> std::string {
    run.push_back(command);
    if (command == ":SYST:ERR? STRING;")
      return run.size() >= 2 && run[run.size() - 2] == ":bad;\n" ? "-113,\"Undefined header\""
                                                                 : "0,\"No error\"";
    return "";
  };
  EXPECT_EQ(RunKvibFile(execute, reader), "line 3: -113,\"Undefined header\"");
  // The error queue is cleared first, then an error query follows each command. The trailing
  // comment is cut from "*rst // reset" but the blank before it stays, giving "*rst ;". The line
  // after the failing one is never sent.
  const std::vector<std::string> expected = {"*cls;", "*rst ;\n", ":SYST:ERR? STRING;",
                                             ":bad;\n", ":SYST:ERR? STRING;"};
  EXPECT_EQ(run, expected);
}

TEST_F(KvibFiles, ATypedLineRunsAfterTheErrorQueueIsCleared) {
  std::vector<std::string> run;
  const auto execute = [&](const std::string& command) -> std::string {
    run.push_back(command);
    // The mode reply is given for this exact text, so receiving it proves that the header switch
    // and the query went out as one command.
    return command == ":syst:head on;:acq:mode?;" ? ":ACQ:MODE RTIM" : "0,\"No error\"";
  };
  std::string reply, error;
  // The first flag puts the header switch in front of the command; the second asks for the error
  // afterwards. With the second off, the error text comes back empty.
  RunKvibLine(execute, ":acq:mode?", true, false, &reply, &error);
  EXPECT_EQ(reply, ":ACQ:MODE RTIM");
  EXPECT_EQ(error, "");
  EXPECT_EQ(run.front(), "*cls;");
  // Emptied so that the full comparison below covers the second call alone.
  run.clear();
  RunKvibLine(execute, ":acq:mode?", false, true, &reply, &error);
  const std::vector<std::string> expected = {"*cls;", ":acq:mode?;", ":syst:err? string;;"};
  EXPECT_EQ(run, expected);
  EXPECT_EQ(error, "0,\"No error\"");
}

}  // namespace
