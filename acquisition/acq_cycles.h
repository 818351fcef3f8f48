// The acquisition cycles the acquisition thread runs in its loop: RunAcqCycle (continuous run),
// SingleAcqCycle (one acquisition, then stop) and DigitizeAcqCycle (one acquisition for a
// requester waiting on the digitize-done event); the ring walk that picks each next record; the
// marking of the acquired channels for the analyzer.
//
// Results: acquisition/acq_loop.h (0 go on, 2 single done, 3 ring complete, 4 self-calibration
// due, 5 stopped, 6 stopped while waiting for channels, 7 ring empty).
#pragma once
#include <atomic>
#include <cstdint>

struct sAcqRecord;
struct sSignalSet;

// A cycle function (also declared with the acquisition interface, acquisition/acq_if.h).
using AcqCycleFn = int32_t (*)();

int32_t RunAcqCycle();
int32_t SingleAcqCycle();
int32_t DigitizeAcqCycle();

// The current cycle function of the acquisition thread (null: none installed).
void SetAcqCycle(AcqCycleFn cycle);
AcqCycleFn GetAcqCycle();

// The ring walk: 0, 5 or 7; 0, 3, 5, 6 or 7; 0, 3 or 6.
int32_t WaitForAcqStart();
int32_t AdvanceAcqRing();
int32_t SelectNextAcqRecord();

// The analyzer analyses the record's sources as new data (the others with the second flag) at
// the current acquisition count, and is waited for; nothing without sources or an analyzer.
void AnalyzeRecordSources(const sAcqRecord& record);
// Hands the record's sources to the analyzer and moves those that brought data into the
// triggered set (run and single cycles).
void MarkAcquiredChannels(sAcqRecord* record);
// The digitize cycle's marking; answers the index of the first non-empty source word (4 none).
int32_t CompleteDigitizedRecord(sAcqRecord* record);
// Last-acquired marker := none, full analysis requested; unless `quiet` the analyzer runs once.
void ResetAnalyzer(bool quiet);
// A single or a DIGitize command with averaging on makes a whole average of its own: the ring's
// sources whose records are averages start their count again (with the acquisition paused). The
// single and digitize cycles then go on until every source's average is full.
void RestartRingAverages();

// State the trigger search reads: the first trigger has been reported, the single cycle runs,
// the lowest acquisition count among the signals just completed (0xffff none), the triggered
// channels.
extern std::atomic<int32_t> g_FirstTrigReported;
extern std::atomic<int32_t> g_SingleMode;
extern std::atomic<int32_t> g_LastAcquiredMarker;
constexpr int32_t kNoMarker = 0xffff;
sSignalSet& TriggeredChannels();
// Set when a single acquisition in roll mode must end (roll mode switched off, or the roll loop
// saw the record full); the single cycle then aborts and finishes.
extern std::atomic<int32_t> g_RollStopFlag;
// Raised with the stop request by a pause that only reads the acquired records (a measurement on
// demand), lowered by every other pause and stop. A run cycle that meets such a stop at the end
// of a roll pass keeps its record: it signals idle, waits in place for the resume and rolls on
// with the record it had, rather than abort and start the roll afresh. The cycle takes the flag
// back when it wakes; a stop still set then, a flag lowered meanwhile (a setting changed during
// the pause) or another cycle installed ends the cycle as any stop does.
extern std::atomic<int32_t> g_RollHoldRequest;
// A read's pause: raises the flag and the stop request in one step under the acquisition lock, so
// that a held cycle waking to the resume before it cannot take this pause's flag as its own.
void RequestStopToRead();
// True when the acquisition ring's current record rolls (its window is a roll window).
bool AcqRecordRolls();
// True while a run cycle waits in place, idle, with the roll record it keeps for such a pause.
bool RollRecordHeld();
// How many times a run cycle has taken such a hold: a hold taken after a resume counts anew,
// where RollRecordHeld alone cannot tell it from the hold before (the cycle may roll on and hold
// again before a waiter looks).
uint32_t RollHoldsTaken();
// Asks a rolling run cycle that goes on from such a hold to hold again, as for a read, at the end of
// its next pass; withdrawn by CancelRollHoldAfterPass when the cycle did not take it.
void RequestRollHoldAfterPass();
// The same hold, asked for at the end of the first pass after which every source of the rolling
// record holds a whole record (at once when it does already).
void RequestRollHoldOnceWhole();
void CancelRollHoldAfterPass();
// True once every source of the roll record in progress holds a whole record (a read measures the
// record then); false from the start of each new record until its memory has filled.
bool RollRecordWhole();
