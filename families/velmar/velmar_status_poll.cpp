// The Velmar board's status poll: probe events, input overloads and the two fan conditions.
#include <atomic>

#include "acquisition/acq_if.h"
#include "core/instrument_info.h"
#include "core/user_messages.h"
#include "families/velmar/velmar_hw_obj.h"
#include "platform/os/sysinfo.h"
#include "platform/ui/message_box.h"
#include "platform/ui/winuser.h"
#include "probes/probe_manager.h"

namespace Velmar {

namespace {
// Either fan condition was reported; the one-fan warning then appears once per run.
std::atomic<bool> g_fanWarned{false};
}  // namespace

void cVelmarHwObj::FanFailureShutdown() {
  g_fanWarned.store(true);
  ui::MessageBox(nullptr, kFanFailureText, kFanFailureTitle, MB_OK);
  // The instrument's program ends in order; the computer it runs on stays up.
  plat::sysinfo::RequestShutdown(false);
  if (g_pAcqIF) g_pAcqIF->StopAcquisition();
}

void cVelmarHwObj::HandleChannelOverload(int32_t /*channel*/) {
  // Creation point: the channel's gain driver decides (its overload protection, its input
  // impedance); until it exists no channel's protection is armed.
}

void cVelmarHwObj::PollStatus() {
  const uint32_t status = ReadStatusRegister();
  if ((status & kStatusProbeEvent) && g_ProbeManager) g_ProbeManager->OnProbeEvent();
  if (status & kStatusOverloads) {
    cHwReg<unsigned int>* reg = FindReg(kRegOverload);
    const uint32_t overloads = reg ? reg->Read() : 0;
    for (int32_t n = 0; n < kChannels; ++n)
      if (overloads & (1u << n)) HandleChannelOverload(n);
  }
  if (status & kStatusFanFailure) {
    FanFailureShutdown();
  } else if ((status & kStatusOneFanFailed) && !g_fanWarned.exchange(true)) {
    if (g_InstrumentInfo.IsMousePresent()) ui::MessageBox(nullptr, kOneFanText, "", MB_OK);
    ShowUserMessage(kOneFanMessage);
    SetControlBits(kControlOneFanInterrupt, false);
  }
  if (pollDone_) pollDone_->Write(pollDone_->Read() | kPollDoneBit);
}

// For tests: the fan-warned flag of the run.
bool FanWarned() { return g_fanWarned.load(); }
void ResetFanWarned() { g_fanWarned.store(false); }

}  // namespace Velmar
