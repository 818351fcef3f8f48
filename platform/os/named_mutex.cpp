#include "platform/os/named_mutex.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/os/root.h"
#include "platform/os/sync.h"

namespace plat {

// The state of one named mutex in this process, shared by all its handles here.
struct NamedMutex::Shared {
  std::string name;
  int presenceFd = -1;  // shared lock held while this process has a handle
  int ownerFd = -1;     // exclusive lock held while a thread of this process owns the mutex
  std::mutex m;
  std::condition_variable cv;
  uint64_t owner = 0;  // owning thread (CurrentThreadId), 0 = none here
  uint32_t recursion = 0;
  bool contending = false;  // a thread of this process is waiting for the owner lock

  ~Shared() {
    // The last handle here closes: the locks go with the descriptors. An owner's id stays in
    // the owner file, so that a process still holding a handle sees the mutex abandoned.
    if (ownerFd >= 0) ::close(ownerFd);
    if (presenceFd >= 0) ::close(presenceFd);
  }
};

namespace {

struct Registry {
  std::mutex lock;
  std::map<std::string, std::weak_ptr<NamedMutex::Shared>> byName;
};
Registry& Reg() {
  static Registry* r = new Registry;
  return *r;
}

bool LockFd(int fd, int op) {
  while (::flock(fd, op) != 0)
    if (errno != EINTR) return false;
  return true;
}

// run/ under the root: created 0700; refused unless it is our own folder and closed to others.
bool RunDir(std::string* dir) {
  *dir = RootPath("run");
  if (!MakeDirs(*dir, 0700)) return false;
  struct stat st {};
  if (::lstat(dir->c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
    return false;
  if ((st.st_mode & 0077) != 0 && ::chmod(dir->c_str(), 0700) != 0) return false;
  return true;
}

// The owner file holds the owning process's id while the mutex is owned, and nothing after a
// release: finding an id there when taking the mutex means its owner ended without releasing it.
bool MarkOwner(int fd, bool owned) {
  if (::ftruncate(fd, 0) != 0) return false;
  if (!owned) return true;
  std::string pid = std::to_string(::getpid()) + "\n";
  return ::pwrite(fd, pid.data(), pid.size(), 0) == static_cast<ssize_t>(pid.size());
}

int OpenFile(const std::string& path, bool create) {
  return ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0), 0600);
}

uint64_t Fnv1a(std::string_view s) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

// Opens or creates the mutex's files and takes the presence lock. `created` tells whether no
// other process had it. With `mustExist`, fails (ERROR_FILE_NOT_FOUND) instead of creating.
std::shared_ptr<NamedMutex::Shared> Attach(std::string_view name, bool mustExist, bool takeOwnership,
                                           bool* created) {
  std::string dir;
  if (!RunDir(&dir)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  const std::string base = dir + "/" + NamedMutex::FileNameFor(name);
  int presence = OpenFile(base + ".presence", !mustExist);
  if (presence < 0) {
    SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
    return nullptr;
  }
  auto s = std::make_shared<NamedMutex::Shared>();
  s->name = std::string(name);
  s->presenceFd = presence;
  // One guard for all names makes "is anyone there, else I create it" a single step: inside it
  // nobody converts a presence lock, so every other holder holds a shared one.
  int guard = OpenFile(dir + "/.named-mutex.guard", true);
  if (guard < 0 || !LockFd(guard, LOCK_EX)) {
    if (guard >= 0) ::close(guard);
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  *created = ::flock(presence, LOCK_EX | LOCK_NB) == 0;
  bool ok = true;
  if (*created && mustExist) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    ok = false;
  } else {
    ok = LockFd(presence, LOCK_SH);
    if (ok) {
      s->ownerFd = OpenFile(base + ".owner", true);
      ok = s->ownerFd >= 0;
    }
    if (ok && *created) {
      // A new mutex: whatever an earlier incarnation left in the owner file is history.
      ok = MarkOwner(s->ownerFd, false);
      if (ok && takeOwnership) {
        ok = ::flock(s->ownerFd, LOCK_EX | LOCK_NB) == 0 && MarkOwner(s->ownerFd, true);
        s->owner = CurrentThreadId();
        s->recursion = 1;
      }
    }
    if (!ok) SetLastError(ERROR_ACCESS_DENIED);
  }
  if (!ok) s.reset();  // drops the locks before the guard, so nobody sees them half-taken
  ::close(guard);
  return s;
}

DWORD CheckName(std::string_view name) {
  if (name.empty() || name.find('\0') != std::string_view::npos) return ERROR_INVALID_NAME;
  if (name.size() > MAX_PATH) return ERROR_FILENAME_EXCED_RANGE;
  return ERROR_SUCCESS;
}

}  // namespace

std::string NamedMutex::FileNameFor(std::string_view name) {
  std::string out;
  for (unsigned char c : name) {
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                c == '_' || c == '-' || (c == '.' && !out.empty());
    if (keep) {
      out += static_cast<char>(c);
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  if (out.size() > 200) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "~%016llx", static_cast<unsigned long long>(Fnv1a(name)));
    out = out.substr(0, 100) + buf;
  }
  return out;
}

std::shared_ptr<NamedMutex> NamedMutex::Create(std::string_view name, bool initialOwner) {
  if (DWORD r = CheckName(name); r != ERROR_SUCCESS) {
    SetLastError(r);
    return nullptr;
  }
  Registry& reg = Reg();
  std::lock_guard g(reg.lock);
  auto& slot = reg.byName[std::string(name)];
  if (auto s = slot.lock()) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return std::shared_ptr<NamedMutex>(new NamedMutex(std::move(s)));
  }
  bool created = false;
  auto s = Attach(name, false, initialOwner, &created);
  if (!s) return nullptr;
  slot = s;
  SetLastError(created ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS);
  return std::shared_ptr<NamedMutex>(new NamedMutex(std::move(s)));
}

std::shared_ptr<NamedMutex> NamedMutex::Open(std::string_view name) {
  if (DWORD r = CheckName(name); r != ERROR_SUCCESS) {
    SetLastError(r);
    return nullptr;
  }
  Registry& reg = Reg();
  std::lock_guard g(reg.lock);
  auto it = reg.byName.find(std::string(name));
  if (it != reg.byName.end()) {
    if (auto s = it->second.lock()) return std::shared_ptr<NamedMutex>(new NamedMutex(std::move(s)));
  }
  bool created = false;
  auto s = Attach(name, true, false, &created);
  if (!s) return nullptr;
  reg.byName[std::string(name)] = s;
  return std::shared_ptr<NamedMutex>(new NamedMutex(std::move(s)));
}

NamedMutex::~NamedMutex() {
  // The shared state may go here: under the registry lock, so that a Create of the same name
  // never sees the old presence lock still held.
  Registry& reg = Reg();
  std::lock_guard g(reg.lock);
  std::string name = s_->name;
  s_.reset();
  auto it = reg.byName.find(name);
  if (it != reg.byName.end() && it->second.expired()) reg.byName.erase(it);
}

const std::string& NamedMutex::Name() const { return s_->name; }

DWORD NamedMutex::Wait(DWORD ms) {
  Shared& s = *s_;
  const uint64_t me = CurrentThreadId();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  auto expired = [&] { return ms != INFINITE && std::chrono::steady_clock::now() >= deadline; };

  std::unique_lock l(s.m);
  if (s.owner == me) {
    ++s.recursion;
    return WAIT_OBJECT_0;
  }
  // One thread of this process at a time contends for the owner lock.
  auto free = [&] { return s.owner == 0 && !s.contending; };
  if (ms == INFINITE) s.cv.wait(l, free);
  else if (!s.cv.wait_until(l, deadline, free)) return WAIT_TIMEOUT;
  s.contending = true;
  l.unlock();

  bool got = false;
  if (ms == INFINITE) {
    got = LockFd(s.ownerFd, LOCK_EX);
  } else {
    // Another program holds it: poll until the deadline (flock has no time-out).
    for (;;) {
      if (::flock(s.ownerFd, LOCK_EX | LOCK_NB) == 0) {
        got = true;
        break;
      }
      if (errno != EWOULDBLOCK && errno != EINTR) break;
      if (expired()) break;
      auto left = deadline - std::chrono::steady_clock::now();
      std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
          left, std::chrono::milliseconds(5)));
    }
  }

  bool abandoned = false;
  if (got) {
    // An owner's process id left in the file means its owner ended without releasing it.
    char buf[32];
    abandoned = ::pread(s.ownerFd, buf, sizeof buf, 0) > 0;
    MarkOwner(s.ownerFd, true);  // on failure only the abandonment marker is missing
  }
  l.lock();
  s.contending = false;
  if (!got) {
    s.cv.notify_all();
    return ms == INFINITE ? WAIT_FAILED : WAIT_TIMEOUT;
  }
  s.owner = me;
  s.recursion = 1;
  return abandoned ? WAIT_ABANDONED : WAIT_OBJECT_0;
}

bool NamedMutex::Release() {
  Shared& s = *s_;
  std::lock_guard l(s.m);
  if (s.owner != CurrentThreadId() || s.owner == 0) {
    SetLastError(ERROR_NOT_OWNER);
    return false;
  }
  if (--s.recursion == 0) {
    MarkOwner(s.ownerFd, false);  // on failure the next owner sees it abandoned; still free
    LockFd(s.ownerFd, LOCK_UN);
    s.owner = 0;
    s.cv.notify_all();
  }
  return true;
}

}  // namespace plat
