// The acquisition settings (control group 2): sampling mode, decimation, sample rate and its
// automatic/manual mode, memory depth and its mode, averaging with its counts and completion,
// channel muxing, channel processing and the reconstruction-filter bandwidth; the routines that
// set a whole acquisition state at once, and the on-demand acquisition passes.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "acquisition/acq_events.h"
#include "settings/control_db.h"

class cAcqSmplRate;
struct sSignalSet;
namespace plat {
class Event;
}

// Control ids of group 2.
constexpr int32_t kAcqSampleRate = 0;
constexpr int32_t kAcqRateMode = 1;
constexpr int32_t kAcqMemoryDepth = 2;
constexpr int32_t kAcqDepthMode = 3;
constexpr int32_t kAcqSamplingMode = 4;
constexpr int32_t kAcqAveraging = 5;
constexpr int32_t kAcqDecimation = 6;
constexpr int32_t kAcqAverageCount = 8;
constexpr int32_t kAcqEnsembleCount = 9;
constexpr int32_t kAcqCompletionSwitch = 10;
constexpr int32_t kAcqCompletion = 11;
constexpr int32_t kAcqProcessingMode = 12;
constexpr int32_t kAcqProcessingLevel = 13;
constexpr int32_t kAcqThruput = 14;
constexpr int32_t kAcqPollStatus = 15;
constexpr int32_t kAcqMuxing = 16;
constexpr int32_t kAcqCommunication = 17;
constexpr int32_t kAcqExpandAbout = 18;
constexpr int32_t kAcqEnhancedBandwidth = 19;
constexpr int32_t kAcqFilterBandwidth = 20;

// The descriptor of group 2.
const sGroupTag* AcquisitionGroupDescriptor();

// What the acquisition settings need of the board family, the analyzer, the trigger, the mask
// test, the serial decode, the remote interface, the measurement engine and the channel sets.
// The application installs their implementation at start-up; until it does, the defaults stand
// in for a board without a family of its own, or read the controls that say it.
class cAcqSettingsNeighbours {
 public:
  virtual ~cAcqSettingsNeighbours() = default;
  // The sample-rate table for the decimation mode (the board family's allowed rates; default
  // 0.5 Sa/s to 1 GSa/s).
  virtual const cAcqSmplRate* RateTable(int32_t decimation);
  // The acquisition run loop: averaging on or off (default: the run loop's own switch).
  virtual void SetAveragingActive(int32_t on);
  // The analyzer: run one pass and wait until it is idle (default: the analyzer, when it exists).
  virtual void RunAnalyzerAndWait();
  // The mask-test holds on the acquisition memory (equivalent time is not offered while set).
  virtual bool MaskMemoryHold() { return false; }
  // Peak detect is blocked (mask test, histogram waveform mode, color grade or Vastview).
  virtual bool PeakDetectBlocked();
  // The serial-decode acquisition switch.
  virtual bool SerialDecodeAcquisition();
  // Installs the digitize cycle (on 1) or puts the previous cycle back (on 0).
  virtual void InstallDigitizeCycle(int32_t /*on*/) {}
  // A remote device clear ends `callback`'s work: registered for as long as a pass runs (the
  // handle, null when nothing was registered, releases it).
  virtual void* RegisterDeviceClear(void (*callback)(void* context), void* context);
  virtual void UnregisterDeviceClear(void* /*handle*/) {}
  // The remote context asks for values outside the limits to be forced without a message.
  // This default is right: no remote session sets such a flag; its settings go through the
  // control database with the front panel's requests, limits and messages.
  virtual bool RemoteForcedLimit() { return false; }
  // The trigger: advanced sub-mode 5 is selected, and the sample rate it needs.
  virtual bool AdvancedTrigMode5() { return false; }
  virtual float TriggerModeRate() { return 0; }
  // The remote interface's acquisition state word is cleared (after a sampling-mode change).
  // This default is right: the remote sessions keep no acquisition state word; what a digitize
  // or a measurement waits for is the acquisition pass's own state.
  virtual void ResetRemoteAcqState() {}
  // A math function (0..7) can work in the sampling mode.
  virtual bool IsFunctionAllowed(int32_t /*function*/, int32_t /*samplingMode*/) { return true; }
  // The measurement engine: the averaging instance (kind 20) added on channels 0..3 with the
  // changed-data set raised (on 1), or removed from every source (on 0).
  virtual void AveragingInstances(int32_t /*on*/) {}
  // The channel sets: mark a source's per-source refresh control (an installed channel's vertical
  // apply) and add it to the vertical-changed set; rebuild the source lists after a muxing change.
  // The channel sets stand on this floor: the defaults do it.
  virtual void MarkSourceRefresh(int32_t source);
  virtual void RebuildSourceLists();  // the source names' lists and masks
  // The mask test runs (23/81); the mask test or a serial decode or analysis needs the
  // acquisition.
  virtual bool MaskTestOn();
  virtual bool MaskOrSerialActive();
  // The reconstruction filter: its ascending table of bandwidths (Hz; returns the count, none by
  // default), its current maximum, and the setting of a bandwidth (with flag 1).
  virtual int32_t ReconFilterTable(const float** table);
  virtual float ReconFilterMaximum() { return 0; }
  virtual void SetReconFilter(float /*bandwidth*/, int32_t /*flag*/) {}
};
cAcqSettingsNeighbours& AcqSettingsNeighbours();  // never null
void InstallAcqSettingsNeighbours(std::unique_ptr<cAcqSettingsNeighbours> impl);  // null: defaults

// The sample-rate table of the current decimation and averaging modes.
const cAcqSmplRate* CurrentRateTable();

// Small accessors.
bool IsRateModeManual();
bool IsDepthModeManual();
float GetManualSampleRate();
void SetManualSampleRate(float rate);
int32_t GetManualMemoryDepth();
void SetManualMemoryDepth(int32_t depth);
int32_t GetMaxMemoryDepth();
// The shadows the horizontal apply fills before it applies them as stored values.
void SetAcqShadowRate(float rate);
void SetAcqShadowDepth(int32_t depth);
// The acquisition display-mode code, the processing mode every acquired record carries: 3
// equivalent time; real time 1 peak detect, 2 high resolution, 0 otherwise.
int32_t GetAcqDisplayMode();

// The processing flag each analog channel's filter is run with (algorithm of the processing
// controls): set while the mask test or a serial analysis needs the acquisition, kept for levels
// 2 to 6, cleared otherwise.
int32_t GetChannelProcessingFlag(int32_t channel);
// The processing mode and level handed to the channel filters: mode 2 in equivalent time, else
// control 12; level control 13, with 1 taken as 6 while the mask test runs.
int32_t ChannelProcessingMode();
int32_t ChannelProcessingLevel();

// The window template of the board family, called the way the horizontal apply calls it.
struct sWindowConfig;
bool ConfigureAcqWindow(const sWindowConfig& config, int32_t* depth, float* rate,
                        int32_t* maxDepth);

bool IsPeakDetectBlocked();
bool IsMuxedRealTime();
// The muxing mode 0..4 for the analog channels in use (bit n of `channelsInUse` = channel n+1).
int32_t ChooseMuxMode(uint32_t channelsInUse);

// Whole-state routines.
void SetAcquisitionState(int32_t depth, int32_t averagingMode, int32_t count, int32_t completion,
                         int32_t samplingMode, double rate);
void SetAveragingState(int32_t averagingMode, int32_t count, int32_t completion,
                       int32_t samplingMode, int32_t muxing, int32_t setMuxing);
void GetAveragingState(int32_t* samplingMode, int32_t* averagingMode, int32_t* count,
                       int32_t* muxing, int32_t* completion);
void SetCommunicationMode(int32_t on);
// With the communication switch on and advanced trigger sub-mode 5, the rate and depth modes
// become "Under Communication" and the rate the one the trigger needs; otherwise nothing changes.
void ApplyCommunicationAcquisition();

// ---- On-demand acquisition passes

// Signalled by the acquisition thread when a digitize cycle has ended; the action code it ended
// with (400: acquisition done) is in g_DigitizeResult.
// (g_DigitizeDoneEvent and g_DigitizeResult: acquisition/acq_events.h.)
// The completion counter, raised for the length of every pass (the acquisition thread marks the
// acquired signals while it is non-zero).
extern std::atomic<int32_t> g_CompletionCounter;

// A pass asked to wait "without limit" (-1) waits at most this long, so a board that never
// triggers cannot hold the instrument; a device clear or Stop ends it sooner.
constexpr int32_t kAcqPassLongestWaitMs = 60000;

// One on-demand acquisition; t in tenths of a second, -1 for as long as it takes (bounded by
// kAcqPassLongestWaitMs). 0: acquired (action 400); 1: ended otherwise or timed out while the
// loop ran; 2: timed out or aborted while the loop was stopped. Stop (and, for the abortable
// passes, a remote device clear) ends the wait at once.
int32_t RunAcquisitionPass(int32_t tenths);
// The same with the digitize cycle installed and a device-clear callback registered that ends
// the pass; the abortable pass first marks the channels in use (change bit 8) and restarts every
// record with the search for the first trigger; a digitize pass with a count raises the digitize
// pass counter for its length.
int32_t RunAcquisitionAbortable(int32_t tenths);
int32_t RunDigitizePass(int32_t tenths, int32_t count);
// The abortable pass of the DIGitize command: averaged sources start a new average first, and the
// pass ends when every one of them is full (the other passes add their record to the average).
int32_t RunWholeDigitize(int32_t tenths);
// Ends a running pass at once (a remote device clear or Stop).
void AbortAcquisitionPass();
// One pass with averaging mode 3 (offered only for the pass), the run stopped first; the
// averaging mode is put back afterwards.
int32_t RunEnsemblePass(int32_t tenths);
// After the update pass: true when an acquired signal has any change bit 0xFFF in window 0 or 1,
// or a source of the set has one in its vertical word (the current one, or the incoming one a
// record has yet to apply) or in the horizontal word of a window that shows it; also when the set
// holds an acquired signal and the chips were started after the last record was taken
// (ChipsStartedSinceRecordTaken).
bool AnyAcquisitionChangePending();
bool AnyAcquisitionChangePending(const sSignalSet& sources);
