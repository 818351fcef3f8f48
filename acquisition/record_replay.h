// The analyzer of the running instrument: its full analysis replays the record a stopped
// instrument holds. A setting changed while stopped (a channel's scale, offset or display, the
// timebase's position) asks for a full analysis when it is committed; the replay brings the
// acquired signals' display attributes onto the record they hold, analyses and redraws those
// that changed, erases those no longer shown and draws those shown again; a waveform memory whose
// settings changed is analysed and drawn in the same frame. While the acquisition
// runs, its next record brings the settings instead and there is nothing to replay.
#pragma once
#include "signals/analyzer.h"

class cRecordReplayAnalyzer : public cAnalyzer {
 protected:
  bool HasQueuedRecords() const override;
  void ReplayQueuedRecords() override;
  // The waveform memories: nothing else draws them on a stopped instrument.
  sSignalSet ReplayDrawnSignals() const override;
};
