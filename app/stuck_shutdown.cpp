/*
 * Has a detached helper write the NVRAM, then the registry, and exits on its signal or after five
 * seconds.
 */
#include "app/stuck_shutdown.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

#include "acquisition/acq_if.h"
#include "platform/os/registry.h"

namespace {
// The longest the last writes are waited for.
constexpr std::chrono::seconds kLastWritesWait{5};
}  // namespace

void EndWithThreadsLeftRunning() {
  std::fprintf(stderr,
               "Vantor: a system thread did not stop; the program ends without freeing what it "
               "may still use.\n");
  std::promise<void> written;
  std::future<void> done = written.get_future();
  // The thread owns the promise, so a timed-out wait leaves it nothing dangling.
  std::thread([written = std::move(written)]() mutable {
    if (g_pHwObj) g_pHwObj->FlushNvRam();
    plat::reg::FlushAll();
    written.set_value();
  }).detach();
  if (done.wait_for(kLastWritesWait) != std::future_status::ready)
    std::fprintf(stderr, "Vantor: the last writes did not finish; what they held is lost.\n");
  std::fflush(nullptr);
  // Skips static destructors and exit handlers, which could destroy objects under running threads.
  _exit(EXIT_FAILURE);
}
