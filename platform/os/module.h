// Libraries the instrument's code loads at run time (the LAN driver, the instrument I/O client
// libraries, the image converter, the help control, the jitter library) resolve through a table
// of our own stand-ins; no foreign code is ever loaded. A library or function that is not in the
// table fails the way the system's loader fails, so the caller's own failure path runs
// (ERROR_MOD_NOT_FOUND, ERROR_PROC_NOT_FOUND in the thread's last error).
//
// The stand-ins are registered in code: each one by the module that implements it, at start-up,
// and fakes by tests.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/os/wintypes.h"

namespace plat {

// A function of a library; the caller casts it to the function's real type.
using FARPROC = void (*)();
struct ModuleTag;
using HMODULE = ModuleTag*;

// One exported function: by name (case-sensitive, as the loader compares them), by ordinal
// (1-65535), or both. name nullptr = ordinal only; ordinal 0 = name only.
struct ModuleExport {
  const char* name;
  WORD ordinal;
  FARPROC proc;
};

// Looks a library up by its file name: the part after the last '\' or '/', without regard to
// case; a name without extension gets ".dll" (a trailing '.' means "no extension"), so
// "C:\WINNT\system32\WININET.DLL", "wininet" and "WinInet.dll" are one library. Each load
// counts; null (ERROR_MOD_NOT_FOUND) when there is no such stand-in.
HMODULE LoadLibrary(std::string_view fileName);
// Counts one load down; the handle stays usable while its stand-in is registered. FALSE
// (ERROR_INVALID_HANDLE) for a handle that is not a loaded library.
BOOL FreeLibrary(HMODULE module);
// null with ERROR_PROC_NOT_FOUND when the library has no such export; ERROR_INVALID_HANDLE for
// a handle that is not a loaded library.
FARPROC GetProcAddress(HMODULE module, std::string_view name);
FARPROC GetProcAddress(HMODULE module, WORD ordinal);

namespace module {
// Adds a stand-in under `fileName` (normalised as LoadLibrary does), replacing one of the same
// name; handles to the replaced one stop working.
void Register(std::string_view fileName, std::vector<ModuleExport> exports);
// Removes a stand-in; its handles stop working. False when there was none.
bool Unregister(std::string_view fileName);
// Loads minus frees of a stand-in, 0 when it is not registered (lets tests see that a caller
// frees what it loads).
int LoadCount(std::string_view fileName);
}  // namespace module

}  // namespace plat
