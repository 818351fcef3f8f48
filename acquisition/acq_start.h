// The hardware side of one acquisition for the cycle functions and the families: arm the
// acquisition status, start the memory-controller chips, program the automatic-trigger time-out
// and its software timer, and abort cleanly.
//
// The auto-trigger stopwatch measures, on the platform clock, how long the loops waited for the
// trigger; the next start programs the chips' trigger time-out from it.
#pragma once
#include <atomic>
#include <cstdint>

#include "core/signal_set.h"

struct sAcqRecord;

// Software timers of an acquisition: the status time-out of a record, the one an abort cancels,
// the automatic trigger.
constexpr int32_t kTimerStatusTimeout = 6;
constexpr int32_t kTimerAbort = 7;
constexpr int32_t kTimerAutoTrigger = 8;
// Short waits on the status or the chips give up after this many polls.
constexpr int32_t kAcqPollLimit = 65535;

// Starts one acquisition of the record: nothing while the status is armed; otherwise programs
// the trigger time-out, waits for the sources' settling timers, starts the chips and, with auto
// trigger on, starts timer 8 (chip time-out + record time + the auto-trigger extra time).
void StartTriggeredAcquisition(sAcqRecord* record);
// Arms the status (Arm(1)) while its armed word is 0. Returns 1.
int32_t ArmAcqStatusIfIdle(sAcqRecord* record = nullptr, int32_t word = 0);
// Starts every active chip, then polls (bounded) while the status runs and a chip is busy. A
// start whose chips stay busy is reported and counted (HwTimeoutCount(eHwTimeout::kStart)), and
// the inner loop's own time-outs apply.
void StartAcquisitionBoards();
// Stops a running acquisition: with the identity's abort handshake, aborts the status and polls
// (bounded) while its abort is pending and it is busy ("Timeout attempting to abort acquisition,
// AcqStatus: 0x%X" to the critical-error box when that does not end); then stops the chips,
// arms the status again, clears its armed word and cancels timer 7. Sets the abort words.
void AbortAcquisition();
// A Stop's abort of the record the board is acquiring (the abort bit alone): true when the board
// had completed the record before the abort reached it. That record has then taken the place, in
// the acquisition memory, of the one the channels show, and the loop takes it as any other: the
// stopped display is drawn from that memory again.
bool AbortFindsRecordComplete();

// Whether the chips were started after the cycles last took a record (NoteRecordTaken). While
// they were, the acquisition memory may hold another record than the one the channels show: the
// chips write it as they run, and a stop aborts the record they were writing, which may have
// completed meanwhile. What reads the memory on demand takes a new record first.
bool ChipsStartedSinceRecordTaken();
// The cycles took the record the chips acquired: its data is what the channels show.
void NoteRecordTaken();

// The two abort words: an abort was made since the run cycle last started, and its handshake ran
// out. The families' loops read them; the run cycle clears both when it starts.
extern std::atomic<int32_t> g_AcqAborted;
extern std::atomic<int32_t> g_AcqAbortTimedOut;
void ClearAcqAbortWords();

// The auto-trigger stopwatch.
void StartAutoTrigStopwatch();
void StopAutoTrigStopwatch();
// Only while the stopwatch runs: t = (elapsed + seconds) x 0.3 within [1e-5, 0.1] s becomes the
// chips' trigger time-out, and the stopwatch stops.
void SetAutoTrigTimeout(double seconds);
// Trigger time-out 0; the stopwatch stops, and is enabled for the next start as `enable` says.
void DisarmAutoTrigTimeout(bool enable);
// The elapsed time last stored by the stopwatch (seconds).
double GetAutoTrigElapsed();
// The trigger time-out of a chip whose timer-resolution field is `exponent`: 2^(e & 31) x 16 ns.
double TriggerTimeoutPeriod(int32_t exponent);
// The current chip's trigger time-out.
double GetTriggerTimeoutPeriod();
// Auto trigger is on (the trigger sweep's auto modes), and its extra waiting time (seconds): an
// acquisition without trigger triggers by itself that long after the chips' time-out and the
// record time.
bool AutoTriggerEnabled();
double AutoTriggerExtra();
// The sweep waits for a trigger that the signal alone can give: no auto trigger, and no roll
// record (roll runs on without triggers).
bool SweepWaitsForTrigger();

// False only when the single cycle is installed, the single-shot mode word is 1 and its
// override word is 0.
bool IsRepetitiveAcquisition();

// The settling timers of a set of sources: channels 0-3 timers 0-3, any other source timer
// (pod number / 8) + 31 (BuildSourceTimerSet); of every source to acquire: channels 0-3 timers
// 0-3, sources 4-11 timer 31, 12-19 timer 32, 36 timer 4 (BuildChannelTimerSet).
sSignalSet BuildSourceTimerSet(const sSignalSet& sources);
sSignalSet BuildChannelTimerSet(const sSignalSet& sources);

// The callback of timer 6: the status's time-out flag is set.
void StatusTimeoutTimerProc();
// Restarts timer 6 for a record's status time-out: stops it, clears the time-out flag, starts it.
void RestartStatusTimeout(double seconds);
// The callback of timer 8: forces a trigger unless the record triggered by itself.
void AutoTrigTimerProc();
