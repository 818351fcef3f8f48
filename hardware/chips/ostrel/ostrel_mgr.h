// The Ostrel manager: the four Ostrel chips of one acquisition board (chips 0-3), each with its
// interface object, its calibration manager and three control lines of the board's register map
// (chip toggle, memory-BIST start, Ptest start). Chips are found here by number or by acquisition
// channel; all chips are programmed together, their memory self test is run, and the ADC clocks
// are restarted after a chip was reprogrammed.
//
// The board family derives its own manager: it makes the chips (through AddChip), maps chips to
// channels and restarts the clocks. The family bring-up publishes the one manager of the board in
// g_pOstrelMgr, through which the chips reach it; the manager clears it again when it goes.
//
// The manager also keeps the channel-muxing mode the hardware layer sets for the chips. That
// layer reaches the manager and its chips through Access() (hardware/chips/ostrel_access.h), a
// view the manager owns that forwards to these objects.
#pragma once
#include <array>
#include <cstdint>
#include <memory>

#include "acquisition/hw_reg.h"

class cHWSerialOut;
class cOstrelCalMgr;
class cOstrelChip;
class cOstrelChipAccess;
class cOstrelChipView;
class cOstrelIF;
class cOstrelMgrAccess;
class cOstrelMgrView;
struct sOstrelCalTable;

class cOstrelMgr {
 public:
  static constexpr int32_t kChips = 4;
  static constexpr int32_t kChannels = 6;
  // A chip selector of this or more means every chip.
  static constexpr int32_t kAllChips = 4;
  // Power-up (memory self-test) stages.
  static constexpr int32_t kBist = 0;
  static constexpr int32_t kPtest = 1;
  static constexpr int32_t kBistAndPtest = 2;
  // The software timer the self test waits on, and its two waits.
  static constexpr int32_t kBistTimer = 34;
  static constexpr double kBistSeconds = 0.004;
  static constexpr double kPtestSeconds = 0.86;
  // A self-test wait whose timer has not expired this long after it should have (a board whose
  // timer never ticks) gives up: the time-out is reported and counted (eHwTimeout::kOstrelBist)
  // and the results are read, the chips having had more than their time.
  static constexpr double kBistTimerGraceSeconds = 1.0;

  cOstrelMgr();
  virtual ~cOstrelMgr();
  cOstrelMgr(const cOstrelMgr&) = delete;
  cOstrelMgr& operator=(const cOstrelMgr&) = delete;

  // The acquisition channel a chip serves (and so the channel-to-chip entry it fills).
  virtual int32_t MapChannel(int32_t chip) = 0;
  // Makes chip n with its interface and calibration manager; the base makes nothing.
  virtual cOstrelChip* CreateChip(int32_t n, int32_t spare, cHWSerialOut* dataOut,
                                  cHWSerialOut* addrOut, cHWSerialOut* secondOut,
                                  cLatchBits<unsigned int>* toggle, cLatchBits<unsigned int>* bist,
                                  cLatchBits<unsigned int>* ptest, sOstrelCalTable* tableA,
                                  sOstrelCalTable* tableB);
  virtual int32_t IsSpare() = 0;
  // Deletes every chip and calibration manager; the interfaces stay.
  virtual void DeleteChips();
  // Null for a number outside 0-3 or a chip not (or no longer) made.
  virtual cOstrelChip* GetChip(int32_t n) const;
  // The chip serving acquisition channel c (0-5; null outside).
  virtual cOstrelChip* GetChipForChannel(int32_t c) const;
  virtual int32_t GetSpareFlag() const;
  // For chips 0-3: the three lines to 0, then the chip's complete programming.
  virtual void ProgramAllChips();
  // Powers up and resets one chip (0-3) or all (4 or more) through their memory self test: mode
  // 0 the first stage (BIST, 4 ms), 1 the second (Ptest, 860 ms), 2 both. Answers bit n set for
  // each selected chip that answered (its self-test check passed); 0 for a negative selector,
  // nothing done. Each of its waits is bounded (kBistTimerGraceSeconds).
  virtual int32_t PowerUpChips(int32_t selector, int32_t kind);
  virtual int32_t PowerUpAll() { return PowerUpChips(kAllChips, kBistAndPtest); }
  // Flips the toggle line of the selected chips.
  virtual void ToggleChipLatch(int32_t selector);
  virtual void RestartAdcClocks() = 0;
  // The Tolvi family's input-mode and input-flag hooks.
  virtual void SetInputMode(int32_t /*mode*/) {}
  virtual int32_t GetInputMode() { return 0; }
  virtual void SetInputFlag(int32_t /*flag*/) {}
  virtual int32_t GetInputFlag() { return 0; }
  virtual cOstrelCalMgr* GetCalMgr(int32_t n) const;
  virtual cOstrelCalMgr* GetCalMgrForChannel(int32_t c) const;
  virtual void SetBistStartLine(int32_t n, int32_t flag);
  virtual void SetPtestStartLine(int32_t n, int32_t flag);

  cOstrelIF* GetInterface(int32_t n) const;
  bool IsChipCreated(int32_t n) const;

  // The manager as the HS hardware layer uses it (lives as long as the manager).
  cOstrelMgrAccess* Access();
  // The HS layer's view of the chip serving acquisition channel c (null where GetChipForChannel
  // is null).
  cOstrelChipAccess* GetChipAccessForChannel(int32_t c) const;

  // The channel-muxing mode and whether muxing is on, as the hardware layer last set them; a
  // change is passed to MuxingChanged.
  void SetMuxingMode(int32_t mode);
  int32_t GetMuxingMode() const { return muxingMode_; }
  void SetMuxingOn(int32_t flag);
  int32_t IsMuxingOn() const { return muxingOn_; }

 protected:
  // The converters of a family that interleaves them follow the muxing; the Velmar board's do
  // not, so the base does nothing.
  virtual void MuxingChanged() {}

  // Stores a chip made by the family with its lines, interface and calibration manager, fills
  // the channel-to-chip entry of its channel and marks it made. Answers the chip (null for a
  // number outside 0-3, and then nothing is kept).
  cOstrelChip* AddChip(int32_t n, std::unique_ptr<cOstrelChip> chip,
                       cLatchBits<unsigned int>* toggle, cLatchBits<unsigned int>* bist,
                       cLatchBits<unsigned int>* ptest, std::unique_ptr<cOstrelIF> ostrelIf,
                       std::unique_ptr<cOstrelCalMgr> calMgr);
  // What both families do to make chip n: the chip on its outputs, the family's interface, a
  // calibration manager over the two, then AddChip.
  cOstrelChip* MakeChip(int32_t n, cHWSerialOut* dataOut, cHWSerialOut* addrOut,
                        cHWSerialOut* secondOut, cLatchBits<unsigned int>* toggle,
                        cLatchBits<unsigned int>* bist, cLatchBits<unsigned int>* ptest,
                        std::unique_ptr<cOstrelIF> ostrelIf);
  // The mapping of both families: chips 1-3 serve channels 1-3, anything else channel 0.
  static int32_t ChannelOfChip(int32_t chip) { return chip >= 1 && chip <= 3 ? chip : 0; }
  // Chips 0-3, or every chip for kAllChips and above; false for a negative selector.
  static bool Selects(int32_t selector, int32_t n);

 private:
  static bool ValidChip(int32_t n) { return n >= 0 && n < kChips; }
  static void SetLine(cLatchBits<unsigned int>* line, int32_t value);
  // False when the wait gave up (reported).
  bool WaitOnBistTimer(double seconds);

  std::array<std::unique_ptr<cOstrelChip>, kChips> chips_;
  std::array<std::unique_ptr<cOstrelCalMgr>, kChips> calMgrs_;
  std::array<std::unique_ptr<cOstrelIF>, kChips> interfaces_;
  std::array<std::unique_ptr<cOstrelChipView>, kChips> chipViews_;
  std::unique_ptr<cOstrelMgrView> view_;
  std::array<cLatchBits<unsigned int>*, kChips> toggle_{};
  std::array<cLatchBits<unsigned int>*, kChips> bistStart_{};
  std::array<cLatchBits<unsigned int>*, kChips> ptestStart_{};
  std::array<int32_t, kChannels> channelToChip_{};
  uint32_t created_ = 0;  // bit n: chip n made
  int32_t muxingMode_ = 0;
  int32_t muxingOn_ = 0;
};

// The board's one Ostrel manager (null until the family bring-up sets it).
extern cOstrelMgr* g_pOstrelMgr;
