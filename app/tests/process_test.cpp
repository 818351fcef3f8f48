// The vantor program as a process: it starts, runs until SIGTERM or SIGINT and then shuts down
// with exit status 0; a second start while one runs ends at once and changes nothing; a start
// after the first was killed succeeds; a hive it cannot take is moved aside; a kill while it
// stores setups leaves each setup file old or new; on the simulated instrument the start-up
// marker and the current setup last in the device's NVRAM.
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/tests/vantor_process.h"
#include "files/tests/wfm_test_util.h"
#include "files/wfm_file_format.h"
#include "platform/os/registry.h"
#include "testing/temp_root.h"

namespace process_test {

using vantor::testing::FreePort;
using vantor::testing::LanClient;
using vantor::testing::Vantor;
using vantor::testing::SimControl;

// Names created in a folder, as the host reports them (inotify).
class FolderWatch {
 public:
  explicit FolderWatch(const std::string& folder) {
    fd_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (fd_ >= 0) ::inotify_add_watch(fd_, folder.c_str(), IN_CREATE);
  }
  ~FolderWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  // Waits until a name beginning with `prefix` is created; false when the program ended first
  // or nothing came within the watchdog's time.
  bool WaitForNew(const std::string& prefix, Vantor& program) {
    constexpr int kPollMs = 50;
    constexpr int kWatchdogMs = 30000;
    for (int waited = 0; fd_ >= 0 && waited < kWatchdogMs; waited += kPollMs) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, kPollMs) > 0) {
        alignas(inotify_event) char buffer[4096];
        const ssize_t n = ::read(fd_, buffer, sizeof(buffer));
        for (ssize_t at = 0; at < n;) {
          const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
          if (e->len > 0 && std::string(e->name).rfind(prefix, 0) == 0) return true;
          at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
      }
      if (program.HasEnded()) return false;
    }
    return false;
  }

 private:
  int fd_ = -1;
};

class VantorProcessTest : public vantor::testing::TempRootTest {
 protected:
  void MakeScopeFolder() { std::filesystem::create_directories(root.Host("drives/c/scope")); }

  // Every file and folder under the root except the run-time locks, with its size, time and
  // contents.
  std::map<std::string, std::string> Snapshot() {
    std::map<std::string, std::string> out;
    // The program stores a file by writing a hidden temporary beside it and renaming it over
    // the old one: such a temporary may vanish while the folder is read, and is no state.
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(root.path(), ec), end; !ec && it != end;
         it.increment(ec)) {
      const auto& e = *it;
      const std::string rel = e.path().lexically_relative(root.path()).string();
      if (rel.rfind("run", 0) == 0) continue;
      if (e.path().filename().string().find(".tmp-") != std::string::npos) continue;
      struct stat st = {};
      if (::lstat(e.path().c_str(), &st) != 0) continue;
      std::ostringstream desc;
      desc << st.st_mode << ' ' << st.st_size << ' ' << st.st_mtim.tv_sec << '.'
           << st.st_mtim.tv_nsec;
      if (S_ISREG(st.st_mode)) {
        std::ifstream in(e.path(), std::ios::binary);
        desc << ' ' << std::string(std::istreambuf_iterator<char>(in), {});
      }
      out[rel] = desc.str();
    }
    return out;
  }

  static DWORD SpeakwellActive() {
    plat::reg::Key key;
    if (plat::reg::Key::Open(plat::reg::Hive::LocalMachine,
                             "SOFTWARE\\Corvane\\Lumetrum\\Speakwell", KEY_READ,
                             &key) != ERROR_SUCCESS) {
      return 0xDEAD;
    }
    DWORD value = 0xDEAD;
    key.GetDword("Active", &value);
    return value;
  }
};

TEST_F(VantorProcessTest, RunsUntilSigtermAndShutsDownWithStatusZero) {
  MakeScopeFolder();
  for (int signo : {SIGTERM, SIGINT}) {
    Vantor v({"-noscope"});
    ASSERT_TRUE(v.Started());
    ASSERT_TRUE(v.WaitRunning()) << v.ErrorText();
    EXPECT_EQ(SpeakwellActive(), 0u);
    for (const char* folder : {"data", "setups", "memories", "probes", "cal", "selftest", "masks",
                               "masks/users", "temp", "help", "examples", "internal", "bin",
                               "util", "config"}) {
      EXPECT_TRUE(std::filesystem::is_directory(root.Host(std::string("drives/c/scope/") +
                                                          folder)))
          << folder;
    }
    v.Signal(signo);
    EXPECT_EQ(v.Wait(), 0) << v.ErrorText();
  }
}

// A client pipelines queries and keeps reading when the signal comes: the program ends with
// status 0 each time (it used to stay up with its GUI thread waiting for the LAN thread, which
// waited for a query the GUI thread no longer ran).
TEST_F(VantorProcessTest, ASignalWhileAClientStreamsQueriesEndsTheProgramWithStatusZero) {
  constexpr int kQueries = 2000;
  constexpr int kRounds = 3;
  constexpr int kWatchdogMs = 60000;
  MakeScopeFolder();
  const int port = FreePort();
  root.WriteFile("platform.conf", "lan.bind = 127.0.0.1\nlan.telnet.port = 0\nlan.socket.port = " +
                                      std::to_string(port) + "\n");
  std::string stream = "*IDN?\n";
  for (int i = 0; i < kQueries; ++i) stream += ":MEAS:VPP? CHAN1\n";
  for (int signo : {SIGTERM, SIGINT}) {
    for (int round = 0; round < kRounds; ++round) {
      SCOPED_TRACE(std::string(strsignal(signo)) + ", round " + std::to_string(round));
      // Without a board (and without "-noscope", which has no remote interface).
      Vantor v({});
      ASSERT_TRUE(v.WaitRunning()) << v.ErrorText();
      LanClient c(port, v);
      ASSERT_TRUE(c.Connected()) << v.ErrorText();
      ASSERT_TRUE(c.Send(stream));
      // The queries run one after another when the signal comes.
      ASSERT_FALSE(c.ReadLine().empty()) << v.ErrorText();
      v.Signal(signo);
      ASSERT_TRUE(v.EndsWithin(kWatchdogMs)) << "still running after the signal\n" << v.ErrorText();
      EXPECT_EQ(v.Wait(), 0) << v.ErrorText();
    }
  }
}

// A FIFO or a device where the program reads a file of its own: start-up names it at once and
// goes on without it (an open of a FIFO used to block start-up for good, and /dev/zero as
// platform.conf was read as one endless line); a SIGTERM at that moment of start-up, or after it,
// ends the program in order with status 0.
TEST_F(VantorProcessTest, AFifoOrADeviceInPlaceOfItsFilesIsNamedAndTheStartEndsInOrder) {
  constexpr int kWatchdogMs = 60000;
  MakeScopeFolder();
  std::filesystem::create_directories(root.Host("drives/c/scope/setups"));
  const std::string conf = root.Host("platform.conf");
  const std::string setup = root.Host("drives/c/scope/setups/setup3.set");
  for (const bool fifo : {true, false}) {
    SCOPED_TRACE(fifo ? "FIFOs as platform.conf and a stored setup" : "platform.conf as /dev/zero");
    std::filesystem::remove(conf);
    if (fifo) {
      ASSERT_EQ(::mkfifo(conf.c_str(), 0600), 0);
      std::filesystem::remove(setup);
      ASSERT_EQ(::mkfifo(setup.c_str(), 0600), 0);
    } else {
      std::filesystem::create_symlink("/dev/zero", conf);
    }
    Vantor v({"-noscope"});
    ASSERT_TRUE(v.WaitForText("platform.conf: not a regular file", 1)) << v.ErrorText();
    if (fifo) {
      // Named among the stored setups, moved aside and made again; then a signal once it runs.
      ASSERT_TRUE(v.WaitRunning()) << v.ErrorText();
      EXPECT_NE(v.ErrorText().find("setup3.set is corrupt (not a regular file"), std::string::npos)
          << v.ErrorText();
    }
    // Without the FIFOs: at the moment start-up names the file.
    v.Signal(SIGTERM);
    ASSERT_TRUE(v.EndsWithin(kWatchdogMs)) << "still running after the signal\n" << v.ErrorText();
    EXPECT_EQ(v.Wait(), 0) << v.ErrorText();
  }
  std::filesystem::remove(conf);
}

// A client queues thousands of disk queries and a last folder to make, then leaves: once its
// close is seen its queries are skipped and its command still runs, and the next client is served.
TEST_F(VantorProcessTest, ADepartedFloodOfDiskQueriesIsSkippedAndItsLastCommandRuns) {
  constexpr int kQueries = 3000;
  constexpr int kWatchdogMs = 60000;
  MakeScopeFolder();
  const int port = FreePort();
  root.WriteFile("platform.conf", "lan.bind = 127.0.0.1\nlan.telnet.port = 0\nlan.socket.port = " +
                                      std::to_string(port) + "\n");
  Vantor v({});
  ASSERT_TRUE(v.WaitRunning()) << v.ErrorText();
  std::string flood;
  for (int i = 0; i < kQueries; ++i) flood += ":DISK:DIR?\n";
  flood += ":DISK:MDIR \"C:\\scope\\data\\last\"\n";
  {
    LanClient departing(port, v);
    ASSERT_TRUE(departing.Connected());
    ASSERT_TRUE(departing.Send(flood));
  }
  LanClient next(port, v);
  ASSERT_TRUE(next.Connected());
  ASSERT_TRUE(next.Send("*OPC?\n"));
  EXPECT_EQ(next.ReadLine(kWatchdogMs), "1") << v.ErrorText();
  EXPECT_TRUE(std::filesystem::is_directory(root.Host("drives/c/scope/data/last")));
  v.Signal(SIGTERM);
  EXPECT_EQ(v.Wait(), 0) << v.ErrorText();
}

TEST_F(VantorProcessTest, WithoutTheScopeFolderItStartsAndMakesNoFolders) {
  Vantor v({"-noscope"});
  ASSERT_TRUE(v.WaitRunning()) << v.ErrorText();
  EXPECT_FALSE(std::filesystem::exists(root.Host("drives/c/scope")));
  v.Signal(SIGTERM);
  EXPECT_EQ(v.Wait(), 0) << v.ErrorText();
  EXPECT_FALSE(std::filesystem::exists(root.Host("drives/c/scope")));
}

TEST_F(VantorProcessTest, ASecondStartEndsAtOnceAndChangesNothing) {
  MakeScopeFolder();
  Vantor first({"-noscope"});
  ASSERT_TRUE(first.WaitRunning()) << first.ErrorText();
  // The first instance still writes its start-up files (the probes' power-off records among
  // them) for a moment after it says it runs (seconds on a loaded machine): the root is compared
  // once it has been quiet for three seconds.
  auto before = Snapshot();
  constexpr int kQuietPolls = 15;
  constexpr auto kPoll = std::chrono::milliseconds(200);
  constexpr int kMostPolls = 200;
  for (int quiet = 0, polls = 0; quiet < kQuietPolls && polls < kMostPolls; ++polls) {
    std::this_thread::sleep_for(kPoll);
    auto again = Snapshot();
    quiet = again == before ? quiet + 1 : 0;
    before = std::move(again);
  }

  Vantor second({"-noscope", "-defaultsetup"});
  EXPECT_EQ(second.Wait(), 1);
  EXPECT_NE(second.ErrorText().find("already running"), std::string::npos)
      << second.ErrorText();
  EXPECT_EQ(Snapshot(), before);
  EXPECT_FALSE(first.HasEnded());

  first.Signal(SIGTERM);
  EXPECT_EQ(first.Wait(), 0) << first.ErrorText();
}

TEST_F(VantorProcessTest, AStartAfterTheFirstWasKilledSucceeds) {
  MakeScopeFolder();
  {
    Vantor killed({"-noscope"});
    ASSERT_TRUE(killed.WaitRunning()) << killed.ErrorText();
    killed.Signal(SIGKILL);
    EXPECT_EQ(killed.Wait(), 128 + SIGKILL);
  }
  Vantor next({"-noscope"});
  ASSERT_TRUE(next.WaitRunning()) << next.ErrorText();
  next.Signal(SIGTERM);
  EXPECT_EQ(next.Wait(), 0) << next.ErrorText();
}

// A hive holding one key 100,000 levels deep is moved aside and the start goes on.
TEST_F(VantorProcessTest, AHiveWithAKeyFarTooDeepIsMovedAsideAndTheStartGoesOn) {
  std::string deep = "[";
  for (int i = 0; i < 100000; ++i) deep += i ? "\\k" : "k";
  deep += "]\n";
  root.WriteFile("registry/HKLM.reg", deep);
  Vantor v({"-noscope"});
  ASSERT_TRUE(v.WaitRunning()) << v.ErrorText();
  EXPECT_NE(v.ErrorText().find("is corrupt (line 1: key nested too deep)"), std::string::npos)
      << v.ErrorText();
  EXPECT_EQ(SpeakwellActive(), 0u);
  v.Signal(SIGTERM);
  EXPECT_EQ(v.Wait(), 0) << v.ErrorText();
  int aside = 0;
  for (const auto& e : std::filesystem::directory_iterator(root.Host("registry"))) {
    if (e.path().filename().string().rfind("HKLM.reg.corrupt-", 0) != 0) continue;
    ++aside;
    std::ifstream in(e.path(), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), deep);
  }
  EXPECT_EQ(aside, 1);
}

// The program is killed while it stores setups: every setup file is then the old image or the
// new one, never a part of either. The start-up is what stores setups without a user, so each
// round damages all ten and lets a start begin to mend them; round k kills it when it announces
// the k-th one (odd rounds) or the moment the temporary file of the k-th new image appears
// (even rounds, in the middle of the write).
TEST_F(VantorProcessTest, MemoryFilesGoodOrTruncatedLeaveTheStartAndStopClean) {
  MakeScopeFolder();
  {
    Vantor first({"-noscope"});
    ASSERT_TRUE(first.WaitRunning()) << first.ErrorText();
    first.Signal(SIGTERM);
    ASSERT_EQ(first.Wait(), 0) << first.ErrorText();
  }
  sWfmFileImage record = wfmtest::MakeRecord(500);
  const std::string good = EncodeWfmFile(record);
  const std::string truncated = good.substr(0, 300);
  root.WriteFile("drives/c/scope/memories/memory1.wfm", good);
  root.WriteFile("drives/c/scope/memories/memory2.wfm", truncated);
  Vantor v({"-noscope"});
  ASSERT_TRUE(v.WaitRunning()) << v.ErrorText();
  v.Signal(SIGTERM);
  EXPECT_EQ(v.Wait(), 0) << v.ErrorText();
  EXPECT_EQ(root.ReadFile("drives/c/scope/memories/memory1.wfm"), good);
  EXPECT_EQ(root.ReadFile("drives/c/scope/memories/memory2.wfm"), truncated);
}

TEST_F(VantorProcessTest, KilledWhileStoringSetupsLeavesEachSetupOldOrNew) {
  constexpr int kSetups = 10;
  MakeScopeFolder();
  {
    Vantor first({"-noscope"});
    ASSERT_TRUE(first.WaitRunning()) << first.ErrorText();
    first.Signal(SIGTERM);
    ASSERT_EQ(first.Wait(), 0) << first.ErrorText();
  }
  const std::string folder = root.Host("drives/c/scope/setups");
  auto read = [](const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string fresh = read(folder + "/setup0.set");
  ASSERT_GT(fresh.size(), 20000u);

  for (int round = 1; round <= kSetups; ++round) {
    SCOPED_TRACE(round);
    // The old images: each one cut at a length of its own, so that it can be told from the new.
    std::map<std::string, std::string> old;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
      if (e.path().filename().string().find(".corrupt-") != std::string::npos)
        std::filesystem::remove(e.path());
    }
    for (int n = 0; n < kSetups; ++n) {
      const std::string name = "setup" + std::to_string(n) + ".set";
      old[name] = fresh.substr(0, 1000 + 100 * static_cast<size_t>(n));
      root.WriteFile("drives/c/scope/setups/" + name, old[name]);
    }
    {
      const std::string temp = ".setup" + std::to_string(round - 1) + ".set.tmp-";
      FolderWatch watch(folder);
      Vantor v({"-noscope"});
      if (round % 2 == 1) {
        ASSERT_TRUE(v.WaitForText("is corrupt", round)) << v.ErrorText();
      } else {
        ASSERT_TRUE(watch.WaitForNew(temp, v)) << v.ErrorText();
      }
      v.Signal(SIGKILL);
      v.Wait();
    }
    for (int n = 0; n < kSetups; ++n) {
      const std::string name = "setup" + std::to_string(n) + ".set";
      SCOPED_TRACE(name);
      const bool present = std::filesystem::exists(folder + "/" + name);
      std::vector<std::string> aside;
      for (const auto& e : std::filesystem::directory_iterator(folder)) {
        if (e.path().filename().string().rfind(name + ".corrupt-", 0) == 0)
          aside.push_back(e.path());
      }
      ASSERT_LE(aside.size(), 1u);
      if (aside.empty()) {
        // Not reached yet: the old image where it was.
        EXPECT_EQ(read(folder + "/" + name), old[name]);
      } else {
        // Moved aside whole; in its place nothing yet, or the whole new image.
        EXPECT_EQ(read(aside[0]), old[name]);
        if (present) {
          EXPECT_EQ(read(folder + "/" + name), fresh);
        }
      }
    }
  }
  // Whatever the kills left, the next start mends it.
  Vantor last({"-noscope"});
  ASSERT_TRUE(last.WaitRunning()) << last.ErrorText();
  last.Signal(SIGTERM);
  EXPECT_EQ(last.Wait(), 0) << last.ErrorText();
  for (int n = 0; n < kSetups; ++n)
    EXPECT_EQ(read(folder + "/setup" + std::to_string(n) + ".set"), fresh) << n;
}


// ---- the simulated instrument

class SimulatedInstrumentProcessTest : public VantorProcessTest {
 protected:
  // Offsets in the display board's NVRAM file (the window from 0x8C0000 on; one cell per word).
  static constexpr size_t kBank1ValidCell = 0x2C;
  static constexpr size_t kMarkerCell = 0x34;
  static constexpr size_t kSerialCells = 0x44;
  static constexpr uint8_t kStartupDone = 0x5A;
  // Channel 1's scale (a float) in a setup image: its section's place plus the scale's place in
  // the channel's block; in a setup file and in the learn block one byte (the revision or the
  // transfer marker) comes before the image.
  static constexpr size_t kChannel1Scale = 1 + 1372 + 40;
  static constexpr size_t kImageSize = 20584;
  // The setup bank's record: from cell 0x100 on; its check byte, and channel 1's scale behind the
  // record's 96-byte header and the sections before channel 1's.
  static constexpr size_t kSetupRecord = 0x100;
  static constexpr size_t kRecordCheck = 13;
  static constexpr size_t kRecordScale = 96 + 1272 + 40;

  void SetUp() override {
    MakeScopeFolder();
    port = FreePort();
    ASSERT_GT(port, 0);
    root.WriteFile("platform.conf", vantor::testing::SimProfile(port));
  }
  std::string Nvram() { return root.ReadFile("sim/velmar-21/display-nvram.bin"); }
  uint8_t Cell(size_t offset) { return static_cast<uint8_t>(Nvram().at(offset)); }
  static float ScaleIn(const std::string& bytes) {
    float v = 0;
    if (bytes.size() >= kChannel1Scale + sizeof v)
      std::memcpy(&v, bytes.data() + kChannel1Scale, sizeof v);
    return v;
  }
  // Channel 1's scale as the running instrument's learn string tells it.
  float LearnedScale(Vantor& v) {
    LanClient c(port, v);
    EXPECT_TRUE(c.Connected()) << v.ErrorText();
    if (!c.Send("*LRN?\n")) return 0;
    return ScaleIn(c.ReadBlock());
  }
  void Quit(Vantor& v) {
    v.Signal(SIGTERM);
    EXPECT_EQ(v.Wait(), 0) << v.ErrorText();
  }

  int port = 0;
};

// A SIGTERM once autoscale has begun ends the program in order within its bound: autoscale ends as
// a device clear ends it, and takes no trigger probe after the signal but those under way while the
// close reaches it (each probe's acquisition is a pass a device clear aborts). Nothing of the
// instrument's own status tells that autoscale runs; its trigger probes are forced records, which
// the default setup's triggered sine never makes, so the board's first forced record shows it.
TEST_F(SimulatedInstrumentProcessTest, ASigtermDuringAutoscaleEndsTheProgramSoon) {
  constexpr int kPollMs = 5;
  constexpr int kWatchdogMs = 60000;
  constexpr auto kShutdownBound = std::chrono::milliseconds(vantor::testing::kShutdownBoundMs);
  // The probe under way at the signal and one begun before the close reached the program.
  constexpr uint64_t kProbesUnderWay = 2;
  using Clock = std::chrono::steady_clock;
  Vantor v({});
  ASSERT_TRUE(v.WaitRunning()) << v.ErrorText();
  SimControl sim(v);
  ASSERT_TRUE(sim.Reached()) << v.ErrorText();
  LanClient c(port, v);
  ASSERT_TRUE(c.Connected()) << v.ErrorText();
  const uint64_t forcedBefore = sim.Records().forced;
  ASSERT_TRUE(c.Send(":AUToscale\n"));
  uint64_t forcedAtSignal = forcedBefore;
  for (int waited = 0; waited < kWatchdogMs && !v.HasEnded(); waited += kPollMs) {
    forcedAtSignal = sim.Records().forced;
    if (forcedAtSignal > forcedBefore) break;
    ::poll(nullptr, 0, kPollMs);
  }
  ASSERT_GT(forcedAtSignal, forcedBefore) << v.ErrorText();
  v.Signal(SIGTERM);
  // The board's count until the program and its board are gone (a count that cannot be read
  // is 0).
  uint64_t forcedAfter = forcedAtSignal;
  for (const Clock::time_point end = Clock::now() + kShutdownBound;
       !v.HasEnded() && Clock::now() < end; ::poll(nullptr, 0, kPollMs)) {
    forcedAfter = std::max(forcedAfter, sim.Records().forced);
  }
  ASSERT_TRUE(v.HasEnded()) << "still running " << kShutdownBound.count()
                            << " ms after the signal\n"
                            << v.ErrorText();
  EXPECT_EQ(v.Wait(), 0) << v.ErrorText();
  EXPECT_LE(forcedAfter, forcedAtSignal + kProbesUnderWay);
}

// True once the process catches `signo` (its handler is installed), as the host reports it.
static bool CatchesSignal(pid_t pid, int signo) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigCgt:", 0) != 0) continue;
    const unsigned long long mask =
        std::stoull(line.substr(line.find_first_not_of(" \t", 7)), nullptr, 16);
    return (mask >> (signo - 1)) & 1ULL;
  }
  return false;
}

// A SIGTERM at any moment of start-up ends the program in order with status 0. Each moment is a
// step of the start-up the test sees happen, so that a loaded machine moves the moments with the
// program rather than past it: the first is the instant the program catches the signal (before
// that the process is still being loaded, and the signal's default action, which no program can
// change, ends it), the others the files the start-up makes in its order, the last one just before
// it says it runs. The start-up is not cut short: the close is taken once the main window exists,
// so the shutdown's bound counts from the later of the signal and the end of the start-up.
// Each start is the smallest there is: no board, no LAN server.
TEST_F(VantorProcessTest, ASigtermAtAnyMomentOfStartUpEndsInOrder) {
  constexpr int kPollMs = 2;
  constexpr int kStartWatchdogMs = 60000;
  constexpr auto kShutdownBound = std::chrono::milliseconds(vantor::testing::kShutdownBoundMs);
  using Clock = std::chrono::steady_clock;
  struct Moment {
    const char* step;
    const char* file;  // below the root; null: the signal caught
  };
  const Moment kMoments[] = {
      {"the signal caught", nullptr},
      {"the instance lock taken", "run/Global%5CLumetraApp.owner"},
      {"the window queue made", "run/window_messages"},
      {"the scope folders made", "drives/c/scope/config"},
      {"the display board's NVRAM written", "sim/display_nvram.bin"},
      {"the registry written", "registry/HKLM.reg"},
      {"the GPIB settings written", "drives/c/scope/util/gpib.gpb"},
      {"the probes' power-off states written", "drives/c/scope/probes/Chan4PowerOff.pwroff"},
      {"the stored setups written", "drives/c/scope/setups/setup9.set"},
      {"the user menus written", "drives/c/scope/config/Uxtend.txt"},
  };
  for (const Moment& m : kMoments) {
    SCOPED_TRACE(m.step);
    // A root of its own: the files of an earlier start are no steps of this one.
    vantor::testing::TempRoot own;
    std::filesystem::create_directories(own.Host("drives/c/scope"));
    own.WriteFile("platform.conf", "lan.telnet.port = 0\nlan.socket.port = 0\n");
    const std::string file = m.file ? own.Host(m.file) : std::string();
    Vantor v({});
    ASSERT_TRUE(v.Started());
    auto reached = [&] {
      return m.file ? std::filesystem::exists(file) : CatchesSignal(v.Pid(), SIGTERM);
    };
    const Clock::time_point watchdog = Clock::now() + std::chrono::milliseconds(kStartWatchdogMs);
    while (!reached() && !v.HasEnded() && Clock::now() < watchdog) ::poll(nullptr, 0, kPollMs);
    ASSERT_FALSE(v.HasEnded()) << "ended before the moment\n" << v.ErrorText();
    ASSERT_TRUE(reached()) << "the moment never came\n" << v.ErrorText();
    ASSERT_FALSE(v.Shows("Vantor is running")) << "the moment came after the start-up";
    v.Signal(SIGTERM);
    const Clock::time_point signalled = Clock::now();
    Clock::time_point started{};
    while (!v.HasEnded() && Clock::now() < watchdog) {
      if (started == Clock::time_point{} && v.Shows("Vantor is running")) started = Clock::now();
      if (started != Clock::time_point{} &&
          Clock::now() > std::max(signalled, started) + kShutdownBound)
        break;
      ::poll(nullptr, 0, kPollMs);
    }
    ASSERT_TRUE(v.HasEnded()) << "still running " << kShutdownBound.count()
                              << " ms after the signal and the start-up\n"
                              << v.ErrorText();
    EXPECT_EQ(v.Wait(), 0) << v.ErrorText();
  }
}

// A shutdown ends a long command as a device clear does: a SIGTERM once "*TST?" has begun (its
// log is made) ends the program in order within its bound, long before the self test would end.
TEST_F(SimulatedInstrumentProcessTest, ASigtermDuringTheSelfTestEndsTheProgramSoon) {
  Vantor v({});
  ASSERT_TRUE(v.WaitRunning()) << v.ErrorText();
  FolderWatch logs(root.Host("drives/c/scope/selftest"));
  LanClient c(port, v);
  ASSERT_TRUE(c.Connected()) << v.ErrorText();
  ASSERT_TRUE(c.Send("*TST?\n"));
  ASSERT_TRUE(logs.WaitForNew("", v)) << v.ErrorText();
  v.Signal(SIGTERM);
  // Far below the self test's own time on this build (it used to run on for 15 s and more).
  ASSERT_TRUE(v.EndsWithin(vantor::testing::kShutdownBoundMs)) << v.ErrorText();
  EXPECT_EQ(v.Wait(), 0) << v.ErrorText();
}

// A fresh profile starts from the default setup with the serial of its configuration; the
// start-up marks itself finished in the device's NVRAM. Channel 1's scale in the NVRAM setup
// bank comes back at the next start, also after a kill. A start that is killed before it
// finished has written the marker 0, and the start after it takes the default setup.
TEST_F(SimulatedInstrumentProcessTest, MarkerAndSetupLastInTheDevicesNvram) {
  float defaultScale = 0;
  float changedScale = 0;
  {
    Vantor v({});
    ASSERT_TRUE(v.WaitRunning()) << v.ErrorText();
    EXPECT_EQ(Cell(kMarkerCell), kStartupDone);
    std::string serial;
    for (size_t k = 0; k < 10; ++k) serial.push_back(Nvram().at(kSerialCells + 4 * k));
    EXPECT_EQ(serial, "SIM0000001");
    const std::string stored = root.ReadFile("drives/c/scope/setups/setup0.set");
    ASSERT_EQ(stored.size(), kImageSize + 1);
    defaultScale = ScaleIn(stored);
    ASSERT_GT(defaultScale, 0.0f);
    EXPECT_EQ(LearnedScale(v), defaultScale);

    {
      LanClient c(port, v);
      ASSERT_TRUE(c.Connected()) << v.ErrorText();
      ASSERT_TRUE(c.Send("*IDN?\n"));
      EXPECT_NE(c.ReadLine().find(",SIM0000001,"), std::string::npos);
    }
    Quit(v);
    EXPECT_EQ(Cell(kMarkerCell), kStartupDone);
    EXPECT_EQ(Cell(kBank1ValidCell), 1);
  }
  // Channel 1 at another scale in the setup bank, as a session that changed it would have left
  // it (a change over the LAN does not store the current setup, and nothing else reaches a
  // running instrument from here).
  changedScale = defaultScale == 0.5f ? 0.2f : 0.5f;
  {
    std::string nvram = Nvram();
    auto cell = [&](size_t k) -> char& { return nvram.at(kSetupRecord + 4 * k); };
    uint32_t length = 0;
    for (size_t k = 0; k < 4; ++k) length |= uint32_t{static_cast<uint8_t>(cell(k))} << (8 * k);
    ASSERT_GT(length, kRecordScale + 4);
    float was = 0;
    uint8_t bytes[4];
    for (size_t k = 0; k < 4; ++k) bytes[k] = static_cast<uint8_t>(cell(kRecordScale + k));
    std::memcpy(&was, bytes, 4);
    EXPECT_EQ(was, defaultScale);
    std::memcpy(bytes, &changedScale, 4);
    for (size_t k = 0; k < 4; ++k) cell(kRecordScale + k) = static_cast<char>(bytes[k]);
    cell(kRecordCheck) = 0;
    uint8_t sum = 0;
    for (size_t k = 0; k < length; ++k) sum = static_cast<uint8_t>(sum + cell(k));
    cell(kRecordCheck) = static_cast<char>(0x100 - sum);
    root.WriteFile("sim/velmar-21/display-nvram.bin", nvram);
  }
  {
    Vantor v({});
    ASSERT_TRUE(v.WaitRunning()) << v.ErrorText();
    EXPECT_EQ(LearnedScale(v), changedScale);
    v.Signal(SIGKILL);
    v.Wait();
  }
  {
    Vantor v({});
    ASSERT_TRUE(v.WaitRunning()) << v.ErrorText();
    EXPECT_EQ(LearnedScale(v), changedScale) << "a killed instrument keeps its setup";
    Quit(v);
  }
  // Damaged setup files make the start-up announce each while it mends them, between its marker
  // 0 and its marker 0x5A: killed at the first, it leaves the marker 0.
  for (int n = 0; n < 10; ++n)
    root.WriteFile("drives/c/scope/setups/setup" + std::to_string(n) + ".set", "damaged");
  {
    Vantor v({});
    ASSERT_TRUE(v.WaitForText("is corrupt", 1)) << v.ErrorText();
    v.Signal(SIGKILL);
    v.Wait();
    EXPECT_EQ(Cell(kMarkerCell), 0);
  }
  {
    Vantor v({});
    ASSERT_TRUE(v.WaitRunning()) << v.ErrorText();
    EXPECT_EQ(Cell(kMarkerCell), kStartupDone);
    EXPECT_EQ(LearnedScale(v), defaultScale) << "an unfinished start is followed by the default";
    Quit(v);
  }
}

// Channel 1's scale turned on the front panel (the board's key queue) lasts over a quit and a
// start: the key pressed after the turn stores the current setup in the device's NVRAM, the quit
// leaves the marker 0x5A, and the next start takes the setup back; the serial stays the
// profile's.
TEST_F(SimulatedInstrumentProcessTest, AScaleTurnedOnThePanelLastsOverARestart) {
  constexpr uint32_t kChannel1ScaleKnob = 128;
  constexpr uint32_t kOneStepDown = 0xF;
  // A knob turn alone commits no save; the next key pressed (here Run) saves the current setup.
  constexpr uint32_t kRunKey = 48;
  float turned = 0;
  {
    Vantor v({});
    ASSERT_TRUE(v.WaitRunning()) << v.ErrorText();
    const float before = LearnedScale(v);
    ASSERT_GT(before, 0.0f);
    vantor::testing::SimControl sim(v);
    ASSERT_TRUE(sim.Reached()) << v.ErrorText();
    ASSERT_TRUE(sim.Key(kChannel1ScaleKnob | kOneStepDown));
    // The word goes through the key queue and the GUI thread: asked again until it shows.
    for (int asked = 0; asked < 1000 && turned == 0; ++asked) {
      const float now = LearnedScale(v);
      if (now != before) turned = now;
    }
    ASSERT_GT(turned, 0.0f);
    EXPECT_LT(turned, before);
    ASSERT_TRUE(sim.Key(kRunKey));
    // The setup bank holds the turned scale once the key's save went through.
    auto stored = [&] {
      const std::string nvram = Nvram();
      uint8_t bytes[4];
      if (nvram.size() < kSetupRecord + 4 * (kRecordScale + 4)) return 0.0f;
      for (size_t k = 0; k < 4; ++k)
        bytes[k] = static_cast<uint8_t>(nvram[kSetupRecord + 4 * (kRecordScale + k)]);
      float scale = 0;
      std::memcpy(&scale, bytes, 4);
      return scale;
    };
    for (int looked = 0; looked < 100000 && stored() != turned && !v.HasEnded(); ++looked)
      ::poll(nullptr, 0, 10);
    EXPECT_EQ(stored(), turned);
    Quit(v);
    EXPECT_EQ(Cell(kMarkerCell), kStartupDone);
  }
  Vantor v({});
  ASSERT_TRUE(v.WaitRunning()) << v.ErrorText();
  EXPECT_EQ(LearnedScale(v), turned);
  LanClient c(port, v);
  ASSERT_TRUE(c.Connected()) << v.ErrorText();
  ASSERT_TRUE(c.Send("*IDN?\n"));
  EXPECT_NE(c.ReadLine().find(",SIM0000001,"), std::string::npos);
  Quit(v);
}

// A profile naming a board that is not simulated, a model outside its board's family, or a serial
// longer than the ten cells the
// NVRAM keeps, is named on standard error and gives no device: the program runs without its
// simulated board and still shuts down in order.
TEST_F(VantorProcessTest, ABadSimulatedProfileGivesAMessageAndNoDevice) {
  MakeScopeFolder();
  struct Case {
    const char* conf;
    const char* said;
  } cases[] = {
      {"sim.board = nivarra\nsim.model = 21\n", "is not a simulated board"},
      {"sim.board = kandor\nsim.model = 21\n", "is not a model of the kandor family"},
      {"sim.board = velmar\nsim.model = 21\nsim.serial = SIM00000012\n", "longer than 10"},
  };
  for (const Case& c : cases) {
    root.WriteFile("platform.conf", std::string(c.conf) + "lan.telnet.port = 0\n"
                                                           "lan.socket.port = 0\n");
    Vantor v({});
    ASSERT_TRUE(v.WaitRunning()) << v.ErrorText();
    EXPECT_NE(v.ErrorText().find(c.said), std::string::npos) << v.ErrorText();
    EXPECT_FALSE(std::filesystem::exists(root.Host("run/sim.sock"))) << c.conf;
    v.Signal(SIGTERM);
    EXPECT_EQ(v.Wait(), 0) << v.ErrorText();
  }
}

}  // namespace process_test
