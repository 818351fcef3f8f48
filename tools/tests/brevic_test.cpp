// Brevic, the script runner: its arguments, and the program run as a process against a scripted
// instrument peer.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/os/root.h"
#include "testing/temp_root.h"
#include "tools/brevic/brevic_args.h"
#include "tools/brevic/brevic_run.h"
#include "tools/tests/tool_test_support.h"

namespace brevic_test {
namespace {

using tool_test::cScriptedPeer;

TEST(BrevicArguments, SettingsFromTheCommandLine) {
  // Each row holds a command line and the settings expected from it. The rows show that B.CMD is
  // taken as the script although x.txt comes first, that keywords match in either case, that
  // "12ab" reads as 12, and that FOREVERMORE works like FOREVER. Of two DVALUE arguments or two
  // addresses the first counts, while an empty NREPEAT= leaves the later nrepeat=3 in force.
  struct {
    const char* line;
    const char* script;  // "" none
    int32_t repeat;
    bool forever;
    const char* substitution;  // "" none
    int32_t timeout;
    bool window;
    const char* address;
  } const kCases[] = {
      {"a.gpb", "a.gpb", 1, false, "", 60, false, "lan[localhost]:inst0"},
      {"x.txt B.CMD c.gpb", "B.CMD", 1, false, "", 60, false, "lan[localhost]:inst0"},
      {"s.gpb NREPEAT=0", "s.gpb", 0, false, "", 60, false, "lan[localhost]:inst0"},
      {"s.gpb NREPEAT= nrepeat=3", "s.gpb", 3, false, "", 60, false, "lan[localhost]:inst0"},
      {"s.gpb NREPEAT=12ab", "s.gpb", 12, false, "", 60, false, "lan[localhost]:inst0"},
      {"s.gpb FOREVERMORE", "s.gpb", 1, true, "", 60, false, "lan[localhost]:inst0"},
      {"s.gpb DVALUE=Ab dvalue=7", "s.gpb", 1, false, "Ab", 60, false, "lan[localhost]:inst0"},
      {"s.gpb timeout=5 verbose", "s.gpb", 1, false, "", 5, true, "lan[localhost]:inst0"},
      {"s.gpb DEBUG gpib0,7 lan[x]:inst0", "s.gpb", 1, false, "", 60, true, "gpib0,7"},
      {"s.gpb  LAN[h]:inst0", "s.gpb", 1, false, "", 60, false, "LAN[h]:inst0"},
      {"FOREVER", "", 1, true, "", 60, false, "lan[localhost]:inst0"},
  };
  for (const auto& c : kCases) {
    const brevic::sRunSettings s = brevic::ParseRunSettings(brevic::SplitArguments(c.line));
    // An absent script and an empty one compare equal here, as "" in the table stands for none.
    EXPECT_EQ(s.script.value_or(""), c.script) << c.line;
    EXPECT_EQ(s.repeat, c.repeat) << c.line;
    EXPECT_EQ(s.forever, c.forever) << c.line;
    EXPECT_EQ(s.substitution.value_or(""), c.substitution) << c.line;
    EXPECT_EQ(s.timeoutSeconds, c.timeout) << c.line;
    EXPECT_EQ(s.window, c.window) << c.line;
    EXPECT_EQ(s.address, c.address) << c.line;
  }
}

// The inserted value is not searched again: with "%d" as the value, "%d%d" comes out unchanged
// instead of being expanded without end.
TEST(BrevicArguments, SubstitutionInsertsTheValueOncePerOriginalMark) {
  EXPECT_EQ(brevic::Substitute(":CHAN%d:DISP ON", "5"), ":CHAN5:DISP ON");
  EXPECT_EQ(brevic::Substitute("%d%d", "%d"), "%d%d");
  EXPECT_EQ(brevic::Substitute("a%d", ""), "a");
  EXPECT_EQ(brevic::Substitute("no mark", "5"), "no mark");
}

// Gives the tests a temporary root for their script files and a scripted instrument to talk to. A
// test starts the peer, directs the socket port to it, runs the tool as a process, and then checks
// its exit code, its output or the lines the peer received.
class BrevicRun : public vantor::testing::TempRootTest {
 protected:
  // Binary mode keeps "\r\n" and NUL bytes exactly as the test wrote them. Calls with the same
  // name overwrite the same file, so a run must finish before the next script is written.
  std::string Script(const std::string& text, const char* name = "s.gpb") {
    const std::string path = plat::RootPath(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // The lines the peer got after the connection's set-up (control query, *CLS, *IDN?).
  static std::vector<std::string> ScriptLines(cScriptedPeer& peer) {
    std::vector<std::string> got = peer.Lines();
    // Must match the number of set-up lines that NoPassSendsOnlyTheOpening expects. With three
    // lines or fewer the result is empty, which keeps the start iterator inside the vector.
    const size_t setUp = 3;
    return got.size() > setUp ? std::vector<std::string>(got.begin() + setUp, got.end())
                              : std::vector<std::string>{};
  }
  static std::optional<std::string> Instrument(const std::string& line) {
    if (line == "*IDN?") return std::string("VANTOR,SIM,0,1\n");
    // A definite-length block: one digit of length, then 4 data bytes, then the terminator. The
    // data bytes are line feeds themselves, so a reader that stopped at the first one would leave
    // the rest for the next reply.
    if (line == ":DATA?") return std::string("#14\n\n\n\n\n");
    return tool_test::OpcOnly(line);
  }
};

TEST_F(BrevicRun, CommentsAreSkippedAndEveryOtherLineIsSentAndAwaited) {
  cScriptedPeer peer(Instrument);
  // The port is known once the peer exists, and the tool must be started after this to reach it.
  tool_test::PointSocketPortAt(peer.port());
  const std::string script = Script("// comment\r\n# another\r\n\r\n:RUN\r\n");
  const tool_test::sRun run = tool_test::RunTool("brevic", {script, "lan[127.0.0.1]:inst0", "NREPEAT=2", "VERBOSE"});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  // The empty line is sent and counted like a command, while the two comments are not. Two lines
  // in two passes make the 4 commands reported, each followed by its own "*opc?".
  EXPECT_EQ(ScriptLines(peer),
            (std::vector<std::string>{"", "*opc?", ":RUN", "*opc?", "", "*opc?", ":RUN", "*opc?"}));
  // The text stops at the minutes because the seconds depend on how fast the run was.
  EXPECT_NE(run.output.find("4 commands issued\r\nScript completed successfully\r\nTotal Time 0 hours 0 minutes"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(peer.ControlLines(), (std::vector<std::string>{"DCL", "DCL", "DCL"}));
}

TEST_F(BrevicRun, NoPassSendsOnlyTheOpening) {
  cScriptedPeer peer(Instrument);
  tool_test::PointSocketPortAt(peer.port());
  const tool_test::sRun run =
      tool_test::RunTool("brevic", {Script(":RUN\n"), "lan[127.0.0.1]:inst0", "NREPEAT=0", "DEBUG"});
  EXPECT_EQ(run.exitCode, 0);
  // With zero passes the peer sees the connection's set-up and nothing of the script, yet the run
  // still counts as successful.
  EXPECT_EQ(peer.Lines(), (std::vector<std::string>{":SYSTem:COMMunicate:TCPip:CONTrol?", "*CLS", "*IDN?"}));
  EXPECT_NE(run.output.find(" \r\n0 commands issued\r\nScript completed successfully"), std::string::npos)
      << run.output;
}

TEST_F(BrevicRun, QueriesShowTheirReplyButNotABlock) {
  cScriptedPeer peer(Instrument);
  tool_test::PointSocketPortAt(peer.port());
  const tool_test::sRun run = tool_test::RunTool(
      "brevic", {Script("*IDN?\n:DATA?\n:CHAN%d:DISP ON\n"), "lan[127.0.0.1]:inst0", "VERBOSE", "DVALUE=5"});
  EXPECT_EQ(run.exitCode, 0);
  // ":DATA?" is followed directly by the next command, which shows that its block reply was read
  // but not printed. The last line also shows DVALUE replacing the mark before the line is echoed.
  EXPECT_NE(run.output.find("*IDN?\r\n>>> VANTOR,SIM,0,1\r\n:DATA?\r\n:CHAN5:DISP ON\r\n"),
            std::string::npos)
      << run.output;
}

TEST_F(BrevicRun, FailuresEndTheRunWithItsReasonAndExitOne) {
  cScriptedPeer peer(Instrument);
  tool_test::PointSocketPortAt(peer.port());
  struct {
    std::string script;
    std::vector<std::string> extra;
    const char* shown;
  } const kCases[] = {
      // A line of 128 characters no longer ends the pass as if the file ended there.
      {":RUN\n" + std::string(128, 'a') + "\n:STOP\n", {},
       "Line 2 is longer than 127 characters\r\n1 commands issued\r\nScript execution failed"},
      // 60 marks of a 100,000-character value: beyond the longest message.
      {":RUN" + [] { std::string m; for (int i = 0; i < 60; ++i) m += "%d"; return m; }() + "\n",
       {"DVALUE=" + std::string(100000, '9')},
       "Line 1 is too long after substitution\r\n0 commands issued\r\nScript execution failed"},
  };
  for (const auto& c : kCases) {
    std::vector<std::string> args = {Script(c.script), "lan[127.0.0.1]:inst0", "VERBOSE"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const tool_test::sRun run = tool_test::RunTool("brevic", args);
    EXPECT_EQ(run.exitCode, 1) << c.shown;
    // The message is cut to 400 characters because the output may contain very long lines.
    EXPECT_NE(run.output.find(c.shown), std::string::npos) << run.output.substr(0, 400);
  }
  // No instrument, no script, no script argument.
  EXPECT_EQ(tool_test::RunTool("brevic", {Script(":RUN\n"), "GPIB0::3::INSTR"}).exitCode, 1);
  EXPECT_EQ(tool_test::RunTool("brevic", {plat::RootPath("missing.gpb"), "lan[127.0.0.1]:inst0"}).exitCode, 1);
  const tool_test::sRun usage = tool_test::RunTool("brevic", {"VERBOSE"});
  // A missing script argument prints the usage and gives -1, distinct from the 1 of a run that
  // started and failed.
  EXPECT_EQ(usage.exitCode, -1);
  EXPECT_NE(usage.output.find("<script>.gpb \t Script Filename (required)"), std::string::npos);
}

TEST_F(BrevicRun, OddScriptsAndArgumentsRunOrFailCleanly) {
  cScriptedPeer peer(Instrument);
  tool_test::PointSocketPortAt(peer.port());
  // NUL bytes inside a line, no final line feed.
  std::string nul = ":RUN";
  // Appended as a character, since a string literal with an embedded NUL would be cut there when
  // converted to std::string.
  nul += '\0';
  nul += "X\n:STOP";
  tool_test::sRun run = tool_test::RunTool("brevic", {Script(nul), "lan[127.0.0.1]:inst0", "VERBOSE"});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  // The line with the NUL counts as one command, and ":STOP" counts although no line feed ends it.
  EXPECT_NE(run.output.find("2 commands issued"), std::string::npos) << run.output;
  // Ten megabytes of comments: read through, nothing sent.
  std::string big;
  while (big.size() < 10u << 20) big += "# a comment line of the script\n";
  // The one command stands after the comments, so a count of 1 proves that the file was read to
  // its end. The name also exercises the .cmd extension.
  run = tool_test::RunTool("brevic", {Script(big + ":RUN\n", "big.cmd"), "lan[127.0.0.1]:inst0", "VERBOSE"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.output.find("1 commands issued"), std::string::npos);
  // Binary bytes and a long argument beside the script.
  run = tool_test::RunTool("brevic", {Script(":RUN\n"), "lan[127.0.0.1]:inst0", "\x01\xff\x7f",
                                      std::string(100000, 'A')});
  // Arguments that match no setting do not stop the run, whatever their bytes or length.
  EXPECT_EQ(run.exitCode, 0);
}

TEST_F(BrevicRun, AnInstrumentThatNeverCompletesFailsAfterTheTimeOut) {
  // Answers the identification so that set-up succeeds, then leaves the completion query after
  // ":RUN" without a reply. That command was already sent and is counted; ":STOP" is not reached.
  // TIMEOUT=1 replaces the default of 60 seconds to keep the test short.
  cScriptedPeer peer([](const std::string& line) -> std::optional<std::string> {
    if (line == "*IDN?") return std::string("X\n");
    return std::nullopt;
  });
  tool_test::PointSocketPortAt(peer.port());
  const tool_test::sRun run = tool_test::RunTool(
      "brevic", {Script(":RUN\n:STOP\n"), "lan[127.0.0.1]:inst0", "VERBOSE", "TIMEOUT=1"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.output.find("1 commands issued\r\nScript execution failed"), std::string::npos)
      << run.output;
}

TEST_F(BrevicRun, CancelDuringAnEndlessRunStopsAfterTheLineInProgress) {
  cScriptedPeer peer(Instrument);
  tool_test::PointSocketPortAt(peer.port());
  // Started in the background, because a FOREVER run does not end by itself and the test must act
  // while it is going.
  tool_test::cRunningTool tool("brevic", {Script(":RUN\n"), "lan[127.0.0.1]:inst0", "FOREVER", "VERBOSE"});
  // Two echoed lines prove that the run is past set-up and repeating, so the interrupt falls
  // inside the loop.
  ASSERT_TRUE(tool.WaitOutput(":RUN\r\n:RUN\r\n"));
  tool.Interrupt();
  const tool_test::sRun run = tool.Finish();
  EXPECT_EQ(run.exitCode, 0);
  // The count is left out of the search since it depends on timing. A cancelled run ends with exit
  // code 0.
  EXPECT_NE(run.output.find("commands issued\r\nScript cancelled by user"), std::string::npos)
      << run.output.substr(run.output.size() > 300 ? run.output.size() - 300 : 0);
}

}  // namespace
}  // namespace brevic_test
