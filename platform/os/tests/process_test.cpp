/*
 * Tests starting, waiting for and ending programs through the Windows-style process layer.
 * Configuration entries map Windows program names to host programs, while built-ins are functions
 * registered under a name and run inside this process. Tests start either kind from a command line
 * or an argument list, then wait on the process object and read its exit code. Built-in
 * registrations outlast a test, so the fixture removes them afterwards.
 */
#include "platform/os/process.h"

#include <unistd.h>

#include "platform/os/config.h"
#include "testing/temp_root.h"

using plat::Process;
using vantor::testing::TempRootTest;
namespace process = plat::process;

namespace process_test {

// Host programs the tests map Windows names to (coreutils, on every Debian machine).
constexpr const char* kTrue = "/usr/bin/true";
constexpr const char* kFalse = "/usr/bin/false";
constexpr const char* kSleep = "/usr/bin/sleep";
// Its exit code reports on the arguments it received: 0 when the expression holds, 1 when it does
// not.
constexpr const char* kTest = "/usr/bin/test";

class ProcessTest : public TempRootTest {
 protected:
  void SetUp() override {
    // The key is "program." followed by a file name, which matches in any folder, or by a full
    // path, which matches only there. The last two entries are meant to fail: one host path is not
    // absolute, the other is absolute but names no existing file.
    plat::config::Set("program.notepad.exe", kTrue);
    plat::config::Set("program.C:\\scope\\util\\fleetrun.exe", kFalse);
    plat::config::Set("program.tiolland.exe", kSleep);
    plat::config::Set("program.C:\\Program Files\\Corvane\\IO Libraries\\bin\\check.exe", kTest);
    plat::config::Set("program.test.exe", kTest);
    plat::config::Set("program.relative.exe", "usr/bin/true");
    plat::config::Set("program.missing.exe", "/nonexistent/program");
  }
  void TearDown() override {
    process::UnregisterBuiltin("cmd.exe");
    process::UnregisterBuiltin("C:\\scope\\bin\\voice.exe");
  }

  // Waits for the end without a time limit, so it suits only programs that finish by themselves.
  // EXPECT_NE does not leave the function, hence the separate null check; the value returned then
  // differs from the exit codes the callers expect.
  static DWORD Run(const std::shared_ptr<Process>& p) {
    EXPECT_NE(p, nullptr);
    if (!p) return 0xFFFFFFFF;
    EXPECT_EQ(plat::WaitFor(p, INFINITE), WAIT_OBJECT_0);
    return p->ExitCode();
  }
};


TEST_F(ProcessTest, ProgramMapLookups) {
  process::RegisterBuiltin("cmd.exe", [](auto&, auto&) -> DWORD { return 0; });
  struct Case {
    const char* name;
    const char* host;  // nullptr: not found; "": the built-in
  };
  const Case cases[] = {
      {"notepad.exe", kTrue},
      {"NOTEPAD", kTrue},                           // ".exe" added
      {"C:\\WINNT\\system32\\Notepad.EXE", kTrue},  // by file name
      {"c:/windows/notepad.exe", kTrue},
      {"notepad.com", nullptr},
      {"C:\\SCOPE\\UTIL\\FLEETRUN.EXE", kFalse},  // by full path
      {"c:/scope/util/fleetrun", kFalse},
      {"D:\\other\\fleetrun.exe", nullptr},  // only that path is mapped
      {"fleetrun.exe", nullptr},
      {"cmd.exe", ""},
      {"C:\\WINNT\\system32\\CMD", ""},
      {"relative.exe", nullptr},  // only absolute host paths count
      {"voice.exe", nullptr},
      {"", nullptr},
      {"C:\\scope\\", nullptr},
  };
  for (const auto& c : cases) {
    process::Mapping m;
    bool found = process::Lookup(c.name, &m);
    EXPECT_EQ(found, c.host != nullptr) << c.name;
    if (found && c.host) {
      EXPECT_EQ(m.host, c.host) << c.name;
      // A built-in has a callable and an empty host path, a host program the reverse; *c.host == 0
      // is true for the empty string.
      EXPECT_EQ(static_cast<bool>(m.builtin), *c.host == 0) << c.name;
    }
  }
}

TEST_F(ProcessTest, HostProgramsRunWithTheirArgumentsAndExitCodes) {
  EXPECT_EQ(Run(Process::Start("notepad C:\\scope\\readme.txt")), 0u);
  EXPECT_EQ(Run(Process::Start("C:\\scope\\util\\fleetrun.exe")), 1u);
  // Arguments reach the program exactly, split by the system's rules, never seen by a shell.
  EXPECT_EQ(Run(Process::Start("test.exe \"a b;$(exit 3)\" = \"a b;$(exit 3)\"")), 0u);
  EXPECT_EQ(Run(Process::Start(std::vector<std::string>{"test.exe", "x`false`", "=", "x`false`"})), 0u);
  // The counterpart to the two runs above: unequal strings give 1, so their 0 does come from
  // comparing the arguments.
  EXPECT_EQ(Run(Process::Start("test.exe x = y")), 1u);
  // An unquoted program path with blanks is found at the right blank.
  auto p = Process::Start("C:\\Program Files\\Corvane\\IO Libraries\\bin\\check.exe \"q r\" = \"q r\"");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Argv(), (std::vector<std::string>{
                           "C:\\Program Files\\Corvane\\IO Libraries\\bin\\check.exe", "q r", "=", "q r"}));
  EXPECT_EQ(p->HostProgram(), kTest);
  EXPECT_EQ(Run(p), 0u);
}

TEST_F(ProcessTest, StillActiveWhileRunningAndTerminateOnlyOurs) {
  // Sleeps for 1000 seconds, far longer than the test needs, so the process is still running at
  // each check until it is terminated.
  auto p = Process::Start("tiolland.exe 1000");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->WaitForInputIdle(INFINITE), 0u);
  EXPECT_EQ(p->ExitCode(), STILL_ACTIVE);
  EXPECT_FALSE(p->HasExited());
  EXPECT_EQ(plat::WaitFor(p, 0), WAIT_TIMEOUT);
  EXPECT_EQ(process::Find(p->Id()), p);
  EXPECT_EQ(p->Id(), static_cast<DWORD>(p->Id()));

  // Ids of processes not started here are refused, this test's own included.
  plat::SetLastError(0);
  EXPECT_FALSE(process::TerminateById(static_cast<DWORD>(::getpid()), 1));
  EXPECT_EQ(plat::GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(process::TerminateById(1, 1));
  EXPECT_EQ(process::Find(1), nullptr);

  // The code given here becomes the exit code. A second Terminate is refused and must not change
  // the 7 to 8.
  EXPECT_TRUE(process::TerminateById(p->Id(), 7));
  EXPECT_EQ(plat::WaitFor(p, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(p->ExitCode(), 7u);
  EXPECT_TRUE(p->HasExited());
  plat::SetLastError(0);
  EXPECT_FALSE(p->Terminate(8));
  EXPECT_EQ(plat::GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(p->ExitCode(), 7u);
}

TEST_F(ProcessTest, BuiltinProgramsAreWaitableLikeProcesses) {
  // The program's thread may outlive a terminated process: it shares only what it owns a part of.
  struct Shared {
    // Stays set once set, until Reset. The semaphore below gains one count per finished run of the
    // program, which lets the test wait for the program's thread even after its process object has
    // ended.
    std::shared_ptr<plat::Event> go = plat::Event::Create(true, false);
    std::shared_ptr<plat::Semaphore> finished = plat::Semaphore::Create(0);
    std::mutex lock;
    std::vector<std::string> seen;
  };
  auto shared = std::make_shared<Shared>();
  auto& go = shared->go;
  process::RegisterBuiltin("C:\\scope\\bin\\voice.exe", [shared](const std::vector<std::string>& argv,
                                                                  const std::atomic<bool>& stop) -> DWORD {
    {
      // Held only for the copy: the program blocks on go next, and the test takes the same lock to
      // read seen.
      std::lock_guard g(shared->lock);
      shared->seen = argv;
    }
    plat::WaitFor(shared->go, INFINITE);
    // Read after the wait, so a stop requested while the program was blocked is noticed. A run
    // left alone returns 42.
    DWORD code = stop ? 99 : 42;
    shared->finished->Release();
    return code;
  });
  auto p = Process::Start("c:/scope/bin/VOICE \"-x y\" z");
  ASSERT_NE(p, nullptr);
  EXPECT_GT(p->Id(), 0x400000u);
  EXPECT_EQ(p->HostProgram(), "");
  EXPECT_EQ(p->WaitForInputIdle(0), 0u);
  EXPECT_EQ(p->ExitCode(), STILL_ACTIVE);
  // Waitable together with the layer's other objects.
  auto other = plat::Event::Create(false, false);
  EXPECT_EQ(plat::WaitForAny({other, p}, 0), WAIT_TIMEOUT);
  go->Set();
  // The result carries the index in the list: other is never set and p stands second, hence + 1.
  EXPECT_EQ(plat::WaitForAny({other, p}, INFINITE), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(p->ExitCode(), 42u);
  {
    std::lock_guard g(shared->lock);
    EXPECT_EQ(shared->seen, (std::vector<std::string>{"c:/scope/bin/VOICE", "-x y", "z"}));
  }

  // Terminated: ended at once with the given code; the program is told to stop.
  go->Reset();
  auto q = Process::Start(std::vector<std::string>{"voice.exe"});
  EXPECT_EQ(q, nullptr);  // registered under its full path only
  q = Process::Start(std::vector<std::string>{"C:\\scope\\bin\\voice.exe"});
  ASSERT_NE(q, nullptr);
  EXPECT_TRUE(q->Terminate(3));
  // The program is still blocked on go here, so the process must count as ended without waiting
  // for its thread.
  EXPECT_EQ(plat::WaitFor(q, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(q->ExitCode(), 3u);
  go->Set();
  // Two waits for two runs: the first run's count was never taken, so one wait alone could return
  // before the terminated program got this far.
  EXPECT_EQ(plat::WaitFor(shared->finished, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(plat::WaitFor(shared->finished, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(q->ExitCode(), 3u);  // what the program returned after the end no longer counts

  // A built-in that throws ends as an unhandled exception would.
  process::RegisterBuiltin("cmd.exe", [](auto&, auto&) -> DWORD { throw 1; });
  EXPECT_EQ(Run(Process::Start("cmd.exe /C copy")), 0xE06D7363u);
}

TEST_F(ProcessTest, StartFailures) {
  struct Case {
    std::string command;
    DWORD error;
  };
  // In the second case the quote is never closed, so it takes in the whole path; in the third it
  // closes after "IO", which leaves a program name that is not mapped. The last case passes its
  // length of 12 so that the string keeps the zero byte and what follows instead of stopping at
  // "note".
  const Case cases[] = {
      {"voice.exe", ERROR_FILE_NOT_FOUND},
      {"\"C:\\Program Files\\Corvane\\IO Libraries\\bin\\check.exe", ERROR_SUCCESS},  // quoted: found
      {"\"C:\\Program Files\\Corvane\\IO\" Libraries\\bin\\check.exe", ERROR_FILE_NOT_FOUND},
      {"missing.exe", ERROR_FILE_NOT_FOUND},
      {"relative.exe", ERROR_FILE_NOT_FOUND},
      {"", ERROR_INVALID_PARAMETER},
      {"   ", ERROR_INVALID_PARAMETER},
      {std::string("note\0pad.exe", 12), ERROR_FILE_NOT_FOUND},
  };
  for (const auto& c : cases) {
    plat::SetLastError(0);
    auto p = Process::Start(c.command);
    // ERROR_SUCCESS marks the case that must start. Its exit code does not matter; the wait only
    // sees the process to its end.
    if (c.error == ERROR_SUCCESS) {
      ASSERT_NE(p, nullptr) << c.command;
      plat::WaitFor(p, INFINITE);
      continue;
    }
    EXPECT_EQ(p, nullptr) << c.command;
    EXPECT_EQ(plat::GetLastError(), c.error) << c.command;
  }
  // The last case above left ERROR_FILE_NOT_FOUND, so the error checked next must have been set by
  // this call.
  EXPECT_EQ(Process::Start(std::vector<std::string>{}), nullptr);
  EXPECT_EQ(plat::GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace process_test
