/*
 * Calibrates the board's reference clock DAC, or leaves or reloads its code, as the user chooses.
 * Run asks for the choice, Calibrate surrounds the work with prompts and retries, and RunClockCal
 * finds a scale, checks the coarse frequency and has SearchReferenceDac look for the code with the
 * smallest beat. The DAC and the block's clock record are kept in step: a finished search stores
 * its code and then writes it, and a failed one writes the block's code back. Unless the
 * calibration was aborted, Run then waits for the calibrator's signal, since the cable may have
 * been moved to the source.
 */
#include "families/velmar/velmar_clock_cal.h"

#include <algorithm>
#include <string>

#include "acquisition/board_id.h"
#include "acquisition/dac.h"
#include "calibration/cal_commands.h"
#include "calibration/cal_neighbours.h"
#include "calibration/cal_prompts.h"
#include "families/velmar/velmar_cal_block.h"
#include "families/velmar/velmar_cal_mgr.h"
#include "families/velmar/velmar_cal_steps.h"
#include "families/velmar/velmar_front_end.h"
#include "families/velmar/velmar_gain.h"
#include "families/velmar/velmar_hw_obj.h"
#include "families/velmar/velmar_interp.h"
#include "families/velmar/velmar_neighbours.h"
#include "families/velmar/velmar_offset.h"
#include "platform/ui/message_box.h"
#include "platform/ui/winuser.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"

namespace Velmar {

namespace velmar_clock_cal {

constexpr int32_t kBeepHertz = 500, kBeepMilliseconds = 500;
constexpr const char* kBoxTitle = "Calibration";
constexpr const char* kConnectSource = "Please connect an accurate 10MHz source to Channel 1\n";
constexpr const char* kDefaultFailed =
    "Error Defaulting Timebase Calibration Data\nPlease contact your Corvane Customer Support "
    "Center";
constexpr int32_t kPromptConnect50Ohm = 250, kPromptConnectCable = 259;
constexpr int32_t kPromptCheckCable = 260, kPromptCheckSource = 262;
// The coarse frequency at 20 GSa/s; the beat against the sample clock at 10 MSa/s.
constexpr double kCoarseRate = 2e10, kBeatRate = 1e7;
constexpr int32_t kTopScale = cVelmarFtEndDriver::kTopScale;
constexpr size_t kReasonChars = 160;
// Zero or less selects the normal value, for this rate in RunClockCal and for the points in
// CentringPoints. Both are shared by the whole process and last until SetClockCalRecords is called
// again.
double g_BeatRate = 0;
int32_t g_CentringPoints = 0;

int32_t CentringPoints() {
  return g_CentringPoints > 0 ? g_CentringPoints : cVelmarOffsetDriver::kCentringPoints;
}

cVelmarCalMgr* Mgr() { return g_pVelmarCalMgr; }

cAD5532DacChan* ReferenceDac() {
  // May be null, in which case WriteReferenceDac writes nothing.
  return g_pVelmarHwObj ? g_pVelmarHwObj->NamedDac(cVelmarHwObj::kRefClockDacChip,
                                                   cVelmarHwObj::kClockDacChannel)
                        : nullptr;
}

void WriteReferenceDac(int32_t code) {
  if (cAD5532DacChan* dac = ReferenceDac()) dac->Write(code);
}

// The block's code back on the DAC (a search left it on its last trial).
void RestoreReferenceDac() {
  if (cVelmarCalMgr* mgr = Mgr()) WriteReferenceDac(mgr->Block().clock.refClockDac);
}

// The prompt that asks for the calibrator's cable again.
int32_t AskForCable(int32_t channel) {
  return CalPrompt(TakesFiftyOhmCable(GetAcqBoardId()) ? kPromptConnect50Ohm : kPromptConnectCable,
                   channel, 1);
}

// Asks while the calibrator's signal does not reach the input; a prompt answered time after time
// without the signal (nobody at the instrument) gives the run up.
int32_t AwaitCalSignal(int32_t channel) {
  cVelmarFrontEnd* fe = CalFrontEnd(channel);
  // With no front end there is no signal to check, and the wait counts as passed.
  if (!fe) return kCalPassed;
  for (int32_t asked = 0; fe->GetGainDriver()->CheckCalSignal(); ++asked) {
    // Tested after a failed check and before the next prompt: ten prompts are shown at most, and
    // the eleventh failed check gives up.
    if (asked == cTimeBaseClockCal::kMostRetries) {
      char text[kReasonChars];
      std::snprintf(text, sizeof text, "Connection not detected on Channel %d", channel + 1);
      CalLogPrintf("%s", text);
      NoteCalAbortReason(text);
      return kCalAborted;
    }
    if (const int32_t r = CalPrompt(kPromptCheckCable, channel, 0); r != kCalPassed) return r;
  }
  return kCalPassed;
}

// Polled before each scale and before each beat, so a cancel waits for no more than the
// measurement under way.
bool Cancelled() { return CalProgress(0) == kCalAborted; }

}  // namespace velmar_clock_cal

int32_t SearchReferenceDac(const std::function<int32_t(int32_t code, double* beat)>& beat,
                           int32_t* code) {
  using C = cTimeBaseClockCal;
  double low = 0, high = 0, current = 0;
  // Any result other than kCalPassed ends the search at once and leaves *code unwritten.
  if (const int32_t r = beat(C::kLowCode, &low); r != kCalPassed) return r;
  if (const int32_t r = beat(C::kHighCode, &high); r != kCalPassed) return r;
  // The start code lies midway, 1024 from either bracket. The steps 512, 256 and so on to 1 add up
  // to 1023, so the search stays strictly between the brackets and takes 3 + 10 = 13 measurements.
  int32_t at = C::kStartCode;
  if (const int32_t r = beat(at, &current); r != kCalPassed) return r;
  double best = current;
  int32_t bestCode = at;
  // If the beat were the distance from code 9000, the brackets would read 603 and 1445 and the
  // start 421. The low side is smaller, so the code drops to 8909 (beat 91); now the high
  // bracket's 421 is below 603 and the code rises to 9165; then 91 is below 421 and it drops to
  // 9037. Equal brackets move upwards.
  for (int32_t step = C::kFirstStep; step >= 1; step /= 2) {
    // Towards the bracket with the smaller beat; the code left becomes the other bracket.
    if (low < high) {
      high = current;
      at -= step;
    } else {
      low = current;
      at += step;
    }
    if (const int32_t r = beat(at, &current); r != kCalPassed) return r;
    CalLogPrintf("Cur Dac = 0x%x Cur Value = %f", at, current);
    // The last step still moves the code, perhaps away from the best one, so the smallest beat is
    // remembered separately. On a tie the earlier code stays.
    if (current < best) {
      best = current;
      bestCode = at;
    }
  }
  CalLogPrintf("DAC Code: 0x%x  Values = %f", bestCode, best);
  *code = bestCode;
  return kCalPassed;
}

int32_t cTimeBaseClockCal::FindSignalScale(int32_t channel, double* range, double* offset) {
  cVelmarFrontEnd* fe = CalFrontEnd(channel);
  if (!fe) return kCalFailed;
  cVelmarFtEndDriver& gain = *fe->GetGainDriver();
  cVelmarOffsetDriver& offsetDriver = *fe->GetOffsetDriver();
  int32_t chosen = -1;
  // Goes from the top scale towards more sensitive ones and stops at the first where the span
  // exceeds 240 codes. If that happens at scale 3, scale 4 is chosen; if it happens at the top
  // scale, the top scale itself is kept.
  for (int32_t scale = velmar_clock_cal::kTopScale; scale >= 0 && chosen < 0; --scale) {
    if (velmar_clock_cal::Cancelled()) return kCalAborted;
    gain.SelectScale(scale);
    int32_t span = 0;
    if (offsetDriver.CenterSignal(&span, nullptr, velmar_clock_cal::CentringPoints()) != 0)
      return kCalFailed;
    // The first scale on which the signal fills the screen: the one above shows it whole.
    if (span > kLeastSignalCodes) chosen = std::min(scale + 1, velmar_clock_cal::kTopScale);
  }
  if (chosen < 0) {
    CalLogPrintf("Couldn't Find Signal");
    return kCalFailed;
  }
  // The loop usually ends one scale below the chosen one, so the input is set and centred again;
  // otherwise the offset returned would belong to another scale. The outputs are written only once
  // this succeeds.
  gain.SelectScale(chosen);
  if (offsetDriver.CenterSignal(nullptr, nullptr, velmar_clock_cal::CentringPoints()) != 0)
    return kCalFailed;
  *range = cVelmarFtEndDriver::GetNominalRange(chosen);
  *offset = -offsetDriver.GetOffsetVolts();
  CalLogPrintf("Scale = %d; Offset = %f", chosen, *offset);
  return kCalPassed;
}

int32_t cTimeBaseClockCal::RunClockCal(int32_t channel) {
  namespace vcc = velmar_clock_cal;
  // Cleared at the start so that a retry is not judged by the run before it.
  badFrequency_ = false;
  cVelmarInterp* interp = g_pVelmarHwObj ? g_pVelmarHwObj->Interp() : nullptr;
  cVelmarCalMgr* mgr = vcc::Mgr();
  if (!interp || !mgr) return kCalFailed;
  double range = 0, offset = 0;
  int32_t found = kCalFailed;
  {
    // The inner scope closes the raw record bracket before the settings are applied again; the
    // frequency measurements below come after both.
    const RawRecordsBracket raw;
    found = FindSignalScale(channel, &range, &offset);
  }
  // The centring's drivers set the input directly and its raw records the converter.
  ApplySettingsAfterRawRecords(channel);
  // Checked only here, so that the settings are applied again after a failed or cancelled scale
  // search too.
  if (found != kCalPassed) return found;
  double hz = 0;
  if (interp->MeasureFrequency(channel, range, offset, vcc::kCoarseRate, &hz) != 0)
    return kCalFailed;
  CalLogPrintf("Course Freq: %f", hz);
  // The beat alone cannot tell a 10 MHz source from its multiples: 20 MHz sampled at 10 MSa/s also
  // aliases to 0 Hz. This check has to come before the search.
  if (hz < kLowestSourceHz || hz > kHighestSourceHz) {
    badFrequency_ = true;
    return kCalFailed;
  }
  int32_t code = kStartCode;
  // Sampled at 10 MSa/s, a source that is 50 Hz off the sample clock's 10 MHz appears as a 50 Hz
  // signal, so the smallest frequency measured marks the best code.
  const int32_t result = SearchReferenceDac(
      [&](int32_t c, double* beat) {
        if (vcc::Cancelled()) return kCalAborted;
        vcc::WriteReferenceDac(c);
        const double rate = vcc::g_BeatRate > 0 ? vcc::g_BeatRate : vcc::kBeatRate;
        return interp->MeasureFrequency(channel, range, offset, rate, beat) == 0 ? kCalPassed
                                                                                 : kCalFailed;
      },
      &code);
  if (result != kCalPassed) {
    // The trials changed only the DAC and not the block, so the block still holds the code to go
    // back to.
    vcc::RestoreReferenceDac();
    return result;
  }
  mgr->StoreCalClock(code);
  // Needed after the search, whose last trial need not be the best code.
  vcc::WriteReferenceDac(code);
  return kCalPassed;
}

int32_t cTimeBaseClockCal::Calibrate(int32_t channel) {
  namespace vcc = velmar_clock_cal;
  cCalNeighbours& n = CalNeighbours();
  n.Beep();
  // Declining here is no failure: the step's result is then that of the prompt for the cable.
  if (ui::MessageBox(n.CalDialogWindow(), vcc::kConnectSource, vcc::kBoxTitle, MB_OKCANCEL) !=
      IDOK) {
    CalLogPrintf("Not Perform Timebase Clock Cal");
    return vcc::AskForCable(channel);
  }
  // With the retries below, the calibration runs at most 1 + 10 = 11 times.
  int32_t result = RunClockCal(channel);
  // Asked to check the source while the calibration fails (a few times: nobody may be there).
  for (int32_t asked = 0;
       result != kCalAborted && (result != kCalPassed || badFrequency_) && asked < kMostRetries;
       ++asked) {
    // A refused prompt ends the step with its own result, without asking for the cable.
    if (const int32_t r = CalPrompt(vcc::kPromptCheckSource, channel, 1); r != kCalPassed) return r;
    result = RunClockCal(channel);
  }
  if (result == kCalAborted) return result;
  // The cable is asked for after a failure as well as a success, and the earlier result is still
  // what is returned. Only a refused prompt replaces it, with kCalAborted.
  if (vcc::AskForCable(channel) != kCalPassed) return kCalAborted;
  return result;
}

int32_t cTimeBaseClockCal::Run(int32_t channel) {
  namespace vcc = velmar_clock_cal;
  cVelmarCalMgr* mgr = vcc::Mgr();
  if (!mgr) return kCalFailed;
  VelmarNeighbours().Beep(vcc::kBeepHertz, vcc::kBeepMilliseconds);
  sTimeStamp now;
  mgr->GetCurrentDate(&now);
  const int32_t choice = VelmarNeighbours().AskTimeScaleCalibration(
      mgr->ExistingTimeScaleError(now), mgr->FactoryTimeScaleError(now));
  int32_t result = kCalPassed;
  if (choice == cVelmarNeighbours::kTimeScaleCalibrate) {
    result = Calibrate(channel);
    if (result == kCalAborted) return result;
  } else {
    // Keeping the factors in use touches neither the record nor the DAC; only the default choice
    // loads the stored record.
    if (choice == cVelmarNeighbours::kTimeScaleDefault) {
      if (mgr->LoadCalClockFromNvram()) {
        // The load fills the block's record, and this call brings the DAC into line with it.
        vcc::RestoreReferenceDac();
      } else {
        cCalNeighbours& n = CalNeighbours();
        n.Beep();
        ui::MessageBox(n.CalDialogWindow(), vcc::kDefaultFailed, vcc::kBoxTitle, MB_OK);
      }
    }
    CalLogPrintf("Not Perform Timebase Clock Cal");
  }
  // Reached after each of the choices. If the signal does not come back, that result takes the
  // place of the calibration's.
  if (const int32_t r = vcc::AwaitCalSignal(channel); r != kCalPassed) return r;
  return result;
}

void cTimeBaseClockCal::SetDefaults(int32_t /*channel*/) {
  cVelmarCalMgr* mgr = velmar_clock_cal::Mgr();
  // A valid stored record is used as it is; the values below are only for when there is none.
  if (!mgr || mgr->LoadCalClockFromNvram()) return;
  sCalClockRecord& clock = mgr->Block().clock;
  clock.refClockDac = cVelmarCalMgr::kDefaultRefClockDac;
  // Date and temperature are marked too, so that the nominal code does not pass for a measured
  // one.
  clock.date = kNeverCalibratedDate;
  clock.temperature = kNeverCalibratedTemperature;
}

// Reads the block and not the last search, so a kept or reloaded code is recorded as well.
void cTimeBaseClockCal::RecordValues(int32_t first) {
  if (cVelmarCalMgr* mgr = velmar_clock_cal::Mgr())
    RecordValue(first, mgr->Block().clock.refClockDac);
}

void SetClockCalRecords(int32_t centringPoints, double beatRate) {
  velmar_clock_cal::g_CentringPoints = centringPoints;
  velmar_clock_cal::g_BeatRate = beatRate;
}

cTimeBaseClockCal& TimeBaseClockCal() {
  static cTimeBaseClockCal step;
  return step;
}

}  // namespace Velmar
