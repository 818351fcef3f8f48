/*
 * Turns the settings of one input into writes to its DAC chip and keeps a copy of them in state_.
 * A setter stores its value first and then writes through WriteCode, WriteVolts or WriteLevel,
 * which do nothing without a chip, so the state is kept even then. Trigger settings are checked
 * for a valid path before they are stored or written. Reset goes to the chip directly and leaves
 * state_ alone, so the settings have to be made again before chip and state agree.
 */
#include "families/velmar/velmar_chan_dacs.h"

#include "acquisition/dac.h"

namespace Velmar {

namespace {

// The level of a comparator control that is off: older boards need the higher one.
constexpr double kOffLevelOldBoards = 9.5, kOffLevel = 6.0;
constexpr int32_t kLastOldOffLevelRevision = 2;
// One value for all objects: the one constructed last decides the level that every input uses from
// then on.
double g_comparatorOffLevel = kOffLevel;

// Path 1's channels; path 0's are six above.
constexpr int32_t kThresholdPos = 13, kThresholdNeg = 14, kHysteresis = 15, kHysteresisOn = 16,
                  kPositiveSlope = 17, kTrigBypass = 18;
// 8192 is the middle of the code range 0 to 16383.
constexpr int32_t kResetCode = 8192;

// Channels 5, 4, 3, 2 of each attenuator mode.
constexpr int32_t kFull = cVelmarChanDacs::kFullCode;
// Within each pair, channels 5 and 4 or 3 and 2, one is at full code and the other at 0. Bit 1 of
// the mode raises channel 5 in place of 4, and bit 0 raises channel 3 in place of 2.
constexpr int32_t kAttenCodes[4][4] = {
    {0, kFull, 0, kFull}, {0, kFull, kFull, 0}, {kFull, 0, 0, kFull}, {kFull, 0, kFull, 0}};

}  // namespace

cVelmarChanDacs::cVelmarChanDacs(cAD5532Dac* chip, int32_t boardRevision)
    : chip_(chip), boardRevision_(boardRevision) {
  // Revisions 0, 1 and 2 take 9.5 V; a negative revision, or 3 and above, takes 6 V.
  g_comparatorOffLevel = boardRevision >= 0 && boardRevision <= kLastOldOffLevelRevision
                             ? kOffLevelOldBoards
                             : kOffLevel;
}

double cVelmarChanDacs::ComparatorOffLevel() { return g_comparatorOffLevel; }

void cVelmarChanDacs::WriteCode(int32_t channel, int32_t code) {
  if (chip_) chip_->WriteChannel(channel, code);
}

void cVelmarChanDacs::WriteVolts(int32_t channel, double volts) {
  if (chip_) chip_->WriteChannel(channel, chip_->VoltsToCode(volts));
}

// The sense is inverted: a control that is on gets 0 V, one that is off gets the higher level.
void cVelmarChanDacs::WriteLevel(int32_t channel, int32_t on) {
  WriteVolts(channel, on ? 0.0 : g_comparatorOffLevel);
}

// The two pad channels get opposite codes, so both must be written at every change.
void cVelmarChanDacs::Set20dBPad(int32_t on) {
  state_.pad20 = on;
  WriteCode(kPadOn, on ? kFullCode : 0);
  WriteCode(kPadOff, on ? 0 : kFullCode);
}

void cVelmarChanDacs::Set15dBMode(int32_t mode) {
  state_.mode15dB = mode;
  if (mode < 0 || mode > 3) return;
  // The columns run downwards from channel 5: k = 0 gives 2 + 3 - 0 = 5 and k = 3 gives 2. Mode 2
  // therefore puts channels 5 and 2 at full code and 4 and 3 at 0.
  for (int32_t k = 0; k < 4; ++k) WriteCode(kAtten15First + 3 - k, kAttenCodes[mode][k]);
}

void cVelmarChanDacs::Set6dBGain(int32_t code) {
  state_.gain6dB = code;
  WriteCode(kGain6dB, code);
}

// Off is a voltage, on is a fixed voltage for revision 1 and the code set by Set1dBOnCode for
// other revisions. Changing that code writes nothing by itself; it takes effect at the next call
// with `on` set.
void cVelmarChanDacs::Set1dBGain(int32_t on) {
  state_.gain1dB = on;
  if (!on) return WriteVolts(kGain1dB, kStageOffVolts);
  if (boardRevision_ == 1) return WriteVolts(kGain1dB, kRev1OnVolts1dB);
  WriteCode(kGain1dB, onCode1dB_);
}

void cVelmarChanDacs::Set4dBGain(int32_t on) {
  state_.gain4dB = on;
  if (!on) return WriteVolts(kGain4dB, kStageOffVolts);
  if (boardRevision_ == 1) return WriteVolts(kGain4dB, kRev1OnVolts4dB);
  WriteCode(kGain4dB, onCode4dB_);
}

void cVelmarChanDacs::Set3dBVernier(int32_t code) {
  state_.vernier3dB = code;
  WriteCode(kVernier3dB, code);
}

void cVelmarChanDacs::SetUserOffset(int32_t code) {
  state_.userOffset = code;
  WriteCode(kUserOffset, code);
}

void cVelmarChanDacs::SetNullOffset(int32_t code) {
  state_.nullOffset = code;
  WriteCode(kNullOffset, code);
}

void cVelmarChanDacs::SetBandwidth(int32_t code) {
  state_.bandwidth = code;
  WriteCode(kBandwidth, code);
}

void cVelmarChanDacs::SetHysteresis(int32_t path, int32_t code) {
  // The check comes before the index because path[] has two entries. Path 0 then writes channel 15
  // + 6 = 21 and path 1 channel 15.
  if (!IsPath(path)) return;
  state_.path[path].hysteresis = code;
  WriteCode(PathChannel(path, kHysteresis), code);
}

void cVelmarChanDacs::SetThresholdPos(int32_t path, int32_t code) {
  if (!IsPath(path)) return;
  state_.path[path].thresholdPos = code;
  WriteCode(PathChannel(path, kThresholdPos), code);
}

void cVelmarChanDacs::SetThresholdNeg(int32_t path, int32_t code) {
  if (!IsPath(path)) return;
  state_.path[path].thresholdNeg = code;
  WriteCode(PathChannel(path, kThresholdNeg), code);
}

void cVelmarChanDacs::SetSymmetricThresholds(int32_t path, int32_t code) {
  if (!IsPath(path)) return;
  SetThresholdPos(path, code);
  // Without a chip there is no conversion to volts, so the negative threshold is stored as 0.
  if (!chip_) return SetThresholdNeg(path, 0);
  const double v = -chip_->CodeToVolts(code);
  int32_t negative = chip_->VoltsToCode(v);
  // The unsigned comparison catches both ends in one test, as a negative code turns into a very
  // large number. The sign of the wanted voltage then picks the limit: 0 below zero volts, full
  // code otherwise.
  if (static_cast<uint32_t>(negative) > static_cast<uint32_t>(kFullCode))
    negative = v < 0 ? 0 : kFullCode;
  SetThresholdNeg(path, negative);
}

void cVelmarChanDacs::SetHysteresisOn(int32_t path, int32_t on) {
  if (!IsPath(path)) return;
  state_.path[path].hysteresisOn = on;
  WriteLevel(PathChannel(path, kHysteresisOn), on);
}

void cVelmarChanDacs::SetPositiveSlope(int32_t path, int32_t on) {
  if (!IsPath(path)) return;
  state_.path[path].positiveSlope = on;
  WriteLevel(PathChannel(path, kPositiveSlope), on);
}

void cVelmarChanDacs::SetTrigBypass(int32_t path, int32_t on) {
  if (!IsPath(path)) return;
  state_.path[path].trigBypass = on;
  WriteLevel(PathChannel(path, kTrigBypass), on);
}

void cVelmarChanDacs::SetPosOverload(int32_t code) {
  state_.posOverload = code;
  WriteCode(kPosOverload, code);
}

// The code is written as given; unlike SetSymmetricThresholds, nothing here derives the negative
// level from the positive one.
void cVelmarChanDacs::SetNegOverload(int32_t code) {
  state_.negOverload = code;
  WriteCode(kNegOverload, code);
}

void cVelmarChanDacs::Reset(int32_t offsetCode) {
  if (!chip_) return;
  // Cleared before the writes, so that none of them is judged against a code cached before the
  // reset.
  chip_->ResetCodeCache();
  for (int32_t c = 0; c < cAD5532Dac::kChannels; ++c) chip_->WriteChannel(c, kResetCode);
  chip_->WriteOffset(offsetCode);
}

}  // namespace Velmar
