// The steps of the Velmar calibration run: the brackets that bring the instrument into a known
// state before the main, channel and secondary passes and restore each channel after its pass,
// the prompts that ask for the Aux Out cable and check it, the overload protection's switch, and
// the vertical calibrations (gain, offset, input-bias null, linearity), whose constants live in
// the family's block; each is a static singleton that the calibration manager lists.
#pragma once
#include <cstdint>

#include "calibration/cal_step.h"

namespace Velmar {

class cVelmarFrontEnd;
struct sVelmarVertChanCal;

// The edge trigger's slope as the steps set it (a channel's or the aux input's slope control, as
// `:TRIG:EDGE:SLOP` sets them): 0 falling edges, 1 rising.
constexpr int32_t kCalFallingSlope = 0, kCalRisingSlope = 1;

// The front end of input `channel` (0-3), or null.
cVelmarFrontEnd* CalFrontEnd(int32_t channel);
// Puts back the memory controllers' state that "Init Main Cal" put aside (once; nothing when none
// is held): before the channel and secondary passes and when a run ends.
void RestoreMainPassChipStates();
// Around a step's raw records: the memory controllers come back to the state of the channel
// pass's start ("Init Slot Cal" put it aside), or, outside a pass, to the state before them (the
// raw records leave the controllers set up for themselves, which slow acquisitions then miss).
class RawRecordsBracket {
 public:
  RawRecordsBracket();
  ~RawRecordsBracket();
  RawRecordsBracket(const RawRecordsBracket&) = delete;
  RawRecordsBracket& operator=(const RawRecordsBracket&) = delete;
};
// After raw records (the vertical steps' means, the centring's extremes) the input's front end,
// its converter and the memory controllers stay set up for them while the settings say nothing
// changed: inside a channel's pass the memory controllers go back as the pass found them
// (RestoreHeldChipStates), and the input's front end and the acquisition settings go to the
// hardware again whole, with every other setting changed since the last update.
void ApplySettingsAfterRawRecords(int32_t channel);
// The same for a family whose front end the caller marks for reprogramming itself (the Tolvi
// steps): the memory controllers as the pass found them, the acquisition settings whole.
void ApplyAcquisitionAfterRawRecords();
// The frame of a channel's steps: the memory controllers' state goes aside (HoldSlotState), and
// comes back with the channel's front end as its settings have it (RestoreSlotState).
void HoldSlotState();
void RestoreSlotState(int32_t channel);
// The memory controllers as the channel's pass found them (its held state stays held): the records
// of a step after raw records are read as the acquisition's own again.
void RestoreHeldChipStates();

class cInitMainFrameCal : public cCalUtil {
 public:
  cInitMainFrameCal() : cCalUtil(0, "Init Main Cal") {}
  int32_t Run(int32_t channel) override;
};

class cInitSlotCal : public cCalUtil {
 public:
  cInitSlotCal() : cCalUtil(0, "Init Slot Cal") {}
  int32_t Run(int32_t channel) override;
};

class cEndSlotCal : public cCalUtil {
 public:
  cEndSlotCal() : cCalUtil(0, "End Slot Cal") {}
  int32_t Run(int32_t channel) override;
};

class cInitSecondaryCal : public cCalUtil {
 public:
  cInitSecondaryCal() : cCalUtil(0, "Init Sec. Cal") {}
  int32_t Run(int32_t channel) override;
};

// Asks for the Aux Out cable on the channel; on channels 2-4 asks again while no signal comes.
class cConnectCalSignal : public cCalUtil {
 public:
  cConnectCalSignal() : cCalUtil(0, "Connect Signal") { SetProgressExclusion(1); }
  int32_t Run(int32_t channel) override;
};

// Without the calibrator's signal on the channel the run is aborted with a message.
class cTestCalConnection : public cCalUtil {
 public:
  cTestCalConnection() : cCalUtil(0, "Test Signal") {}
  int32_t Run(int32_t channel) override;
};

class cConnectCalSignalToAuxTrig : public cCalUtil {
 public:
  cConnectCalSignalToAuxTrig() : cCalUtil(0, "Connect Signal") { SetProgressExclusion(1); }
  int32_t Run(int32_t channel) override;
};

class cDisableOvlCal : public cCalUtil {
 public:
  cDisableOvlCal() : cCalUtil(0, "Disable Overload") {}
  int32_t Run(int32_t channel) override;
};

// The last step: overload protection back on and the end-of-calibration beeps.
class cEnableOvlCal : public cCalUtil {
 public:
  cEnableOvlCal() : cCalUtil(0, "Enable Overload") {}
  int32_t Run(int32_t channel) override;
};

// A step of the channel list whose constants are the input's own: it records the constants of
// the input it ran last.
class cVelmarChannelCal : public cCal {
 public:
  using cCal::cCal;

 protected:
  // Remembers the input (0-3) the step runs for.
  void RunsFor(int32_t channel) { ranChannel_ = channel >= 0 && channel < kChannels ? channel : 0; }
  // The block's constants of that input, or null without a block.
  const sVelmarVertChanCal* RanChannelCal() const;

 private:
  int32_t ranChannel_ = 0;
};

// The tops of the input's gain DACs (velmar_gain_cals.cpp).
class cVelmarGainLimitsCal : public cVelmarChannelCal {
 public:
  static constexpr int32_t kLimits = 4;
  cVelmarGainLimitsCal();
  int32_t Run(int32_t channel) override;
  void NameValues(int32_t first) override;
  void RecordValues(int32_t first) override;
};

// Every scale's gain DAC code as a cubic of the range, with the centring offset
// (velmar_gain_cals.cpp).
class cVelmarGainCal : public cCal {
 public:
  cVelmarGainCal() : cCal(0, "Gain") {}
  int32_t Run(int32_t channel) override;
  void SetDefaults(int32_t channel) override;
  void NameValues(int32_t first) override;
  void RecordValues(int32_t /*first*/) override {}
};

// Every scale's input volts as a cubic of the converter's code (velmar_gain_cals.cpp).
class cVelmarLinearityCal : public cVelmarChannelCal {
 public:
  static constexpr int32_t kCoefficients = 4;
  cVelmarLinearityCal();
  int32_t Run(int32_t channel) override;
  void NameValues(int32_t first) override;
  void RecordValues(int32_t first) override;
};

// The input-bias null of every input (main list): open, then shorted (velmar_offset_cals.cpp).
class cVelmarNullOffsetCal : public cCal {
 public:
  cVelmarNullOffsetCal();
  int32_t Run(int32_t channel) override;
  // Every input's null to its default (the step covers all four).
  void SetDefaults(int32_t channel) override;
  void NameValues(int32_t first) override;
  void RecordValues(int32_t first) override;
};

// Every scale's offset codes per volt of one input (velmar_offset_cals.cpp).
class cVelmarOffsetCal : public cCal {
 public:
  cVelmarOffsetCal();
  int32_t Run(int32_t channel) override;
  void SetDefaults(int32_t channel) override;
  void NameValues(int32_t first) override;
  void RecordValues(int32_t /*first*/) override {}
};

// The step objects.
cInitMainFrameCal& InitMainFrameCal();
cInitSlotCal& InitSlotCal();
cEndSlotCal& EndSlotCal();
cInitSecondaryCal& InitSecondaryCal();
cConnectCalSignal& ConnectCalSignal();
cTestCalConnection& TestCalConnection();
cConnectCalSignalToAuxTrig& ConnectCalSignalToAuxTrig();
cDisableOvlCal& DisableOvlCal();
cEnableOvlCal& EnableOvlCal();
cVelmarGainLimitsCal& VelmarGainLimitsCal();
cVelmarGainCal& VelmarGainCal();
cVelmarLinearityCal& VelmarLinearityCal();
cVelmarNullOffsetCal& VelmarNullOffsetCal();
cVelmarOffsetCal& VelmarOffsetCal();

// The prompts of the cable: boards with these ids take a 50 ohm cable (250, then 251 with a
// beep), the others the supplied cable (259, then 260 without).
bool TakesFiftyOhmCable(int32_t boardId);

}  // namespace Velmar
