// The loader of the outside LAN driver library "kvinetdr.dll": it loads the library, calls its one
// entry "kvinetdr_openMSWin" and hands the stream handle the entry returns to the LAN session.
// The handle is a driver stream whose words 12-14 the loader fills in.
#pragma once
#include <cstdint>

#include "remote/lang/pxl_stream.h"

struct pxl_memmgr;

namespace plat {
struct ModuleTag;
}

// The library's file name and its entry.
inline constexpr const char* kLanDriverLibrary = "kvinetdr.dll";
inline constexpr const char* kLanDriverEntry = "kvinetdr_openMSWin";
// Status of the loader when the library or its entry is missing ("driver not found").
inline constexpr int32_t kLanDriverNotFound = 31;

struct sLanDriverHandle;
// The host status-code lookup the loader writes into word 12: the command-language status of
// index 0-3 (0, -13 query interrupted, -14 query deadlocked, -56 system error); -56 beyond.
int16_t telsock_hostStatusCode(sLanDriverHandle* handle, int16_t index);

// The layout of the handle: a driver stream, then the words the loader writes.
struct sLanDriverHandle : pxl_driver_stream {
  uintptr_t reserved7[5];                                        // words 7-11: the library's
  int16_t (*hostStatusCode)(sLanDriverHandle*, int16_t index);  // word 12
  plat::ModuleTag* module;                                       // word 13
  int32_t (*closeRoutine)(pxl_stream*);                          // word 14: ops slot 1
};

// The entry's signature: instrument name, instrument unit, interface name, unit, interface unit,
// three sizes, the memory manager, two flags, the status word.
using kvinetdr_open_fn = sLanDriverHandle* (*)(const char* instName, int32_t instLU,
                                                const char* kvibName, int32_t lu, int16_t kvibLU,
                                                int32_t a6, int32_t a7, int32_t a8,
                                                pxl_memmgr* memmgr, int32_t a10, int32_t a11,
                                                int32_t* status);

// Loads the library and opens a stream through it; every argument goes to the entry unchanged.
// Null with *status 31 when the library or its entry is missing, or the entry's own status when
// it returns no handle (31 when it left 0); the library is then unloaded again.
sLanDriverHandle* telsock_loadLanDriver(const char* instName, int32_t instLU, const char* kvibName,
                                        int32_t lu, int16_t kvibLU, int32_t a6, int32_t a7,
                                        int32_t a8, pxl_memmgr* memmgr, int32_t a10, int32_t a11,
                                        int32_t* status);
