/*
 * Hands every caller the same critical section, constructed once even if first calls race.
 */
#include "acquisition/acq_lock.h"

#include "core/os_wrappers.h"

cCritSec& AcqLock() {
  static cCritSec* lock = new cCritSec;
  return *lock;
}
