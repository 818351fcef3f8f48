// A record made in another acquisition processing mode is saved with that mode selected: while a
// whole-record save of a signal whose view shows only part of it runs, the processing-level
// control (2, 13) holds the record's mode and the signal is marked mode-forced; both come back
// when the preparation ends, on every path. A save of the part a window shows first brings that
// window's state up to date.
#pragma once
#include <cstdint>

#include "core/signal_set.h"

class cScopeSignal;

// The processing level that matches a record's acquisition-mode bits (16, 8, 4, 2, 1 give 6, 5,
// 4, 3, 2); 0 for none.
int32_t ProcessingLevelForModeBits(uint32_t bits);

// Whether the signal's save is running with its mode forced.
bool IsSaveModeForced(int32_t id);

class cSavePreparation {
 public:
  cSavePreparation(const cScopeSignal& signal, int32_t range);
  ~cSavePreparation();
  cSavePreparation(const cSavePreparation&) = delete;
  cSavePreparation& operator=(const cSavePreparation&) = delete;

  // Whether the record is read in its own mode for as long as this preparation lasts (each new
  // preparation filters the whole record again, and back at its end).
  bool ForcesMode() const { return active_; }

 private:
  void Refilter(int32_t argument);

  // The contexts whose horizontal change bits the preparation keeps for every signal: the two
  // windows' and the two incoming windows'.
  static constexpr int32_t kKeptContexts = 4;
  int32_t id_ = -1;
  int32_t savedArgument_ = 0;
  uint32_t horizontalChanges_ = 0, verticalChanges_ = 0;
  uint32_t keptChanges_[kSignalCount][kKeptContexts] = {};
  // Every signal's vertical change bits of the incoming word (the level's change writes them).
  uint32_t incomingVertical_[kSignalCount] = {};
  bool active_ = false;
  int32_t savedLevel_ = 0;
  bool savedForced_ = false;
};
