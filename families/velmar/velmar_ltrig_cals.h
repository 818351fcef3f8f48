// The logic trigger's calibration steps.
//
// "LTrig 100MHz Osc": the logic trigger's 100 MHz oscillator, routed through the calibrator to the
// channel, is tuned by its DAC until it runs at 100 MHz as the channel's sample clock times it.
//
// "LTrig Delay", "LTrig Duration", "Timeout Duration": the logic trigger qualifies its trigger on
// a delay element chosen by a clock select (register 2) and a 6-bit delay select (register 3,
// whose two 3-bit halves the chip takes swapped). Against the calibrator's trigger-path pulse the
// delay step finds the longest delay whose trigger still falls before the pulse's edge on the
// screen; the duration steps find the longest delay that a pulse still outlasts.
#pragma once
#include <cstdint>

#include "calibration/cal_step.h"

namespace Velmar {

class c100MHzOscCal : public cCal {
 public:
  static constexpr double kTargetHz = 1e8;
  // The tune DAC's binary search: its start and first step, halved down to 1.
  static constexpr int32_t kStartCode = 0x3000, kFirstStep = 2048;
  // The code of a board never tuned.
  static constexpr int32_t kDefaultCode = 13000;

  c100MHzOscCal() : cCal(1, "LTrig 100MHz Osc") {}
  // kCalPassed with "LTrig: Osc Tune" stored, kCalFailed (logged) when a measurement failed or
  // the search never moved both ways, kCalAborted when the run was cancelled.
  int32_t Run(int32_t channel) override;
  void SetDefaults(int32_t channel) override;
  void NameValues(int32_t first) override { SetValueName(first, "osc dac"); }
  void RecordValues(int32_t first) override;
};
c100MHzOscCal& LogicOscCal();

// The delay select as the chip takes it in register 3: its 3-bit halves swapped.
constexpr int32_t SwapDelaySelect(int32_t v) { return ((v & 7) << 3) | ((v >> 3) & 7); }
constexpr int32_t kLargestDelaySelect = 63;

// What the delay-select steps do to the instrument: the logic trigger's registers, the delay
// step's trial and the duration steps' probe. The live one drives the started instrument; tests
// put a model of the chip in its place.
class cLogicDelayPort {
 public:
  virtual ~cLogicDelayPort() = default;
  virtual void WriteReg(int32_t reg, uint32_t value) = 0;
  // The delay step's trial: acquisitions until one shows the pulse's high level above the
  // channel's middle. kTrialOk with *late 0 when one did, with *late 1 when none of
  // kDelayTrials did; kTrialFailed when an acquisition or its measurement failed.
  virtual int32_t Trial(int32_t* late) = 0;
  // One acquisition: whether it triggered.
  virtual bool Probe() = 0;
  // The duration steps' set-up once more: the qualifier's holdoff time, applied, and the
  // calibrator's trigger-path pulse started afresh.
  virtual void Restart(double holdoffSeconds) = 0;
  // The calibration's cancel was asked for.
  virtual bool Cancelled() = 0;
  static constexpr int32_t kTrialOk = 0, kTrialFailed = 1;
};

// The three fields a delay-select step finds: the clock select, the delay select as written to
// register 3 and the logical delay select.
struct sDelaySelect {
  int32_t clockSel = 0, physical = 0, logical = 0;
};

// Writes a clock and a delay select the way the steps program them: register 0 stopped, register
// 2 the clock select, register 3 the delay select, then register 0 started in two steps.
void ProgramDelaySelect(cLogicDelayPort& port, int32_t clockSel, int32_t physical);

// The delay step's search over the port: kCalPassed with the select found, kCalFailed (logged)
// when a trial failed or the search never moved both ways, kCalAborted when cancelled. With
// `scan` the debug scan of every value on both clock selects is logged first.
int32_t SearchLogicDelay(cLogicDelayPort& port, bool scan, sDelaySelect* found);
// The duration steps' search over the port (the same for the duration and the time-out): the
// largest delay select a pulse still triggers past, on the clock select that reaches it.
int32_t SearchLogicDuration(cLogicDelayPort& port, bool scan, sDelaySelect* found);

class cLogicDlyCal : public cCal {
 public:
  static constexpr int32_t kDelayTrials = 200;
  cLogicDlyCal() : cCal(3, "LTrig Delay") {}
  int32_t Run(int32_t channel) override;
  void SetDefaults(int32_t channel) override;
  void NameValues(int32_t first) override;
  void RecordValues(int32_t first) override;
};
cLogicDlyCal& LogicDlyCal();

// "LTrig Duration" (kind 0) and "Timeout Duration" (kind 1).
class cLogicDurationCal : public cCal {
 public:
  enum eKind : int32_t { kDuration = 0, kTimeout = 1 };
  cLogicDurationCal(eKind kind, const char* name) : cCal(3, name), kind_(kind) {}
  int32_t Run(int32_t channel) override;
  void SetDefaults(int32_t channel) override;
  void NameValues(int32_t first) override;
  void RecordValues(int32_t first) override;
  eKind Kind() const { return kind_; }

 private:
  eKind kind_;
};
cLogicDurationCal& LogicDurCal();
cLogicDurationCal& TimeoutDurCal();

// The calibration debug level: at 3 the delay-select steps log their scans before the searches.
void SetLogicCalDebugLevel(int32_t level);
int32_t LogicCalDebugLevel();

}  // namespace Velmar
