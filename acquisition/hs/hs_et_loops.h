// The equivalent-time (explicit) loops of the HS layer: the output record has a finer time step
// than the hardware's sample interval, and one record is built from many triggers, each
// contributing its samples at the positions its measured trigger time gives
// (acquisition/hs/hs_et_steps.h). cHSExplAcqLoop holds the polling, the placement and the
// pass; the normal loop keeps the latest sample of each bin, the averaging loop averages the
// samples of each bin, and the trigger-qualified loop (an averaging loop) takes an acquisition
// only when the software qualification finds its pattern.
//
// A run of the loop ends when the status time-out of the record comes (the record is then
// finished and the signals marked), or with a stop request. The record and its bin tags live in
// the signal's buffers (high words: the main record, buffer 2; low words: buffer 3; tags:
// buffer 5) and persist from one run to the next; a fresh signal (acquisition count 0) or a new
// record geometry empties them.
#pragma once
#include <cstdint>
#include <vector>

#include "acquisition/hs/hs_et_steps.h"
#include "acquisition/hs/hs_inner_loop.h"

class cHSExplAcqLoop : public cHSAcqInnerLoop {
 public:
  // Results of OnStopRequest beside kAcqGoOn (keep polling).
  int32_t Run(sAcqRecord* record) override;
  // The base set-up, then per source: the record's geometry (the window's output interval,
  // delay and length) in the signal's current and stored contexts, and its buffers bound.
  void Prepare(sAcqRecord* record) override;
  void StartPass(sAcqRecord* record) override;
  // One trigger's contribution: its samples placed and scattered into every source's record,
  // then the hardware re-armed. Returns 1 (the pass goes on).
  virtual int32_t AcquireOne();
  virtual int32_t OnStopRequest();
  virtual int32_t OnDone();
  virtual int32_t OnTimeout();
  virtual void FinishRecord(int32_t sumMode) = 0;
  virtual void SetupSourceBuffers(int32_t sumMode) = 0;
  // Places the current source's acquisition (the record starting at `origin`, `bins` long) and
  // reads the samples that cover it; null when nothing of it lies in the record or the chip
  // cannot be read.
  const int16_t* PlaceSamples(double origin, int32_t bins, bool reseed);
  // Scatters the placed samples into the current source's record.
  virtual int32_t ScatterSamples(const int16_t* samples, int32_t source);
  // Stamps a source's finished record acquired: a software record (the analyzer reads the
  // signal's buffers, not the board), with its geometry and the acquisition time.
  void MarkETSignalAcquired(int32_t source, int32_t sumMode);

  int32_t Acquisitions() const { return acquisitions_; }
  const sETPlacement& Placement() const { return placement_; }

 protected:
  struct sSourceRecord {
    int16_t* high = nullptr;
    uint16_t* low = nullptr;
    uint16_t* tags = nullptr;
    int32_t bins = 0;
    bool perBinSum = false;
    // The geometry the record was built for: another empties it.
    double interval = 0, origin = 0;
  };
  // Binds a source's buffers for `bins` bins (false when they cannot be had); `low` only for
  // the averaging loops.
  bool BindBuffers(int32_t source, bool low);
  sSourceRecord& RecordOf(int32_t source) { return records_[source & 3]; }

  sETPlacement placement_;
  int32_t acquisitions_ = 0;
  sSourceRecord records_[kPassSources];
  std::vector<int16_t> samples_;
};

class cHSExplNormAcqLoop : public cHSExplAcqLoop {
 public:
  int32_t GetSumMode(sAcqRecord*) override { return 0; }
  void FinishRecord(int32_t sumMode) override;
  void SetupSourceBuffers(int32_t) override {}
};

class cHSExplAvgAcqLoop : public cHSExplAcqLoop {
 public:
  // With record summing asked for, the bin normaliser becomes the record's post-processing.
  int32_t GetSumMode(sAcqRecord* record) override;
  void FinishRecord(int32_t sumMode) override;
  // Per source: the low words bound; per-bin sums when asked for, and for a fresh signal
  // whose window steps fewer than kPerBinSumSteps bins a sample.
  void SetupSourceBuffers(int32_t sumMode) override;
  int32_t ScatterSamples(const int16_t* samples, int32_t source) override;
  // The counter steps up to the signal's average count and stays there.
  void CountAcquisition(int32_t source) override;
  bool PerBinSum(int32_t source) const { return records_[source & 3].perBinSum; }
  static constexpr int32_t kPerBinSumSteps = 11;
  // The record's post-processing: the bin normaliser over the source's record.
  static void NormaliseRecord(sAcqRecord* record, int32_t source);
};

class cHSExplTrigQualAcqLoop : public cHSExplAvgAcqLoop {
 public:
  void Prepare(sAcqRecord* record) override;
  void StartPass(sAcqRecord* record) override;
  // With a qualification search active: the qualifying source's samples from the search start
  // into the scratch signal and the pattern searched there; accepted (or forced) returns 0 and
  // the record's own loop takes the acquisition, else the hardware is re-armed and 1 returned.
  int32_t AcquireOne() override;
  int32_t OnStopRequest() override;
  int32_t OnDone() override;
  int32_t OnTimeout() override { return 0; }
  bool Accepted() const { return accept_; }
  double SearchStart() const { return searchStart_; }
  int32_t SearchCount() const { return searchCount_; }
  static constexpr int32_t kQualScratchSignal = 55;
  static constexpr int32_t kMaxSearchSamples = 4096;

 private:
  bool accept_ = false;
  double searchStart_ = 0;
  int32_t searchCount_ = 0;
  std::vector<int16_t> scratch_;
};

// The three loop singletons into the family loop table's explicit slots.
void InstallHSETLoops();
