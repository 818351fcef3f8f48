#include "platform/os/sysinfo.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include <unistd.h>

#include "platform/os/config.h"
#include "platform/os/registry.h"

namespace plat::sysinfo {
namespace {

using reg::Hive;
using reg::Key;

bool NameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Keeps the allowed characters of a name, cut to the short name's length.
std::string ShortName(std::string_view name) {
  std::string r;
  for (char c : name) {
    if (c == '.') break;  // a host's domain part
    if (NameChar(c)) r += c;
    if (r.size() == MAX_COMPUTERNAME_LENGTH) break;
  }
  return r;
}

DWORD CheckServiceName(std::string_view name) {
  if (name.empty() || name.size() > 256 || name.find_first_of(std::string_view("\\/\0", 3)) != std::string_view::npos)
    return ERROR_INVALID_NAME;
  return ERROR_SUCCESS;
}

std::string ServiceKey(std::string_view name) {
  return std::string(kLayerKey) + "\\Services\\" + std::string(name);
}

// The seed of a service from platform.conf: SERVICE_RUNNING, SERVICE_STOPPED, or 0 when none.
DWORD Seed(std::string_view name) {
  std::string v = config::Get("service." + std::string(name));
  for (char& c : v)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (v == "running") return SERVICE_RUNNING;
  if (v == "stopped") return SERVICE_STOPPED;
  return 0;
}

std::atomic<int> g_admin{-1};  // -1: from the configuration
std::atomic<int> g_shutdowns{0};
std::mutex g_hookLock;
ShutdownHook g_hook;

}  // namespace

DWORD WindowsVersionClass() {
  int64_t v = config::GetInt("system.version_class", 6);
  return v >= 1 && v <= 100 ? static_cast<DWORD>(v) : 6;
}

bool MousePresent() { return config::GetBool("system.mouse_present", true); }
bool NetworkPresent() { return config::GetBool("system.network_present", true); }

int MonitorCount() {
  int64_t n = config::GetInt("system.monitors", 1);
  return n >= 1 && n <= 16 ? static_cast<int>(n) : 1;
}

std::string ComputerName() {
  Key k;
  std::string name;
  if (Key::Open(Hive::LocalMachine, kLayerKey, KEY_READ, &k) == ERROR_SUCCESS &&
      k.GetString("ComputerName", &name) == ERROR_SUCCESS) {
    name = ShortName(name);
    if (!name.empty()) return Upper(name);
  }
  name = ShortName(config::Get("system.computer_name"));
  if (name.empty()) {
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) == 0) name = ShortName(host);
  }
  return Upper(name.empty() ? "VANTOR" : name);
}

DWORD SetComputerName(std::string_view name) {
  if (name.empty() || name.size() > 63) return ERROR_INVALID_COMPUTERNAME;
  for (char c : name)
    if (!NameChar(c)) return ERROR_INVALID_COMPUTERNAME;
  Key k;
  if (DWORD r = Key::Create(Hive::LocalMachine, kLayerKey, KEY_ALL_ACCESS, &k); r != ERROR_SUCCESS)
    return r;
  return k.SetString("ComputerName", name.substr(0, MAX_COMPUTERNAME_LENGTH));
}

DWORD QueryServiceState(std::string_view name, DWORD* state, DWORD* startType) {
  if (DWORD r = CheckServiceName(name); r != ERROR_SUCCESS) return r;
  Key k;
  DWORD s = 0, start = SERVICE_DEMAND_START;
  if (Key::Open(Hive::LocalMachine, ServiceKey(name), KEY_READ, &k) == ERROR_SUCCESS) {
    DWORD removed = 0;
    if (k.GetDword("Removed", &removed) == ERROR_SUCCESS && removed != 0)
      return ERROR_SERVICE_DOES_NOT_EXIST;
    if (k.GetDword("State", &s) != ERROR_SUCCESS || (s != SERVICE_RUNNING && s != SERVICE_STOPPED))
      s = SERVICE_STOPPED;
    if (k.GetDword("Start", &start) != ERROR_SUCCESS) start = SERVICE_DEMAND_START;
  } else if ((s = Seed(name)) == 0) {
    return ERROR_SERVICE_DOES_NOT_EXIST;
  } else {
    start = s == SERVICE_RUNNING ? SERVICE_AUTO_START : SERVICE_DEMAND_START;
  }
  if (state) *state = s;
  if (startType) *startType = start;
  return ERROR_SUCCESS;
}

bool IsServiceRunning(std::string_view name) {
  DWORD state = 0;
  return QueryServiceState(name, &state) == ERROR_SUCCESS && state == SERVICE_RUNNING;
}

bool SetServiceRunning(std::string_view name, bool run) {
  DWORD state = 0;
  if (DWORD r = QueryServiceState(name, &state); r != ERROR_SUCCESS) {
    SetLastError(r);
    return false;
  }
  const DWORD wanted = run ? SERVICE_RUNNING : SERVICE_STOPPED;
  if (state == wanted) return true;
  Key k;
  DWORD r = Key::Create(Hive::LocalMachine, ServiceKey(name), KEY_ALL_ACCESS, &k);
  if (r == ERROR_SUCCESS) r = k.SetDword("Start", run ? SERVICE_AUTO_START : SERVICE_DISABLED);
  if (r == ERROR_SUCCESS) r = k.SetDword("State", wanted);
  if (r != ERROR_SUCCESS) {
    SetLastError(r);
    return false;
  }
  return true;
}

bool WaitForServiceState(std::string_view name, DWORD wanted) {
  DWORD state = 0;
  if (DWORD r = QueryServiceState(name, &state); r != ERROR_SUCCESS) {
    SetLastError(r);
    return false;
  }
  return state == wanted;
}

DWORD InstallService(std::string_view name, DWORD startType) {
  if (QueryServiceState(name, nullptr) == ERROR_SUCCESS) return ERROR_SERVICE_EXISTS;
  if (DWORD r = CheckServiceName(name); r != ERROR_SUCCESS) return r;
  Key k;
  DWORD r = Key::Create(Hive::LocalMachine, ServiceKey(name), KEY_ALL_ACCESS, &k);
  if (r == ERROR_SUCCESS) r = k.DeleteTree("");
  if (r == ERROR_SUCCESS) r = k.SetDword("Start", startType);
  if (r == ERROR_SUCCESS) r = k.SetDword("State", SERVICE_STOPPED);
  return r;
}

DWORD RemoveService(std::string_view name) {
  if (DWORD r = QueryServiceState(name, nullptr); r != ERROR_SUCCESS) return r;
  Key k;
  DWORD r = Key::Create(Hive::LocalMachine, ServiceKey(name), KEY_ALL_ACCESS, &k);
  if (r == ERROR_SUCCESS) r = k.DeleteTree("");
  // A service the configuration seeds stays in the table, marked removed, so that the seed does
  // not bring it back.
  if (r == ERROR_SUCCESS) r = Seed(name) != 0 ? k.SetDword("Removed", 1) : k.DeleteSubKey("");
  return r;
}

uint64_t TotalPhysicalMemory() {
  const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return 0;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}

bool IsCurrentUserAdmin() {
  int a = g_admin.load();
  return a < 0 ? config::GetBool("system.administrator", true) : a != 0;
}

void SetCurrentUserAdmin(bool admin) { g_admin.store(admin ? 1 : 0); }

void SetShutdownHook(ShutdownHook hook) {
  std::lock_guard g(g_hookLock);
  g_hook = std::move(hook);
}

bool RequestShutdown(bool reboot) {
  ++g_shutdowns;
  ShutdownHook hook;
  {
    std::lock_guard g(g_hookLock);
    hook = g_hook;
  }
  if (hook) hook(reboot);
  else std::fprintf(stderr, "system: %s requested (the host is left running)\n", reboot ? "restart" : "shutdown");
  return true;
}

int ShutdownRequests() { return g_shutdowns.load(); }

}  // namespace plat::sysinfo
