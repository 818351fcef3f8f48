// Deruduro's command line, titles and source cycle, and the program as processes against a
// scripted instrument: windows overlay each other until the cycle wraps and closes them.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <set>

#include "platform/os/named_mutex.h"
#include "testing/temp_root.h"
#include "tools/deruduro/program.h"
#include "tools/tests/tool_test_support.h"

namespace deruduro_program_test {
namespace {

TEST(DeruduroOptions, TheCommandLineIsSearchedInLowerCase) {
  const struct {
    const char* line;
    bool help, remove;
    const char* address;
    int source;
  } kCases[] = {
      {"", false, false, "lan[localhost]:inst0", -1},
      {"/remove", false, true, "lan[localhost]:inst0", -1},
      {"/address=LAN[10.1.2.3]:inst0 /x", false, false, "lan[10.1.2.3]:inst0", -1},
      {"/source=func2", false, false, "lan[localhost]:inst0", 5},
      {"SOURCE=CHAN4", false, false, "lan[localhost]:inst0", 3},
      {"/source=wmem3", false, false, "lan[localhost]:inst0", 10},
      {"/source=mem2", false, false, "lan[localhost]:inst0", -1},
      {"c:\\tools\\HELPERS\\x.txt", true, false, "lan[localhost]:inst0", -1},
  };
  for (const auto& c : kCases) {
    const deruduro::sOptions o = deruduro::ParseOptions(c.line);
    EXPECT_EQ(o.help, c.help) << c.line;
    EXPECT_EQ(o.remove, c.remove) << c.line;
    EXPECT_EQ(o.address, c.address) << c.line;
    EXPECT_EQ(o.forcedSource, c.source) << c.line;
  }
  EXPECT_EQ(deruduro::WindowTitle(0, "lan[localhost]:inst0"), "Deruduro - Channel 1");
  EXPECT_EQ(deruduro::WindowTitle(0, "lan[10.1.2.3]:inst0"), "Deruduro - Channel 1 on 10.1.2.3");
  EXPECT_EQ(deruduro::WindowTitle(9, "gpib0,7"), "Deruduro - Memory 2 on ");
  EXPECT_TRUE(deruduro::FourChannelModel("71255A"));
  EXPECT_FALSE(deruduro::FourChannelModel("71205A"));
}

// An instrument's display and measurement source.
class cDisplays : public deruduro::cInstrumentTalk {
 public:
  cDisplays(std::string source, std::set<std::string> on) : source_(source), on_(std::move(on)) {}
  void Send(const std::string&) override {}
  std::string Ask(const std::string& q) override {
    if (q == "MEAS:SOUR?") return source_;
    return on_.count(q.substr(0, q.find(':'))) ? "1" : "0";
  }

 private:
  std::string source_;
  std::set<std::string> on_;
};

TEST(DeruduroCycle, TheNextDisplayedSourceAfterTheMeasurementSource) {
  const struct {
    const char* source;
    std::set<std::string> on;
    bool four;
    int next;
    bool wrapped, displayed;
  } kCases[] = {
      {"CHAN1", {"CHAN1", "CHAN3"}, true, 2, false, true},
      {"CHAN3,CHAN1", {"CHAN1", "CHAN3"}, true, 0, true, true},
      {"WMEM4", {"CHAN1"}, true, 0, true, true},
      {"XYZ", {"FUNC2"}, true, 5, true, true},
      {"CHAN2", {"CHAN2", "CHAN3", "FUNC1"}, false, 4, false, true},
      {"CHAN1", {}, true, 0, true, false},
  };
  for (const auto& c : kCases) {
    cDisplays talk(c.source, c.on);
    bool wrapped = false, displayed = false;
    EXPECT_EQ(deruduro::NextSource(&talk, c.four, &wrapped, &displayed), c.next) << c.source;
    EXPECT_EQ(wrapped, c.wrapped) << c.source;
    EXPECT_EQ(displayed, c.displayed) << c.source;
  }
}

// The scripted instrument: channels 1 and 3 displayed, the measurement source follows
// ":MEAS:SOUR x;:WAV:SOUR x".
class cInstrument {
 public:
  std::optional<std::string> Answer(const std::string& line) {
    std::lock_guard<std::mutex> hold(lock_);
    if (line.rfind(":MEAS:SOUR ", 0) == 0) source_ = line.substr(11, line.find(';') - 11);
    if (line == "MODEL?") return std::string("71255A\n");
    if (line == "MEAS:SOUR?") return source_ + "\n";
    if (line == "CHAN1:DISP?" || line == "CHAN3:DISP?") return std::string("1\n");
    if (line.size() > 6 && line.compare(line.size() - 6, 6, ":DISP?") == 0) return std::string("0\n");
    if (line == "WAV:XUN?") return std::string("SECOND\n");
    if (line == "WAV:YUN?") return std::string("VOLT\n");
    if (line == ":MEAS:VPP?") return std::string("1.0E+00,0\n");
    if (line.find('?') != std::string::npos) return std::string("9.99999E+37,4\n");
    return std::nullopt;
  }

 private:
  std::mutex lock_;
  std::string source_ = "CHAN1";
};

class DeruduroProcess : public vantor::testing::TempRootTest {};

// How long a program waiting for the mutex is watched for not going on.
constexpr int kHeldWhileMs = 500;

TEST_F(DeruduroProcess, StartsOverlayUntilTheCycleWrapsAndClosesThem) {
  cInstrument instrument;
  tool_test::cScriptedPeer peer([&instrument](const std::string& l) { return instrument.Answer(l); });
  tool_test::PointSocketPortAt(peer.port());
  const std::string address = "/address=lan[127.0.0.1]:inst0";
  tool_test::cRunningTool first("deruduro", {address});
  ASSERT_TRUE(first.WaitOutput("V p-p =    1.0000 V")) << "the first start shows channel 3";
  tool_test::cRunningTool second("deruduro", {address});
  // The cycle wrapped to channel 1 and found channel 3's window: the off state closes it.
  const tool_test::sRun off = second.Finish();
  EXPECT_EQ(off.exitCode, 0);
  EXPECT_EQ(off.output.find("Deruduro - "), std::string::npos) << off.output;
  const tool_test::sRun closed = first.Finish();
  EXPECT_EQ(closed.exitCode, 0);
  EXPECT_NE(closed.output.find("Deruduro - Channel 3 on 127.0.0.1\n"), std::string::npos);
  tool_test::cRunningTool third("deruduro", {address});
  ASSERT_TRUE(third.WaitOutput("Deruduro - Channel 1 on 127.0.0.1\n"));
  third.Interrupt();
  EXPECT_EQ(third.Finish().exitCode, 0);
}

TEST_F(DeruduroProcess, ProcessesTakeTheMutexInTurn) {
  cInstrument instrument;
  tool_test::cScriptedPeer peer([&instrument](const std::string& l) { return instrument.Answer(l); });
  tool_test::PointSocketPortAt(peer.port());
  // This test is the other process: while it holds the mutex the program does not reach the
  // instrument; once it lets go the program measures and shows its window.
  auto mutex = plat::NamedMutex::Create("Global\\DeruduroGpibMutex", false);
  ASSERT_TRUE(mutex);
  ASSERT_EQ(mutex->Wait(0), WAIT_OBJECT_0);
  tool_test::cRunningTool tool("deruduro", {"/address=lan[127.0.0.1]:inst0", "source=chan1"});
  EXPECT_FALSE(tool.WaitOutput("Deruduro - ", kHeldWhileMs));
  EXPECT_TRUE(peer.Lines().empty());
  mutex->Release();
  ASSERT_TRUE(tool.WaitOutput("Deruduro - Channel 1 on 127.0.0.1\n"));
  // And now the program's own pass is over: the mutex is free again for this process.
  EXPECT_EQ(mutex->Wait(kHeldWhileMs), WAIT_OBJECT_0);
  mutex->Release();
  tool.Interrupt();
  EXPECT_EQ(tool.Finish().exitCode, 0);
}

TEST_F(DeruduroProcess, HelpAndAnUnreachableInstrument) {
  const tool_test::sRun help = tool_test::RunTool("deruduro", {"/address=x", "/HELP"});
  EXPECT_EQ(help.exitCode, 0);
  // The help box and nothing else: no connection was tried.
  EXPECT_EQ(help.output, "Deruduro\n" + deruduro::HelpText() + "\n");
  const tool_test::sRun failed = tool_test::RunTool("deruduro", {"/address=lan[]:inst0"});
  EXPECT_EQ(failed.exitCode, 1);
  EXPECT_NE(failed.output.find("(The error string is: \n\"invalid instrument address\".)"),
            std::string::npos)
      << failed.output;
}

}  // namespace
}  // namespace deruduro_program_test
