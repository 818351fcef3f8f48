// The Tolvi board's manager of its four Ostrel ADCs: as the Velmar board's (chips 1-3 serve
// channels 1-3, the ADC clocks restart through the memory controllers), with the family's ADC
// input modes. Each channel digitises on its own chip at 20 GSa/s (mode 0); in modes 1-4 one
// channel of each pair (1-2 on chips 0 and 1, 3-4 on chips 2 and 3) takes both chips of its pair
// at 40 GSa/s. A mode programs each chip's calibration data and the two input registers of the
// memory controller behind each chip, which take the chip's codes as they come (0) or inverted
// (255) by the Pellow chip of the channel feeding it. The chips have no second output here.
#pragma once
#include <cstdint>
#include <functional>

#include "hardware/chips/ostrel/ostrel_mgr.h"

namespace Tolvi {

// What the manager reaches on the board (empty parts do nothing).
struct sTolviOstrelHw {
  // The revision of channel c's (0-3) Pellow chip.
  std::function<int32_t(int32_t channel)> pellowRevision;
  // Both input registers of the memory controller behind ADC `chip`.
  std::function<void(int32_t chip, uint8_t value)> writeInputRegisters;
  // Every front end programs itself afresh at its next change.
  std::function<void()> forceFrontEnds;
  // Channel c's calibration data into its chip (20 GSa/s) or into its pair (40 GSa/s); empty:
  // the chips' own calibration managers apply them.
  std::function<void(int32_t channel, int32_t is40)> applyCalData;
};

class cTolviOstrelCalMgr;

class cTolviOstrelMgr : public cOstrelMgr {
 public:
  static constexpr int32_t kModes = 5;
  // The mode the manager records while the per-chip apply flag holds.
  static constexpr int32_t kPerChipMode = 5;
  static constexpr uint8_t kKeep = 0, kInvert = 255;
  // The Pellow revision from which a chip's outputs come upright.
  static constexpr int32_t kUprightPellowRevision = 2;
  static constexpr int32_t kNoChannel = -1;

  explicit cTolviOstrelMgr(const sTolviOstrelHw& hw = {});

  int32_t MapChannel(int32_t chip) override { return ChannelOfChip(chip); }
  // The second output is never used here: nothing may send the scan chain.
  cOstrelChip* CreateChip(int32_t n, int32_t spare, cHWSerialOut* dataOut, cHWSerialOut* addrOut,
                          cHWSerialOut* secondOut, cLatchBits<unsigned int>* toggle,
                          cLatchBits<unsigned int>* bist, cLatchBits<unsigned int>* ptest,
                          sOstrelCalTable* tableA, sOstrelCalTable* tableB) override;
  int32_t IsSpare() override { return 0; }
  void RestartAdcClocks() override;
  // Records the mode (5 only while the per-chip apply flag holds, programming nothing); a new
  // mode makes the front ends reprogram; then the chips' calibration data and the routing.
  void SetInputMode(int32_t mode) override;
  int32_t GetInputMode() override { return inputMode_; }
  void SetInputFlag(int32_t flag) override { inputFlag_ = flag; }
  int32_t GetInputFlag() override { return inputFlag_; }
  // Modes 1-4: the mode and its routing alone, no calibration data; other modes nothing.
  void SetInterleaveRouting(int32_t mode);
  // The mode in force with its channels' stored calibration data and its routing: the
  // bring-up's, once the stored block is read and the memory controllers hold their own defaults
  // (255 in every input register, which leaves the even chips' codes inverted behind Pellow
  // chips before revision 2). The per-chip apply flag keeps what it applied.
  void ApplyInputMode();
  // The capture flag puts every memory controller's input registers at 255.
  void SetCaptureFlag(int32_t flag);
  int32_t GetCaptureFlag() const { return capture_; }
  // The timing-set flag (which absolute time delays the 40 GSa/s data take); re-applies the mode.
  void SetTimingSet(int32_t flag);
  int32_t GetTimingSet() const { return timingSet_; }
  void SetPerChipApply(int32_t flag);
  int32_t GetPerChipApply() const { return perChipApply_; }
  uint32_t PresentChips() const { return present_; }
  // The revision of channel c's Pellow chip (0 when the board gives none).
  int32_t PellowRevision(int32_t channel) const {
    return hw_.pellowRevision ? hw_.pellowRevision(channel) : 0;
  }
  // Whether channel c's Pellow outputs come inverted (below revision 2).
  bool InvertsChannel(int32_t channel) const {
    return PellowRevision(channel) < kUprightPellowRevision;
  }

  // The channel (0-3) interleaved on the pair of chip `chip` in a mode (kNoChannel in mode 0).
  static int32_t InterleavedChannel(int32_t mode, int32_t chip);
  // Whether channel c (0-3) takes 40 GSa/s data in a mode.
  static bool TakesPairData(int32_t mode, int32_t channel);
  // The memory controllers' input-register values of a mode, by the Pellow revisions.
  static void Routing(int32_t mode, const int32_t pellowRevision[4], uint8_t out[4]);

  // Chip n's calibration manager (null when it is not made).
  cTolviOstrelCalMgr* TolviCalMgr(int32_t n) const;

  // The input mode the acquisition's muxing asks for: its muxing mode, which the window template
  // leaves non-zero exactly while it reads a paired channel from both chips of its pair (each
  // chip at half the channel's rate: 40 GSa/s, or 20 GSa/s at the next code down).
  int32_t MuxedInputMode() const { return GetMuxingMode(); }

 protected:
  // A run's muxing decides the converters: a new muxed mode is set with its data and routing
  // (the front ends then program the pair's outputs). Only a change of that mode sets it, so a
  // calibration's own mode is not undone by the settings it commits.
  void MuxingChanged() override;

 private:
  void Route(int32_t mode);
  void ApplyChannel(int32_t channel, int32_t is40);
  void ApplyMode(int32_t mode);

  sTolviOstrelHw hw_;
  int32_t inputMode_ = 0;
  int32_t inputFlag_ = 0;
  int32_t timingSet_ = 1;
  int32_t capture_ = 0;
  int32_t perChipApply_ = 0;
  uint32_t present_ = 0;
  int32_t followedMode_ = 0;
};

}  // namespace Tolvi
