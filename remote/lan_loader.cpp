/*
 * Opens an instrument stream through a driver library loaded at run time. The loader looks up the
 * library's entry, passes its arguments on, and on success stores the status-code lookup, the
 * module and the close routine in the handle. On failure it unloads the library and leaves a
 * nonzero status.
 */
#include "remote/lan_loader.h"

#include <cstddef>

#include "platform/os/module.h"

static_assert(offsetof(sLanDriverHandle, registerFunction) == 5 * sizeof(void*));
static_assert(offsetof(sLanDriverHandle, hostStatusCode) == 12 * sizeof(void*));
static_assert(offsetof(sLanDriverHandle, closeRoutine) == 14 * sizeof(void*));

namespace {
constexpr int16_t kHostStatusCodes[] = {0, -13, -14, -56};
constexpr int16_t kUnknownIndexCode = -56;
}  // namespace

int16_t telsock_hostStatusCode(sLanDriverHandle*, int16_t index) {
  // Both ends are checked: index 3 gives -56 from the table, index 4 or -1 the fallback.
  if (index < 0 || index >= static_cast<int16_t>(std::size(kHostStatusCodes)))
    return kUnknownIndexCode;
  return kHostStatusCodes[index];
}

sLanDriverHandle* telsock_loadLanDriver(const char* instName, int32_t instLU, const char* kvibName,
                                        int32_t lu, int16_t kvibLU, int32_t a6, int32_t a7,
                                        int32_t a8, pxl_memmgr* memmgr, int32_t a10, int32_t a11,
                                        int32_t* status) {
  int32_t local = 0;
  if (!status) status = &local;
  *status = 0;
  plat::HMODULE module = plat::LoadLibrary(kLanDriverLibrary);
  if (!module) {
    *status = kLanDriverNotFound;
    return nullptr;
  }
  auto open = reinterpret_cast<kvinetdr_open_fn>(plat::GetProcAddress(module, kLanDriverEntry));
  if (open) {
    sLanDriverHandle* h =
        open(instName, instLU, kvibName, lu, kvibLU, a6, a7, a8, memmgr, a10, a11, status);
    if (h) {
      h->hostStatusCode = telsock_hostStatusCode;
      // The module stays loaded while the handle lives, since the handle's operations are code
      // inside it.
      h->module = module;
      h->closeRoutine = h->ops->close;
      return h;
    }
  }
  if (*status == 0) *status = kLanDriverNotFound;
  plat::FreeLibrary(module);
  return nullptr;
}
