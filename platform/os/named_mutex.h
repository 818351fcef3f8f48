// Named mutexes shared between the instrument's programs: the single-instance check of the
// application ("Global\LumetraApp": a second start finds it existing and quits) and mutexes that
// serialise work between programs (held across a whole pass, waited for without end).
//
// A named mutex is a pair of lock files in the root's run/ folder (a folder only this user may
// enter): every process with a handle open holds a shared lock on the "presence" file, so the
// mutex "exists" while any live process has a handle; ownership is an exclusive lock on the
// "owner" file. The system drops both locks when a process dies, so a killed program frees its
// mutexes; a waiter that then takes a mutex whose owner died gets WAIT_ABANDONED, as on the
// original. Names are case-sensitive, as the system's object names are.
//
// Within one process a named mutex is owned by a thread and re-entrant. Waits on it are measured
// in host time (the other side is another program), not on the layer's virtual clock.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "platform/os/wintypes.h"

namespace plat {

class NamedMutex {
 public:
  // CreateMutex with a name: a handle to the mutex, created when no process has it open. The
  // last error is then ERROR_ALREADY_EXISTS when it existed, else ERROR_SUCCESS; `initialOwner`
  // makes the calling thread the owner only of a mutex this call created. Null on failure: an
  // empty name or one with a NUL (ERROR_INVALID_NAME), a name longer than MAX_PATH
  // (ERROR_FILENAME_EXCED_RANGE), a run/ folder that cannot be used (ERROR_ACCESS_DENIED).
  static std::shared_ptr<NamedMutex> Create(std::string_view name, bool initialOwner);
  // OpenMutex: null with ERROR_FILE_NOT_FOUND when no process has the mutex open.
  static std::shared_ptr<NamedMutex> Open(std::string_view name);

  ~NamedMutex();
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  // WAIT_OBJECT_0 (owned; again by the owner thread: counted), WAIT_ABANDONED (owned; the
  // previous owner ended without releasing it), WAIT_TIMEOUT. ms 0 polls, INFINITE never times
  // out.
  DWORD Wait(DWORD ms);
  // False with ERROR_NOT_OWNER unless the calling thread owns it; the last release frees it.
  bool Release();
  const std::string& Name() const;

  // The lock files' name under run/ for a mutex name ("Global\LumetraApp" ->
  // "Global%5CLumetraApp"), without the ".presence"/".owner" suffix.
  static std::string FileNameFor(std::string_view name);

  struct Shared;

 private:
  explicit NamedMutex(std::shared_ptr<Shared> s) : s_(std::move(s)) {}
  std::shared_ptr<Shared> s_;
};

}  // namespace plat
