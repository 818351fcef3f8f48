// The live simulated instrument under remote traffic no client should send: a client that leaves
// with its queries still queued, binary junk, megabyte lines, huge numbers, unterminated strings
// and blocks, thousands of chained units, every header of the command set with random parameters,
// and clients that vanish mid-reply. The instrument serves the next client once what the departed
// clients sent has run. One started instrument serves every test of the file.
#include <poll.h>
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/tests/vantor_process.h"
#include "fuzz/cmd_fuzz_input.h"
#include "remote/commands/command_rows.h"
#include "testing/temp_root.h"

namespace remote_traffic_test {

using vantor::testing::FreePort;
using vantor::testing::LanClient;
using vantor::testing::SimControl;
using vantor::testing::Vantor;

// How long the next client's first query may wait for its answer; only a stalled instrument
// reaches it.
constexpr int kFirstTryMs = 2000;
// What departed clients sent runs before the next client is served: the hostile traffic's rest
// takes about a minute under the sanitizers. A bound that only ends a hung session.
constexpr int kDepartedWorkMs = 300000;
constexpr const char* kIdnStart = "Corvane Technologies,";

class RemoteTrafficTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = new vantor::testing::TempRoot();
    std::filesystem::create_directories(root_->Host("drives/c/scope"));
    port_ = FreePort();
    root_->WriteFile("platform.conf", vantor::testing::SimProfile(port_));
    program_ = new Vantor({});
    if (!program_->WaitRunning()) return;
    SimControl sim(*program_);
    // Records come in before the first query.
    if (sim.Reached()) sim.WaitForRecords(sim.Records().completed + 1);
  }
  static void TearDownTestSuite() {
    if (program_ && !program_->HasEnded()) {
      program_->Signal(SIGTERM);
      EXPECT_EQ(program_->Wait(), 0) << program_->ErrorText();
    }
    delete program_;
    program_ = nullptr;
    delete root_;
    root_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(program_ && !program_->HasEnded()) << (program_ ? program_->ErrorText() : "");
  }

  // A new client asks *IDN? once: the answer comes within `withinMs`.
  static void ExpectServed(int withinMs) {
    LanClient next(port_, *program_);
    ASSERT_TRUE(next.Connected());
    ASSERT_TRUE(next.Send("*IDN?\n"));
    const std::string idn = next.ReadLine(withinMs);
    EXPECT_EQ(idn.rfind(kIdnStart, 0), 0u) << "answered \"" << idn << "\"\n"
                                           << program_->ErrorText();
  }

  static vantor::testing::TempRoot* root_;
  static Vantor* program_;
  static int port_;
};

vantor::testing::TempRoot* RemoteTrafficTest::root_ = nullptr;
Vantor* RemoteTrafficTest::program_ = nullptr;
int RemoteTrafficTest::port_ = 0;

// A client sets a slow timebase, then queues three measurements and a status-mask change and
// leaves while the first measurement waits for its record: each measurement's wait ends (nobody
// reads its answer), the mask change still runs, and the next client is served at once (it used
// to wait for all three measurements; then the queued change was dropped with them).
TEST_F(RemoteTrafficTest, WhatADepartedClientQueuedRunsWithoutWaitingForRecords) {
  {
    LanClient departing(port_, *program_);
    ASSERT_TRUE(departing.Connected());
    ASSERT_TRUE(departing.Send("*ESE 0;:TIM:SCAL 1.e5;*OPC?\n"));
    ASSERT_EQ(departing.ReadLine(), "1") << program_->ErrorText();
    ASSERT_TRUE(departing.Send(":MEAS:VPP? CHAN1\n:MEAS:VPP? CHAN1\n:MEAS:VPP? CHAN1\n*ESE 36\n"));
  }
  LanClient next(port_, *program_);
  ASSERT_TRUE(next.Connected());
  ASSERT_TRUE(next.Send("*ESE?\n"));
  EXPECT_EQ(next.ReadLine(), "+36") << program_->ErrorText();
  ASSERT_TRUE(next.Send(":TIM:SCAL 200E-6;*OPC?\n"));
  EXPECT_EQ(next.ReadLine(), "1");
}

// The hostile messages, from the seed.
class HostileTraffic {
 public:
  explicit HostileTraffic(uint32_t seed) : random_(seed) {}

  // Binary junk (every byte value, newlines among them).
  std::vector<std::string> Junk(int count) {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) {
      std::string m(Pick(1, 300), '\0');
      for (char& c : m) c = static_cast<char>(Pick(0, 255));
      out.push_back(m + "\n");
    }
    return out;
  }
  // Lines of a megabyte: digits after a header, and printable text.
  std::vector<std::string> MegabyteLines() {
    constexpr size_t kMegabyte = 1 << 20;
    std::string digits(kMegabyte, '9'), text(kMegabyte, ' ');
    for (char& c : text) c = static_cast<char>(Pick(' ', '~'));
    return {"*ESE " + digits + "\n", text + "\n", ":TIM:SCAL " + digits + "\n"};
  }
  // Numbers far beyond any range and any double.
  std::vector<std::string> HugeNumbers(int count) {
    std::vector<std::string> out;
    const char* headers[] = {"*ESE ", "*SRE ", ":TIM:SCAL ", ":TIM:POS ", "*RCL ", ":CHAN1:SCAL "};
    for (int i = 0; i < count; ++i) {
      std::string number;
      switch (Pick(0, 4)) {
        case 0: number = std::string(Pick(20, 4000), '9'); break;
        case 1: number = "1e" + std::to_string(Pick(-400000, 400000)); break;
        case 2: number = "-" + std::string(Pick(300, 400), '7') + ".5e-" + std::to_string(Pick(300, 9999)); break;
        case 3: number = "#H" + std::string(Pick(9, 400), 'F'); break;
        default: number = "#B" + std::string(Pick(33, 4000), '1'); break;
      }
      out.push_back(headers[Pick(0, 5)] + number + "\n");
    }
    return out;
  }
  // Strings without their closing quote.
  std::vector<std::string> UnterminatedStrings(int count) {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) {
      const char quote = Pick(0, 1) ? '"' : '\'';
      out.push_back(std::string(":DISP:TEXT ") + quote + std::string(Pick(0, 2000), 'x') + "\n");
    }
    return out;
  }
  // One message of thousands of units.
  std::vector<std::string> ChainedUnits() {
    std::string sets, queries;
    for (int i = 0; i < 5000; ++i) sets += "*ESE " + std::to_string(i % 256) + ";";
    for (int i = 0; i < 2000; ++i) queries += ":TIM:SCAL?;";
    return {sets + "*ESE?\n", queries + "*OPC?\n"};
  }
  // Every header of the command set, its query and its command with a random parameter.
  std::vector<std::string> EveryHeader() {
    std::vector<std::string> out;
    for (const sCommandRow& row : CommandRows()) {
      const std::string header = cmd_fuzz::HeaderOf(row, static_cast<uint8_t>(Pick(0, 255)));
      if (row.forms & kQ) out.push_back(header + "?\n");
      if (row.forms & kC) out.push_back(header + Parameter(row) + "\n");
    }
    return out;
  }
  // Blocks that never end: a definite block announcing a gigabyte, an indefinite one without its
  // end.
  std::vector<std::string> UnterminatedBlocks() {
    return {":SYST:SET #9999999999" + std::string(Pick(1, 5000), 'b') + "\n",
            ":SYST:SET #0" + std::string(Pick(1, 5000), 'b')};
  }

 private:
  int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  // Nothing, a number of any size, a keyword of the row's, a word any command knows, a string or
  // printable junk.
  std::string Parameter(const sCommandRow& row) {
    switch (Pick(0, 5)) {
      case 0: return "";
      case 1: return " " + std::to_string(Pick(-1000000, 1000000)) + "e" + std::to_string(Pick(-40, 40));
      case 2:
        if (row.param && std::isalpha(static_cast<unsigned char>(row.param[0]))) {
          const std::string words = row.param;
          std::vector<std::string> keywords;
          for (size_t at = 0; at < words.size();) {
            const size_t end = std::min(words.find(',', at), words.size());
            const std::string item = words.substr(at, end - at);
            const size_t first = item.find_first_not_of(' ');
            if (first != std::string::npos) keywords.push_back(item.substr(first, item.find(' ', first) - first));
            at = end + 1;
          }
          if (!keywords.empty()) return " " + keywords[static_cast<size_t>(Pick(0, static_cast<int>(keywords.size()) - 1))];
        }
        return " ON";
      case 3: {
        const char* words[] = {" OFF", " MIN", " MAX", " CHAN1", " CHAN5", " FUNC1", " WMEM4", " 0,0,0"};
        return words[Pick(0, 7)];
      }
      case 4: return " \"" + std::string(Pick(0, 80), 'q') + "\"";
      default: {
        std::string text(Pick(1, 60), ' ');
        for (char& c : text) c = static_cast<char>(Pick(' ', '~'));
        return " " + text;
      }
    }
  }

  std::mt19937 random_;
};

// The hostile messages on one connection, with the replies read and dropped, then blocks that
// never end and a departure; clients that vanish mid-reply; then the next client is served once
// their traffic has run. The seed is printed; VANTOR_HOSTILE_SEED runs another one (or "random" a random
// one). The default seed is one that once left the next client unanswered: the traffic left a
// measurement waiting for a record while the client left with megabytes still unread behind a
// full input ring, so its end of connection was never seen.
TEST_F(RemoteTrafficTest, HostileTrafficLeavesTheInstrumentServing) {
  constexpr uint32_t kDefaultSeed = 4024184051u;
  uint32_t seed = kDefaultSeed;
  if (const char* given = std::getenv("VANTOR_HOSTILE_SEED")) {
    seed = std::string(given) == "random" ? static_cast<uint32_t>(std::random_device{}())
                                          : static_cast<uint32_t>(std::strtoul(given, nullptr, 0));
  }
  std::printf("hostile traffic seed %u (VANTOR_HOSTILE_SEED repeats it)\n", seed);
  RecordProperty("seed", std::to_string(seed));
  HostileTraffic traffic(seed);

  std::vector<std::string> messages;
  for (auto part : {traffic.Junk(500), traffic.MegabyteLines(), traffic.HugeNumbers(100),
                    traffic.UnterminatedStrings(60), traffic.ChainedUnits(), traffic.EveryHeader()})
    messages.insert(messages.end(), part.begin(), part.end());
  std::shuffle(messages.begin(), messages.end(), std::mt19937(seed));
  {
    LanClient hostile(port_, *program_);
    ASSERT_TRUE(hostile.Connected());
    // Replies are read while the messages go out, so that neither side waits for the other.
    constexpr const char* kMarker = "*CLS;*ESE 77;*ESE?\n";
    bool marked = false;
    std::thread reader([&] { marked = hostile.SkipThrough("\n+77\n"); });
    for (const std::string& m : messages) ASSERT_TRUE(hostile.Send(m));
    ASSERT_TRUE(hostile.Send(kMarker));
    reader.join();
    // Random bytes may open a block that swallows what follows, the marker too: the rest then
    // runs after the departure below.
    if (!marked) std::printf("the marker was not answered: the rest runs after the departure\n");
    for (const std::string& m : traffic.UnterminatedBlocks()) ASSERT_TRUE(hostile.Send(m));
  }
  // Clients that ask for long replies and vanish: at once with a reset, after a few bytes, or
  // with an orderly close.
  for (int i = 0; i < 12; ++i) {
    LanClient vanishing(port_, *program_);
    ASSERT_TRUE(vanishing.Connected());
    ASSERT_TRUE(vanishing.Send(i % 2 ? "*LRN?\n" : ":WAV:DATA?\n:SYST:SET?\n*LRN?\n"));
    if (i % 3 == 1) vanishing.ReadLine(kFirstTryMs);
    if (i % 3 == 0) vanishing.Abort();
  }
  // Their queries ran too (for what they change), with nobody to answer; then the next client is
  // served.
  ExpectServed(kDepartedWorkMs);
}

}  // namespace remote_traffic_test
