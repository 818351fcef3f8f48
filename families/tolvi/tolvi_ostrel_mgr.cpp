/*
 * Keeps the four ADC chips and the memory controllers behind them in one input mode. SetInputMode,
 * the muxing callback and the capture and timing-set flags lead to ApplyMode, which loads
 * calibration data by channel and then has Route write the input registers; SetInterleaveRouting
 * does the routing alone. They share inputMode_, and while perChipApply_ holds, SetInputMode just
 * records kPerChipMode. The board is reached through the callbacks in hw_, each tested before it
 * is called.
 */
#include "families/tolvi/tolvi_ostrel_mgr.h"

#include <memory>

#include "families/tolvi/tolvi_ostrel_cal_mgr.h"
#include "families/tolvi/tolvi_ostrel_if.h"
#include "hardware/chips/ostrel/ostrel_chip.h"
#include "hardware/chips/ostrel/ostrel_if.h"
#include "hardware/memctl/quillon_util.h"

namespace Tolvi {

namespace tolvi_ostrel_mgr {

constexpr int32_t kChannels = 4;
// The channel interleaved on chips 0-1 and on chips 2-3 by mode 1-4.
constexpr int32_t kFirstPair[cTolviOstrelMgr::kModes] = {-1, 0, 0, 1, 1};
// Mode 2, for example, puts channel 0 on chips 0-1 and channel 3 on chips 2-3; the -1 of mode 0
// matches no channel.
constexpr int32_t kSecondPair[cTolviOstrelMgr::kModes] = {-1, 2, 3, 2, 3};

bool InterleavedMode(int32_t mode) { return mode >= 1 && mode < cTolviOstrelMgr::kModes; }

}  // namespace tolvi_ostrel_mgr

cTolviOstrelMgr::cTolviOstrelMgr(const sTolviOstrelHw& hw) : hw_(hw) {}

cOstrelChip* cTolviOstrelMgr::CreateChip(int32_t n, int32_t /*spare*/, cHWSerialOut* dataOut,
                                         cHWSerialOut* addrOut, cHWSerialOut* /*secondOut*/,
                                         cLatchBits<unsigned int>* toggle,
                                         cLatchBits<unsigned int>* bist,
                                         cLatchBits<unsigned int>* ptest,
                                         sOstrelCalTable* /*tableA*/, sOstrelCalTable* /*tableB*/) {
  if (n < 0 || n >= kChips) return nullptr;
  auto made = std::make_unique<cOstrelChip>(n, dataOut, addrOut, nullptr);
  auto ostrelIf = std::make_unique<cTolviOstrelIF>(n);
  auto cal = std::make_unique<cTolviOstrelCalMgr>(ostrelIf.get(), made.get());
  // The calibration manager already has raw pointers to the interface and the chip; moving the
  // unique_ptrs passes on ownership and leaves both objects at their addresses.
  cOstrelChip* chip =
      AddChip(n, std::move(made), toggle, bist, ptest, std::move(ostrelIf), std::move(cal));
  if (chip) present_ |= 1u << n;
  return chip;
}

void cTolviOstrelMgr::RestartAdcClocks() {
  if (g_pQuillonUtil) g_pQuillonUtil->RestartAdcClocks();
}

int32_t cTolviOstrelMgr::InterleavedChannel(int32_t mode, int32_t chip) {
  if (!tolvi_ostrel_mgr::InterleavedMode(mode) || chip < 0 || chip >= kChips) return kNoChannel;
  return chip < 2 ? tolvi_ostrel_mgr::kFirstPair[mode] : tolvi_ostrel_mgr::kSecondPair[mode];
}

bool cTolviOstrelMgr::TakesPairData(int32_t mode, int32_t channel) {
  return tolvi_ostrel_mgr::InterleavedMode(mode) &&
         (channel == tolvi_ostrel_mgr::kFirstPair[mode] ||
          channel == tolvi_ostrel_mgr::kSecondPair[mode]);
}

// Mode 2 with revisions 2, 1, 1, 1 gives 255, 255, 0, 255: chip 0 follows channel 0 at revision 2,
// chip 2 follows channel 3 at revision 1.
void cTolviOstrelMgr::Routing(int32_t mode, const int32_t pellowRevision[4], uint8_t out[4]) {
  auto upright = [&](int32_t channel) {
    return channel >= 0 && pellowRevision[channel] >= kUprightPellowRevision;
  };
  if (!tolvi_ostrel_mgr::InterleavedMode(mode)) {
    // Here chip n serves channel n, and an odd chip gets 255 at either polarity, so the revision
    // decides the even chips alone.
    for (int32_t chip = 0; chip < kChips; ++chip)
      out[chip] = upright(chip) ? kInvert : (chip & 1) ? kInvert : kKeep;
    return;
  }
  // The even chip of each pair follows the channel on the pair; the odd chip inverts always.
  for (int32_t chip = 0; chip < kChips; ++chip)
    out[chip] = (chip & 1) ? kInvert : upright(InterleavedChannel(mode, chip)) ? kInvert : kKeep;
}

void cTolviOstrelMgr::Route(int32_t mode) {
  if (!hw_.writeInputRegisters) return;
  int32_t revision[tolvi_ostrel_mgr::kChannels] = {};
  for (int32_t c = 0; c < tolvi_ostrel_mgr::kChannels; ++c)
    revision[c] = hw_.pellowRevision ? hw_.pellowRevision(c) : 0;
  uint8_t values[kChips] = {};
  Routing(mode, revision, values);
  for (int32_t chip = 0; chip < kChips; ++chip)
    hw_.writeInputRegisters(chip, capture_ ? kInvert : values[chip]);
}

cTolviOstrelCalMgr* cTolviOstrelMgr::TolviCalMgr(int32_t n) const {
  // Every calibration manager this manager makes is the family's.
  return dynamic_cast<cTolviOstrelCalMgr*>(GetCalMgr(n));
}

void cTolviOstrelMgr::ApplyChannel(int32_t channel, int32_t is40) {
  if (hw_.applyCalData)
    hw_.applyCalData(channel, is40);
  else if (cTolviOstrelCalMgr* cal = TolviCalMgr(channel))
    cal->ApplyAdcCalData(is40);
}

void cTolviOstrelMgr::ApplyMode(int32_t mode) {
  // Mode 0 reloads all four channels; modes 1-4 load just the two channels that take pair data,
  // and the other two keep what they had.
  for (int32_t c = 0; c < tolvi_ostrel_mgr::kChannels; ++c) {
    if (mode == 0)
      ApplyChannel(c, 0);
    else if (TakesPairData(mode, c))
      ApplyChannel(c, 1);
  }
  Route(mode);
}

void cTolviOstrelMgr::SetInputMode(int32_t mode) {
  if (perChipApply_) {
    inputMode_ = kPerChipMode;
    return;
  }
  // The test must come before inputMode_ is overwritten. Setting the mode already in force reloads
  // data and routing without forcing the front ends, which is how the flag setters re-apply it.
  if (mode != inputMode_ && hw_.forceFrontEnds) hw_.forceFrontEnds();
  inputMode_ = mode;
  ApplyMode(mode);
}

void cTolviOstrelMgr::ApplyInputMode() {
  if (!perChipApply_) ApplyMode(inputMode_);
}

void cTolviOstrelMgr::MuxingChanged() {
  const int32_t mode = MuxedInputMode();
  // followedMode_ is kept apart from inputMode_: if a calibration sets mode 1 while the muxing
  // stays at 0, this returns and mode 1 remains.
  if (mode < 0 || mode >= kModes || mode == followedMode_) return;
  followedMode_ = mode;
  SetInputMode(mode);
}

void cTolviOstrelMgr::SetInterleaveRouting(int32_t mode) {
  if (!tolvi_ostrel_mgr::InterleavedMode(mode)) return;
  inputMode_ = mode;
  Route(mode);
}

void cTolviOstrelMgr::SetCaptureFlag(int32_t flag) {
  capture_ = flag;
  SetInputMode(inputMode_);
}

void cTolviOstrelMgr::SetTimingSet(int32_t flag) {
  timingSet_ = flag;
  SetInputMode(inputMode_);
}

void cTolviOstrelMgr::SetPerChipApply(int32_t flag) {
  perChipApply_ = flag;
  // Clearing the flag programs nothing; inputMode_ changes at the next call that sets a mode.
  if (!flag) return;
  // Each chip's share of its pair's 40 GSa/s data.
  for (int32_t c = 0; c < tolvi_ostrel_mgr::kChannels; ++c) {
    if (hw_.applyCalData)
      hw_.applyCalData(c, 1);
    else if (cTolviOstrelCalMgr* cal = TolviCalMgr(c))
      cal->ApplyAdcCalDataToChip();
  }
}

}  // namespace Tolvi
