/*
 * Tells from the thread's affinity mask whether it has several processors, keeping the answer per
 * thread to spare callers a system call each time.
 */
#include "platform/os/brief_watch.h"

#include <sched.h>

namespace plat {

namespace {

// The calling thread's answer and when it was looked up.
struct sProcessorMaskLook {
  bool many = false;
  bool looked = false;
  std::chrono::steady_clock::time_point at;
};
thread_local sProcessorMaskLook t_processorMask;

}  // namespace

bool MayRunBesideOthers() {
  sProcessorMaskLook& look = t_processorMask;
  const auto now = std::chrono::steady_clock::now();
  if (look.looked && now - look.at < kProcessorMaskRecheck) return look.many;
  cpu_set_t mask;
  CPU_ZERO(&mask);
  // A failed lookup counts as one processor, so WatchBriefly looks once.
  look.many = sched_getaffinity(0, sizeof mask, &mask) == 0 && CPU_COUNT(&mask) > 1;
  look.looked = true;
  look.at = now;
  return look.many;
}

}  // namespace plat
