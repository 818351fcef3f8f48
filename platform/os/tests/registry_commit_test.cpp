// The commit window: changes made within it reach the hive file in one durable replace, when the
// window has passed on the registry's clock, at an explicit flush and at the program's exit.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/os/host_file.h"
#include "platform/os/registry.h"
#include "testing/temp_root.h"

using plat::reg::Hive;
using plat::reg::Key;

namespace registry_commit_test {

constexpr Hive HKLM = Hive::LocalMachine;
constexpr std::chrono::milliseconds kWindow{100};
constexpr const char* kHiveFile = "registry/HKLM.reg";

std::atomic<uint64_t> g_nowMs{1000};
std::atomic<int> g_writes{0};

uint64_t VirtualNow() { return g_nowMs.load(); }
void CountWrite() { ++g_writes; }

// A child process's exit status (128 + the signal when a signal ended it).
int RunChild(const std::function<int()>& fn) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(fn());
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A hive write held in the middle (the commit hook waits) until a fork arrives, so that a fork
// meets a hive lock held by another thread.
struct HeldWrite {
  std::mutex m;
  std::condition_variable changed;
  bool writing = false;
  bool released = false;
};
HeldWrite g_held;
constexpr std::chrono::seconds kHeldWatchdog{20};
constexpr unsigned kChildWatchdogSeconds = 20;

void HoldTheWrite() {
  std::unique_lock l(g_held.m);
  g_held.writing = true;
  g_held.changed.notify_all();
  g_held.changed.wait_for(l, kHeldWatchdog, [] { return g_held.released; });
}
void ReleaseTheWrite() {
  std::lock_guard l(g_held.m);
  g_held.released = true;
  g_held.changed.notify_all();
}

class RegistryCommitTest : public vantor::testing::TempRootTest {
 protected:
  void SetUp() override {
    g_nowMs = 1000;
    g_writes = 0;
    plat::reg::SetCommitClockForTest(VirtualNow);
    plat::reg::SetCommitHookForTest(CountWrite);
    plat::reg::SetCommitWindow(kWindow);
  }
  void TearDown() override {
    plat::reg::FlushAll();
    plat::reg::SetCommitWindow(std::chrono::milliseconds{0});
    plat::reg::SetCommitHookForTest(nullptr);
    plat::reg::SetForkHookForTest(nullptr);
    plat::reg::SetCommitClockForTest(nullptr);
  }
  static Key MustCreate(std::string_view path) {
    Key k;
    EXPECT_EQ(Key::Create(HKLM, path, KEY_ALL_ACCESS, &k), ERROR_SUCCESS) << path;
    return k;
  }
  bool FileHas(std::string_view text) const {
    return root.ReadFile(kHiveFile).find(text) != std::string::npos;
  }
};


TEST_F(RegistryCommitTest, ChangesOfOneWindowGoToDiskInOneReplace) {
  Key k = MustCreate("SOFTWARE\\Window");
  for (DWORD i = 0; i < 50; ++i)
    ASSERT_EQ(k.SetDword("v" + std::to_string(i), i), ERROR_SUCCESS);
  // Made, readable here, not yet written.
  DWORD v = 0;
  EXPECT_EQ(k.GetDword("v49", &v), ERROR_SUCCESS);
  EXPECT_EQ(v, 49u);
  EXPECT_EQ(g_writes.load(), 0);
  EXPECT_EQ(root.ReadFile(kHiveFile), "");

  struct Step {
    uint64_t advanceMs;
    int writes;
  };
  // Just before the window ends nothing is written; at its end everything, once.
  for (const Step& s : {Step{kWindow.count() - 1, 0}, Step{1, 1}, Step{kWindow.count() * 5, 1}}) {
    g_nowMs += s.advanceMs;
    plat::reg::CommitDueForTest();
    EXPECT_EQ(g_writes.load(), s.writes) << "after " << s.advanceMs << " ms more";
  }
  EXPECT_TRUE(FileHas("\"v0\"=dword:00000000\n"));
  EXPECT_TRUE(FileHas("\"v49\"=dword:00000031\n"));

  // A change after the write opens a new window.
  ASSERT_EQ(k.SetDword("late", 7), ERROR_SUCCESS);
  EXPECT_FALSE(FileHas("\"late\""));
  g_nowMs += kWindow.count();
  plat::reg::CommitDueForTest();
  EXPECT_EQ(g_writes.load(), 2);
  EXPECT_TRUE(FileHas("\"late\"=dword:00000007\n"));
}

TEST_F(RegistryCommitTest, UnchangedValuesAndFailedChangesScheduleNoWrite) {
  Key k = MustCreate("SOFTWARE\\Same");
  ASSERT_EQ(k.Flush(), ERROR_SUCCESS);
  ASSERT_EQ(g_writes.load(), 1);
  EXPECT_EQ(k.DeleteValue("missing"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(MustCreate("SOFTWARE\\Same").DeleteSubKey("none"), ERROR_FILE_NOT_FOUND);
  g_nowMs += kWindow.count();
  plat::reg::CommitDueForTest();
  EXPECT_EQ(k.Flush(), ERROR_SUCCESS);
  EXPECT_EQ(g_writes.load(), 1);
}

// A change whose hive can never be written is refused when it is made, naming the folder, not
// reported done and lost at its commit.
TEST_F(RegistryCommitTest, AChangeThatCannotReachTheDiskIsRefusedAtOnce) {
  root.WriteFile("registry", "a file where the registry folder belongs");
  Key k;
  EXPECT_EQ(Key::Create(HKLM, "SOFTWARE\\Blocked", KEY_ALL_ACCESS, &k), ERROR_CANTWRITE);
  EXPECT_NE(plat::reg::LastFileProblem().find("cannot make the registry folder: a file is in its "
                                              "place"),
            std::string::npos)
      << plat::reg::LastFileProblem();
  EXPECT_EQ(g_writes.load(), 0);
}

// A flushed change survives the process being killed; the unflushed one is lost, and the file is
// a whole hive either way.
TEST_F(RegistryCommitTest, FlushedChangesSurviveAKill) {
  const int rc = RunChild([] {
    Key k;
    if (Key::Create(HKLM, "SOFTWARE\\Kill", KEY_ALL_ACCESS, &k) != ERROR_SUCCESS) return 1;
    if (k.SetDword("flushed", 1) != ERROR_SUCCESS || k.Flush() != ERROR_SUCCESS) return 2;
    if (k.SetDword("unflushed", 2) != ERROR_SUCCESS) return 3;
    ::kill(::getpid(), SIGKILL);
    return 4;
  });
  ASSERT_EQ(rc, 128 + SIGKILL);
  Key k;
  ASSERT_EQ(Key::Open(HKLM, "SOFTWARE\\Kill", KEY_READ, &k), ERROR_SUCCESS);
  DWORD v = 0;
  EXPECT_EQ(k.GetDword("flushed", &v), ERROR_SUCCESS);
  EXPECT_EQ(v, 1u);
  EXPECT_EQ(k.GetDword("unflushed", &v), ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(plat::reg::CorruptHives().empty());
}

// A program that ends normally writes what it has not written yet.
TEST_F(RegistryCommitTest, NormalExitFlushes) {
  const int rc = RunChild([] {
    Key k;
    if (Key::Create(HKLM, "SOFTWARE\\Exit", KEY_ALL_ACCESS, &k) != ERROR_SUCCESS) return 1;
    if (k.SetString("at", "exit") != ERROR_SUCCESS) return 2;
    std::exit(0);
  });
  ASSERT_EQ(rc, 0);
  EXPECT_TRUE(FileHas("[SOFTWARE\\Exit]\n\"at\"=sz:\"exit\"\n"));
}

// A fork while another thread is writing a hive waits until the hive is free: the child's
// registry works instead of waiting for ever on a lock no thread of it will release.
TEST_F(RegistryCommitTest, AForkWhileAnotherThreadWritesAHiveLeavesTheChildAWorkingRegistry) {
  {
    std::lock_guard l(g_held.m);
    g_held.writing = g_held.released = false;
  }
  Key busy = MustCreate("SOFTWARE\\Busy");
  ASSERT_EQ(busy.SetDword("v", 1), ERROR_SUCCESS);
  plat::reg::SetCommitHookForTest(HoldTheWrite);
  plat::reg::SetForkHookForTest(ReleaseTheWrite);
  std::thread writer([&busy] { EXPECT_EQ(busy.Flush(), ERROR_SUCCESS); });
  {
    std::unique_lock l(g_held.m);
    ASSERT_TRUE(g_held.changed.wait_for(l, kHeldWatchdog, [] { return g_held.writing; }))
        << "the write never started";
  }
  const int rc = RunChild([] {
    ::alarm(kChildWatchdogSeconds);  // a hung child ends with SIGALRM
    plat::reg::SetCommitWindow(std::chrono::milliseconds{0});
    Key k;
    if (Key::Create(HKLM, "SOFTWARE\\Child", KEY_ALL_ACCESS, &k) != ERROR_SUCCESS) return 1;
    return k.SetDword("w", 2) == ERROR_SUCCESS ? 0 : 2;
  });
  ReleaseTheWrite();
  writer.join();
  EXPECT_EQ(rc, 0) << (rc == 128 + SIGALRM ? "the child hung on the registry" : "");
  EXPECT_TRUE(FileHas("[SOFTWARE\\Child]\n\"w\"=dword:00000002\n"));
  EXPECT_TRUE(FileHas("[SOFTWARE\\Busy]\n\"v\"=dword:00000001\n"));
}

// Another program replaces the hive while changes are pending: both its keys and ours are kept.
TEST_F(RegistryCommitTest, PendingChangesAreMadeAgainOverAnotherProgramsHive) {
  Key mine = MustCreate("SOFTWARE\\Mine");
  ASSERT_EQ(mine.SetDword("a", 1), ERROR_SUCCESS);
  ASSERT_EQ(RunChild([] {
              plat::reg::SetCommitWindow(std::chrono::milliseconds{0});
              Key theirs;
              if (Key::Create(HKLM, "SOFTWARE\\Theirs", KEY_ALL_ACCESS, &theirs) != ERROR_SUCCESS)
                return 1;
              return theirs.SetDword("b", 2) == ERROR_SUCCESS ? 0 : 2;
            }),
            0);
  // Seen at once here, with our pending change over it.
  Key theirs;
  ASSERT_EQ(Key::Open(HKLM, "SOFTWARE\\Theirs", KEY_READ, &theirs), ERROR_SUCCESS);
  DWORD v = 0;
  EXPECT_EQ(mine.GetDword("a", &v), ERROR_SUCCESS);
  EXPECT_EQ(v, 1u);
  ASSERT_EQ(plat::reg::FlushAll(), ERROR_SUCCESS);
  EXPECT_TRUE(FileHas("[SOFTWARE\\Mine]\n\"a\"=dword:00000001\n"));
  EXPECT_TRUE(FileHas("[SOFTWARE\\Theirs]\n\"b\"=dword:00000002\n"));
}

// A flush that cannot write keeps the last written hive, says why, and keeps the changes for the
// next flush.
TEST_F(RegistryCommitTest, FailedFlushKeepsTheLastHiveAndTheChanges) {
  Key k = MustCreate("SOFTWARE\\Fail");
  ASSERT_EQ(k.SetDword("v", 1), ERROR_SUCCESS);
  ASSERT_EQ(k.Flush(), ERROR_SUCCESS);
  const std::string before = root.ReadFile(kHiveFile);
  ASSERT_EQ(k.SetDword("v", 2), ERROR_SUCCESS);

  plat::testhooks::FailReplaceAt(plat::testhooks::ReplaceStep::kSync, EIO);
  EXPECT_EQ(k.Flush(), ERROR_CANTWRITE);
  EXPECT_EQ(plat::reg::LastFileProblem(),
            plat::reg::HiveFilePath(HKLM) + ": cannot sync: Input/output error");
  EXPECT_EQ(plat::reg::FlushAll(), ERROR_CANTWRITE);
  plat::testhooks::FailReplaceAt(plat::testhooks::ReplaceStep::kNone, 0);
  EXPECT_EQ(root.ReadFile(kHiveFile), before);
  DWORD v = 0;
  EXPECT_EQ(k.GetDword("v", &v), ERROR_SUCCESS);
  EXPECT_EQ(v, 2u);

  EXPECT_EQ(k.Flush(), ERROR_SUCCESS);
  EXPECT_TRUE(FileHas("\"v\"=dword:00000002\n"));
}

}  // namespace registry_commit_test
