// The acquisition run loop's shared state: the inner loops, the acquisition records and the ring
// of records one run goes through (a cursor on the current record, a mark where the run began),
// the before-cycle and after-acquisition hook lists, and the requests the settings hand the loop.
//
// The settings change these on the GUI thread while the acquisition is paused (the pause and
// commit bracket keeps the acquisition thread parked); the cycles and inner loops read them on the
// acquisition thread. The hook lists have their own lock, so a hook may be added or removed while
// the loop dispatches.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "acquisition/acq_neighbours.h"
#include "core/signal_set.h"

struct sAcqRecord;
struct sWindowRecord;

// Cycle and inner-loop results.
constexpr int32_t kAcqGoOn = 0;
constexpr int32_t kAcqSingleDone = 2;
constexpr int32_t kAcqRingComplete = 3;
constexpr int32_t kAcqSelfCalDue = 4;
constexpr int32_t kAcqStopped = 5;
constexpr int32_t kAcqStopWhileWaiting = 6;
constexpr int32_t kAcqRingEmpty = 7;
// A hook's answer that ends the cycle.
constexpr int32_t kAcqHookEnd = 9;

// One pass over an acquisition record.
class cAcqInnerLoop {
 public:
  virtual ~cAcqInnerLoop() = default;
  virtual int32_t Run(sAcqRecord* record) = 0;
  virtual void Prepare(sAcqRecord* /*record*/) {}
};

// The base of the family loops that read the acquired record.
class cHwAcqInnerLoop : public cAcqInnerLoop {};

// Runs until the first trigger of a run has been seen, then hands the record to its main loop.
class cFindFirstTrig : public cAcqInnerLoop {
 public:
  static cFindFirstTrig& Instance();
  int32_t Run(sAcqRecord* record) override;
};

// Every later trigger of the run.
class cReportNextTrig : public cAcqInnerLoop {
 public:
  static cReportNextTrig& Instance();
  int32_t Run(sAcqRecord* record) override;
};

// The family's loop singletons, by slot; the family's bring-up fills the slots and
// cAcqIF::InitAcqRecord reads them. An empty slot reads as null.
enum eFamilyLoop : int32_t {
  kLoopExplNorm,
  kLoopExplAvg,
  kLoopImplNorm,
  kLoopImplAvg,
  kLoopExplTrigQual,
  kLoopImplTrigQual,
  kLoopImplRoll,
  kFamilyLoopCount
};
void SetFamilyLoop(int32_t slot, cAcqInnerLoop* loop);
cAcqInnerLoop* GetFamilyLoop(int32_t slot);
// A triggered record found no loop in its family's slot: the first such record of a run is
// reported on stderr with the slot (true then); the ring's reset starts a new run.
bool NoteRecordWithoutLoop(int32_t slot);

using AcqCompletionFn = void (*)(int32_t signal);

// One record of the acquisition ring: a set of sources acquired together and the loops that
// acquire them.
struct sAcqRecord {
  int32_t inUse = 0;
  int32_t pending = 0;         // still to be acquired in this run
  int32_t windowSelector = 0;  // non-zero while the zoom window is shown
  sSignalSet sources{128};     // sources are removed as they complete
  sSignalSet savedSources{128};
  sSignalSet extraSets[2] = {sSignalSet(128), sSignalSet(128)};
  cAcqInnerLoop* currentLoop = nullptr;
  cAcqInnerLoop* mainLoops[2] = {nullptr, nullptr};
  cAcqInnerLoop* currentQualLoop = nullptr;
  cAcqInnerLoop* qualLoops[2] = {nullptr, nullptr};
  int32_t mainLoopSlot = -1;  // the family loop slot the main loops were taken from
  AcqCompletionFn completion = nullptr;  // per-signal completion callback
  double statusTimeout = 0.03;           // seconds
  int32_t restart = 0;                   // 1 after ResetRingLoops, 0 after RestoreRingSources
  int32_t secondLoops = 0;               // the second main and trigger-qualified loop
  int32_t averaging = 0;
  int32_t loopState = 0;  // the first-trigger loop's loop-state word
  sWindowRecord* windowRecord = nullptr;
  int32_t hold = 0;
  // What the record's loop does to a source's finished record (null: nothing), e.g. turning a
  // sum of acquisitions into their average.
  void (*postProcess)(sAcqRecord* record, int32_t source) = nullptr;

  cAcqInnerLoop* MainLoop() const { return mainLoops[secondLoops ? 1 : 0]; }
  cAcqInnerLoop* QualLoop() const { return qualLoops[secondLoops ? 1 : 0]; }
};

// The loop's timing statistics hold a measurement (set by the loop that measures them); Clear
// Display invalidates them, so the next figures start from fresh acquisitions.
extern std::atomic<int32_t> g_AcqTimingStatsValid;
void InvalidateAcqTimingStats();

// ---- The ring

// The ring has room for this many records.
constexpr int32_t kAcqRingCapacity = 10;
// The status time-out of a record (seconds).
constexpr double kAcqRecordTimeout = 0.03;

// Empties the ring (room for kAcqRingCapacity records) and clears the step count.
void InitAcqRing();
// Empties the ring and appends `count` records (clamped to 1..kAcqRingCapacity), each filled by
// the acquisition interface's InitAcqRecord, in use and pending, with the sources to acquire
// (ChannelsInUse) and the record time-out; the cursor and the mark go to the first. The signal
// manager learns these sources as the channels whose change bits count (AnyChangeBits).
void BuildAcqRing(int32_t count = 1);
// Appends a copy of `record` to the ring; null when the ring is full.
sAcqRecord* AppendAcqRecord(const sAcqRecord& record);
int32_t AcqRingSize();
// A record of the ring, null outside 0..size-1.
sAcqRecord* AcqRingRecord(int32_t index);
// The current record (the cursor's; null while the ring is empty).
extern std::atomic<sAcqRecord*> g_pCurrentAcqRecord;

// Cursor and mark (the cycles' ring walk). Steps go round the ring; an empty ring never steps.
void AcqRingStep(bool forward);
bool AcqRingAtMark();
void AcqRingSaveMark();     // mark := cursor
void AcqRingRestoreMark();  // cursor := mark
int32_t AcqRingCursor();
// The steps taken back from the mark while looking for a record whose channels are ready.
extern std::atomic<int32_t> g_AcqRingSteps;

// Every record: restart word 1, pending 1, current loop cFindFirstTrig.
void ResetRingLoops();
// Every record: working source set := its saved copy, restart word 0.
void RestoreRingSources();
// Every record to the find-first-trigger loop (the Single action and the first-trigger request).
void SetRingLoopsToFirstTrigger();

// ---- Hooks: functions without arguments returning an int; 9 ends the cycle.

using AcqHookFn = int32_t (*)();
// Each list holds at most this many hooks.
constexpr int32_t kAcqHookListSize = 5;
// Before-cycle hooks. A null function, or a sixth one, is not added (null handle). Adding to an
// empty list switches its dispatch on.
void* AddCycleHook(AcqHookFn hook);
// Removes a hook (a null or unknown handle changes nothing); the dispatch goes off when none is
// left. Returns the number of hooks left.
int32_t RemoveCycleHook(void* handle);
bool IsCycleHookDispatchOn();
// After-acquisition hooks, the same way.
void* AddAcqHook(AcqHookFn hook);
int32_t RemoveAcqHook(void* handle);
bool IsAcqHookDispatchOn();
// Runs every hook of the list in order (nothing while its dispatch is off): 9 when any of them
// answered 9, else 0. Hooks run outside the list's lock, so a hook may remove itself.
int32_t DispatchCycleHooks();
int32_t DispatchAcqHooks();

// The before-cycle hook of roll mode (restart every cycle): every record back to the
// find-first-trigger loop, then ResetAcqSources(false, true). Returns 1.
int32_t RollHook();

// Clears the acquisition counts of the sources to acquire (with `clearCounts` also resetting
// their measurement statistics and the horizontal readouts), flags their displays for restart (0x100 unless bit 1 of their
// flags is set), clears the point counts of the current record's sources, hands the sources to
// the analyzer without new data and, unless `quiet`, runs and waits for it. True when any count
// was non-zero.
bool ResetAcqSources(bool quiet, bool clearCounts);

// The sources that cannot acquire leave the run loop: each is marked dropped (change bit 0x80 in
// both windows), loses its points and its buffers, and the analyzer takes the set without new
// data (it runs, and this waits until it is idle).
constexpr uint32_t kDroppedChangeBit = 0x80;
void DropAcqSignals(const sSignalSet& signals);

// ---- Requests of the settings to the run loop

// Arms a one-shot request that the find-first-trigger loop performs at the next first trigger
// (1 in real time, else 0): the actual rate and point count are reported once;
// TakeFirstTrigAction hands it over once (-1 when none is armed).
void SetFirstTrigAction(int32_t value);
int32_t TakeFirstTrigAction();
bool IsFirstTrigActionPending();
// The acquisition-counter mode word, and the one-shot show of the counter at the next first
// trigger.
void SetInstantCountMode(int32_t value);
int32_t GetInstantCountMode();
bool TakeInstantCountRequest();
// Whether averaging is on (averaging modes 1 and 2); the changed flag is taken by the run loop.
void SetAveragingActive(int32_t on);
int32_t IsAveragingActive();
int32_t TakeAveragingChanged();

// The window the acquired data serve (0 main, 1 zoom), and the left-edge time and span of each
// window for the run loop's trigger-position logic; TakeWindowTimeRange answers whether the
// window's range changed since it was last taken. Windows other than 0 and 1 are ignored.
void SetAcqWindowSelector(int32_t window);
int32_t GetAcqWindowSelector();
void SetWindowTimeRange(int32_t window, double start, double span);
bool TakeWindowTimeRange(int32_t window, double* start, double* span);
