// The Velmar board's status poll: probe events, input overloads and the two fan conditions.
#include <atomic>

#include <cstdio>

#include "acquisition/acq_if.h"
#include "acquisition/front_end.h"
#include "acquisition/scope_timer.h"
#include "core/instrument_info.h"
#include "core/source_names.h"
#include "core/user_messages.h"
#include "families/velmar/velmar_front_end.h"
#include "families/velmar/velmar_gain.h"
#include "families/velmar/velmar_hw_obj.h"
#include "families/velmar/velmar_neighbours.h"
#include "settings/channel_groups.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "platform/os/sysinfo.h"
#include "platform/ui/message_box.h"
#include "platform/ui/winuser.h"
#include "probes/probe_manager.h"

namespace Velmar {

namespace {
// Either fan condition was reported; the one-fan warning then appears once per run.
std::atomic<bool> g_fanWarned{false};
// The overload beeps: 500 Hz, one second when an input is overloaded, half a second when a
// high-impedance input stays overloaded at its least sensitive scale.
constexpr int32_t kBeepHertz = 500, kOverloadBeepMs = 1000, kScaleBeepMs = 500;
// How long a high-impedance input is given at its least sensitive setting before its scale
// comes back.
constexpr double kBackOffSeconds = 0.1;
// The scale's write-back forces the apply; the last group the update pass reaches.
constexpr uint16_t kScaleRestoreFlags = kReqForce;
constexpr int32_t kUpdateAllGroups = 44;
// Messages: a 50 ohm input overloaded (no mouse), a high-impedance input left at its maximum.
constexpr int32_t kMsgOverload50Ohm = 61, kMsgScaleChanged = 60;
constexpr char kOverloadBoxText[] =
    "An overload was detected on channel %d! Please remove all inputs from channel %d.";
}  // namespace

cVelmarFtEndDriver* cVelmarHwObj::GainDriver(int32_t channel) const {
  auto* fe = dynamic_cast<cVelmarFrontEnd*>(GetFrontEnd(channel));
  return fe ? fe->GetGainDriver() : nullptr;
}

void cVelmarHwObj::FanFailureShutdown() {
  g_fanWarned.store(true);
  VelmarNeighbours().Beep(kBeepHertz, kOverloadBeepMs);
  ui::MessageBox(nullptr, kFanFailureText, kFanFailureTitle, MB_OK);
  // The instrument's program ends in order; the computer it runs on stays up.
  plat::sysinfo::RequestShutdown(false);
  if (g_pAcqIF) g_pAcqIF->StopAcquisition();
}

void cVelmarHwObj::HandleChannelOverload(int32_t channel) {
  if (channel < 0 || channel >= kChannels) return;
  cVelmarFtEndDriver* gain = GainDriver(channel);
  if (!gain || !gain->IsOverloadArmed()) return;
  cVelmarNeighbours& nb = VelmarNeighbours();
  if (gain->GetInputMode() == cVelmarFtEndDriver::kInputMode50Ohm) {
    // The 50 ohm termination is at risk: the user is told, the latch is reset and the detector
    // armed again; the settings stay as they are.
    nb.Beep(kBeepHertz, kOverloadBeepMs);
    nb.ReportAcquisitionEvent(channel);
    if (g_InstrumentInfo.IsMousePresent()) {
      char text[sizeof(kOverloadBoxText) + 16];
      std::snprintf(text, sizeof(text), kOverloadBoxText, channel + 1, channel + 1);
      // A second overload of the channel while its box is open shows nothing more, nor does
      // the same overload after the box was closed.
      if (!overloadBoxOpen_[channel] && !overloadTold_[channel]) {
        overloadBoxOpen_[channel] = true;
        overloadTold_[channel] = true;
        ui::MessageBox(nullptr, text, "", MB_OK);
        overloadBoxOpen_[channel] = false;
      }
    } else {
      ShowUserMessageWith(kMsgOverload50Ohm, GetSourceNameById(channel), -1);
    }
    gain->PulseOverloadReset();
    SetControlBits(kControlOverloadEnable0 << channel, true);
    return;
  }
  // A high-impedance input backs off to its least sensitive setting for a moment; its scale
  // comes back, and only when the overload is still there it stays at the maximum.
  const int32_t group = kGroupFirstChannel + channel;
  const double scale = GetControlDouble(group, kChScale);
  const double maximum = GetContinuousMax(FindControl(group, kChScale));
  gain->SetRange(cVelmarFtEndDriver::kLeastSensitiveRange,
                 cVelmarFtEndDriver::kLeastSensitiveFactor);
  if (auto* fe = dynamic_cast<cVelmarFrontEnd*>(GetFrontEnd(channel))) fe->MarkForReprogram();
  g_ScopeTimerTable.Delay(kBackOffSeconds);
  SetControlDoubleById(group, kChScale, scale, kScaleRestoreFlags);
  UpdateControls(0, kUpdateAllGroups);
  cHwReg<unsigned int>* reg = FindReg(kRegOverload);
  if (!reg || !(reg->Read() & (1u << channel))) return;
  SetControlDoubleById(group, kChScale, maximum, 0);
  UpdateControls(0, kUpdateAllGroups);
  ShowUserMessageWith(kMsgScaleChanged, GetSourceNameById(channel), -1);
  nb.Beep(kBeepHertz, kScaleBeepMs);
  nb.ReportAcquisitionEvent(channel);
}

void cVelmarHwObj::PollStatus() {
  const uint32_t status = ReadStatusRegister();
  if ((status & kStatusProbeEvent) && g_ProbeManager) g_ProbeManager->OnProbeEvent();
  for (int32_t n = 0; n < kChannels; ++n)
    if (!(status & (kStatusFirstOverload << n))) overloadTold_[n] = false;
  if (status & kStatusOverloads) {
    cHwReg<unsigned int>* reg = FindReg(kRegOverload);
    const uint32_t overloads = reg ? reg->Read() : 0;
    for (int32_t n = 0; n < kChannels; ++n)
      if (overloads & (1u << n)) HandleChannelOverload(n);
  }
  if (status & kStatusFanFailure) {
    FanFailureShutdown();
  } else if ((status & kStatusOneFanFailed) && !g_fanWarned.exchange(true)) {
    VelmarNeighbours().Beep(kBeepHertz, kOverloadBeepMs);
    if (g_InstrumentInfo.IsMousePresent()) ui::MessageBox(nullptr, kOneFanText, "", MB_OK);
    ShowUserMessage(kOneFanMessage);
    SetControlBits(kControlOneFanInterrupt, false);
  }
  // The next board event may come: the interrupt the event switched off is on again.
  SetControlBits(kControlEventInterrupt, true);
  if (pollDone_) pollDone_->Write(pollDone_->Read() | kPollDoneBit);
}

// For tests: the fan-warned flag of the run.
bool FanWarned() { return g_fanWarned.load(); }
void ResetFanWarned() { g_fanWarned.store(false); }

}  // namespace Velmar
