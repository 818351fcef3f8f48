#include "families/velmar/velmar_ostrel_cal_steps.h"

#include "families/velmar/velmar_ostrel_cal_mgr.h"
#include "families/velmar/velmar_ostrel_mgr.h"
#include "hardware/chips/ostrel/ostrel_mgr.h"
#include "settings/control.h"
#include "settings/control_db.h"

namespace Velmar {

namespace velmar_ostrel_cal_steps {
constexpr int32_t kFirstOstrelRevision = 3;
constexpr int32_t kPeakingBoardId = 24;
constexpr int32_t kAllGroups = 44;

cVelmarOstrelCalMgr* CalMgrForChannel(int32_t channel) {
  // The Velmar manager makes every chip's calibration manager as a cVelmarOstrelCalMgr.
  return g_pOstrelMgr ? static_cast<cVelmarOstrelCalMgr*>(g_pOstrelMgr->GetCalMgrForChannel(channel))
                      : nullptr;
}
}  // namespace velmar_ostrel_cal_steps

int32_t FinishOstrelSequence(int32_t result) {
  // The sequence's raw records set the converter and its memory controller up for themselves:
  // the acquisition settings go to the hardware again, or the next step's records (whose settings
  // may equal the last applied ones, and so apply nothing) come through the raw set-up.
  MarkGroupChanged(kGroupAcquisition, 0, 1);
  UpdateControls(1, velmar_ostrel_cal_steps::kAllGroups);
  return result == 0 ? kCalPassed : result == kCalAborted ? kCalAborted : kCalFailed;
}

int32_t cVelmarOstrelStep::Run(int32_t channel) {
  channel_ = channel;
  cVelmarOstrelCalMgr* mgr = velmar_ostrel_cal_steps::CalMgrForChannel(channel);
  if (!mgr) return kCalFailed;
  return FinishOstrelSequence(RunOn(*mgr, channel));
}

int32_t cOstrelCal::RunOn(cVelmarOstrelCalMgr& mgr, int32_t channel) {
  return mgr.RunFullCal(channel);
}
void cOstrelCal::SetDefaults(int32_t /*channel*/) {
  for (int32_t n = 0; n < cOstrelMgr::kChips; ++n)
    if (cOstrelCalMgr* mgr = g_pOstrelMgr ? g_pOstrelMgr->GetCalMgr(n) : nullptr)
      mgr->SetDefaults(0, 1);
}
int32_t cOstrelSliceCal::RunOn(cVelmarOstrelCalMgr& mgr, int32_t channel) {
  return mgr.RunSliceCal(channel);
}
int32_t cOstrelVertCal::RunOn(cVelmarOstrelCalMgr& mgr, int32_t channel) {
  return mgr.RunVertCal(channel);
}
int32_t cOstrelTestCal::RunOn(cVelmarOstrelCalMgr& mgr, int32_t channel) {
  return mgr.RunInitStep(channel);
}
int32_t cOstrelPeakingCal::RunOn(cVelmarOstrelCalMgr& mgr, int32_t channel) {
  return mgr.RunPeakingCal(channel);
}

cOstrelCal& OstrelCal() {
  static cOstrelCal step;
  return step;
}
cOstrelSliceCal& OstrelSliceCal() {
  static cOstrelSliceCal step;
  return step;
}
cOstrelVertCal& OstrelVertCal() {
  static cOstrelVertCal step;
  return step;
}
cOstrelTestCal& OstrelTestCal() {
  static cOstrelTestCal step;
  return step;
}
cOstrelPeakingCal& OstrelPeakingCal() {
  static cOstrelPeakingCal step;
  return step;
}

bool ListsOstrelVertCal(int32_t boardRevision) {
  return boardRevision >= velmar_ostrel_cal_steps::kFirstOstrelRevision;
}
bool ListsOstrelPeakingCal(int32_t boardRevision, int32_t boardId) {
  using namespace velmar_ostrel_cal_steps;
  return boardRevision == kFirstOstrelRevision ||
         (boardRevision > kFirstOstrelRevision && boardId == kPeakingBoardId);
}

}  // namespace Velmar
