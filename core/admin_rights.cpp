/*
 * Counts nested elevated-rights scopes per thread in one table behind a process-wide mutex. A
 * thread's outermost constructor asks the platform for the rights and stores the answer in the
 * thread's entry, which nested scopes share. Destructors count down and drop the entry at zero, so
 * the static queries read a missing entry as no rights and no scopes.
 */
#include "core/admin_rights.h"

#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "platform/os/sync.h"
#include "platform/os/sysinfo.h"

namespace {

struct PerThread {
  int depth = 0;
  bool rights = false;
};

// One lock for every scope of every thread.
struct RightsState {
  std::mutex lock;
  int open = 0;
  int elevations = 0;
  std::unordered_map<uint64_t, PerThread> threads;
};

RightsState& State() {
  static RightsState* state = new RightsState;  // scopes may close while statics go away
  return *state;
}

}  // namespace

bool IsCurrentUserAdmin() { return plat::sysinfo::IsCurrentUserAdmin(); }

cAdminRightsScope::cAdminRightsScope() : thread_(plat::CurrentThreadId()) {
  RightsState& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  ++s.open;
  PerThread& t = s.threads[thread_];
  // Only the step from 0 to 1 asks the platform. Two nested scopes give depth 2 but at most one
  // elevation, and the inner one leaves alreadyAdmin_ false.
  if (t.depth++ == 0) {
    alreadyAdmin_ = IsCurrentUserAdmin();
    t.rights = alreadyAdmin_;
    if (t.rights) ++s.elevations;
  }
}

cAdminRightsScope::~cAdminRightsScope() {
  RightsState& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  --s.open;
  // The opening thread's count, even when another thread ends the scope: the rights belong to
  // the thread that took them.
  auto it = s.threads.find(thread_);
  // With the entry gone, the thread's next scope asks the platform afresh.
  if (it != s.threads.end() && --it->second.depth <= 0) s.threads.erase(it);
}

bool cAdminRightsScope::ThreadHasRights() {
  RightsState& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  auto it = s.threads.find(plat::CurrentThreadId());
  return it != s.threads.end() && it->second.rights;
}

int cAdminRightsScope::ThreadScopes() {
  RightsState& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  auto it = s.threads.find(plat::CurrentThreadId());
  return it == s.threads.end() ? 0 : it->second.depth;
}

int cAdminRightsScope::OpenScopes() {
  RightsState& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  return s.open;
}

int cAdminRightsScope::Elevations() {
  RightsState& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  return s.elevations;
}
