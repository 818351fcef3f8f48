// The vantor program as a process: it starts, runs until SIGTERM or SIGINT and then shuts down
// with exit status 0; a second start while one runs ends at once and changes nothing; a start
// after the first was killed succeeds.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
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

}  // namespace
