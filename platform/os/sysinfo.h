// What the instrument asks of the system about itself: the Windows version class, the computer
// name, whether a mouse, a network or a second monitor is there, the services it starts and
// stops (the web server, its own service), whether it runs with administrator rights, and a
// request to shut down or restart.
//
// All of it is state of this layer: from platform.conf ("system.*" and "service.*" keys) and the
// layer's own key in the registry, HKLM "SOFTWARE\Vantor\Platform". Nothing here changes the
// host: setting the computer name, starting a service or asking for a reboot changes only that
// state (and tells the application, for a shutdown).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/os/wintypes.h"

// Service states and start types, with the system's numbers.
constexpr DWORD SERVICE_STOPPED = 1;
constexpr DWORD SERVICE_START_PENDING = 2;
constexpr DWORD SERVICE_STOP_PENDING = 3;
constexpr DWORD SERVICE_RUNNING = 4;
constexpr DWORD SERVICE_AUTO_START = 2;
constexpr DWORD SERVICE_DEMAND_START = 3;
constexpr DWORD SERVICE_DISABLED = 4;

constexpr DWORD MAX_COMPUTERNAME_LENGTH = 15;

namespace plat::sysinfo {

// The layer's key in HKLM.
constexpr const char* kLayerKey = "SOFTWARE\\Vantor\\Platform";

// "system.version_class" (default 6). 5 and below is the older system family, which names its
// folder C:\WINNT.
DWORD WindowsVersionClass();
// "system.mouse_present", "system.network_present" (default true), "system.monitors" (default 1).
bool MousePresent();
bool NetworkPresent();
int MonitorCount();

// The computer name, at most MAX_COMPUTERNAME_LENGTH characters, in capitals as the system
// reports it: the one set here, else "system.computer_name", else the host's name cut to fit.
std::string ComputerName();
// Keeps a new computer name (the host's name never changes). Letters, digits, '-' and '_'
// only, 1 to 63 of them (ERROR_INVALID_COMPUTERNAME otherwise); the first
// MAX_COMPUTERNAME_LENGTH are kept, as the system keeps for its short name.
DWORD SetComputerName(std::string_view name);

// Services: a table in the layer's registry key (Services\<name>: "State", "Start"), seeded by
// "service.<name> = running|stopped" in platform.conf. Names are case-insensitive. Transitions
// are immediate: there is never a pending state to wait for.
//
// ERROR_SERVICE_DOES_NOT_EXIST for an unknown service, ERROR_INVALID_NAME for an empty name or
// one with '\', '/' or a NUL.
DWORD QueryServiceState(std::string_view name, DWORD* state, DWORD* startType = nullptr);
// True when the service exists and runs.
bool IsServiceRunning(std::string_view name);
// Starts it with start type automatic, or stops it with start type disabled. True at once when
// it already is in that state; false (last error) when it does not exist.
bool SetServiceRunning(std::string_view name, bool run);
// True when the service is in the wanted state (SERVICE_RUNNING or SERVICE_STOPPED); there is
// nothing to wait for.
bool WaitForServiceState(std::string_view name, DWORD wanted);
// Adds a stopped service (ERROR_SERVICE_EXISTS when there is one) and removes one.
DWORD InstallService(std::string_view name, DWORD startType);
DWORD RemoveService(std::string_view name);

// The computer's physical memory in bytes (0 when the host does not say).
uint64_t TotalPhysicalMemory();

// Whether the instrument's user counts as an administrator: "system.administrator" (default
// true) until set here. There is no logon and no impersonation behind it.
bool IsCurrentUserAdmin();
void SetCurrentUserAdmin(bool admin);

// A request to shut the system down or restart it goes to the hook the application installs
// (which ends the instrument's program); the host is never shut down. Without a hook the request
// is only logged. Returns true: the request was taken.
using ShutdownHook = std::function<void(bool reboot)>;
void SetShutdownHook(ShutdownHook hook);
bool RequestShutdown(bool reboot);
// Requests taken so far in this process.
int ShutdownRequests();

}  // namespace plat::sysinfo
