// The converter chips' power and calibration commands of the service tree (:DEBug:OSTrel:POWer
// and CAL?), over the Velmar board's Ostrel chips and calibration manager.
#pragma once
#include <cstdint>

// Flag 0: the acquisition stopped, the converter clocks paused and the converters powered off.
// Any other flag: the converters powered on again (chip 0 programmed, the clocks resumed, the
// chip powered up through both stages and its calibration applied, each step given time to
// settle), the edge trigger on channel 1 and the acquisition run. False without the board's
// converters.
bool PowerConverters(int32_t flag);
// Runs the converter calibration as a debug run of its calibration log entry on the input of
// chip 0-3, and after it passed the channel list's vertical steps that follow the converter's
// (each through its own log entry), then the acquisition; the calibration settings the run sets
// are put back afterwards. `passed` false when the chip's calibration manager then holds its
// failure flag (the chip's calibration back to its defaults) or a following step did not pass.
// False without such a chip, its input or the log entry.
bool CalibrateConverter(int32_t chip, bool* passed);
