// The Tolvi board's status poll: probe events, clock faults, input overloads and the two fan
// conditions, then the board status interrupt on again.
#include <atomic>

#include "acquisition/scope_timer.h"
#include "core/instrument_info.h"
#include "core/run_state.h"
#include "core/user_messages.h"
#include "families/tolvi/tolvi_hw_obj.h"
#include "families/velmar/velmar_debug_cells.h"
#include "families/velmar/velmar_neighbours.h"
#include "hardware/memctl/quillon_util.h"
#include "platform/ui/message_box.h"
#include "platform/ui/winuser.h"
#include "probes/probe_manager.h"
#include "settings/control_kinds.h"
#include "settings/control.h"
#include "settings/timebase.h"

namespace Tolvi {

namespace tolvi_status_poll {
// A fan was reported this run: the one-fan warning appears once.
std::atomic<bool> g_fanReported{false};
constexpr int32_t kBeepHertz = 500, kBeepMs = 1000;
// The reference switches over within a millisecond.
constexpr double kReferenceSettleSeconds = 0.001;
}  // namespace tolvi_status_poll

const char kOneFanBoxText[] =
    "Warning... At least one fan isn't working. The instrument will continue to run but must be "
    "serviced.";
const char kFanFailureBoxText[] =
    "A fan failure has been detected. You MUST turn off power NOW and have the instrument "
    "serviced.";

bool TolviFanReported() { return tolvi_status_poll::g_fanReported.load(); }
void ResetTolviFanReported() { tolvi_status_poll::g_fanReported.store(false); }

void cTolviHwObj::Beep(int32_t hertz, int32_t milliseconds) {
  Velmar::VelmarNeighbours().Beep(hertz, milliseconds);
}

void cTolviHwObj::HandleClockFault() {
  Velmar::PauseAcquisitionWhenRunning();
  SetControlBit(kControlClockFaultBit, false);
  cLatchBits<unsigned int>* select = map_.Field(kRegRefSelect, kFieldRefSelect);
  if (!select || select->GetValue() != 1) {
    // The internal reference failed: nothing to fall back to; the interrupt stays off.
    ShowUserMessage(kMsgClockError);
    return;
  }
  if (g_pQuillonUtil) g_pQuillonUtil->PauseAdcClocks();
  select->Write(0);
  g_ScopeTimerTable.Delay(tolvi_status_poll::kReferenceSettleSeconds);
  if (g_pQuillonUtil) g_pQuillonUtil->ResumeAdcClocks(0);
  ShowUserMessage(kMsgReferenceLost);
  SetControlIntById(kGroupTimebase, kTbExternalReference, 0);
  SetControlBit(kControlClockFaultBit, g_TolviBoardRevision >= kRevisionWithClockFault);
}

void cTolviHwObj::PollStatus() {
  const uint32_t status = ReadStatusRegister();
  if ((status & kStatusProbeEvent) && g_ProbeManager) g_ProbeManager->OnProbeEvent();
  if (status & kStatusClockFault) HandleClockFault();
  if (status & kStatusOverloads) {
    if (!overloadAcknowledge_) {
      // The overload self test watches it; the rest of the poll waits for the next one.
      overloadSeen_ = 1;
      return;
    }
    if (cHwReg<unsigned int>* ack = map_.Reg(kRegDacStatus)) ack->Read();
  }
  if ((status & kStatusOneFan) && !tolvi_status_poll::g_fanReported.exchange(true)) {
    Beep(tolvi_status_poll::kBeepHertz, tolvi_status_poll::kBeepMs);
    if (g_InstrumentInfo.IsMousePresent()) ui::MessageBox(nullptr, kOneFanBoxText, "", MB_OK);
    ShowUserMessage(kMsgOneFan);
    SetControlBit(kControlOneFanBit, false);
  }
  if (status & kStatusFanFailure) {
    tolvi_status_poll::g_fanReported.store(true);
    Beep(tolvi_status_poll::kBeepHertz, tolvi_status_poll::kBeepMs);
    ui::MessageBox(nullptr, kFanFailureBoxText, "", MB_ICONSTOP | MB_SYSTEMMODAL);
    // The instrument only warns: it counts as stopped and keeps running.
    g_AcqRunning.store(0);
  }
  if (cHwReg<unsigned char>* enable = map_.IntEnable()) enable->SetBit(kIntEnablePollBit);
}

}  // namespace Tolvi
