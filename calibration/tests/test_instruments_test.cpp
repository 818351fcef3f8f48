// The laboratory instruments against a scripted instrument behind a gateway on loopback: what
// each operation sends, and how it reads the replies.
#include "calibration/test_instruments.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/instrument_io.h"
#include "platform/os/clock.h"
#include "platform/os/config.h"

namespace {

// A gateway with one instrument behind it: it records every line it gets and answers each read
// request with the next scripted reply (a connection closed instead when the script has none).
class ScriptedInstrument {
 public:
  // The zero port in the cleared address lets the kernel pick a free one, which is read back and
  // published in the configuration, so the instrument must be built before the session that is to
  // reach it opens. Listening starts before the thread, so an early client waits in the backlog.
  explicit ScriptedInstrument(std::deque<std::string> replies) : replies_(std::move(replies)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listener_, 1);
    socklen_t size = sizeof a;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &size);
    plat::config::Set("instruments.gateway_port", std::to_string(ntohs(a.sin_port)));
    server_ = std::thread([this] { Serve(); });
  }
  // Shutting the listener down wakes a Serve still blocked in accept, so the join ends even when
  // no client came. A connected client has to close first, which is why the tests declare the
  // instrument before the device.
  ~ScriptedInstrument() {
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    AwaitClose();
  }
  // Returns once the instrument's connection has closed and every line it got is recorded.
  void AwaitClose() {
    // The destructor calls this again after a test has; joinable is false by then, and joining
    // twice would throw.
    if (server_.joinable()) server_.join();
  }
  // The lines the instrument got, without the gateway's own.
  std::vector<std::string> Commands() {
    std::lock_guard<std::mutex> lock(m_);
    std::vector<std::string> out;
    for (const std::string& l : lines_)
      if (l.rfind("++", 0) != 0) out.push_back(l);
    return out;
  }
  std::vector<std::string> AllLines() {
    std::lock_guard<std::mutex> lock(m_);
    return lines_;
  }

 private:
  // Serves one connection, reading byte by byte so that lines split or merged by TCP come out
  // whole. Each line is stored before any reply is sent, so once a client has its answer, Commands
  // holds everything up to that read.
  void Serve() {
    const int c = ::accept(listener_, nullptr, nullptr);
    if (c < 0) return;
    std::string line;
    char ch;
    while (::read(c, &ch, 1) == 1) {
      if (ch != '\n') {
        line += ch;
        continue;
      }
      {
        std::lock_guard<std::mutex> lock(m_);
        lines_.push_back(line + "\n");
      }
      // Only the gateway's read request draws a reply; a query such as IMP? is merely recorded. An
      // empty script closes the connection, which the client sees as end of stream.
      if (line == "++read eoi") {
        if (replies_.empty()) break;
        const std::string r = replies_.front() + "\n";
        replies_.pop_front();
        ::send(c, r.data(), r.size(), MSG_NOSIGNAL);
      }
      line.clear();
    }
    ::close(c);
  }

  int listener_ = -1;
  std::thread server_;
  std::mutex m_;
  std::deque<std::string> replies_;
  std::vector<std::string> lines_;
};

// The source's settling waits pass at once: a helper moves the virtual clock on whenever a
// thread waits on it.
class SettleAtOnce {
 public:
  SettleAtOnce()
      : pusher_([this] {
          // The wait is bounded by kPollMs, so the loop gets back to done_ when nothing blocks and
          // the destructor's join can return.
          while (!done_)
            if (plat::clock::VirtualClock::AwaitBlocked(1, kPollMs)) clock_.Advance(kStepMs);
        }) {}
  ~SettleAtOnce() {
    done_ = true;
    pusher_.join();
  }

 private:
  static constexpr uint32_t kPollMs = 20;
  static constexpr uint64_t kStepMs = 100;
  plat::clock::VirtualClock clock_;
  std::atomic<bool> done_{false};
  // Declared last, because members are built in declaration order: the thread uses clock_ and
  // done_ at once, so both must exist before it starts.
  std::thread pusher_;
};

class TestInstruments : public ::testing::Test {
 protected:
  SettleAtOnce settle;
};

// Bus address 30 passes and 31 fails; an empty host, a space in the host and trailing characters
// fail too. The other fields of a rejected case are fillers that the loop skips.
TEST_F(TestInstruments, AddressesOfEachForm) {
  EXPECT_STREQ(cTIOLDevice("gw", 7).Address(), "lan[gw]:kvib,7");
  EXPECT_STREQ(c52807a("COM1").Address(), "COM1");
  struct Case {
    const char* address;
    bool valid, serial;
    const char* host;
    int32_t bus;
  } cases[] = {
      {"lan[gw]:kvib,7", true, false, "gw", 7},   {"lan[10.0.0.2]:kvib,30", true, false, "10.0.0.2", 30},
      {"lan[gw]:kvib,31", false, false, "", 0},    {"lan[]:kvib,1", false, false, "", 0},
      {"lan[gw]:kvib,", false, false, "", 0},      {"lan[gw]:kvib,1x", false, false, "", 0},
      {"lan[g w]:kvib,1", false, false, "", 0},    {"gpib0,7", false, false, "", 0},
      {"COM1", true, true, "/dev/ttyS0", 0},       {"COM0", false, false, "", 0},
      {"COM12", false, false, "", 0},              {"", false, false, "", 0},
  };
  for (const Case& c : cases) {
    plat::instio::sInstrumentAddress a;
    ASSERT_EQ(plat::instio::ParseInstrumentAddress(c.address, &a), c.valid) << c.address;
    if (!c.valid) continue;
    EXPECT_EQ(a.serial, c.serial) << c.address;
    EXPECT_EQ(a.host, c.host) << c.address;
    EXPECT_EQ(a.busAddress, c.bus) << c.address;
  }
  EXPECT_EQ(plat::instio::OpenSession("gpib0,7"), 0);
}

// Six lines are the least expected: two gateway lines whose text is not checked, the address, two
// commands and the closing ++loc. The inner scope destroys the sweeper, and AwaitClose makes sure
// its last line is recorded.
TEST_F(TestInstruments, OpeningSelectsTheInstrumentBehindTheGateway) {
  ScriptedInstrument instrument({});
  {
    c47159b sweeper("127.0.0.1", 7);
    ASSERT_EQ(sweeper.Open(), 1);
    EXPECT_EQ(sweeper.IsOpen(), 1);
    sweeper.SetFrequency(2.5);
    sweeper.SetOutput(0);
  }
  instrument.AwaitClose();
  const std::vector<std::string> lines = instrument.AllLines();
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[2], "++addr 7\n");
  EXPECT_EQ(lines[3], ":FREQ 2.500000 GHz\n");
  EXPECT_EQ(lines[4], ":OUTPUT:STATE OFF\n");
  EXPECT_EQ(lines.back(), "++loc\n") << "the instrument goes back to its panel on close";
}

// The one scripted reply answers the query after the accepted impedance. The final comparison
// covers everything since opening, so it would also reveal a command from a refused call.
TEST_F(TestInstruments, TheSourceRefusesWhatItCannotDoWithoutSendingIt) {
  ScriptedInstrument instrument({"0"});
  c6719a source("127.0.0.1", 5);
  ASSERT_EQ(source.Open(), 1);
  float readback = 1.0f;
  EXPECT_EQ(source.SetImpedance(75), 0);
  EXPECT_EQ(source.SetVoltage(11.0f, &readback), 0);
  EXPECT_EQ(source.SetLevels(10.5f, 0.0f), 0);
  EXPECT_TRUE(instrument.Commands().empty());
  EXPECT_EQ(source.SetImpedance(0), 1);
  EXPECT_EQ(instrument.Commands(),
            (std::vector<std::string>{"IMP 0\n", "END ON\n", "IMP?\n"}));
}

// The reply 1.500005 is off by 5e-6 and passes, 1.50002 is off by 2e-5 and fails, so the tolerance
// lies between them. Each case needs its own instrument, since Serve takes a single connection.
TEST_F(TestInstruments, AVoltageCountsOnlyWhenItsReadBackAgrees) {
  struct Case {
    const char* reply;
    int32_t result;
  } cases[] = {{"1.5", 1}, {"1.50002", 0}, {"volts", 0}, {"1.500005", 1}};
  for (const Case& c : cases) {
    ScriptedInstrument instrument({c.reply});
    c6719a source("127.0.0.1", 5);
    ASSERT_EQ(source.Open(), 1);
    float readback = 0.0f;
    EXPECT_EQ(source.SetVoltage(1.5f, &readback), c.result) << c.reply;
    EXPECT_EQ(instrument.Commands(),
              (std::vector<std::string>{"APPLY DCV 1.5\n", "END ON\n", "OUTPUT?\n"}));
  }
}

// A difference of 2.0 around 0.5 puts the low side at 0.5 - 1.0 = -0.5 and the high side at 0.5 +
// 1.0 = 1.5. The replies alternate between channel and voltage, and 1.5 - (-0.5) gives the
// measured 2.0. The high side is set last and so stays selected.
TEST_F(TestInstruments, TheDifferentialSourceSplitsAroundTheCommonLevel) {
  ScriptedInstrument instrument({"0", "-0.5", "100", "1.5"});
  cDiffSrc source("127.0.0.1", 5);
  ASSERT_EQ(source.Open(), 1);
  float measured = 0.0f;
  EXPECT_EQ(source.SetDifferential(2.0f, 0.5f, &measured), 1);
  EXPECT_FLOAT_EQ(measured, 2.0f);
  EXPECT_EQ(instrument.Commands(),
            (std::vector<std::string>{"USE 0\n", "END ON\n", "USE?\n", "APPLY DCV -0.5\n",
                                      "END ON\n", "OUTPUT?\n", "USE 100\n", "END ON\n", "USE?\n",
                                      "APPLY DCV 1.5\n", "END ON\n", "OUTPUT?\n"}));
  int32_t channel = -1;
  source.GetChannel(&channel);
  EXPECT_EQ(channel, cDiffSrc::kHighChannel);
}

// One trailing carriage return is tolerated on both replies, but a trailing space or further text
// is not.
TEST_F(TestInstruments, TheSelfTestWantsExactlyItsNameAndPass) {
  struct Case {
    const char* id;
    const char* test;
    int32_t result;
  } cases[] = {{"KV6719", "PASS", 1},      {"KV6719\r", "PASS\r", 1},
               {"KV6719", "PASSED", 0},    {"KV6719", "PASS ", 0},
               {"KV6718", "PASS", 0},      {"KV6719 rev B", "PASS", 0}};
  for (const Case& c : cases) {
    ScriptedInstrument instrument({c.id, c.test});
    c6719a source("127.0.0.1", 5);
    ASSERT_EQ(source.Open(), 1);
    EXPECT_EQ(source.SelfTest(), c.result) << c.id << " / " << c.test;
  }
}

// Both queries fit 100 + 10 x the second argument + the channel: (3, 1) gives 113 and (4, 0) gives
// 104.
TEST_F(TestInstruments, MeasurementsAskTheirQueriesAndReadNumbers) {
  ScriptedInstrument instrument({"2.25", "oops"});
  c52998a unit("127.0.0.1", 9);
  ASSERT_EQ(unit.Open(), 1);
  EXPECT_FLOAT_EQ(unit.MeasureChannelVolts(3, 1), 2.25f);
  EXPECT_FLOAT_EQ(unit.MeasureChannelVolts(4, 0), 0.0f) << "a reply that is not a number";
  const std::vector<std::string> lines = instrument.AllLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "++clr\n"), lines.end());
  const std::vector<std::string> commands = instrument.Commands();
  EXPECT_EQ(commands[0], "MEAS:VOLT:DC? AUTO,DEF,(@113)\n");
  EXPECT_EQ(commands[1], "MEAS:VOLT:DC? AUTO,DEF,(@104)\n");
  cPWM553A closed("127.0.0.1", 9);
  EXPECT_EQ(closed.MeasurePower(-10.0), 0.0) << "a closed session answers nothing";
}

// The reply is a 1 and 399 zeros. Its first 255 characters are a 1 and 254 zeros, hence 1e254;
// read whole, 1e399 would exceed the range of a double.
TEST_F(TestInstruments, AnOverLongReplyIsCutAt255Characters) {
  ScriptedInstrument instrument({"1" + std::string(399, '0')});
  cPWM553A meter("127.0.0.1", 13);
  ASSERT_EQ(meter.Open(), 1);
  EXPECT_DOUBLE_EQ(meter.MeasurePower(-10.0), 1e254);
  EXPECT_EQ(instrument.Commands(), (std::vector<std::string>{":MEAS:POW:AC? -10.000000DBM\n"}));
}

TEST_F(TestInstruments, AGoneInstrumentFailsTheCall) {
  ScriptedInstrument instrument({});  // closes at the first read
  c52807a meter("127.0.0.1", 22);
  ASSERT_EQ(meter.Open(), 1);
  // Starts nonzero so that the zero expected below must come from the failed call; the reply
  // buffer starts as "x" for the same reason.
  double volts = 3.0;
  meter.MeasureVolts(&volts);
  EXPECT_EQ(volts, 0.0);
  char reply[8] = "x";
  EXPECT_EQ(plat::instio::Prompt(12345, "ID?\n", reply, sizeof reply), -1);
  EXPECT_STREQ(reply, "");
}

// The multimeter's serial port has two stop bits while the meter is in use, one again after; the
// port's own settings change, no command runs.
TEST_F(TestInstruments, TheMultimeterSetsItsSerialPortsStopBits) {
  // A pseudo-terminal plays the serial port, with its slave path configured as COM1. Holding the
  // master open keeps the terminal and its settings alive between the separate opens of the slave.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string port = ::ptsname(master);
  plat::config::Set("instruments.com1", port);
  const auto stopBits = [&] {
    const int fd = ::open(port.c_str(), O_RDWR | O_NOCTTY);
    termios t{};
    ::tcgetattr(fd, &t);
    ::close(fd);
    return (t.c_cflag & CSTOPB) ? 2 : 1;
  };
  {
    c52807a meter("COM1");
    ASSERT_EQ(meter.Open(), 1);
    meter.Reset();
    EXPECT_EQ(stopBits(), 2);
  }
  EXPECT_EQ(stopBits(), 1);
  EXPECT_FALSE(plat::instio::SetSerialStopBits("COM1", 3));
  EXPECT_FALSE(plat::instio::SetSerialStopBits("lan[gw]:kvib,1", 2));
  ::close(master);
}

TEST_F(TestInstruments, NoGatewayNoSession) {
  // Relies on nothing listening on loopback port 1, so that the connection is refused.
  plat::config::Set("instruments.gateway_port", "1");
  c6719a source("127.0.0.1", 5);
  EXPECT_EQ(source.Open(), 0);
  EXPECT_EQ(source.IsOpen(), 0);
}

}  // namespace
