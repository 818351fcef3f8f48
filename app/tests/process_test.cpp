// The vantor program as a process: it starts, runs until SIGTERM or SIGINT and then shuts down
// with exit status 0; a second start while one runs ends at once and changes nothing; a start
// after the first was killed succeeds; a hive it cannot take is moved aside; a kill while it
// stores setups leaves each setup file old or new.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/os/registry.h"
#include "testing/temp_root.h"

extern char** environ;

namespace {

// One running vantor, its standard error read through a pipe.
class Vantor {
 public:
  explicit Vantor(std::vector<std::string> args) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> all = {VANTOR_BINARY};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, VANTOR_BINARY, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    err_ = fds[0];
  }
  ~Vantor() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      Wait();
    }
    if (err_ >= 0) ::close(err_);
  }

  bool Started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }

  // Reads standard error until the program says it runs; false when it ended first.
  bool WaitRunning() {
    while (text_.find("Vantor is running") == std::string::npos) {
      if (!ReadSome()) return false;
    }
    return true;
  }
  // Reads standard error until `text` has occurred `count` times; false when it ended first.
  bool WaitForText(const std::string& text, int count) {
    for (;;) {
      int seen = 0;
      for (size_t at = text_.find(text); at != std::string::npos; at = text_.find(text, at + 1))
        ++seen;
      if (seen >= count) return true;
      if (!ReadSome()) return false;
    }
  }
  // Waits for the end; the exit status, or 128 + signal.
  int Wait() {
    if (ended_) return status_;
    int raw = 0;
    while (::waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
    }
    ended_ = true;
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    while (ReadSome()) {
    }
    return status_;
  }
  bool HasEnded() {
    if (ended_) return true;
    int raw = 0;
    if (::waitpid(pid_, &raw, WNOHANG) != pid_) return false;
    ended_ = true;
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return true;
  }
  void Signal(int signo) { ::kill(pid_, signo); }
  const std::string& ErrorText() const { return text_; }

 private:
  bool ReadSome() {
    char buffer[512];
    const ssize_t n = ::read(err_, buffer, sizeof(buffer));
    if (n < 0 && errno == EINTR) return true;
    if (n <= 0) return false;
    text_.append(buffer, static_cast<size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int err_ = -1;
  bool ended_ = false;
  int status_ = -1;
  std::string text_;
};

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
    for (const auto& e : std::filesystem::recursive_directory_iterator(root.path())) {
      const std::string rel = std::filesystem::relative(e.path(), root.path()).string();
      if (rel.rfind("run", 0) == 0) continue;
      struct stat st = {};
      ::lstat(e.path().c_str(), &st);
      std::ostringstream desc;
      desc << st.st_mode << ' ' << st.st_size << ' ' << st.st_mtim.tv_sec << '.'
           << st.st_mtim.tv_nsec;
      if (e.is_regular_file()) {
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
  const auto before = Snapshot();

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

}  // namespace
