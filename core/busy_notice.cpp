/*
 * Counts active notices under one lock: the first one shows the message and the last one destroyed
 * removes it.
 */
#include "core/busy_notice.h"

#include "core/user_messages.h"
#include "platform/os/sync.h"

namespace {
constexpr int32_t kBusyMessage = 170;
int32_t g_holders = 0;
// Built on first use, so a notice created during static initialisation finds it ready.
plat::CriticalSection& Section() {
  static plat::CriticalSection cs;
  return cs;
}
}  // namespace

sBusyNotice::sBusyNotice(int32_t isActive) : active(isActive) {
  if (!active) return;
  plat::CriticalSectionLock lock(Section());
  if (g_holders++ == 0) ShowUserMessage(kBusyMessage);
}

sBusyNotice::~sBusyNotice() {
  if (!active) return;
  plat::CriticalSectionLock lock(Section());
  if (--g_holders == 0) ShowUserMessage(-kBusyMessage);
}

int32_t sBusyNotice::Holders() {
  plat::CriticalSectionLock lock(Section());
  return g_holders;
}
