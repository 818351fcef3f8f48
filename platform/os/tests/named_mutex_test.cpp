#include "platform/os/named_mutex.h"

#include <csignal>
#include <thread>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "testing/temp_root.h"

using plat::NamedMutex;
using vantor::testing::TempRootTest;

namespace named_mutex_test {

constexpr const char* kApp = "Global\\LumetraApp";

// A forked helper process, started before this process opens any named mutex (a fork would
// share this process's lock descriptors). It runs `body` with two pipes: it reads commands from
// `in` and reports on `out`.
struct Child {
  pid_t pid = -1;
  int toChild = -1, fromChild = -1;

  template <class Body>
  explicit Child(Body body) {
    int a[2], b[2];
    if (::pipe(a) != 0 || ::pipe(b) != 0) return;
    pid = ::fork();
    if (pid == 0) {
      ::close(a[1]);
      ::close(b[0]);
      ::_exit(body(a[0], b[1]));
    }
    ::close(a[0]);
    ::close(b[1]);
    toChild = a[1];
    fromChild = b[0];
  }
  ~Child() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    ::close(toChild);
    ::close(fromChild);
  }
  void Send(char c) const { ASSERT_EQ(::write(toChild, &c, 1), 1); }
  char Receive() const {
    char c = 0;
    return ::read(fromChild, &c, 1) == 1 ? c : '?';
  }
  void Kill() {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
  }
  int Join() {
    int status = 0;
    ::waitpid(pid, &status, 0);
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
};

char Read1(int fd) {
  char c = 0;
  return ::read(fd, &c, 1) == 1 ? c : '?';
}
void Write1(int fd, char c) {
  if (::write(fd, &c, 1) != 1) ::_exit(99);
}


TEST_F(TempRootTest, NamedMutexExistsWhileAHandleIsOpen) {
  plat::SetLastError(1234);
  auto a = NamedMutex::Create(kApp, false);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(plat::GetLastError(), ERROR_SUCCESS);
  auto b = NamedMutex::Create(kApp, false);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(plat::GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_NE(NamedMutex::Open(kApp), nullptr);
  // Names are case-sensitive.
  plat::SetLastError(0);
  EXPECT_EQ(NamedMutex::Open("global\\lumetraapp"), nullptr);
  EXPECT_EQ(plat::GetLastError(), ERROR_FILE_NOT_FOUND);
  a.reset();
  b.reset();
  EXPECT_EQ(NamedMutex::Open(kApp), nullptr);
  EXPECT_EQ(plat::GetLastError(), ERROR_FILE_NOT_FOUND);
  auto c = NamedMutex::Create(kApp, false);
  EXPECT_EQ(plat::GetLastError(), ERROR_SUCCESS);

  // The lock files live in run/, which only this user may enter, under a safe name.
  struct stat st {};
  ASSERT_EQ(::stat(root.Host("run").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(NamedMutex::FileNameFor(kApp), "Global%5CLumetraApp");
  EXPECT_EQ(::stat(root.Host("run/Global%5CLumetraApp.presence").c_str(), &st), 0);
  EXPECT_EQ(NamedMutex::FileNameFor("../x y"), "%2E.%2Fx%20y");
  EXPECT_LE(NamedMutex::FileNameFor(std::string(260, '/')).size(), 200u);
  EXPECT_NE(NamedMutex::FileNameFor(std::string(259, '/') + "a"),
            NamedMutex::FileNameFor(std::string(259, '/') + "b"));

  // Bad names.
  struct Bad {
    std::string name;
    DWORD error;
  };
  const Bad bad[] = {{"", ERROR_INVALID_NAME},
                     {std::string("a\0b", 3), ERROR_INVALID_NAME},
                     {std::string(261, 'x'), ERROR_FILENAME_EXCED_RANGE}};
  for (const auto& x : bad) {
    EXPECT_EQ(NamedMutex::Create(x.name, false), nullptr);
    EXPECT_EQ(plat::GetLastError(), x.error);
    EXPECT_EQ(NamedMutex::Open(x.name), nullptr);
    EXPECT_EQ(plat::GetLastError(), x.error);
  }
}

TEST_F(TempRootTest, NamedMutexOwnershipBetweenThreads) {
  auto m = NamedMutex::Create("Global\\DeruduroGpibMutex", true);
  ASSERT_NE(m, nullptr);
  // Owned by this thread from creation; re-entrant.
  EXPECT_EQ(m->Wait(0), WAIT_OBJECT_0);
  DWORD other = 0;
  std::thread([&] { other = m->Wait(0); }).join();
  EXPECT_EQ(other, static_cast<DWORD>(WAIT_TIMEOUT));
  bool released = true;
  std::thread([&] { released = m->Release(); }).join();
  EXPECT_FALSE(released);
  EXPECT_TRUE(m->Release());
  EXPECT_TRUE(m->Release());
  EXPECT_FALSE(m->Release());
  EXPECT_EQ(plat::GetLastError(), ERROR_NOT_OWNER);

  // Free now: another thread takes it, and a second handle of this process sees it taken.
  std::thread([&] {
    other = m->Wait(INFINITE);
    m->Release();
  }).join();
  EXPECT_EQ(other, WAIT_OBJECT_0);

  // A second Create of an existing mutex never takes ownership.
  auto again = NamedMutex::Create("Global\\DeruduroGpibMutex", true);
  ASSERT_NE(again, nullptr);
  std::thread([&] { other = again->Wait(0); }).join();
  EXPECT_EQ(other, WAIT_OBJECT_0);  // that thread ended owning it
}

TEST_F(TempRootTest, NamedMutexSeenFromASecondProcessAndFreedWhenTheHolderIsKilled) {
  // The child plays the first instance: it creates the mutex, owns it, reports, then waits to
  // be killed.
  Child first([](int in, int out) {
    auto m = NamedMutex::Create(kApp, true);
    if (!m || plat::GetLastError() != ERROR_SUCCESS) return 1;
    Write1(out, 'c');
    Read1(in);  // never answered: killed here
    return 0;
  });
  ASSERT_EQ(first.Receive(), 'c');

  // A second instance finds it existing and cannot take it.
  auto m = NamedMutex::Create(kApp, true);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(plat::GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(m->Wait(0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(m->Wait(20), static_cast<DWORD>(WAIT_TIMEOUT));

  // The holder is killed while this process keeps a handle: the mutex goes on existing, and
  // the next wait takes it as abandoned.
  first.Kill();
  EXPECT_EQ(m->Wait(INFINITE), WAIT_ABANDONED);
  EXPECT_TRUE(m->Release());
  EXPECT_EQ(m->Wait(0), WAIT_OBJECT_0);
  EXPECT_TRUE(m->Release());
  m.reset();

  // With every handle closed, it no longer exists.
  EXPECT_EQ(NamedMutex::Open(kApp), nullptr);
  EXPECT_EQ(plat::GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(TempRootTest, NamedMutexFreeAgainAfterTheOnlyHolderIsKilled) {
  Child first([](int in, int out) {
    auto m = NamedMutex::Create(kApp, true);
    Write1(out, m ? 'c' : 'x');
    Read1(in);
    return 0;
  });
  ASSERT_EQ(first.Receive(), 'c');
  {
    auto seen = NamedMutex::Open(kApp);
    EXPECT_NE(seen, nullptr);
  }
  first.Kill();
  EXPECT_EQ(NamedMutex::Open(kApp), nullptr);
  auto m = NamedMutex::Create(kApp, true);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(plat::GetLastError(), ERROR_SUCCESS);
  EXPECT_EQ(m->Wait(0), WAIT_OBJECT_0);  // created owned, not abandoned
}

TEST_F(TempRootTest, NamedMutexWaitInAnotherProcessEndsWithTheRelease) {
  Child waiter([](int in, int out) {
    if (Read1(in) != 'g') return 1;
    auto m = NamedMutex::Open("Global\\DeruduroGpibMutex");
    if (!m) return 2;
    Write1(out, m->Wait(0) == WAIT_TIMEOUT ? 't' : 'x');
    DWORD r = m->Wait(INFINITE);
    m->Release();
    return r == WAIT_OBJECT_0 ? 0 : 3;
  });
  auto m = NamedMutex::Create("Global\\DeruduroGpibMutex", true);
  ASSERT_NE(m, nullptr);
  waiter.Send('g');
  ASSERT_EQ(waiter.Receive(), 't');
  EXPECT_TRUE(m->Release());
  EXPECT_EQ(waiter.Join(), 0);
}

}  // namespace named_mutex_test
