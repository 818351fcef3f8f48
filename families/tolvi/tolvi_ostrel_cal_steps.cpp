#include "families/tolvi/tolvi_ostrel_cal_steps.h"

#include "families/tolvi/tolvi_ostrel_cal_mgr.h"
#include "families/tolvi/tolvi_ostrel_mgr.h"
#include "families/velmar/velmar_cal_steps.h"
#include "families/velmar/velmar_ostrel_cal_steps.h"
#include "hardware/chips/ostrel/ostrel_mgr.h"

namespace Tolvi {

namespace tolvi_ostrel_cal_steps {

cTolviOstrelCalMgr* CalMgrForChannel(int32_t channel) {
  return g_pOstrelMgr ? dynamic_cast<cTolviOstrelCalMgr*>(g_pOstrelMgr->GetCalMgr(channel))
                      : nullptr;
}
}  // namespace tolvi_ostrel_cal_steps

int32_t cTolviOstrelStep::Run(int32_t channel) {
  cTolviOstrelCalMgr* mgr = tolvi_ostrel_cal_steps::CalMgrForChannel(channel);
  if (!mgr) return kCalFailed;
  // The sequence's raw records put the memory controllers in pass-through (no linear
  // correction): their state comes back before the settings go to the hardware again, or the
  // live records and the next step read the converters' codes as signed values.
  // The sequence leaves the converters in its own input mode (at 40 GSa/s the channel's pair
  // with its 40 GSa/s data): the acquisition's mode and data come back, or the channels would
  // read through the data of another rate or channel.
  cTolviOstrelMgr* converters = g_pOstrelMgr ? dynamic_cast<cTolviOstrelMgr*>(g_pOstrelMgr) : nullptr;
  const int32_t acquisitionMode = converters ? converters->GetInputMode() : 0;
  int32_t result = 0;
  {
    const Velmar::RawRecordsBracket raw;
    result = RunOn(*mgr, channel);
  }
  if (converters) converters->SetInputMode(acquisitionMode);
  return Velmar::FinishOstrelSequence(result);
}

int32_t cOstrelRateCal::RunOn(cTolviOstrelCalMgr& mgr, int32_t channel) {
  return mgr.RunFullCal(channel, is40_);
}

void cOstrelRateCal::SetDefaults(int32_t /*channel*/) {
  for (int32_t n = 0; n < cOstrelMgr::kChips; ++n)
    if (cTolviOstrelCalMgr* mgr = tolvi_ostrel_cal_steps::CalMgrForChannel(n))
      mgr->SetAdcDefaults(is40_, 1);
}

int32_t cOstrelRateVertCal::RunOn(cTolviOstrelCalMgr& mgr, int32_t channel) {
  return mgr.RunVertCal(channel, is40_);
}

int32_t cOstrelTestCal::RunOn(cTolviOstrelCalMgr& mgr, int32_t channel) {
  return mgr.RunSliceTest(channel);
}

cOstrel20Cal& Ostrel20Cal() {
  static cOstrel20Cal step;
  return step;
}
cOstrel40Cal& Ostrel40Cal() {
  static cOstrel40Cal step;
  return step;
}
cOstrel20VertCal& Ostrel20VertCal() {
  static cOstrel20VertCal step;
  return step;
}
cOstrel40VertCal& Ostrel40VertCal() {
  static cOstrel40VertCal step;
  return step;
}
cOstrelTestCal& OstrelTestCal() {
  static cOstrelTestCal step;
  return step;
}

}  // namespace Tolvi
