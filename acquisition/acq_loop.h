// The acquisition run loop's shared state as the settings and the display see it: the ring of
// acquisition records with the inner loop that serves each next, the find-first-trigger loop,
// the inner loops' hook list (roll mode registers RollHook on it), the one-shot first-trigger
// request, the averaging switch and the abort of a running acquisition.
//
// The settings change these on the GUI thread while the acquisition is paused; the inner loops
// read them on the acquisition thread. The hook list has its own lock, so a hook may be added or
// removed while the loop dispatches.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "core/signal_set.h"

// The base of the acquisition inner loops (one per family and mode).
class cAcqInnerLoop {
 public:
  virtual ~cAcqInnerLoop() = default;
};

// The find-first-trigger inner loop: a record whose inner-loop word names it starts again with
// the search for the first trigger.
class cFindFirstTrig : public cAcqInnerLoop {
 public:
  static cFindFirstTrig& Instance();
};

// One record of the acquisition ring.
struct sAcqRingRecord {
  cAcqInnerLoop* innerLoop = nullptr;  // the inner loop that serves the record next
  uint32_t handler = 0;                // the handler word that follows it (cleared by Single)
  int32_t restart[2] = {0, 0};         // the two restart flags
  int32_t queued = 0;                  // marked for the analyzer's replay
  sSignalSet sources{kAcquiredSignalCount};
};

// The ring never holds more records than this; the family builds as many as its memory allows.
constexpr int32_t kAcqRingCapacity = 64;
// (Re)builds the ring with `count` records (clamped to 1..kAcqRingCapacity), each on the
// find-first-trigger loop, and makes the first one current.
void BuildAcqRing(int32_t count);
int32_t AcqRingSize();
// A record of the ring, null outside 0..size-1.
sAcqRingRecord* AcqRingRecord(int32_t index);
// The current record (may be null before the ring exists).
extern std::atomic<sAcqRingRecord*> g_pCurrentAcqRecord;

// Every record back to the find-first-trigger loop with both restart flags set.
void ResetAcqRecords();

// ---- Inner-loop hooks

using InnerLoopHook = int32_t (*)();
// Adds a hook and switches the dispatch on; a null hook gives a null handle and changes nothing.
void* AddInnerLoopHook(InnerLoopHook hook);
// Removes a hook (a null or unknown handle changes nothing); the dispatch goes off when none is
// left. Returns the number of hooks left.
int32_t RemoveInnerLoopHook(void* handle);
bool IsInnerLoopHookDispatchOn();
// Called by the inner loops once per pass: runs every hook while the dispatch is on. Returns how
// many ran. Hooks run outside the list's lock, so a hook may remove itself.
int32_t DispatchInnerLoopHooks();

// Roll mode's hook: every record of the ring to the find-first-trigger loop, then
// ResetAcqInnerLoop (0, 1). Returns 1.
int32_t RollHook();

// What ResetAcqInnerLoop needs of the channel sets and the measurement engine (installed by
// them; the defaults: the analysis requests' channels in use, no measurements).
class cAcqLoopNeighbours {
 public:
  virtual ~cAcqLoopNeighbours() = default;
  virtual sSignalSet ChannelsInUse();
  virtual void ResetMeasurementStatistics(int32_t /*which*/) {}
  virtual void MarkMeasurementsStale() {}
};
cAcqLoopNeighbours& AcqLoopNeighbours();                                  // never null
void InstallAcqLoopNeighbours(std::unique_ptr<cAcqLoopNeighbours> impl);  // null: defaults

// Non-zero when a signal of the channels in use had a pending acquisition count: reads and
// clears each count (with `measurements` also resets the measurement statistics and marks the
// measurements stale), marks the signal changed (0x100) unless bit 0 of its flags is set, clears
// the point count of the current record's sources, and asks the analyzer for the channels in use
// without new data; with `flag` 0 it also runs the analyzer and waits until it is idle.
int32_t ResetAcqInnerLoop(int32_t flag, int32_t measurements);

// ---- Requests of the settings to the run loop

// Arms a one-shot request that the find-first-trigger loop performs at the next first trigger
// (1 in real time, else 0); TakeFirstTrigAction hands it over once (-1 when none is armed).
void SetFirstTrigAction(int32_t value);
int32_t TakeFirstTrigAction();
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

// Stops a running acquisition: the status is told to abort and polled (bounded) while its abort
// is pending and the board busy; "Timeout attempting to abort acquisition, AcqStatus: 0x%X" goes
// to the critical-error box when that does not end. The status is armed again and its armed word
// cleared in every case.
void AbortAcquisition();
