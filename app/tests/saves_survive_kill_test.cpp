// What the instrument acknowledged survives a kill -9: a client stores setups 0-9 with a
// timebase of their own, scale and position (each *SAV followed by *OPC?), the program is killed
// after an acknowledged save or with a save still in flight (the rounds take turns), and
// after each restart every acknowledged save recalls with its own timebase, each setup file is whole, and
// the registry and the NVRAM load without complaint. On the simulated board, whose start brings
// up the remote interface (without hardware there is none); no record is taken.
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/tests/vantor_process.h"
#include "core/block_checksum.h"
#include "testing/temp_root.h"

namespace saves_survive_kill_test {

using vantor::testing::FreePort;
using vantor::testing::LanClient;
using vantor::testing::Vantor;

// Every round saves at least once and the rounds take turns at the two moments of the kill (after
// an acknowledged save, with a save in flight): a round more proves nothing new but costs a start
// of the program. VANTOR_KILL_ROUNDS may ask for another number (a longer soak).
constexpr int kRounds = 6;
constexpr int kSetups = 10;
constexpr int kMostSavesARound = 6;
constexpr size_t kSetupFileSize = 20585;  // the revision byte and the image without polygons
constexpr char kSetupFileRevision = 11;

// Timebases the instrument takes as they stand, 1-2-5 from 1 ns/div to 5 s/div.
std::vector<std::string> Timebases() {
  std::vector<std::string> out;
  for (int decade = -9; decade <= 0; ++decade)
    for (int m : {1, 2, 5}) out.push_back(std::to_string(m) + "E" + std::to_string(decade));
  return out;
}

// What a start may never say after a kill: a setup, the registry or the NVRAM it could not take.
const char* const kComplaints[] = {"is corrupt", "could not be read", "could not be stored",
                                   "not stored"};

class SavesSurviveKillTest : public vantor::testing::TempRootTest {
 protected:
  // The timebase as the instrument answers it: scale and position.
  static std::string Timebase(LanClient& c) {
    if (!c.Send(":TIM:SCAL?\n")) return "";
    const std::string scale = c.ReadLine();
    if (!c.Send(":TIM:POS?\n")) return "";
    return scale + "," + c.ReadLine();
  }
  void SetUp() override {
    std::filesystem::create_directories(root.Host("drives/c/scope"));
    port = FreePort();
    ASSERT_GT(port, 0);
    root.WriteFile("platform.conf", vantor::testing::SimProfile(port));
  }
  // Every stored setup file there is: the revision byte and an image whose bytes sum to zero.
  void ExpectWholeSetupFiles() {
    for (int n = 0; n < kSetups; ++n) {
      const std::string relative = "drives/c/scope/setups/setup" + std::to_string(n) + ".set";
      if (!std::filesystem::exists(root.Host(relative))) continue;
      const std::string f = root.ReadFile(relative);
      EXPECT_EQ(f.size(), kSetupFileSize) << relative;
      if (f.size() != kSetupFileSize) continue;
      EXPECT_EQ(f[0], kSetupFileRevision) << relative;
      EXPECT_TRUE(ChecksumIsZero(f.data() + 1, kSetupFileSize - 1)) << relative;
    }
  }
  static int Rounds() {
    if (const char* s = std::getenv("VANTOR_KILL_ROUNDS")) return std::max(1, std::atoi(s));
    return kRounds;
  }
  static uint32_t Seed() {
    if (const char* s = std::getenv("VANTOR_KILL_SEED")) return static_cast<uint32_t>(std::stoul(s));
    return static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  }

  int port = 0;
};

TEST_F(SavesSurviveKillTest, EveryAcknowledgedSaveRecallsWithItsOwnTimebase) {
  const uint32_t seed = Seed();
  const int rounds = Rounds();
  std::printf("seed %u (VANTOR_KILL_SEED=%u repeats this run), %d rounds\n", seed, seed, rounds);
  std::fflush(stdout);
  RecordProperty("seed", std::to_string(seed));
  std::mt19937 random(seed);
  const std::vector<std::string> timebases = Timebases();
  size_t next = 0;

  // Each setup's acknowledged timebase, as the instrument answered it, and the one of a save
  // that was in flight when the kill came (either may be found).
  std::array<std::optional<std::string>, kSetups> acknowledged, inFlight;
  for (int round = 0; round <= rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round) + ", seed " + std::to_string(seed));
    Vantor v({});
    ASSERT_TRUE(v.WaitRunning()) << v.ErrorText();
    for (const char* complaint : kComplaints)
      EXPECT_EQ(v.ErrorText().find(complaint), std::string::npos) << v.ErrorText();
    ExpectWholeSetupFiles();
    LanClient c(port, v);
    ASSERT_TRUE(c.Connected()) << v.ErrorText();
    // No records are needed: a stopped instrument costs the least.
    ASSERT_TRUE(c.Send(":STOP;*OPC?\n"));
    ASSERT_EQ(c.ReadLine(), "1") << v.ErrorText();

    // Every acknowledged save comes back with its own timebase.
    for (int n = 0; n < kSetups; ++n) {
      if (!acknowledged[n] && !inFlight[n]) continue;
      ASSERT_TRUE(c.Send("*RCL " + std::to_string(n) + "\n"));
      const std::string timebase = Timebase(c);
      if (inFlight[n] && timebase == *inFlight[n]) {
        acknowledged[n] = timebase;  // the save in flight had landed
      } else if (acknowledged[n]) {
        EXPECT_EQ(timebase, *acknowledged[n]) << "setup " << n;
      }
      inFlight[n].reset();
    }
    if (round == rounds) {
      v.Signal(SIGTERM);
      EXPECT_EQ(v.Wait(), 0) << v.ErrorText();
      break;
    }

    // Saves until the kill: after an acknowledged one, or with the last one in flight.
    const int saves = 1 + static_cast<int>(random() % kMostSavesARound);
    const bool lastInFlight = round % 2 == 1;
    for (int i = 0; i < saves; ++i) {
      const int n = static_cast<int>(random() % kSetups);
      // A position of one division: inside the window of every scale.
      const std::string asked = timebases[next++ % timebases.size()];
      ASSERT_TRUE(c.Send(":TIM:SCAL " + asked + ";:TIM:POS " + asked + "\n"));
      const std::string timebase = Timebase(c);
      ASSERT_NE(timebase.find(','), std::string::npos) << v.ErrorText();
      ASSERT_TRUE(c.Send("*SAV " + std::to_string(n) + ";*OPC?\n"));
      if (i == saves - 1 && lastInFlight) {
        inFlight[n] = timebase;
        break;
      }
      ASSERT_EQ(c.ReadLine(), "1") << v.ErrorText();
      acknowledged[n] = timebase;
    }
    v.Signal(SIGKILL);
    v.Wait();
  }
}

}  // namespace saves_survive_kill_test
