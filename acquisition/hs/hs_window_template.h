// The window template of the HS hardware layer (the Velmar and Tolvi families): Compute turns
// the acquisition and timebase settings of one waveform window into the hardware window of the
// next acquisitions -- the rate and memory-controller mode of each channel kind, the record
// length, the time window, per-source delays and trigger timing, the equivalent-time step -- and
// programs every memory-controller chip and Ostrel converter for it. Real time and equivalent
// time differ only through the current cycle object.
#pragma once
#include <cstdint>
#include <memory>

#include "acquisition/window_template.h"

class cHSAcqCycle;
class cHSAcqSmplRate;
class cHSChipSet;
class cMuxingConfig;
class cOstrelMgrAccess;

// Alignment of the time window.
enum : int32_t { kAlignStart = 0, kAlignEnd = 2 };

// The compute arguments (the fourteen output words).
struct sHSComputeArgs {
  int32_t windowIndex = 0;
  int32_t unused = 0;
  int32_t rollFlag = 0;
  int32_t singleSegment = 0;
  int32_t autoLength = 0;
  int32_t autoRate = 0;
  int32_t rateLocked = 0;
  int32_t alignment = 1;
  int32_t modeA = 0;
  int32_t procMode = 0;
  uint32_t* recordLength = nullptr;  // requested in, computed out
  float* rate = nullptr;             // requested in, chosen out
  int32_t* maxLength = nullptr;      // out
  int32_t last = 0;
};

struct sHSSourceTiming {
  double pathDelay = 0, coarseTime = 0;
  int32_t coarseCount = 0;
  double fineTime = 0;
  int32_t fineCount = 0;
  double adcTime = 0;
  int32_t adcCount = 0;
};

// Everything Compute and the cycles share.
struct sHSWindowState {
  sHSComputeArgs args;
  sWindowRecord* wr = nullptr;
  int32_t earliestEndSource = 0;
  double start = 0, end = 0, span = 0;
  double reqSpan = 0, reqStart = 0;
  int32_t entryPoints = 0;
  double recordTimeOffset = 0;
  double srcDelay[kWindowSources] = {}, srcEnd[kWindowSources] = {};
  int32_t windowMode = 0;
  double refinementMargin = 0;
  double decimationRatio = 8;  // R: the memory controllers' decimation interval
  int32_t doubleRate = 0;
  struct sKind {
    int32_t segments = 1, segWord = 1;
    int32_t code = 48;
    double interval = 5e-10;
    int32_t memMode = 1;
    int32_t granularity = 1;
    cHSAcqSmplRate* rate = nullptr;
    uint32_t length = 16;
    double outInterval = 5e-10;
    double step = 1.0, stepFraction = 0;
    int32_t maxPoints = 0;
  } kind[2];
  double srcStart[kWindowSources] = {}, srcStop[kWindowSources] = {};
  sHSSourceTiming timing[kWindowSources];
  int32_t lengthCapped = 0;  // the length was capped for interpolation
};

// Sources 0-3 are analog (kind 0); 4 and 5 the digital pods (kind 1).
inline int32_t SourceKind(int32_t source) { return source >= 4 && source <= 39 ? 1 : 0; }

class cHSWindowTemplate : public cWindowTemplate {
 public:
  cHSWindowTemplate(cSourceTimingTable* timing, cAcqHwVars* vars, cMuxingConfig* muxing,
                    cHSChipSet* chips, cOstrelMgrAccess* ostrel = nullptr,
                    const sTemplateSettings& settings = {}, const sAcqSetEntry* acqSets = nullptr,
                    int32_t acqSetCount = 0);
  ~cHSWindowTemplate() override;

  // 1 when the Ostrel converters' modes changed, else 0. samplingMode 1: real time.
  int32_t Compute(int32_t samplingMode, const sHSComputeArgs& args);
  // The settings' entry: the request becomes the compute arguments of the window.
  bool Configure(int32_t& window, const sWindowRequest& request, int32_t* depth, float* rate,
                 int32_t* maxDepth, int32_t reserved) override;

  // The acquisition sources of the window (bit per source 0-5; default the analog channels).
  void SetAcqSources(uint32_t mask) { sources_ = mask; }
  uint32_t AcqSources() const { return sources_; }

  sHSWindowState st;
  cHSAcqCycle* Cycle() const { return cycle_; }
  cHSAcqCycle& RealTime() { return *rt_; }
  cHSAcqCycle& EquivalentTime() { return *et_; }
  void SelectCycle(int32_t samplingMode);
  cMuxingConfig* Muxing() const { return muxing_; }
  cHSChipSet* Chips() const { return chips_; }
  cAcqHwVars* HwVars() const { return vars_; }
  cOstrelMgrAccess* Ostrel() const { return ostrel_; }
  bool HasSource(int32_t s) const { return s >= 0 && s < kWindowSources && (sources_ >> s & 1); }

  // Steps of Compute the cycles and the tests use.
  uint32_t ComputeRecordLengthRequest();
  void ComputeTimeWindow();
  void ComputeRecordLength(int32_t kind);
  int32_t GetGranularity(int32_t kind, int32_t mode) const;
  int32_t GetTriggerHeadroom(int32_t kind, int32_t divisor);
  void SelectKind0Rate();
  double GetTargetInterval(int32_t kind, int32_t granularity);
  // Window mode from the kind-0 rate: the memory-controller path unless the hardware refuses it.
  void ChooseWindowMode();
  void SelectRate(int32_t kind);
  void ProgramChip(int32_t slot);
  // The converters' switch to sample mode 1 that a cycle's memory set-up asks for: held until
  // the chips are programmed, which set the mode of every converter they use; the others then
  // get mode 1. A converter is not sent a mode that is replaced within the same computation.
  // Then every converter's control chains go out where the chip does not hold them yet.
  void DeferConverterMode1();
  void SendDeferredConverterModes();
  void PlaceSource(int32_t source);
  int32_t GetSourceRecordPoints(int32_t source);
  // The 40-bit counter of a start time on a chip (saturated at 2^40 - 1).
  static uint64_t TriggerDelayCount(double startTime, double unit);

 private:
  void ComputeRequestedWindow();
  void ComputeSourceTiming();
  void SplitSourceTiming(double r);
  void ComputeSourceWindows();
  void WriteSourceLengths();
  // How long the read-out of a source runs on past its window's end (the points the record holds
  // around the window, WriteSourceLengths): the chip must still be writing then.
  double ReadoutMarginTime(int32_t source);
  void WriteSourceFirstIndices();
  void WriteDecimationFactors();
  void SetSourceIntervals();
  int32_t SetOstrelModes();
  void SeedChipDither();
  void SetMasterTimeout();
  void ProgramSegmentSizes();

  cMuxingConfig* muxing_;
  cHSChipSet* chips_;
  cOstrelMgrAccess* ostrel_;
  uint32_t sources_ = 0x0F;
  static constexpr int32_t kConverters = 4;
  bool converterMode1Deferred_[kConverters] = {};
  std::unique_ptr<cHSAcqSmplRate> rates_[2];
  std::unique_ptr<cHSAcqCycle> rt_, et_;
  cHSAcqCycle* cycle_ = nullptr;
};

extern cHSWindowTemplate* g_pHSWindowTemplate;
