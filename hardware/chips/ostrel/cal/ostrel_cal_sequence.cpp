/*
 * Runs a list of calibration stages on one channel, making each stage's step only when its turn
 * comes and deleting it before the next. The working blocks are loaded before the setup is built,
 * the steps change them through the block pointers of that setup, and they are stored once at the
 * end. The first non-zero result stops the list and becomes the return value.
 */
#include "hardware/chips/ostrel/cal/ostrel_cal_sequence.h"

#include <memory>

#include "hardware/chips/ostrel/cal/ostrel_cal_2gsa.h"
#include "hardware/chips/ostrel/cal/ostrel_cal_init.h"
#include "hardware/chips/ostrel/cal/ostrel_cal_peaking.h"
#include "hardware/chips/ostrel/cal/ostrel_cal_pipeline.h"
#include "hardware/chips/ostrel/cal/ostrel_cal_timing.h"
#include "hardware/chips/ostrel/ostrel_if.h"

cOstrelCalStep* cOstrelSequenceCalMgr::MakeStage(eOstrelStage stage,
                                                 const sOstrelStepSetup& setup) {
  switch (stage) {
    case eOstrelStage::kInit: {
      auto* init = new cOstrelInitCalStep(setup);
      init->pass = 0;
      return init;
    }
    case eOstrelStage::kDac: return new cOstrelDacCalStep(setup);
    case eOstrelStage::kPipeline: return new cOstrelPipelineCalStep(setup);
    case eOstrelStage::kTiming: return new cOstrelTimingCalStep(setup);
    case eOstrelStage::k2GSa: return new cOstrel2GSaCalStep(setup);
    case eOstrelStage::kPeaking: return new cOstrelPeakingCalStep(setup);
  }
  return nullptr;
}

int32_t cOstrelSequenceCalMgr::RunSequence(int32_t channel,
                                           std::initializer_list<sOstrelStage> stages) {
  channel_ = channel;
  if (cOstrelIF* i = GetInterface()) i->SelectChip();
  LoadBlocks();
  BeginSequence(channel);
  const sOstrelStepSetup setup = StageSetup(channel);
  int32_t result = 0;
  for (const sOstrelStage& s : stages) {
    BeginStage(s);
    std::unique_ptr<cOstrelCalStep> step(MakeStage(s.stage, setup));
    result = step ? step->Run() : kOstrelStepFailed;
    // EndStage is called after a failed step too, but not when MakeStage gave null.
    if (step) EndStage(s.stage, *step);
    if (result != 0) break;
  }
  EndSequence();
  StoreBlocks();
  // A cancelled step's 3 is returned as it is but sets the flag to 1.
  SetFailed(result != 0 ? 1 : 0);
  return result;
}
