// Keeps a benchmark on one processor: the calling thread, and every thread it and its threads
// make meanwhile (they inherit its processor mask), run on the processor it runs on. A round trip
// between such threads never wakes another processor, which a machine may do slowly (an idle
// processor of a virtual machine, or one busy with other work), so the scheduler's placement of
// the threads no longer decides the time. The mask the thread had comes back at the end.
#pragma once
#include <sched.h>

namespace bench_cpu {

class cOneProcessor {
 public:
  cOneProcessor() {
    if (sched_getaffinity(0, sizeof saved_, &saved_) != 0) return;
    const int cpu = sched_getcpu();
    if (cpu < 0) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    pinned_ = sched_setaffinity(0, sizeof one, &one) == 0;
  }
  ~cOneProcessor() {
    if (pinned_) sched_setaffinity(0, sizeof saved_, &saved_);
  }
  cOneProcessor(const cOneProcessor&) = delete;
  cOneProcessor& operator=(const cOneProcessor&) = delete;
  // False when the mask could not be set: the benchmark runs where the scheduler puts it.
  bool pinned() const { return pinned_; }

 private:
  cpu_set_t saved_{};
  bool pinned_ = false;
};

}  // namespace bench_cpu
