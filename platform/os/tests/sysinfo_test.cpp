/*
 * Checks that system facts are answered from the layer's configuration and registry rather than
 * from the host. Most tests run on the TempRootTest fixture: they put settings in place with a
 * config file or config::Set, read them back through sysinfo, then change them through sysinfo's
 * own setters and read again. Order matters within a test, since later expectations build on the
 * names and service states left by earlier calls. A forked child checks that another process sees
 * the same service table.
 */
#include "platform/os/sysinfo.h"

#include <sys/wait.h>
#include <unistd.h>

#include "platform/os/config.h"
#include "platform/os/registry.h"
#include "testing/temp_root.h"

using vantor::testing::TempRootTest;
namespace sysinfo = plat::sysinfo;

namespace sysinfo_test {
// Runs fn in a forked child and returns its exit code.
int RunChild(int (*fn)()) {
  pid_t pid = ::fork();
  // _exit skips the exit handlers and stdio flushing inherited from the test process, which would
  // otherwise run a second time in the child.
  if (pid == 0) ::_exit(fn());
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child ended by a signal gives -1, which no exit code (0 to 255) can equal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(TempRootTest, SysinfoFromConfiguration) {
  EXPECT_EQ(sysinfo::WindowsVersionClass(), 6u);
  EXPECT_TRUE(sysinfo::MousePresent());
  EXPECT_TRUE(sysinfo::NetworkPresent());
  EXPECT_EQ(sysinfo::MonitorCount(), 1);
  EXPECT_TRUE(sysinfo::IsCurrentUserAdmin());

  root.WriteFile("platform.conf",
                 "system.version_class = 5\n"
                 "system.mouse_present = no\n"
                 "system.network_present = 0\n"
                 "system.monitors = 2\n"
                 "system.administrator = false\n");
  // The file was written while the configuration was already in use, so it has to be read again
  // before the new values are expected.
  plat::config::Reload();
  EXPECT_EQ(sysinfo::WindowsVersionClass(), 5u);
  EXPECT_FALSE(sysinfo::MousePresent());
  EXPECT_FALSE(sysinfo::NetworkPresent());
  EXPECT_EQ(sysinfo::MonitorCount(), 2);
  EXPECT_FALSE(sysinfo::IsCurrentUserAdmin());
  sysinfo::SetCurrentUserAdmin(true);
  EXPECT_TRUE(sysinfo::IsCurrentUserAdmin());

  // Nonsense falls back to the defaults.
  plat::config::Set("system.version_class", "six");
  // This one is a number but out of range, while "six" is no number at all. Both give the built-in
  // defaults 6 and 1, not the 5 and 2 read from the file before.
  plat::config::Set("system.monitors", "-3");
  EXPECT_EQ(sysinfo::WindowsVersionClass(), 6u);
  EXPECT_EQ(sysinfo::MonitorCount(), 1);
}

TEST_F(TempRootTest, SysinfoComputerNameIsKeptInTheLayer) {
  char hostBefore[256] = {}, hostAfter[256] = {};
  // One byte less than the buffer is offered, so the zero fill still terminates a name that was
  // cut short.
  ASSERT_EQ(::gethostname(hostBefore, sizeof hostBefore - 1), 0);

  // Without a name of its own: the host's, fitted to the system's rules.
  std::string fromHost = sysinfo::ComputerName();
  EXPECT_FALSE(fromHost.empty());
  EXPECT_LE(fromHost.size(), MAX_COMPUTERNAME_LENGTH);
  plat::config::Set("system.computer_name", "scope-lab.example");
  // The part from the first dot on is dropped and the rest is put in upper case.
  EXPECT_EQ(sysinfo::ComputerName(), "SCOPE-LAB");

  EXPECT_EQ(sysinfo::SetComputerName("MyScope_1234567890"), ERROR_SUCCESS);
  // The 18 characters given are cut to 15, and the name set here now wins over
  // system.computer_name.
  EXPECT_EQ(sysinfo::ComputerName(), "MYSCOPE_1234567");
  // Too long is not always cut: 18 characters were accepted above, 64 are refused. The last entry
  // needs its explicit length 3, or the string would end at the zero byte and be the valid name
  // "a".
  const std::string bad[] = {"", "with blank", "a.b", "semi;colon", std::string(64, 'x'), "\xB5scope",
                             std::string("a\0b", 3)};
  for (const auto& name : bad)
    EXPECT_EQ(sysinfo::SetComputerName(name), ERROR_INVALID_COMPUTERNAME) << name;
  EXPECT_EQ(sysinfo::ComputerName(), "MYSCOPE_1234567");

  plat::reg::Key k;
  std::string stored;
  ASSERT_EQ(plat::reg::Key::Open(plat::reg::Hive::LocalMachine, sysinfo::kLayerKey, KEY_READ, &k),
            ERROR_SUCCESS);
  EXPECT_EQ(k.GetString("ComputerName", &stored), ERROR_SUCCESS);
  // The registry holds the name already cut but in its original case; the upper case appears only
  // when ComputerName reads it.
  EXPECT_EQ(stored, "MyScope_1234567");

  ASSERT_EQ(::gethostname(hostAfter, sizeof hostAfter - 1), 0);
  EXPECT_STREQ(hostBefore, hostAfter);
}

TEST_F(TempRootTest, SysinfoServiceTable) {
  plat::config::Set("service.W3SVC", "running");
  plat::config::Set("service.IISAdmin", "Stopped");

  DWORD state = 0, start = 0;
  EXPECT_EQ(sysinfo::QueryServiceState("NoSuchService", &state), ERROR_SERVICE_DOES_NOT_EXIST);
  EXPECT_FALSE(sysinfo::IsServiceRunning("NoSuchService"));
  // Cleared first, so that the error checked below can only come from the failed call.
  plat::SetLastError(0);
  EXPECT_FALSE(sysinfo::SetServiceRunning("NoSuchService", true));
  EXPECT_EQ(plat::GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);
  for (const char* bad : {"", "a\\b", "a/b"})
    EXPECT_EQ(sysinfo::QueryServiceState(bad, &state), ERROR_INVALID_NAME) << bad;

  EXPECT_TRUE(sysinfo::IsServiceRunning("w3svc"));
  EXPECT_FALSE(sysinfo::IsServiceRunning("IISADMIN"));
  EXPECT_TRUE(sysinfo::SetServiceRunning("IISAdmin", true));
  EXPECT_EQ(sysinfo::QueryServiceState("iisadmin", &state, &start), ERROR_SUCCESS);
  EXPECT_EQ(state, SERVICE_RUNNING);
  EXPECT_EQ(start, SERVICE_AUTO_START);
  EXPECT_TRUE(sysinfo::WaitForServiceState("IISAdmin", SERVICE_RUNNING));
  EXPECT_FALSE(sysinfo::WaitForServiceState("IISAdmin", SERVICE_STOPPED));
  EXPECT_TRUE(sysinfo::SetServiceRunning("IISAdmin", true));  // already running: nothing to do
  EXPECT_TRUE(sysinfo::SetServiceRunning("W3SVC", false));
  EXPECT_EQ(sysinfo::QueryServiceState("W3SVC", &state, &start), ERROR_SUCCESS);
  EXPECT_EQ(state, SERVICE_STOPPED);
  // The start type follows the switch: IISAdmin reads as auto-start once started, W3SVC as
  // disabled once stopped.
  EXPECT_EQ(start, SERVICE_DISABLED);

  // The table is shared through the registry with the instrument's other programs.
  EXPECT_EQ(RunChild([] {
              // Each service has its own bit, so 1 means IISAdmin runs and W3SVC does not; 3 would
              // mean the stop was not seen, 0 that the start was not.
              return (sysinfo::IsServiceRunning("IISAdmin") ? 1 : 0) +
                     (sysinfo::IsServiceRunning("W3SVC") ? 2 : 0);
            }),
            1);

  // Installing and removing (the instrument's own service does this).
  EXPECT_EQ(sysinfo::InstallService("Dorminel", SERVICE_AUTO_START), ERROR_SUCCESS);
  EXPECT_EQ(sysinfo::InstallService("DORMINEL", SERVICE_AUTO_START), ERROR_SERVICE_EXISTS);
  // Installing with auto-start only registers the service; it stays stopped until it is started.
  EXPECT_FALSE(sysinfo::IsServiceRunning("Dorminel"));
  EXPECT_TRUE(sysinfo::SetServiceRunning("Dorminel", true));
  EXPECT_EQ(sysinfo::RemoveService("Dorminel"), ERROR_SUCCESS);
  EXPECT_EQ(sysinfo::QueryServiceState("Dorminel", &state), ERROR_SERVICE_DOES_NOT_EXIST);
  EXPECT_EQ(sysinfo::RemoveService("Dorminel"), ERROR_SERVICE_DOES_NOT_EXIST);
  // A service the configuration seeds stays removed, and can be installed again.
  EXPECT_EQ(sysinfo::RemoveService("W3SVC"), ERROR_SUCCESS);
  // The service.W3SVC setting is still present, so this lookup must not seed the entry again.
  EXPECT_EQ(sysinfo::QueryServiceState("W3SVC", &state), ERROR_SERVICE_DOES_NOT_EXIST);
  EXPECT_EQ(sysinfo::InstallService("W3SVC", SERVICE_DEMAND_START), ERROR_SUCCESS);
  EXPECT_EQ(sysinfo::QueryServiceState("W3SVC", &state, &start), ERROR_SUCCESS);
  // A fresh install begins stopped, whatever state the configuration names.
  EXPECT_EQ(state, SERVICE_STOPPED);
  EXPECT_EQ(start, SERVICE_DEMAND_START);
}

TEST(Sysinfo, ShutdownRequestsGoToTheApplicationNeverTheHost) {
  // The count is compared with its starting value because requests made earlier in the same
  // process also count.
  const int before = sysinfo::ShutdownRequests();
  EXPECT_TRUE(sysinfo::RequestShutdown(false));  // no hook: logged only
  std::vector<bool> seen;
  sysinfo::SetShutdownHook([&](bool reboot) { seen.push_back(reboot); });
  EXPECT_TRUE(sysinfo::RequestShutdown(true));
  EXPECT_TRUE(sysinfo::RequestShutdown(false));
  // The hook refers to the local `seen`, so it must be removed before the test returns.
  sysinfo::SetShutdownHook(nullptr);
  EXPECT_EQ(seen, (std::vector<bool>{true, false}));
  EXPECT_EQ(sysinfo::ShutdownRequests(), before + 3);
}

}  // namespace sysinfo_test
