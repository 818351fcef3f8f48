// Hardware that never answers: the bounded waits on board status bits give up, count the failure
// and report it on stderr (the first time, then at every tenfold count, so a dead board cannot
// flood the log), and the caller goes on.
#pragma once
#include <cstdint>

enum class eHwTimeout : int32_t {
  kArm,            // the acquisition did not start running after the arm pulse
  kDacBusy,        // a DAC chip kept its busy bit set
  kOstrelShifter,  // an Ostrel serial shifter stayed busy
  kStart,          // the memory-controller chips stayed busy after an acquisition start
  kOstrelBist,     // the Ostrel memory self test's software timer never expired
  kCount
};

// Counts one time-out of `what` and reports `text` (one line, without the prefix).
void ReportHwTimeout(eHwTimeout what, const char* text);
uint64_t HwTimeoutCount(eHwTimeout what);
