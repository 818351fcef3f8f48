// The calibration sequences of one family's Ostrel chip: a list of stages (the generic steps)
// run in order until one fails, over the family's working blocks. The runner is the families'
// one: each family's manager gives the steps' set-up and its blocks, may make a stage's step
// its own (Tolvi's init step), and hooks its board settings around the sequence and each stage
// (Tolvi's input mode, timing set and capture flag; the timing step's results kept).
#pragma once
#include <cstdint>
#include <initializer_list>

#include "hardware/chips/ostrel/cal/ostrel_cal_step.h"
#include "hardware/chips/ostrel/ostrel_cal_mgr.h"

// The stages of the families' sequences: the step each runs.
enum class eOstrelStage { kInit, kDac, kPipeline, kTiming, k2GSa, kPeaking };

// A stage of a sequence and the capture flag the board holds while it runs (kKeepCapture: the
// family's board has none, or keeps it as it is).
struct sOstrelStage {
  static constexpr int32_t kKeepCapture = -1;
  eOstrelStage stage;
  int32_t capture = kKeepCapture;
};

class cOstrelSequenceCalMgr : public cOstrelCalMgr {
 public:
  using cOstrelCalMgr::cOstrelCalMgr;

  // The stages on `channel` (0-3) until one fails: the chip selected, the working blocks
  // loaded, BeginSequence; for each stage BeginStage, its step made and run, EndStage; then
  // EndSequence and the blocks stored, passed or not (the steps' findings stay in the family's
  // data, applied or not). The failed flag follows the result: the first failure's, or 0.
  int32_t RunSequence(int32_t channel, std::initializer_list<sOstrelStage> stages);
  int32_t GetChannel() const { return channel_; }

  // The family's working blocks from its stored data, and back.
  virtual void LoadBlocks() = 0;
  virtual void StoreBlocks() = 0;

 protected:
  // The set-up of the steps of a sequence on `channel`.
  virtual sOstrelStepSetup StageSetup(int32_t channel) = 0;
  // The step of a stage (the generic steps; the init step on its first pass); null fails it.
  virtual cOstrelCalStep* MakeStage(eOstrelStage stage, const sOstrelStepSetup& setup);
  // The family's settings around the sequence and its stages; EndStage sees the step that ran.
  virtual void BeginSequence(int32_t /*channel*/) {}
  virtual void BeginStage(const sOstrelStage& /*stage*/) {}
  virtual void EndStage(eOstrelStage /*stage*/, cOstrelCalStep& /*step*/) {}
  virtual void EndSequence() {}

 private:
  int32_t channel_ = 0;
};
