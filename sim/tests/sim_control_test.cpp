/*
 * Tests the control socket through which a user steers the running simulated instrument: one
 * request line goes in, one reply line starting with "ok" or "error" comes back, in some cases
 * followed by a payload. The fixture registers a simulated device, opens it as the instrument
 * would and starts the control server on a folder in the scratch root. Requests travel over the
 * real socket, and their effect is then checked on the device object itself or through its driver
 * calls. Further tests cover the socket's permissions, misbehaving clients and the command-line
 * tool.
 */
#include "sim/sim_control.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "drivers/scope_ioctl.h"
#include "platform/device/device.h"
#include "platform/os/clock.h"
#include "platform/os/sync.h"
#include "sim/scope_device.h"
#include "sim/sim_control_client.h"
#include "testing/temp_root.h"

namespace sim_control_test {

namespace dev = plat::device;
using vantor::testing::TempRootTest;

// The device is shared by the fixture, the device registry and the control server, so a change
// made by a request is visible at once through the fixture's own pointer.
class SimControlTest : public TempRootTest {
 protected:
  // The order matters: opening goes by name and so needs the registration first, and the server is
  // started last on a device that is ready. The assertions stop at the first failing step and
  // leave the later members empty.
  void SetUp() override {
    device = sim::ScopeDevice::Create(sim::sSimConfig{"velmar", 21, 6, "SIM0000001"},
                                      root.Host("sim/velmar-21"));
    ASSERT_TRUE(device);
    ASSERT_TRUE(dev::Register(kScopeDeviceName, device));
    file = dev::Open(kScopeDeviceName);
    ASSERT_TRUE(file);
    std::string error;
    control = sim::cSimControl::Start(root.Host("run"), device, error);
    ASSERT_TRUE(control) << error;
  }
  // Runs in reverse order, so the server stops before the device is closed and its name withdrawn.
  // GoogleTest calls this even after a failed SetUp, which is why the file handle is tested first.
  void TearDown() override {
    control.reset();
    if (file) dev::Close(file);
    dev::Unregister(kScopeDeviceName);
  }
  // The key interrupt on, as the instrument's start leaves it.
  void HandOverEvents() {
    timerEvent = plat::Event::Create(false, false);
    keyEvent = plat::Event::Create(false, false);
    // The driver takes the two events as plain 32-bit values, the timer's first and the key's
    // second. The fixture's members keep the events alive while the driver may signal them.
    uint32_t handles[2] = {dev::EventHandleValue(timerEvent), dev::EventHandleValue(keyEvent)};
    ASSERT_TRUE(dev::Control(file, IOCTL_ACQ_SET_EVENTS, handles, sizeof handles, nullptr, 0,
                             nullptr));
    ASSERT_TRUE(dev::Control(file, IOCTL_SCOPE_START_ALL, nullptr, 0, nullptr, 0, nullptr));
  }
  // The expectation covers the transport only: a refused request still counts as delivered, and
  // its "error ..." text is returned for the caller to judge. Clearing the payload first keeps
  // bytes of an earlier request, such as a screen image, out of the next check.
  std::string Request(const std::string& line) {
    std::string reply, error;
    payload.clear();
    EXPECT_TRUE(sim::SimControlRequest(control->SocketPath(), line, reply, payload, error))
        << error;
    return reply;
  }
  // A failed driver call gives 0, so the tests send nonzero key codes to keep a real key apart
  // from a failure.
  uint32_t PopKey() {
    uint32_t word = 0;
    DWORD n = 0;
    if (!dev::Control(file, IOCTL_ACQ_POP_KEY, nullptr, 0, &word, sizeof word, &n)) return 0;
    return word;
  }

  std::shared_ptr<sim::ScopeDevice> device;
  dev::FileHandle file;
  std::unique_ptr<sim::cSimControl> control;
  std::shared_ptr<plat::Event> timerEvent, keyEvent;
  // The bytes that followed the last reply line, empty for requests that answer with a line alone.
  std::vector<uint8_t> payload;
};

// Only the user reaches the socket: its folder is 0700 and the user's, the socket 0600.
TEST_F(SimControlTest, TheSocketIsTheUsersAlone) {
  struct stat folder {}, socket {};
  // lstat looks at the entry itself, so a symbolic link in place of the folder or the socket would
  // fail the type checks below. The mask 07777 also catches stray setuid, setgid and sticky bits.
  ASSERT_EQ(::lstat(root.Host("run").c_str(), &folder), 0);
  ASSERT_EQ(::lstat(control->SocketPath().c_str(), &socket), 0);
  EXPECT_TRUE(S_ISDIR(folder.st_mode));
  EXPECT_EQ(folder.st_mode & 07777, 0700u);
  EXPECT_EQ(folder.st_uid, ::geteuid());
  EXPECT_TRUE(S_ISSOCK(socket.st_mode));
  EXPECT_EQ(socket.st_mode & 0777, 0600u);
  EXPECT_EQ(control->SocketPath(), root.Host("run/sim.sock"));
}

// A run folder left open to others is closed again; one that is no folder, or a socket another
// instrument still serves, is refused with the reason.
TEST_F(SimControlTest, TheRunFolderIsMadeTheUsersOrRefused) {
  const std::string open = root.Host("open");
  ASSERT_EQ(::mkdir(open.c_str(), 0777), 0);
  // mkdir's mode is cut down by the umask, for instance 0777 to 0755 with a umask of 022. chmod is
  // not, so this makes the folder truly open before the server has to close it.
  ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
  std::string error;
  auto second = sim::cSimControl::Start(open, device, error);
  ASSERT_TRUE(second) << error;
  struct stat st {};
  ASSERT_EQ(::lstat(open.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  second.reset();

  root.WriteFile("plain", "x");
  EXPECT_FALSE(sim::cSimControl::Start(root.Host("plain"), device, error));
  EXPECT_NE(error.find("is not a folder"), std::string::npos) << error;
  // The link leads to a proper folder and is refused all the same: the path itself must be a
  // folder, links are not followed.
  std::filesystem::create_symlink(root.Host("run"), root.Host("link"));
  EXPECT_FALSE(sim::cSimControl::Start(root.Host("link"), device, error));
  EXPECT_NE(error.find("is not a folder"), std::string::npos) << error;
  EXPECT_FALSE(sim::cSimControl::Start(root.Host("run"), device, error));
  EXPECT_NE(error.find("another simulated instrument"), std::string::npos) << error;
  // A refused start must not remove or replace the socket it found, or the instrument already
  // running would become unreachable.
  EXPECT_EQ(Request("leds").substr(0, 3), "ok ") << "the first server still serves";
}

// Each request changes what it names and nothing else.
TEST_F(SimControlTest, SetChangesOneInputOnly) {
  // Copies taken before the request, for comparing the untouched inputs and the one field of ch3
  // that the request leaves out.
  const sim::sSignal before[4] = {device->Signals().Signal(0), device->Signals().Signal(1),
                                  device->Signals().Signal(2), device->Signals().Signal(3)};
  const std::string reply = Request("set ch3 kind=square freq=2e6 vpp=0.4 duty=0.25");
  ASSERT_EQ(reply.substr(0, 7), "ok ch3 ") << reply;
  EXPECT_NE(reply.find("kind=square"), std::string::npos) << reply;
  const sim::sSignal after = device->Signals().Signal(2);
  EXPECT_EQ(after.kind, sim::eSignalKind::kSquare);
  EXPECT_EQ(after.freq, 2e6);
  EXPECT_EQ(after.vpp, 0.4);
  EXPECT_EQ(after.duty, 0.25);
  EXPECT_EQ(after.offset, before[2].offset) << "what the request does not name stays";
  for (int32_t i : {0, 1, 3})
    EXPECT_EQ(device->Signals().Signal(i).Describe(), before[i].Describe()) << i;
  EXPECT_FALSE(device->LedLit(0));
}

TEST_F(SimControlTest, KeysLedsAndTheProfile) {
  // Before the instrument turned the key interrupt on, a key cannot be taken.
  EXPECT_EQ(Request("key 0x21").substr(0, 6), "error ");
  HandOverEvents();
  EXPECT_EQ(Request("key 0x21"), "ok");
  EXPECT_EQ(PopKey(), 0x21u);
  // Codes are taken in decimal as well as in hexadecimal, and may exceed one byte.
  EXPECT_EQ(Request("key 300"), "ok");
  EXPECT_EQ(PopKey(), 300u);

  uint32_t led = 5;
  ASSERT_TRUE(dev::Control(file, IOCTL_ACQ_SET_LED, &led, sizeof led, nullptr, 0, nullptr));
  const std::string leds = Request("leds");
  // The reply is "ok " and one character for each of 43 LEDs, LED 0 first. With LED 5 lit that
  // makes five zeros, a one and 37 zeros.
  ASSERT_EQ(leds.size(), 3u + 43u) << leds;
  EXPECT_EQ(leds.substr(3), std::string(5, '0') + "1" + std::string(37, '0'));
  // No record ran yet: none completed, none forced.
  EXPECT_EQ(Request("records"), "ok 0 0");
  // The display's run state follows what the instrument last told the display board's driver.
  EXPECT_EQ(Request("display"), "ok unknown");
  for (const auto& [code, shown] : {std::pair{IOCTL_DISPLAY_RUNNING, "ok running"},
                                    std::pair{IOCTL_DISPLAY_STOPPED, "ok stopped"}}) {
    ASSERT_TRUE(dev::Control(file, code, nullptr, 0, nullptr, 0, nullptr));
    EXPECT_EQ(Request("display"), shown);
  }
  EXPECT_EQ(Request("display now").substr(0, 6), "error ");

  // The lasting state goes back to the factory image: the acquisition board's NVRAM cells.
  // The signals are no part of it.
  std::vector<uint8_t> cells(sim::cAcquisitionBoard::kNvramCells, 0x5A);
  device->AcquisitionBoard().SetNvramCells(cells);
  ASSERT_EQ(Request("set ch2 vpp=0.3").substr(0, 3), "ok ");
  EXPECT_EQ(Request("reset-profile"), "ok");
  EXPECT_EQ(device->AcquisitionBoard().NvramCells()[0], 0);
  EXPECT_EQ(device->Signals().Signal(1).vpp, 0.3);
}

TEST_F(SimControlTest, TheClockMovesOnlyWhenItIsVirtual) {
  // On the host's clock time cannot be moved by request, so the reply must say so and not pretend
  // success.
  EXPECT_NE(Request("advance 10").find("host's clock"), std::string::npos);
  plat::clock::VirtualClock clock;
  control->SetVirtualClock(&clock);
  const uint64_t before = plat::clock::Now();
  EXPECT_EQ(Request("advance 250"), "ok");
  EXPECT_EQ(plat::clock::Now(), before + 250);
  // The server keeps a bare pointer to a local object and outlives this function until TearDown,
  // so it has to let go of the clock before the clock is destroyed.
  control->SetVirtualClock(nullptr);
}

TEST_F(SimControlTest, TheScreenComesAsAPng) {
  const std::string reply = Request("screen");
  ASSERT_EQ(reply.substr(0, 7), "ok png ") << reply;
  // The number after "ok png " is the payload's length in bytes, which is how a client knows how
  // much to read.
  EXPECT_EQ(std::to_string(payload.size()), reply.substr(7));
  ASSERT_GE(payload.size(), 8u);
  // These eight bytes are the fixed signature at the start of a PNG file.
  EXPECT_EQ(std::memcmp(payload.data(), "\x89PNG\r\n\x1a\n", 8), 0);
}

// Malformed requests get an error reply naming what is wrong, and change nothing.
TEST_F(SimControlTest, ProbesArePluggedAndRemoved) {
  EXPECT_EQ(Request("plug ch2 10:1"), "ok ch2 probe 10:1");
  auto& probes = device->VelmarRegisters().board->Probes();
  EXPECT_EQ(probes.ProbeOn(1).kind, sim::eSimProbe::kTenToOne);
  EXPECT_EQ(device->Signals().Signal(1).probe, 10.0) << "the probe divides the signal";
  // Swapping needs an unplug in between. The refusal must leave both the probe and the signal's
  // divisor of 10 as they were, while plugging the same probe again is accepted.
  EXPECT_EQ(Request("plug ch2 1:1"),
            "error ch2 holds another probe: unplug it first, then plug the new one")
      << "a probe comes off before another goes on";
  EXPECT_EQ(probes.ProbeOn(1).kind, sim::eSimProbe::kTenToOne);
  EXPECT_EQ(device->Signals().Signal(1).probe, 10.0);
  EXPECT_EQ(Request("plug ch2 10:1"), "ok ch2 probe 10:1") << "the same probe again";
  EXPECT_EQ(Request("plug ch1 smart"), "ok ch1 probe smart");
  EXPECT_EQ(probes.ProbeOn(0).kind, sim::eSimProbe::kSmart);
  EXPECT_EQ(Request("unplug ch2"), "ok ch2 probe none");
  EXPECT_EQ(probes.ProbeOn(1).kind, sim::eSimProbe::kNone);
  EXPECT_EQ(device->Signals().Signal(1).probe, 1.0);
}

TEST_F(SimControlTest, TheAuxOutCableReachesOneInputTheAuxTriggerAllOrNone) {
  auto& auxOut = *device->VelmarRegisters().auxOut;
  // Bits 0 to 3 stand for ch1 to ch4 and bit 4 for the aux trigger input: ch3 is 1 << 2 = 0x4, and
  // all five give 0x1F. The order of the cases matters too: "trig" after "all" must read 0x10,
  // which shows that a request replaces the former connection and does not add to it.
  const std::pair<const char*, uint32_t> cases[] = {{"auxout ch3", 0x4},  {"auxout all", 0x1F},
                                                    {"auxout trig", 0x10}, {"auxout none", 0},
                                                    {"auxout ch1", 0x1}};
  for (const auto& [request, inputs] : cases) {
    EXPECT_EQ(Request(request), std::string("ok ") + (request + 0));
    EXPECT_EQ(auxOut.Connected(), inputs) << request;
  }
}

TEST_F(SimControlTest, MalformedRequestsGetAnError) {
  struct sCase {
    const char* request;
    const char* says;
  };
  // Besides missing and surplus words, the table probes limits and partly good lines. 0x10000 is
  // one above the largest key code, and "vpp=1 freq=-3" starts with a valid setting before the bad
  // one.
  const sCase cases[] = {
      {"", "empty request"},
      {"fly away", "unknown request"},
      {"set", "needs an input"},
      {"set ch5 vpp=1", "no input"},
      {"set ch1", "needs an input"},
      {"set ch1 vpp", "no \"=\""},
      {"set ch1 vpp=1 freq=-3", "outside"},
      {"set ch1 kind=triangle", "unknown kind"},
      {"plug ch1", "needs an input and a probe"},
      {"auxout", "needs one of ch1 to ch4"},
      {"auxout ch5", "no input"},
      {"auxout ch1 ch2", "needs one of ch1 to ch4"},
      {"plug ch9 10:1", "no input"},
      {"plug ch1 100:1", "expected none"},
      {"plug ch1 id:99", "no id line"},
      {"unplug", "needs an input"},
      {"key", "0xFFFF"},
      {"key 0x10000", "0xFFFF"},
      {"key -1", "0xFFFF"},
      {"key twelve", "0xFFFF"},
      {"leds now", "takes nothing"},
      {"records 5", "takes nothing"},
      {"screen shot.png", "takes nothing"},
      {"advance", "milliseconds"},
      {"advance 1e3", "milliseconds"},
      {"advance 99999999999", "milliseconds"},
      {"reset-profile all", "takes nothing"},
      {"dacs", "decodes no DAC codes"},
      {"dacs ch1", "takes nothing"},
  };
  const std::string ch1 = device->Signals().Signal(0).Describe();
  for (const sCase& c : cases) {
    const std::string reply = Request(c.request);
    EXPECT_EQ(reply.substr(0, 6), "error ") << c.request << ": " << reply;
    EXPECT_NE(reply.find(c.says), std::string::npos) << c.request << ": " << reply;
  }
  // This catches a set that applies its settings one by one: vpp=1 would then already be in place
  // when freq=-3 is refused.
  EXPECT_EQ(device->Signals().Signal(0).Describe(), ch1) << "a refused set changes nothing";
  // Lines of any bytes, with and without the request words in front, are answered.
  uint32_t x = 12345;
  const char* heads[] = {"", "set ch1 ", "key ", "advance ", "set ch2 kind="};
  // Five divides 40, so each length from 0 to 39 always meets the same head: i = 7 gives "key "
  // with 7 bytes, and so does i = 47. Only the bytes differ from round to round.
  for (int32_t i = 0; i < 500; ++i) {
    std::string line = heads[i % 5];
    const int32_t n = i % 40;
    for (int32_t k = 0; k < n; ++k) {
      // A linear congruential step that wraps at 32 bits by the rules of unsigned arithmetic. The
      // fixed start value makes a failure repeatable, and the byte is taken from bits 16 to 23
      // because the low bits of such a generator repeat after short periods.
      x = x * 1103515245u + 12345u;
      line += static_cast<char>((x >> 16) & 0xFF);
    }
    std::vector<uint8_t> bytes;
    // Called directly and not over the socket, where a line feed among the random bytes would end
    // the request early.
    const std::string reply = control->Handle(line, bytes);
    EXPECT_TRUE(reply.rfind("ok", 0) == 0 || reply.rfind("error ", 0) == 0) << reply;
  }
}

// A client that sends too much, no line feed, or binary junk gets its error or is dropped; the
// server goes on serving.
TEST_F(SimControlTest, BadClientsNeitherStopNorHangTheServer) {
  // Speaks to the socket without the client code, which would send well-formed lines only. The
  // reply is collected until the server closes the connection, so a server that kept it open would
  // hang the test here.
  auto raw = [&](const std::string& bytes, bool closeWrite) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, control->SocketPath().c_str(), sizeof a.sun_path - 1);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    if (!bytes.empty()) {
      // MSG_NOSIGNAL turns a connection closed by the server into an error return; otherwise
      // SIGPIPE would end the whole test program.
      EXPECT_GT(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), 0);
    }
    // Closes the sending direction alone: the server sees the end of the input and can still send
    // its reply.
    if (closeWrite) ::shutdown(fd, SHUT_WR);
    std::string reply;
    char buffer[256];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) reply.append(buffer, n);
    ::close(fd);
    return reply;
  };
  EXPECT_NE(raw(std::string(10000, 'x'), true).find("longer than 4096"), std::string::npos);
  EXPECT_NE(raw("leds", true).find("no request line"), std::string::npos);
  // The length 8 is given because the text contains a zero byte, at which a plain C string would
  // end. Here the write side stays open, so the line feed alone must complete the request.
  EXPECT_NE(raw(std::string("\x01\xff\x00junk\n", 8), false).find("error unknown request"),
            std::string::npos);
  EXPECT_EQ(Request("leds").substr(0, 3), "ok ");
}

// The vantor-sim command: what it prints, the file it writes and its exit status (0 done, 1 refused,
// 2 not reached or a wrong command line). It finds the socket under VANTOR_ROOT, the test's root.
TEST_F(SimControlTest, TheVantorSimCommand) {
  struct sRun {
    int status;
    std::string out;
  };
  auto run = [](const std::string& arguments) {
    sRun r;
    // Standard error is merged into the output, so messages are found whichever stream the command
    // prints them to.
    FILE* p = ::popen((std::string(VANTOR_SIM_BINARY) + " " + arguments + " 2>&1").c_str(), "r");
    if (p == nullptr) return sRun{-1, ""};
    char buffer[256];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) r.out.append(buffer, n);
    const int status = ::pclose(p);
    // A status of -1 means that the command did not exit by itself, for example that a signal
    // ended it, and matches none of the expected values.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
  };
  struct sCase {
    const char* arguments;
    int status;
    const char* says;
  };
  const sCase cases[] = {
      {"set ch2 vpp=0.3", 0, "ch2 kind=square"},
      {"leds", 0, "0000000000"},
      {"set ch2 vpp=-1", 1, "outside"},
      {"bogus", 1, "unknown request"},
      {"", 2, "usage"},
      {"screen", 2, "usage"},
  };
  for (const sCase& c : cases) {
    const sRun r = run(c.arguments);
    EXPECT_EQ(r.status, c.status) << c.arguments << ": " << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.arguments << ": " << r.out;
  }
  // The refused vpp=-1 came after the accepted 0.3, so 0.3 must still stand.
  EXPECT_EQ(device->Signals().Signal(1).vpp, 0.3);

  const std::string png = root.Host("shot.png");
  ASSERT_EQ(run("screen " + png).status, 0);
  const std::string bytes = root.ReadFile("shot.png");
  ASSERT_GE(bytes.size(), 8u);
  EXPECT_EQ(bytes.substr(1, 3), "PNG");

  // Stops the server while the device lives on, so the command finds nobody to talk to. The reset
  // in TearDown then meets an empty pointer and does nothing.
  control.reset();
  const sRun gone = run("leds");
  EXPECT_EQ(gone.status, 2);
  EXPECT_NE(gone.out.find("is a simulated instrument running?"), std::string::npos) << gone.out;
}

}  // namespace sim_control_test
